// The program's own files are found without regard to letter case, as on the
// system the settings files come from: "TAVROLIN.CFG" written by the setup
// program and "tavrolin.cfg" named by the program are one file.
#pragma once

#include <cstddef>
#include <string>

// Returns path itself when it exists or when no entry of its directory
// matches its last component without regard to case; otherwise the path of
// the first such entry (in name order, so the choice never varies).
std::string ResolveFileCase(const std::string &path);

// The same for the program's fixed buffers: writes the resolved path into
// buffer, cut at size. Returns false when it did not fit.
bool ResolveFileCase(const char *path, char *buffer, size_t size);

// Whether the program may create and replace files in directory.
bool IsWritableDirectory(const char *directory);

// The user's own data directory for the program: $XDG_DATA_HOME/tavrolin,
// by default ~/.local/share/tavrolin (not created here).
void UserDataDirectory(char *buffer, size_t size);

// The data directory the user chose for this run through TAVROLIN_DATA
// (made absolute against the working directory); false when none is set.
bool ChosenDataDirectory(char *buffer, size_t size);
