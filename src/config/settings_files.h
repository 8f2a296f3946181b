// The names of the files and directories the program keeps beside itself,
// all derived from the path of the running program file.
#pragma once

#include <cstddef>

constexpr size_t MAX_PATH_TEXT = 260;

extern char szModulePath[MAX_PATH_TEXT];
extern char szIniFile[MAX_PATH_TEXT];       // main settings file
extern char szLogFile[MAX_PATH_TEXT];       // session log
extern char szServicesFile[MAX_PATH_TEXT];  // special services
extern char szOptionsFile[MAX_PATH_TEXT];   // options record
extern char szFileListTable[MAX_PATH_TEXT]; // file list table, without ".db"
extern char szMailListsFile[MAX_PATH_TEXT];
extern char szRecentFile[MAX_PATH_TEXT];    // recent downloads
extern char szMailDir[MAX_PATH_TEXT];
extern char szWWWDir[MAX_PATH_TEXT];

// Fills every name above from modulePath, the full path of the program file.
// A file that exists under a name differing only in letter case is used
// under that name.
void DeriveSettingsNames(const char *modulePath);

// The web sites and newsgroups files, rebuilt at each use.
void BuildWWWSitesFile(char *buffer, size_t size);
void BuildNewsGroupsFile(char *buffer, size_t size);

// Where a fetched web page is saved: a relative name is taken inside the WWW
// folder, so that a page lands in the program's data wherever the run was
// started from; a full path stays as it is.
void BuildWWWPageFile(const char *name, char *buffer, size_t size);

// The backup name of a file: same directory and base name, another extension.
void BuildBackupName(const char *path, const char *extension, char *buffer, size_t size);
