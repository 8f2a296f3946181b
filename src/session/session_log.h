// The session log: one time-stamped line per event, in the progress
// window's log view while it is open and in the log file beside the program.
#pragma once

#include "config/log_levels.h"

#include <cstdarg>
#include <cstdint>

struct UiWindow;

// Lines below this level are not written: 0 with Verbose, 10 without, 99
// while a session is being killed.
extern int16_t nLogThreshold;

// The open progress window, or nullptr; its list 174 is the log view and
// its text 200 shows the pause countdown.
extern UiWindow *hwndProgress;

// Batch runs also write every line to standard output.
extern bool bLogToStdout;

// Batch runs keep the lines of the running step at LOG_NORMAL and above,
// the last STEP_LINES_KEPT of them, so that a step that did not end done can
// repeat on standard error what it logged, its error lines among them.
constexpr int STEP_LINES_KEPT = 64;
// Starts keeping the lines of a new step, forgetting the last one's.
void KeepStepLines();
// Writes the kept lines to standard error (batch runs only).
void RepeatStepLines();

// Writes one line: the formatted message without its trailing blanks, its
// control characters (but tab) written as visible escapes such as \r, \n
// and \x1b, cut to fit the line.
void LogMessage(int16_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void LogMessageV(int16_t level, const char *format, va_list args)
    __attribute__((format(printf, 2, 0)));

// LogMessage for why a batch run cannot go on: a batch run also writes the
// line to standard error, where a script or cron looks for it.
void LogError(int16_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Closes the log file; the next line opens it again.
void CloseLogFile();

// Waits seconds while the windows stay alive, counting down in the progress
// window's pause text.
void PauseSeconds(int32_t seconds);
