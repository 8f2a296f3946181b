// Comparing texts without regard to the case of ASCII letters.
#pragma once

// Negative, zero or positive, like strcmp, with A-Z taken as a-z.
int CompareNoCase(const char *a, const char *b);

inline bool EqualNoCase(const char *a, const char *b) { return CompareNoCase(a, b) == 0; }
