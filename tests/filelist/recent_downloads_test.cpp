/*
 * Checks the line AddRecentDownload appends to the file named by szRecentFile: its exact text, and
 * what becomes of it when the file is gone, cannot be written or ends in the middle of a line.
 * SetUp derives the settings names from a temporary directory, so szRecentFile points there before
 * a test adds its first line. The tests then read the file back whole and compare text, because
 * the order of lines and their newlines matter as much as the fields.
 */
#include "config/recent_downloads.h"

#include "config/settings_files.h"
#include "platform/text/bounded_text.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

namespace {

class RecentDownloads : public ::testing::Test {
protected:
  void SetUp() override { DeriveSettingsNames((dir / "tavrolin").c_str()); }
  TempDir dir;
};

TEST_F(RecentDownloads, EachDownloadAppendsDateTimeNameSizeAndSite) {
  AddRecentDownload("ftp.site", "readme.txt", 1234);
  AddRecentDownload("ftp.other", "not listed.zip", 0);
  AddRecentDownload("ftp.site", "huge.iso", -1);
  AddRecentDownload("ftp.site", "dvd.iso", 5000000000LL);
  time_t clock = time(nullptr);
  tm now = *localtime(&clock);
  // Eight characters of month/day/year and the closing zero. tm_mon counts from 0 and tm_year from
  // 1900, so December has 11 + 1 = 12 and a tm_year of 126 gives 26.
  char today[9];
  FormatText(today, "%02d/%02d/%02d", now.tm_mon + 1, now.tm_mday, now.tm_year % 100);

  // The clock may tick between the calls, so times are matched by shape and not by value.
  std::string time = "\\d\\d:\\d\\d:\\d\\d";
  // regex_match has to consume the whole file, so an extra, missing or misplaced line fails as
  // well. The sizes 0 and -1 are written as given, and 5000000000 does not fit 32 bits.
  std::regex expected(std::string(today) + " " + time + " readme.txt\t1234\tftp.site\n" +
                      today + " " + time + " not listed.zip\t0\tftp.other\n" + today + " " +
                      time + " huge.iso\t-1\tftp.site\n" + today + " " + time +
                      " dvd.iso\t5000000000\tftp.site\n");
  std::string written = ReadFile(szRecentFile);
  EXPECT_TRUE(std::regex_match(written, expected)) << written;
  EXPECT_EQ(szRecentFile, dir / "tavrolin.RCF");
}

TEST_F(RecentDownloads, AfterAPurgeTheNextDownloadStartsTheFileAgain) {
  AddRecentDownload("ftp.site", "one", 1);
  std::filesystem::remove(szRecentFile);
  AddRecentDownload("ftp.site", "two", 2);
  std::string written = ReadFile(szRecentFile);
  EXPECT_TRUE(written.ends_with(" two\t2\tftp.site\n")) << written;
  // The ending alone would also fit a file that still held the first line; a single newline rules
  // that out.
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1);
}

TEST_F(RecentDownloads, AFileThatCannotBeOpenedOrFilledLosesTheLineAndSaysSo) {
  // The parent directory does not exist, so the open itself fails; the call must not create the
  // directory either.
  CopyText(szRecentFile, (dir / "gone/tavrolin.RCF").c_str());
  EXPECT_FALSE(AddRecentDownload("ftp.site", "lost", 1));
  EXPECT_FALSE(std::filesystem::exists(dir / "gone"));

  std::filesystem::create_directory(dir / "disk");
  SmallDisk disk(dir / "disk", "8k");
  if (!disk.Mounted())
    GTEST_SKIP() << "a full disk of the test's own needs root";
  disk.Fill();
  CopyText(szRecentFile, (dir / "disk/tavrolin.RCF").c_str());
  EXPECT_FALSE(AddRecentDownload("ftp.site", "lost", 1));
}

TEST_F(RecentDownloads, ALineCutShortDoesNotSwallowTheNextOne) {
  // The second line has no newline. The next call has to end it before writing its own, which
  // makes three newlines in all: whole, cut and new.
  WriteFile(szRecentFile, "12/16/26 10:00:00 whole\t1\tftp.site\n12/16/26 10:00:01 cu");
  EXPECT_TRUE(AddRecentDownload("ftp.site", "next", 2));
  std::string written = ReadFile(szRecentFile);
  EXPECT_NE(written.find(" cu\n"), std::string::npos) << written;
  EXPECT_TRUE(written.ends_with(" next\t2\tftp.site\n")) << written;
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 3);
}

} // namespace
