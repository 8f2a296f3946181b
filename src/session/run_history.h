// What the session log tells of an agenda's last batch run, for the
// "Scheduled runs" dialog.
#pragma once

#include <cstddef>

// Reads logFile for the agenda's last batch run: when it started ("MM/DD/YYYY
// HH:MM:SS", the log's own time stamp) and what it came to: "done", "failed
// (N)" with the steps not done, or "not run" (it could not start, or the
// program was busy). False when the log holds no batch run of the agenda.
bool LastBatchRun(const char *logFile, const char *agenda, char *when, size_t whenSize,
                  char *result, size_t resultSize);
