// The file list table: the directory listings of FTP sites, kept in one keyed
// table beside the program. It is opened on demand by every operation that
// needs it and closed after each run of agendas, when a session is killed and
// at shutdown.
#pragma once

#include <cstdint>

// Buffer sizes for reading the text fields back: each holds a full field and
// its terminator. Directory and name are 255 wide so that today's paths are
// stored whole; a value longer than its field is never stored.
constexpr int16_t FILELIST_SITE_SIZE = 65;
constexpr int16_t FILELIST_DIR_SIZE = 256;
constexpr int16_t FILELIST_TYPE_SIZE = 2;
constexpr int16_t FILELIST_NAME_SIZE = 256;

// Set while the engine, the table and its record buffer are open; every
// reader of the table works through hFileListRecord and the field handles.
extern bool bFileListOpen;
extern int16_t hFileListTable;
extern int16_t hFileListRecord;
extern int16_t fhSite, fhType, fhDir, fhName, fhSize, fhDate;

// True when the table is usable; creates it with both indexes on first use.
// Failures are shown to the user before it returns false.
bool OpenFileList();
void CloseFileList();

bool StartEngine();
bool CreateFileListTable(const char *path);

// The message text for an engine status, in a buffer the next call reuses.
const char *EngineErrorText(int16_t status);
// False for status 0; otherwise shows the error and returns true, so a caller
// can stop at the first engine call that fails.
bool ReportEngineError(int16_t status);

// Removes every entry of one directory of one site, of either type.
void DeleteDirEntries(const char *site, const char *dir);
// Whether a stored name can become part of a step: a comma separates a step
// record's fields, a tab a picker row's columns, a semicolon the entries of
// a selection, and a line break ends a record. Such names are stored and
// shown as listed; a picker refuses to make a step of one, naming it.
bool NameFitsStep(const char *name);
// The listed size of a file (not a directory), or 0 when it is not listed.
int64_t GetListedFileSize(const char *site, const char *dir, const char *name);
