// The file list table as rows of dialog lists: the pickers of the FTP
// dialogs, the recent-files query and the file list manager read it here.
#pragma once

#include "filelist/file_list.h"

#include <cstddef>
#include <cstdint>

struct UiWindow;

// A path text: directory, "/", name, with room for both fields whole.
constexpr size_t FILELIST_PATH_SIZE = FILELIST_DIR_SIZE + FILELIST_NAME_SIZE;
// A row of a list: site, path, size and date, tab-separated.
constexpr size_t FILELIST_ROW_SIZE = FILELIST_SITE_SIZE + FILELIST_PATH_SIZE + 48;
// The list control the pickers and the query fill.
constexpr int IDC_FILE_LIST = 131;
// The query's check boxes that leave out empty and future-dated files.
constexpr int IDC_EXCLUDE_ZERO = 205;
constexpr int IDC_EXCLUDE_FUTURE = 206;
// The query lists at most this many files, then the stop row.
constexpr int QUERY_ROW_LIMIT = 500;

// The query's and the file manager's today as a day number: the system
// date, unless lFixedToday holds one (tests fix the date this way).
extern int32_t lFixedToday;
int32_t TodayDayNumber();

// The size right-aligned by leading spaces in a proportional font: 22 - 2n
// spaces before its n digits.
void FormatListedSize(int32_t size, char *buffer, size_t bufferSize);
// The date as MM/DD/YY.
void FormatListedDate(int32_t date, char *buffer, size_t bufferSize);
// "/pub" and "readme" give "/pub/readme"; "/" and "readme" give "/readme".
void JoinListedPath(const char *dir, const char *name, char *buffer, size_t bufferSize);

// Fills list 131 of dlg with the stored entries of site of type "F" or "D"
// (the directory picker begins with the root "/").
void FillFileListBox(UiWindow *dlg, const char *site, const char *type);

// Fills list 131 of the query dialog with the files dated from days before
// today on, at most 500 in key order, then the stop row.
void QueryRecentFiles(UiWindow *dlg, int16_t days);

// One stored entry as the file list manager shows it.
struct StoredEntry {
  char szDir[FILELIST_DIR_SIZE];
  char szType[FILELIST_TYPE_SIZE];
  char szName[FILELIST_NAME_SIZE];
  int32_t lSize;
  int32_t lDate;
};

// Adds every site that has stored entries to list or combo box id of dlg.
void FillStoredSiteList(UiWindow *dlg, int id);
// Calls each with every stored entry of site, in key order.
void ForEachSiteEntry(const char *site, void (*each)(const StoredEntry &entry, void *context),
                      void *context);
// Removes the entries of site dated before cutoff; returns how many went.
int32_t DeleteEntriesBefore(const char *site, int32_t cutoff);
// The day number months calendar months before date (the day of the month
// kept, or the last day of a shorter month).
int32_t MonthsBefore(int32_t date, int16_t months);
