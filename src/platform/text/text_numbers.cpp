#include "platform/text/text_numbers.h"

#include <climits>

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
    if (value > (LONG_MAX - digit) / 10)
      return negative ? LONG_MIN : LONG_MAX;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

int32_t TextToInt32(const char *text) {
  long value = TextToLong(text);
  if (value > INT32_MAX)
    return INT32_MAX;
  if (value < INT32_MIN)
    return INT32_MIN;
  return static_cast<int32_t>(value);
}

int16_t TextToInt16(const char *text) {
  long value = TextToLong(text);
  if (value > INT16_MAX)
    return INT16_MAX;
  if (value < INT16_MIN)
    return INT16_MIN;
  return static_cast<int16_t>(value);
}
