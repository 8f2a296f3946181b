// Writing the session log. The file stays open between lines and is flushed
// after each one, so the status viewer and anyone tailing the file see the
// latest line of a running session.
#include "session/session_log.h"

#include "config/settings_files.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_loop.h"

#include <algorithm>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

int16_t nLogThreshold = LOG_NORMAL;
UiWindow *hwndProgress = nullptr;
bool bLogToStdout = false;

namespace {

constexpr int LOG_VIEW = 174;
constexpr int PAUSE_TEXT = 200;
constexpr size_t LOG_TEXT_SIZE = 256; // 255 characters and the terminator

FILE *logFile = nullptr;

void TrimTrailingWhiteSpace(char *text) {
  size_t length = strlen(text);
  while (length > 0 && strchr(" \t\r\n\v\f", text[length - 1]) != nullptr)
    text[--length] = '\0';
}

void ShowInLogView(const tm &now, const char *message) {
  if (hwndProgress == nullptr)
    return;
  char line[LOG_TEXT_SIZE];
  FormatText(line, "%02d:%02d:%02d - %s", now.tm_hour, now.tm_min, now.tm_sec, message);
  ListAdd(hwndProgress, LOG_VIEW, line);
  ListSelect(hwndProgress, LOG_VIEW, ListCount(hwndProgress, LOG_VIEW) - 1);
}

void WriteToLogFile(const tm &now, const char *message) {
  char line[LOG_TEXT_SIZE];
  FormatText(line, "%02d/%02d/%d %02d:%02d:%02d - %s", now.tm_mon + 1, now.tm_mday,
             now.tm_year + 1900, now.tm_hour, now.tm_min, now.tm_sec, message);
  if (bLogToStdout) {
    fprintf(stdout, "%s\n", line);
    fflush(stdout);
  }
  if (logFile == nullptr)
    logFile = fopen(szLogFile, "a");
  if (logFile == nullptr)
    return; // tried again with the next line
  fprintf(logFile, "%s\n", line);
  fflush(logFile);
}

} // namespace

void LogMessage(int16_t level, const char *format, ...) {
  if (level < nLogThreshold)
    return;
  time_t clock = time(nullptr);
  tm now;
  now = *localtime(&clock);
  char message[LOG_TEXT_SIZE];
  va_list args;
  va_start(args, format);
  FormatTextV(message, sizeof message, format, args);
  va_end(args);
  TrimTrailingWhiteSpace(message);
  ShowInLogView(now, message);
  WriteToLogFile(now, message);
}

void PauseSeconds(int16_t seconds) {
  long long deadline = MillisecondClock() + static_cast<long long>(seconds) * 1000;
  char shown[64] = "";
  long long remaining;
  do {
    remaining = deadline - MillisecondClock();
    char text[64];
    FormatText(text, "                     Pausing %.0f seconds...", remaining * 0.001);
    if (strcmp(text, shown) != 0) {
      SetItemText(hwndProgress, PAUSE_TEXT, text);
      CopyText(shown, text);
    }
    // Sleep in the event loop until the shown number next changes.
    long long untilNextChange = remaining % 500 == 0 ? 500 : remaining % 500;
    if (remaining > 0)
      WaitMessages(static_cast<int>(std::min(untilNextChange, remaining)));
    else
      PumpMessages();
  } while (remaining > 0);
  SetItemText(hwndProgress, PAUSE_TEXT, "");
}

void CloseLogFile() {
  if (logFile != nullptr)
    fclose(logFile);
  logFile = nullptr;
}
