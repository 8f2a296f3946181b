// A file list table in a temporary program directory, and ways to put entries
// into it and read them back in key order as the views do.
#pragma once

#include "config/settings_files.h"
#include "filelist/file_list.h"
#include "platform/tablestore/tablestore.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/test_driver.h"
#include "support/file_list_rows.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

class FileListTest : public ::testing::Test {
protected:
  void SetUp() override { DeriveSettingsNames((dir / "tavrolin").c_str()); }
  void TearDown() override { CloseFileList(); }

  static std::string DateText(int32_t date) {
    int16_t month = 0, day = 0, year = 0;
    TableDateDecode(date, &month, &day, &year);
    char text[16];
    FormatText(text, "%04d-%02d-%02d", year, month, day);
    return text;
  }

  // Stores one entry as a capture would, dated 1 January 1995.
  static void Store(const char *site, const char *path, const char *type, const char *name,
                    int32_t size) {
    ASSERT_TRUE(OpenFileList());
    int32_t date = 0;
    TableDateEncode(1, 1, 1995, &date);
    RecordClear(hFileListRecord);
    RecordPutText(hFileListRecord, fhSite, site);
    RecordPutText(hFileListRecord, fhDir, path);
    RecordPutText(hFileListRecord, fhType, type);
    RecordPutText(hFileListRecord, fhName, name);
    RecordPutInteger(hFileListRecord, fhSize, size);
    RecordPutDate(hFileListRecord, fhDate, date);
    ASSERT_EQ(RecordInsert(hFileListTable, hFileListRecord), TBL_OK) << name;
  }

  // Every stored entry in key order, as "site dir type name size date".
  static std::vector<std::string> Stored() {
    std::vector<std::string> entries;
    EXPECT_TRUE(OpenFileList());
    for (const FileListRow &row : FileListRows())
      entries.push_back(row.site + " " + row.dir + " " + row.type + " " + row.name + " " +
                        std::to_string(row.size) + " " + DateText(row.date));
    return entries;
  }

  TempDir dir;
  TestDriver driver;
};

using Entries = std::vector<std::string>;
