// The one place where text is copied or formatted into fixed buffers.
#include "platform/text/bounded_text.h"

#include <cstdio>
#include <cstring>

// Copies and formats text through two bounded cores: the plain copies and appends end in
// CopyTextN, the printf-style ones in FormatTextV. The appending forms find the end of the present
// text and hand the core only the remaining space.
bool CopyTextN(char *dst, size_t size, const char *src, size_t count) {
  if (dst == nullptr || size == 0)
    return src == nullptr || count == 0 || *src == '\0';
  size_t length = src == nullptr ? 0 : strnlen(src, count);
  // Strictly less, to leave room for the zero byte: with size 4, "abc" fits, while "abcd" is cut
  // to "abc" and gives false.
  bool fits = length < size;
  if (!fits)
    length = size - 1;
  // A null src has length 0 and never reaches memmove, which also allows src and dst to overlap.
  if (length > 0)
    memmove(dst, src, length);
  dst[length] = '\0';
  return fits;
}

bool CopyText(char *dst, size_t size, const char *src) {
  return CopyTextN(dst, size, src, static_cast<size_t>(-1));
}

bool AppendText(char *dst, size_t size, const char *src) {
  if (dst == nullptr || size == 0)
    return src == nullptr || *src == '\0';
  // Stopping at size - 1 keeps size - used at least 1, so even a dst without a terminator gets one
  // in its last byte.
  size_t used = strnlen(dst, size - 1);
  return CopyText(dst + used, size - used, src);
}

bool FormatTextV(char *dst, size_t size, const char *format, va_list args) {
  if (dst == nullptr || size == 0)
    return false;
  int written = vsnprintf(dst, size, format, args);
  // On a formatting error the text becomes empty; under AppendFormat dst is the old text's end, so
  // that text stays.
  if (written < 0) {
    dst[0] = '\0';
    return false;
  }
  return static_cast<size_t>(written) < size;
}

bool FormatText(char *dst, size_t size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  bool fits = FormatTextV(dst, size, format, args);
  va_end(args);
  return fits;
}

bool AppendFormat(char *dst, size_t size, const char *format, ...) {
  if (dst == nullptr || size == 0)
    return false;
  size_t used = strnlen(dst, size - 1);
  va_list args;
  va_start(args, format);
  bool fits = FormatTextV(dst + used, size - used, format, args);
  va_end(args);
  return fits;
}
