// The file list table's rows in key order, read as the pickers read them.
#pragma once

#include "filelist/file_list.h"
#include "platform/tablestore/tablestore.h"

#include <cstdint>
#include <string>
#include <vector>

// FileListRows walks the file list table from its first record to its last and copies each into a
// FileListRow, so a test can keep and compare rows after the shared record has moved on.
struct FileListRow {
  std::string site, dir, type, name;
  int64_t size = 0;
  int32_t date = 0;
};

// A table that cannot be opened gives an empty result, just like an empty table.
inline std::vector<FileListRow> FileListRows() {
  std::vector<FileListRow> rows;
  if (!OpenFileList())
    return rows;
  for (TableStatus moved = RecordFirst(hFileListTable); moved == TBL_OK;
       moved = RecordNext(hFileListTable)) {
    char site[FILELIST_SITE_SIZE], dir[FILELIST_DIR_SIZE], type[FILELIST_TYPE_SIZE],
        name[FILELIST_NAME_SIZE];
    FileListRow row;
    // Fills the shared record that the getters below take their fields from, so it comes first.
    RecordRead(hFileListTable, hFileListRecord);
    RecordGetText(hFileListRecord, fhSite, sizeof site, site);
    RecordGetText(hFileListRecord, fhDir, sizeof dir, dir);
    RecordGetText(hFileListRecord, fhType, sizeof type, type);
    RecordGetText(hFileListRecord, fhName, sizeof name, name);
    RecordGetLong(hFileListRecord, fhSize, &row.size);
    RecordGetDate(hFileListRecord, fhDate, &row.date);
    row.site = site;
    row.dir = dir;
    row.type = type;
    row.name = name;
    rows.push_back(row);
  }
  return rows;
}
