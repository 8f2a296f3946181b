// The FTP steps of an agenda: the control connection kept from one step to
// the next while the steps name the same site, the directory change, and the
// download, upload and refresh with their Begin and End lines in the log.
#pragma once

#include "config/agenda_steps.h"

#include <cstddef>
#include <cstdint>

// Where the control connection stands between steps; the run empties the
// first two when it starts. szCurrentSite also names a site that could not
// be reached, for the run's memory of unavailable sites.
extern char szCurrentSite[STEP_SITE_SIZE];
extern char szCurrentDir[STEP_ARGUMENT_SIZE]; // empty when unknown
extern char szStepDir[STEP_ARGUMENT_SIZE]; // the running step's directory, stored with its listing
extern int16_t nConnectAttempts;           // failed attempts of the current ConnectSite
// A connection that rested longer than this is checked with NOOP before a
// step uses it again.
extern int16_t nIdleCheckSeconds;

// 1 when the control connection is at site and in directory: an open
// connection to the same site is reused (checked first when it has rested),
// another site's is closed first, and an unreachable site is tried
// Options.nRetry more times.
int ConnectSite(const char *site, const char *directory);
// The "Transfer Mode" of section "General" in the main settings file into
// nTransferMode; a missing or unknown value is Auto.
void ReadTransferMode();
// What a download does when the local name is taken: keep both files (the
// new one under a numbered name), replace the old one once the new one is
// whole, or skip the download when the local file is the server's (same
// size, not older). "Existing files" of section "General": Number,
// Replace or Skip unchanged; a missing or unknown value is Number.
enum ExistingFiles : int16_t { EXISTING_NUMBER, EXISTING_REPLACE, EXISTING_SKIP_UNCHANGED };
extern int16_t nExistingFiles;
void ReadExistingFiles();

// The words of "Transfer Mode" and "Existing Files", in the order of their
// numbers, as the settings file and the dialogs' lists hold them.
constexpr int16_t CHOICE_COUNT = 3;
extern const char *const kTransferModeNames[CHOICE_COUNT];
extern const char *const kExistingFilesNames[CHOICE_COUNT];
// 1 when logged in to site (an FTP site with the transfer mode the
// settings name, or an SFTP site). *final tells that trying again is no
// use: the login cannot succeed as things stand.
int OpenSite(const char *site, bool *final);
// QUIT and every FTP socket closed.
void DisconnectSite();
// Stops whatever runs and closes the FTP session; always 1.
int AbortSession();
// 1 when the connection is in directory; nothing is sent when it already is.
int ChangeDirectory(const char *directory);
// The reply class FtpGet gave (0: no data connection, or no free local name).
int DownloadFile(const char *remoteName, int64_t expectedSize);
// The reply class FtpPut gave; the file is stored under its lower-cased name.
int UploadFile(const char *localPath);
// 1 when the current directory's listing was fetched and stored.
int RefreshFileList();
// After a step: a connection whose last exchange ended without a whole
// reply (a time-out, a reply that never ended) is out of step with the
// server, whose late answer would be taken for the next command's; it is
// closed, and the next step for the site connects again.
void ForgetLostConnection();

// Size of the buffers BuildDownloadPath fills: an 8.3 name with room for the
// numbered variants, and the download directory with such a name.
constexpr size_t DOWNLOAD_NAME_SIZE = 16;
constexpr size_t DOWNLOAD_PATH_SIZE = 280;

// The local 8.3 name of remoteName in directory that no file has yet, with
// its path. False when every numbered variant up to .999 is taken. When
// existing files are replaced or compared, the name itself, taken or not.
bool BuildDownloadPath(const char *directory, const char *remoteName,
                       char (&path)[DOWNLOAD_PATH_SIZE], char (&localName)[DOWNLOAD_NAME_SIZE]);
