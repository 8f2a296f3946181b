// Rows of the file list table for the pickers of the FTP dialogs and for the
// recent-files query; each reads the table through its one record buffer.
#include "filelist/file_list_views.h"

#include "platform/tablestore/tablestore.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_loop.h"

#include <climits>
#include <cstring>
#include <ctime>

int32_t lFixedToday = 0;

namespace {

// One stored entry, read from the record buffer with buffers as wide as
// the fields, so that no stored value is ever cut.
struct ListedEntry {
  char szSite[FILELIST_SITE_SIZE];
  char szDir[FILELIST_DIR_SIZE];
  char szType[FILELIST_TYPE_SIZE];
  char szName[FILELIST_NAME_SIZE];
  int32_t lSize;
  int32_t lDate;
};

void ReadEntryDetails(ListedEntry &entry) {
  RecordGetText(hFileListRecord, fhDir, sizeof entry.szDir, entry.szDir);
  RecordGetText(hFileListRecord, fhName, sizeof entry.szName, entry.szName);
  RecordGetInteger(hFileListRecord, fhSize, &entry.lSize);
  RecordGetDate(hFileListRecord, fhDate, &entry.lDate);
}

// "path\tsize\tdate", the picker's row and the tail of the query's.
void FormatEntryColumns(const ListedEntry &entry, char *row, size_t size) {
  char szPath[FILELIST_PATH_SIZE], szSize[32], szDate[16];
  JoinListedPath(entry.szDir, entry.szName, szPath, sizeof szPath);
  FormatListedSize(entry.lSize, szSize, sizeof szSize);
  FormatListedDate(entry.lDate, szDate, sizeof szDate);
  FormatText(row, size, "%s\t%s\t%s", szPath, szSize, szDate);
}

} // namespace

int32_t TodayDayNumber() {
  if (lFixedToday != 0)
    return lFixedToday;
  time_t clock = time(nullptr);
  tm now{};
  localtime_r(&clock, &now);
  int32_t today = 0;
  TableDateEncode(static_cast<int16_t>(now.tm_mon + 1), static_cast<int16_t>(now.tm_mday),
                  static_cast<int16_t>(now.tm_year + 1900), &today);
  return today;
}

void FormatListedSize(int32_t size, char *buffer, size_t bufferSize) {
  char szDigits[16];
  FormatText(szDigits, "%ld", static_cast<long>(size));
  int spaces = 22 - 2 * static_cast<int>(strlen(szDigits));
  FormatText(buffer, bufferSize, "%*s%s", spaces > 0 ? spaces : 0, "", szDigits);
}

void FormatListedDate(int32_t date, char *buffer, size_t bufferSize) {
  int16_t month = 0, day = 0, year = 0;
  TableDateDecode(date, &month, &day, &year);
  FormatText(buffer, bufferSize, "%02d/%02d/%02d", month, day, year % 100);
}

void JoinListedPath(const char *dir, const char *name, char *buffer, size_t bufferSize) {
  size_t length = strlen(dir);
  bool endsInSlash = length > 0 && dir[length - 1] == '/';
  FormatText(buffer, bufferSize, endsInSlash ? "%s%s" : "%s/%s", dir, name);
}

namespace {

void AddStoredEntries(UiWindow *dlg, const char *site, const char *type) {
  RecordClear(hFileListRecord);
  // A site too long for its field has no stored entries.
  if (RecordPutText(hFileListRecord, fhSite, site) != TBL_OK ||
      KeySearch(hFileListTable, hFileListRecord, 1, 0) == TBL_END_OF_TABLE)
    return;
  ListedEntry entry;
  char szRow[FILELIST_ROW_SIZE];
  do {
    RecordRead(hFileListTable, hFileListRecord);
    RecordGetText(hFileListRecord, fhSite, sizeof entry.szSite, entry.szSite);
    RecordGetText(hFileListRecord, fhType, sizeof entry.szType, entry.szType);
    if (strcmp(entry.szSite, site) != 0)
      break;
    if (strcmp(entry.szType, type) == 0) {
      ReadEntryDetails(entry);
      FormatEntryColumns(entry, szRow, sizeof szRow);
      ListAdd(dlg, IDC_FILE_LIST, szRow);
    }
  } while (RecordNext(hFileListTable) == TBL_OK);
}

} // namespace

// A mirror's directory holds 100,000 entries and more: the list is filled
// in one pass and ordered once.
void FillFileListBox(UiWindow *dlg, const char *site, const char *type) {
  if (!OpenFileList())
    return;
  ListClear(dlg, IDC_FILE_LIST);
  ListSetTabStops(dlg, IDC_FILE_LIST, {225, 285});
  ListBeginFill(dlg, IDC_FILE_LIST);
  if (strcmp(type, "D") == 0)
    ListAdd(dlg, IDC_FILE_LIST, "/\t\t");
  AddStoredEntries(dlg, site, type);
  ListEndFill(dlg, IDC_FILE_LIST);
}

