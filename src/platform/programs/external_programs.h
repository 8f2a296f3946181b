// Other programs of the system (systemctl, crontab), run with argument
// vectors and never through a shell, and the few facts of the system the
// schedules need: the environment, the running program file, plain files.
#pragma once

#include <cstddef>

// Runs argv[0], found on PATH, with the arguments that follow it up to the
// null entry. input, when not null, is its whole standard input. Its
// standard output goes into output (the empty text when null). Returns its
// exit code; -1 when it could not start, did not end within waitMs, or
// wrote more than output holds (a cut answer is never taken for a whole one).
int RunExternalProgram(const char *const *argv, const char *input, char *output,
                       size_t outputSize, int waitMs);

// The value of the environment variable name, or the empty text.
void EnvironmentValue(const char *name, char *buffer, size_t size);

// The absolute path of the running program file.
void RunningProgramFile(char *buffer, size_t size);

// Replaces the file at path with text, creating its directories; the file
// is whole or as it was. False when it could not be written.
bool ReplaceTextFile(const char *path, const char *text);

// Removes the file at path; true when it is gone.
bool RemoveFile(const char *path);

// Calls onName with the name of every file in directory (none when the
// directory does not exist), in name order.
void ListDirectory(const char *directory, void (*onName)(const char *name, void *context),
                   void *context);

enum class PrivateFileResult {
  Read,         // the whole file is in the buffer
  Missing,      // no such file
  OpenToOthers, // its group or others may read or write it
  Unreadable,   // it could not be read, or is larger than the buffer holds
};
// A file only its owner may read and write (a file of passwords): read
// whole into buffer; refused unread when others could read or change it.
PrivateFileResult ReadPrivateTextFile(const char *path, char *buffer, size_t size);
