// The levels of session log lines, shared by the session log and the
// network clients that report into it.
#pragma once

#include <cstdint>

constexpr int16_t LOG_DETAIL = 1;   // protocol trace, written only when Verbose
constexpr int16_t LOG_NORMAL = 10;  // the ordinary narrative of a session
constexpr int16_t LOG_ALWAYS = 100; // batch mode and the kill of a session