void QueryRecentFiles(UiWindow *dlg, int16_t days) {
  if (!OpenFileList())
    return;
  ShowHourglass();
  ListClear(dlg, IDC_FILE_LIST);
  bool bExcludeZero = IsItemChecked(dlg, IDC_EXCLUDE_ZERO);
  bool bExcludeFuture = IsItemChecked(dlg, IDC_EXCLUDE_FUTURE);
  int32_t lToday = TodayDayNumber();
  int32_t lCutoff = lToday - days;
  // The Date index finds the recent entries among all stored ones; they
  // still come in key order, so the first 500 are those of the whole scan.
  TableStatus moved = RecordFirstInRange(hFileListTable, fhDate, lCutoff,
                                         bExcludeFuture ? lToday : INT32_MAX);
  int count = 0;
  ListedEntry entry;
  char szColumns[FILELIST_ROW_SIZE], szRow[FILELIST_ROW_SIZE];
  ListBeginFill(dlg, IDC_FILE_LIST);
  for (; count < QUERY_ROW_LIMIT && moved == TBL_OK; moved = RecordNext(hFileListTable)) {
    RecordRead(hFileListTable, hFileListRecord);
    RecordGetText(hFileListRecord, fhType, sizeof entry.szType, entry.szType);
    RecordGetInteger(hFileListRecord, fhSize, &entry.lSize);
    if (strcmp(entry.szType, "F") != 0 || (bExcludeZero && entry.lSize == 0))
      continue;
    RecordGetText(hFileListRecord, fhSite, sizeof entry.szSite, entry.szSite);
    ReadEntryDetails(entry);
    FormatEntryColumns(entry, szColumns, sizeof szColumns);
    FormatText(szRow, "%s\t%s", entry.szSite, szColumns);
    ListAdd(dlg, IDC_FILE_LIST, szRow);
    ++count;
  }
  if (count == QUERY_ROW_LIMIT)
    ListAdd(dlg, IDC_FILE_LIST, "*** Query stopped at 500 records ***");
  ListEndFill(dlg, IDC_FILE_LIST);
  ShowArrow();
}

void FillStoredSiteList(UiWindow *dlg, int id) {
  if (!OpenFileList())
    return;
  char szSite[FILELIST_SITE_SIZE], szAfter[FILELIST_SITE_SIZE];
  TableStatus moved = RecordFirst(hFileListTable);
  while (moved == TBL_OK) {
    RecordRead(hFileListTable, hFileListRecord);
    RecordGetText(hFileListRecord, fhSite, sizeof szSite, szSite);
    ListAdd(dlg, id, szSite);
    // The next site begins after every key that starts with this one; a
    // site of the full width has no such key to search for, so its entries
    // are stepped over.
    RecordClear(hFileListRecord);
    if (FormatText(szAfter, "%s\x01", szSite) &&
        RecordPutText(hFileListRecord, fhSite, szAfter) == TBL_OK) {
      moved = KeySearch(hFileListTable, hFileListRecord, 1, 0);
      if (moved == TBL_RECORD_NOT_FOUND)
        moved = TBL_OK;
      continue;
    }
    char szNext[FILELIST_SITE_SIZE];
    do {
      moved = RecordNext(hFileListTable);
      if (moved != TBL_OK)
        break;
      RecordRead(hFileListTable, hFileListRecord);
      RecordGetText(hFileListRecord, fhSite, sizeof szNext, szNext);
    } while (strcmp(szNext, szSite) == 0);
  }
}

void ForEachSiteEntry(const char *site, void (*each)(const StoredEntry &entry, void *context),
                      void *context) {
  if (!OpenFileList())
    return;
  RecordClear(hFileListRecord);
  if (RecordPutText(hFileListRecord, fhSite, site) != TBL_OK ||
      KeySearch(hFileListTable, hFileListRecord, 1, 0) == TBL_END_OF_TABLE)
    return;
  char szSite[FILELIST_SITE_SIZE];
  StoredEntry entry;
  do {
    RecordRead(hFileListTable, hFileListRecord);
    RecordGetText(hFileListRecord, fhSite, sizeof szSite, szSite);
    if (strcmp(szSite, site) != 0)
      break;
    RecordGetText(hFileListRecord, fhDir, sizeof entry.szDir, entry.szDir);
    RecordGetText(hFileListRecord, fhType, sizeof entry.szType, entry.szType);
    RecordGetText(hFileListRecord, fhName, sizeof entry.szName, entry.szName);
    RecordGetInteger(hFileListRecord, fhSize, &entry.lSize);
    RecordGetDate(hFileListRecord, fhDate, &entry.lDate);
    each(entry, context);
  } while (RecordNext(hFileListTable) == TBL_OK);
}

int32_t DeleteEntriesBefore(const char *site, int32_t cutoff) {
  if (!OpenFileList())
    return 0;
  RecordClear(hFileListRecord);
  if (RecordPutText(hFileListRecord, fhSite, site) != TBL_OK ||
      KeySearch(hFileListTable, hFileListRecord, 1, 0) == TBL_END_OF_TABLE)
    return 0;
  // One batch: a site's thousands of entries go in one write, and a failure
  // leaves them all.
  bool batch = BatchBegin(hFileListTable) == TBL_OK;
  int32_t deleted = 0;
  char szSite[FILELIST_SITE_SIZE];
  do {
    int32_t date = 0;
    RecordRead(hFileListTable, hFileListRecord);
    RecordGetText(hFileListRecord, fhSite, sizeof szSite, szSite);
    if (strcmp(szSite, site) != 0)
      break;
    RecordGetDate(hFileListRecord, fhDate, &date);
    if (date < cutoff && RecordDelete(hFileListTable) == TBL_OK)
      ++deleted;
  } while (RecordNext(hFileListTable) == TBL_OK);
  if (batch && ReportEngineError(BatchEnd(hFileListTable, true)))
    return 0;
  return deleted;
}

int32_t MonthsBefore(int32_t date, int16_t months) {
  int16_t month = 0, day = 0, year = 0;
  TableDateDecode(date, &month, &day, &year);
  int32_t index = year * 12 + (month - 1) - months;
  int16_t newYear = static_cast<int16_t>(index / 12);
  int16_t newMonth = static_cast<int16_t>(index % 12 + 1);
  int32_t result = 0;
  for (int16_t newDay = day; newDay > 0; --newDay)
    if (TableDateEncode(newMonth, newDay, newYear, &result) == TBL_OK)
      return result;
  return result;
}
