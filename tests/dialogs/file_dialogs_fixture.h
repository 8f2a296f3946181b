// A program directory with FTP sites in the catalogue and entries in the
// file list table, for the tests of the dialogs that show stored file lists.
#pragma once

#include "config/agenda_steps.h"
#include "config/catalogues.h"
#include "config/options_record.h"
#include "config/settings_files.h"
#include "filelist/file_list.h"
#include "filelist/file_list_views.h"
#include "platform/profile/profile.h"
#include "platform/tablestore/tablestore.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/help_window.h"
#include "platform/ui/test_driver.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using Texts = std::vector<std::string>;

class FileDialogsTest : public ::testing::Test {
protected:
  void SetUp() override {
    DeriveSettingsNames((dir / "tavrolin").c_str());
    Options = OptionsRecord{};
    FreeCatalogues();
    FreeAgendaSteps();
    lFixedToday = 0;
  }
  void TearDown() override {
    CloseFileList();
    CloseHelp();
    FreeCatalogues();
    FreeAgendaSteps();
    lFixedToday = 0;
  }

  // The catalogue as start-up loads it, with current as the current site.
  void Sites(const Texts &sites, const char *current) {
    std::string ini = "[FTP Sites]\n";
    for (size_t i = 0; i < sites.size(); ++i)
      ini += "FTP" + std::to_string(i) + "=" + sites[i] + "\n";
    WriteFile(szIniFile, ini);
    LoadCatalogues();
    CopyText(szLastFTP, current);
  }

  static int32_t Day(int month, int day, int year) {
    int32_t date = 0;
    TableDateEncode(static_cast<int16_t>(month), static_cast<int16_t>(day),
                    static_cast<int16_t>(year), &date);
    return date;
  }

  // Stores one entry as a capture would.
  static void Store(const std::string &site, const std::string &path, const char *type,
                    const std::string &name, int32_t size, int32_t date = Day(1, 1, 1995)) {
    ASSERT_TRUE(OpenFileList());
    RecordClear(hFileListRecord);
    RecordPutText(hFileListRecord, fhSite, site.c_str());
    RecordPutText(hFileListRecord, fhDir, path.c_str());
    RecordPutText(hFileListRecord, fhType, type);
    RecordPutText(hFileListRecord, fhName, name.c_str());
    RecordPutInteger(hFileListRecord, fhSize, size);
    RecordPutDate(hFileListRecord, fhDate, date);
    ASSERT_EQ(RecordInsert(hFileListTable, hFileListRecord), TBL_OK) << name;
  }

  // The records of the step table, in table order.
  static Texts Steps() {
    Texts steps;
    for (const TextSlot &slot : AgendaSteps)
      if (slot)
        steps.push_back(slot.get());
    return steps;
  }

  // The steps of an agenda as stored in the main settings file.
  static Texts StoredSteps(const char *agenda) {
    Texts steps;
    char record[STEP_RECORD_SIZE];
    for (int n = 0; ReadAgendaStep(agenda, n, record, sizeof record); ++n)
      steps.push_back(record);
    return steps;
  }

  static std::string Section(const char *section, const char *key) {
    char value[512];
    ReadProfileString(szIniFile, section, key, "(none)", value, sizeof value);
    return value;
  }

  TempDir dir;
  TestDriver driver;
};

// "/" and count times fill: a long path for the tests of overlong steps.
// Built by appending, as GCC's -O3 warns falsely (-Wrestrict) on a literal
// joined to a string with +.
inline std::string SlashPath(char fill, size_t count) {
  std::string path = "/";
  path.append(count, fill);
  return path;
}
