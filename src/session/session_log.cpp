// Writing the session log. The file stays open between lines and is flushed
// after each one, so the status viewer and anyone tailing the file see the
// latest line of a running session.
#include "session/session_log.h"

#include "config/settings_files.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_loop.h"

#include <algorithm>

#include <cerrno>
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

// The file line's time stamp is the longer one; a message that fits after
// it fits both lines, so neither line cuts through an escape.
constexpr size_t FILE_STAMP_LENGTH = sizeof "12/31/2026 23:59:59 - " - 1;
constexpr size_t SHOWN_TEXT_SIZE = LOG_TEXT_SIZE - FILE_STAMP_LENGTH;

FILE *logFile = nullptr;

// The running step's lines, as standard output shows them: a ring of the
// last STEP_LINES_KEPT, as a step's failure is told by its last lines.
char stepLines[STEP_LINES_KEPT][LOG_TEXT_SIZE];
int nStepLinesKept = 0; // lines kept since KeepStepLines, also past the ring's size

void TrimTrailingWhiteSpace(char *text) {
  size_t length = strlen(text);
  while (length > 0 && strchr(" \t\r\n\v\f", text[length - 1]) != nullptr)
    text[--length] = '\0';
}

// Puts into piece how the character at text is written, and returns how
// many bytes of text that takes. A control character is written as an
// escape: \r and \n for carriage return and line feed, \x and two hex
// digits for the others below 0x20 and for 0x7F, and for both bytes of a
// control character U+0080 to U+009F in UTF-8 (\xc2\x9b), which terminals
// obey as well. Tab stays a tab: the log's own texts use it. Other bytes
// from 0x80 up stay as they are, since they are the letters of UTF-8
// names, and so does a backslash: it cannot move a cursor or start a line,
// and paths written with backslashes stay readable (so a \r in the log may
// also be the two characters as they were sent).
size_t ShownCharacter(const unsigned char *text, char (&piece)[16]) {
  if (text[0] == '\r') {
    CopyText(piece, "\\r");
  } else if (text[0] == '\n') {
    CopyText(piece, "\\n");
  } else if ((text[0] < 0x20 && text[0] != '\t') || text[0] == 0x7F) {
    FormatText(piece, "\\x%02x", text[0]);
  } else if (text[0] == 0xC2 && text[1] >= 0x80 && text[1] <= 0x9F) {
    FormatText(piece, "\\x%02x\\x%02x", text[0], text[1]);
    return 2;
  } else {
    CopyTextN(piece, sizeof piece, reinterpret_cast<const char *>(text), 1);
  }
  return 1;
}

// Text from servers, settings and step arguments is shown, never obeyed: a
// carriage return, line feed or escape sequence in it could otherwise
// rewrite the terminal of a batch run or forge a line of its own in the
// file. A message too long for the line ends before the first escape that
// would not fit whole.
void ShowControlCharacters(char (&shown)[SHOWN_TEXT_SIZE], const char *message) {
  size_t length = 0;
  shown[0] = '\0';
  const unsigned char *next = reinterpret_cast<const unsigned char *>(message);
  while (*next != '\0') {
    char piece[16];
    next += ShownCharacter(next, piece);
    size_t pieceLength = strlen(piece);
    if (length + pieceLength >= sizeof shown)
      break;
    CopyText(shown + length, sizeof shown - length, piece);
    length += pieceLength;
  }
}

void ShowInLogView(const tm &now, const char *message) {
  if (hwndProgress == nullptr)
    return;
  char line[LOG_TEXT_SIZE];
  FormatText(line, "%02d:%02d:%02d - %s", now.tm_hour, now.tm_min, now.tm_sec, message);
  ListAdd(hwndProgress, LOG_VIEW, line);
  ListSelect(hwndProgress, LOG_VIEW, ListCount(hwndProgress, LOG_VIEW) - 1);
}

void KeepStepLine(int16_t level, const char *line) {
  if (!bLogToStdout || level < LOG_NORMAL)
    return;
  CopyText(stepLines[nStepLinesKept % STEP_LINES_KEPT], line);
  ++nStepLinesKept;
}

// Writes the line to the log file, and in a batch run to standard output,
// and to standard error as well when toStderr.
// A log nobody can read back is worth one word where the user looks, once.
void ReportUnwritableLog() {
  static bool reported = false;
  if (reported)
    return;
  reported = true;
  fprintf(stderr, "Tavrolin: the session log %s cannot be written: %s\n", szLogFile,
          strerror(errno));
}

void WriteToLogFile(const tm &now, const char *message, int16_t level, bool toStderr) {
  char line[LOG_TEXT_SIZE];
  FormatText(line, "%02d/%02d/%d %02d:%02d:%02d - %s", now.tm_mon + 1, now.tm_mday,
             now.tm_year + 1900, now.tm_hour, now.tm_min, now.tm_sec, message);
  if (bLogToStdout) {
    fprintf(stdout, "%s\n", line);
    fflush(stdout);
    if (toStderr)
      fprintf(stderr, "%s\n", line);
    else
      KeepStepLine(level, line);
  }
  if (logFile == nullptr)
    logFile = fopen(szLogFile, "a");
  if (logFile == nullptr) {
    ReportUnwritableLog();
    return; // tried again with the next line
  }
  fprintf(logFile, "%s\n", line);
  fflush(logFile);
}

void WriteLogLine(int16_t level, bool toStderr, const char *format, va_list args) {
  if (level < nLogThreshold)
    return;
  // localtime_r looks the time zone up once; localtime would look at the
  // zone file again for every line.
  time_t clock = time(nullptr);
  tm now;
  localtime_r(&clock, &now);
  char message[LOG_TEXT_SIZE];
  FormatTextV(message, sizeof message, format, args);
  TrimTrailingWhiteSpace(message);
  char shown[SHOWN_TEXT_SIZE];
  ShowControlCharacters(shown, message);
  ShowInLogView(now, shown);
  WriteToLogFile(now, shown, level, toStderr);
}

} // namespace

void LogMessage(int16_t level, const char *format, ...) {
  va_list args;
  va_start(args, format);
  WriteLogLine(level, false, format, args);
  va_end(args);
}

void LogMessageV(int16_t level, const char *format, va_list args) {
  WriteLogLine(level, false, format, args);
}

void LogError(int16_t level, const char *format, ...) {
  va_list args;
  va_start(args, format);
  WriteLogLine(level, true, format, args);
  va_end(args);
}

void KeepStepLines() { nStepLinesKept = 0; }

void RepeatStepLines() {
  if (!bLogToStdout)
    return;
  int first = nStepLinesKept > STEP_LINES_KEPT ? nStepLinesKept - STEP_LINES_KEPT : 0;
  for (int n = first; n < nStepLinesKept; ++n)
    fprintf(stderr, "%s\n", stepLines[n % STEP_LINES_KEPT]);
  fflush(stderr);
  nStepLinesKept = 0;
}

void PauseSeconds(int32_t seconds) {
  long long deadline = MillisecondClock() + static_cast<long long>(seconds) * 1000;
  char shown[64] = "";
  long long remaining;
  do {
    remaining = deadline - MillisecondClock();
    // A wait that ends a little late must not show "-0".
    char text[64];
    FormatText(text, "                     Pausing %.0f seconds...",
               (remaining > 0 ? remaining : 0) * 0.001);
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
