// Program entry, start-up and batch mode, and the orderly end of the program.
#pragma once

#include <cstddef>

// The whole program: returns its exit code. Interactive: 0, or 1 when an
// earlier running copy was brought to the front. Batch: 0 when every step
// was done, 1 when a step failed or was skipped, 2 when the agenda could not
// run at all, 3 when the run was killed (SIGTERM kills it).
int ProgramEntry(int argc, char **argv);

// The settings writer's failure report: a session log line, and while the
// user edits (no run, no batch run, a display) a box that says the last
// change was not saved.
void ReportSettingsWriteFailure(const char *file, const char *reason);

// Names the settings files, loads the catalogues and the options record,
// opens the file list table and makes the backups. False ends the program.
bool InitApplication(const char *modulePath);

// Remembers the current agenda and FTP site, releases the catalogues and
// the step table, closes the help window and the file list table.
void ShutdownApplication();

// The agenda named by the command line: every argument, joined by single
// blanks. Empty when there are none.
void JoinAgendaName(int argc, char **argv, char *buffer, size_t size);

// Batch mode: logs the agenda and queues the Connect command, or logs why
// it cannot run and returns false.
bool StartBatchMode(const char *agenda);
