// The setup program: installs the shipped files of a distribution folder
// into a directory of the user's choice and writes the first configuration.
#pragma once

#include <cstddef>

constexpr size_t SETUP_PATH_TEXT = 260;

// The distribution folder: where the compressed shipped files and
// README.NOW are found (the directory of the setup program file).
extern char szSourceDir[SETUP_PATH_TEXT];
// The destination directory as the user gave it, without a trailing slash.
extern char szDestDir[SETUP_PATH_TEXT];
// The user name of the setup dialog, offered again in the options dialog.
extern char szUserName[40];

// The whole program: start sound, the setup dialog, and its ending.
int SetupProgram(int argc, char **argv);

// Everything after the application exists: loads the setup's dialogs,
// plays the start sound and runs the setup dialog until it ends.
void RunSetup();

// Plays one of the setup's sounds and returns when it has ended; a machine
// without sound stays silent.
bool PlayWaveResource(const char *name);

// Expands the shipped files of szSourceDir into szDestDir (the setup
// dialog's copying step).
void CopyShippedFiles();

// Runs the options dialog that writes the configuration file into
// szDestDir; true after its OK.
bool RunSetupOptions();

// Where the 3-D look file goes: "tavrolin" in the user's data directory
// ($XDG_DATA_HOME, else ~/.local/share).
void LookDirectory(char *buffer, size_t size);
