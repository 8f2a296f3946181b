// The FTP services dialogs: the user picks an FTP site and builds Refresh,
// Download and Upload steps for it from the stored file lists and from
// local files. The step editor opens them through RunFtpDialog.
#pragma once

#include <cstddef>
#include <cstdint>

struct UiWindow;

constexpr size_t SELECTION_SIZE = 8192; // refresh and download selections
constexpr size_t UPLOAD_TEXT_SIZE = 512; // upload files and receiving directory

// The three selections of the open FTP services dialog, and how many items
// each holds (0: nothing chosen). Items are separated by ";".
extern char szRefreshDirs[SELECTION_SIZE];
extern char szDownloadFiles[SELECTION_SIZE];
extern char szUploadFiles[UPLOAD_TEXT_SIZE];
extern char szUploadDir[UPLOAD_TEXT_SIZE]; // kept for the whole run of the program
extern int16_t nRefreshCount, nDownloadCount, nUploadCount;

// 0 for an empty text, otherwise 1 plus each ";" that another character
// follows: "a;b;" and "a;b" both count 2.
int16_t CountSelection(const char *text);

// The FTP services dialog's parts, for its own handlers.
void UpdateFTPStatus(UiWindow *dlg);
void RefillFTPSites(UiWindow *dlg);
void BuildFTPSteps(UiWindow *dlg);

// The selection dialog over owner: Refresh picks directories into
// szRefreshDirs, otherwise files into szDownloadFiles. 1 after Select.
int RunSelectDialog(UiWindow *owner, bool refresh);
void RebuildSelection(UiWindow *dlg, char *text, size_t size);
void PreselectEntries(UiWindow *dlg, const char *text);

int RunUploadDialog(UiWindow *owner);
// Lets the user choose local files; text gets their full paths, several
// each followed by ";", one alone; empty when the chooser is cancelled.
void BrowseUploadFiles(UiWindow *owner, char *text, size_t size);

int RunNewFtpSiteDialog(UiWindow *owner);
