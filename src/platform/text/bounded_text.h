// Bounded copies and formats into fixed text buffers. Every write into a
// fixed buffer of the program goes through these: they always end the text
// with a zero byte and cut it at the buffer size, never past it.
#pragma once

#include <cstdarg>
#include <cstddef>

// Copies src (a null src counts as empty) into dst of size bytes; returns
// true when the whole text fitted, false when it was cut.
bool CopyText(char *dst, size_t size, const char *src);

// Copies at most count characters of src, stopping early at its end.
bool CopyTextN(char *dst, size_t size, const char *src, size_t count);

// Appends src to the text already in dst; true when nothing was cut.
bool AppendText(char *dst, size_t size, const char *src);

// printf-style formatting into dst; true when nothing was cut.
bool FormatText(char *dst, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
bool FormatTextV(char *dst, size_t size, const char *format, va_list args)
    __attribute__((format(printf, 3, 0)));

// Appends formatted text to the text already in dst; true when nothing was cut.
bool AppendFormat(char *dst, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Array forms: the size comes from the buffer itself, so it cannot be wrong.
template <size_t N> bool CopyText(char (&dst)[N], const char *src) {
  return CopyText(dst, N, src);
}
template <size_t N> bool AppendText(char (&dst)[N], const char *src) {
  return AppendText(dst, N, src);
}
template <size_t N>
__attribute__((format(printf, 2, 3))) bool
FormatText(char (&dst)[N], const char *format, ...) {
  va_list args;
  va_start(args, format);
  bool fits = FormatTextV(dst, N, format, args);
  va_end(args);
  return fits;
}
