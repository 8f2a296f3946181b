// Temporary files for data that passes through the disk on its way
// elsewhere (a directory listing on its way into the file list table).
#pragma once

#include <cstddef>

// Creates a new empty file in directory whose name is prefix followed by
// characters nobody can predict, and writes its path into buffer. False when
// no file was created (the directory is missing or unwritable, or the path
// does not fit size bytes); buffer then holds the empty text.
bool CreateTemporaryFile(const char *directory, const char *prefix, char *buffer, size_t size);

// Removes the files of directory that CreateTemporaryFile made with prefix
// (the prefix and six letters or digits, nothing more), left by a copy of
// the program that was stopped while it wrote them; the count removed.
int RemoveTemporaryFiles(const char *directory, const char *prefix);
