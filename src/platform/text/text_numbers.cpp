/*
 * Parses digits into a long that stops at its limits, then clamps that to the narrower types.
 */
#include "platform/text/text_numbers.h"

#include <climits>
#include <limits>

long TextToLong(const char *text) {
  if (text == nullptr)
    return 0;
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' ||
         *text == '\f')
    ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+')
    ++text;
  long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    int digit = *text - '0';
    // Tested before multiplying, as signed overflow is undefined: with a 64-bit long,
    // 922337203685477580 still takes a 7, but an 8 returns the limit.
    if (value > (LONG_MAX - digit) / 10)
      return negative ? LONG_MIN : LONG_MAX;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

namespace {

template <typename Number> Number TextToClamped(const char *text) {
  long value = TextToLong(text);
  // Clamped before the cast, which could change the value: 40000 as int16_t gives 32767.
  if (value > std::numeric_limits<Number>::max())
    return std::numeric_limits<Number>::max();
  if (value < std::numeric_limits<Number>::min())
    return std::numeric_limits<Number>::min();
  return static_cast<Number>(value);
}

} // namespace

int32_t TextToInt32(const char *text) { return TextToClamped<int32_t>(text); }

int16_t TextToInt16(const char *text) { return TextToClamped<int16_t>(text); }
