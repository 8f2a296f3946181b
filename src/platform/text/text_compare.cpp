/*
 * Walks both texts in step, folding A-Z to lower case, and returns the difference of the first
 * bytes that differ.
 */
#include "platform/text/text_compare.h"

namespace {

unsigned char LowerAscii(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

} // namespace

int CompareNoCase(const char *a, const char *b) {
  for (;; ++a, ++b) {
    int difference = LowerAscii(*a) - LowerAscii(*b);
    if (difference != 0 || *a == '\0')
      return difference;
  }
}
