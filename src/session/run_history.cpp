// The session log read back: a batch run starts with "Starting batch mode:
// Agenda [...]" and ends with the counts line, or is refused before it
// starts. Lines of other runs between them belong to no agenda's result.
#include "session/run_history.h"

#include "config/stdio_file.h"
#include "platform/text/bounded_text.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t STAMP_LENGTH = sizeof "12/31/2026 23:59:59" - 1;
const char STAMP_END[] = " - ";

// The message of a log line after its time stamp, or null for a line that
// has none (a line the log shows cut, or another file's).
const char *MessageOf(const char *line) {
  if (strlen(line) < STAMP_LENGTH + 3 || strncmp(line + STAMP_LENGTH, STAMP_END, 3) != 0)
    return nullptr;
  return line + STAMP_LENGTH + 3;
}

bool IsAgendaLine(const char *message, const char *start, const char *agenda, const char *end) {
  size_t startLength = strlen(start), agendaLength = strlen(agenda);
  return strncmp(message, start, startLength) == 0 &&
         strncmp(message + startLength, agenda, agendaLength) == 0 &&
         strcmp(message + startLength + agendaLength, end) == 0;
}

} // namespace

bool LastBatchRun(const char *logFile, const char *agenda, char *when, size_t whenSize,
                  char *result, size_t resultSize) {
  StdioFile file(fopen(logFile, "r"));
  if (!file)
    return false;
  bool found = false, running = false;
  char line[512];
  while (fgets(line, sizeof line, file.get()) != nullptr) {
    line[strcspn(line, "\n")] = '\0';
    const char *message = MessageOf(line);
    if (message == nullptr)
      continue;
    int done = 0, failed = 0, skipped = 0;
    if (strncmp(message, "Starting batch mode: Agenda [", 29) == 0) {
      running = IsAgendaLine(message, "Starting batch mode: Agenda [", agenda, "]");
      if (running) {
        found = true;
        CopyTextN(when, whenSize, line, STAMP_LENGTH);
        // Until its counts line comes, the run did not start its steps.
        CopyText(result, resultSize, "not run");
      }
    } else if (IsAgendaLine(message, "Error: Tavrolin is busy - scheduled run of [", agenda,
                            "] not started")) {
      found = true;
      running = false;
      CopyTextN(when, whenSize, line, STAMP_LENGTH);
      CopyText(result, resultSize, "not run");
    } else if (running &&
               sscanf(message, "\t%d steps done, %d failed, %d skipped", &done, &failed,
                      &skipped) == 3) {
      running = false;
      if (failed + skipped > 0)
        FormatText(result, resultSize, "failed (%d)", failed + skipped);
      else
        CopyText(result, resultSize, "done");
    }
  }
  return found;
}
