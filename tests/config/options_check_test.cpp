/*
 * Checks the test for complete options and the backup copies of the settings files. CheckOptions
 * examines the global Options, sets bConfigured and gathers all errors in one message box; a
 * complete record shows none. The backup tests compare file contents and the messages recorded by
 * the driver.
 */
#include "config_fixture.h"

#include "config/backups.h"
#include "config/options_check.h"
#include "config/options_record.h"
#include "platform/text/bounded_text.h"

#include <cstring>

namespace {

using Texts = std::vector<std::string>;

class OptionsCheck : public ConfigTest {
protected:
  // Options is global and the base fixture does not reset it, so values from an earlier test would
  // otherwise remain. Zero bytes make every text empty.
  OptionsCheck() { memset(&Options, 0, sizeof Options); }
};

TEST_F(OptionsCheck, NothingConfiguredListsAllFiveLinesInOrder) {
  CheckOptions();
  EXPECT_EQ(bConfigured, 0);
  EXPECT_EQ(driver.BoxTexts(),
            Texts{"The system needs to be configured.\nUntil then, no Online activity can be\n"
                  " performed. The following are in error:\n\nUsername is missing.\n"
                  "Login site is missing.\nDownload directory is invalid.\nMail Site is missing.\n"
                  "News Site is missing."});
}

TEST_F(OptionsCheck, CompleteOptionsPassWhateverTheNumbers) {
  CopyText(Options.szUsername, "joe");
  CopyText(Options.szLoginSite, "example.net");
  CopyText(Options.szMailHost, "127.0.0.3");
  CopyText(Options.szNewsHost, "127.0.0.4");
  WriteFile(dir / "plain-file", "");
  CopyText(Options.szDownload, (dir / "plain-file").c_str()); // any existing path will do
  CheckOptions();
  EXPECT_EQ(bConfigured, 1);
  CopyText(Options.szDownload, (dir / "missing").c_str());
  CheckOptions();
  EXPECT_EQ(bConfigured, 0);
  EXPECT_EQ(driver.BoxTexts().size(), 1u);
  // The blank line before the text ends the heading, so this must be the first error listed.
  EXPECT_NE(driver.BoxTexts()[0].find("\n\nDownload directory is invalid."), std::string::npos);
}

TEST_F(OptionsCheck, BackupsReplaceTheOlderOnes) {
  WriteFile(szIniFile, "first");
  WriteFile(szOptionsFile, "cfg");
  BackupSettingsFiles();
  WriteFile(szIniFile, "second, longer than the first");
  BackupSettingsFiles();
  EXPECT_EQ(ReadFile(dir / "tavrolin.in0"), "second, longer than the first");
  EXPECT_EQ(ReadFile(dir / "tavrolin.cf0"), "cfg");
  EXPECT_FALSE(std::filesystem::exists(dir / "MailLsts.in0")) << "a missing source is skipped";
  EXPECT_TRUE(driver.BoxTexts().empty());
}

TEST_F(OptionsCheck, BackupCopiesWholeBlocksAndReportsAShortWrite) {
  // Three blocks of 8192 bytes and a rest of 5, 24581 in all. The X opens the second block, so a
  // block repeated or out of order would change the result.
  std::string big(3 * 8192 + 5, 'b');
  big[8192] = 'X';
  WriteFile(dir / "big", big);
  EXPECT_TRUE(BackupFile((dir / "big").c_str(), (dir / "big.bak").c_str()));
  EXPECT_EQ(ReadFile(dir / "big.bak"), big);
  WriteFile(dir / "empty", "");
  EXPECT_TRUE(BackupFile((dir / "empty").c_str(), (dir / "empty.bak").c_str()));
  EXPECT_EQ(ReadFile(dir / "empty.bak"), "");
  // On Linux, writing to this device fails as if the disk were full, though opening it succeeds.
  EXPECT_FALSE(BackupFile((dir / "big").c_str(), "/dev/full"));
  EXPECT_EQ(driver.BoxTexts(), Texts{"Error writing to /dev/full"});
}

} // namespace
