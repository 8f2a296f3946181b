// Reading numbers from text the way the run-time conversion does: leading
// blanks, an optional sign, then digits up to the first other character
// ("30s" is 30, "abc" is 0); out-of-range values stop at the type's limits.
#pragma once

#include <cstdint>

long TextToLong(const char *text);
int16_t TextToInt16(const char *text);
int32_t TextToInt32(const char *text);
