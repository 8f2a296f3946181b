/*
 * Drives the options dialog and the Network page opened from it, and checks what reaches memory,
 * the options file and the main settings file. The constructor points both file names into a
 * temporary directory and fills the global Options, which the dialog shows and changes. A test
 * queues its handlers before it calls RunOptionsDialog; a handler for NetworkDlg runs inside the
 * press of 221 that opens the page. The Options record goes to its own file in encoded form, while
 * the transfer mode and the Network page settings are entries in the main settings file.
 */
#include "config/options_record.h"
#include "config/settings_files.h"
#include "dialogs/options_dialog.h"
#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/help_window.h"
#include "platform/ui/test_driver.h"
#include "session/ftp_steps.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace {

class OptionsDialog : public ::testing::Test {
protected:
  OptionsDialog() {
    DeriveSettingsNames((dir / "tavrolin").c_str());
    // Fields not set below start as zero or empty, so a number field shows "0" and Backup is
    // unticked.
    memset(&Options, 0, sizeof Options);
    CopyText(Options.szUsername, "joe");
    CopyText(Options.szDownload, "/home/joe/in");
    Options.nTimeout = 65;
    Options.nRetry = 3;
    Options.Verbose = 1;
  }
  // A test may leave the help window open, so it is closed here before the next one starts.
  ~OptionsDialog() override { CloseHelp(); }

  TestDriver driver;
  TempDir dir;
};

TEST_F(OptionsDialog, ShowsTheRecordAndWritesWhatWasTypedOnOk) {
  driver.OnDialog("OptionsDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Tavrolin - Options");
    EXPECT_EQ(d.Text(185), "joe");
    EXPECT_EQ(d.Text(181), "65");
    EXPECT_EQ(d.Text(125), "0");
    EXPECT_TRUE(d.Checked(186));
    EXPECT_FALSE(d.Checked(210));
    EXPECT_EQ(d.Icon(135), "ICONHELP");
    d.Type(185, "");
    d.Type(139, "example.net");
    // Digits are read up to the first other character, so "30s" gives 30, while "many" has none
    // and gives 0. 99999 is brought down to 32767.
    d.Type(181, "30s");
    d.Type(213, "many");
    d.Type(187, "99999");
    d.Type(150, "127.0.0.4");
    // A press turns a tick box over: Backup goes from 0 to 1 and Verbose from 1 to 0.
    d.Press(210);
    d.Press(186);
    d.Press(1);
  });
  EXPECT_TRUE(RunOptionsDialog(nullptr));
  EXPECT_STREQ(Options.szUsername, "");
  EXPECT_STREQ(Options.szLoginSite, "example.net");
  EXPECT_STREQ(Options.szNewsHost, "127.0.0.4");
  EXPECT_EQ(Options.nTimeout, 30);
  EXPECT_EQ(Options.nRetry, 0) << "letters give 0";
  EXPECT_EQ(Options.nRetryDelay, 32767) << "kept within the 16-bit range";
  EXPECT_EQ(Options.Backup, 1);
  EXPECT_EQ(Options.Verbose, 0);
  unsigned char expected[OPTIONS_RECORD_SIZE];
  // The expected bytes come from the record in memory after OK, so this checks that file and
  // memory agree. The string is built with an explicit length, because a zero byte would otherwise
  // end it early.
  EncodeOptions(Options, expected);
  EXPECT_EQ(ReadFile(szOptionsFile),
            std::string(reinterpret_cast<char *>(expected), sizeof expected));
}

TEST_F(OptionsDialog, CancelChangesNeitherMemoryNorFile) {
  // The text is there to be overwritten: if Cancel saved anything, the file would no longer read
  // "old".
  WriteFile(szOptionsFile, "old");
  OptionsRecord before = Options;
  driver.OnDialog("OptionsDlg", [](DialogDriver &d) {
    d.Type(185, "someone else");
    d.Type(181, "1");
    d.Press(2);
  });
  EXPECT_FALSE(RunOptionsDialog(nullptr));
  EXPECT_EQ(memcmp(&before, &Options, sizeof Options), 0);
  EXPECT_EQ(ReadFile(szOptionsFile), "old");
}

TEST_F(OptionsDialog, HelpOpensAtOptionsAndTheDialogStays) {
  driver.OnDialog("OptionsDlg", [](DialogDriver &d) {
    d.Press(135);
    EXPECT_TRUE(d.IsOpen());
    EXPECT_STREQ(CurrentHelpTopic(), "Options");
    // Escape works as Cancel, so RunOptionsDialog returns false.
    d.PressKey(Key::Escape);
  });
  EXPECT_FALSE(RunOptionsDialog(nullptr));
}

TEST_F(OptionsDialog, AnUnwritableFileKeepsTheNewValuesInMemory) {
  // The directory in this path does not exist, so the save at OK cannot succeed. The dialog still
  // returns true and shows no box, and the new values hold in memory.
  CopyText(szOptionsFile, (dir / "missing/dir/tavrolin.cfg").c_str());
  driver.OnDialog("OptionsDlg", [](DialogDriver &d) {
    d.Type(185, "ann");
    d.Press(1);
  });
  EXPECT_TRUE(RunOptionsDialog(nullptr));
  EXPECT_STREQ(Options.szUsername, "ann");
  EXPECT_TRUE(driver.BoxTexts().empty());
}

TEST_F(OptionsDialog, TheTransferModeIsShownAndWrittenToTheMainSettingsFile) {
  // Button 1 is OK and 2 is Cancel. A missing or unknown stored value is shown as Auto, and
  // "active" is recognised in lower case. In the third case Active is chosen and then cancelled,
  // so the stored Passive must remain.
  struct Case {
    const char *stored; // "" for none
    const char *shown;
    const char *chosen;
    int button;
    const char *written;
  } cases[] = {
      {"", "Auto", "Passive", 1, "Passive"},
      {"active", "Active", "Auto", 1, "Auto"},
      {"Passive", "Passive", "Active", 2, "Passive"},
      {"sideways", "Auto", "Active", 1, "Active"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    // Each case starts without the settings file, or the value written by the case before would be
    // read as the stored one.
    std::remove(szIniFile);
    if (*c.stored != '\0')
      WriteProfileString(szIniFile, "General", "Transfer Mode", c.stored);
    driver.OnDialog("OptionsDlg", [&](DialogDriver &d) {
      EXPECT_EQ(d.SelectedEntries(220), std::vector<std::string>{c.shown});
      d.Choose(220, c.chosen);
      d.Press(c.button);
    });
    RunOptionsDialog(nullptr);
    char written[16];
    ReadProfileString(szIniFile, "General", "Transfer Mode", "", written, sizeof written);
    EXPECT_STREQ(written, *c.stored == '\0' && c.button == 2 ? "" : c.written);
  }
}

TEST_F(OptionsDialog, Screenshot) {
  const char *target = std::getenv("TVL_SCREENSHOTS");
  if (target == nullptr)
    GTEST_SKIP() << "set TVL_SCREENSHOTS to a directory to take the pictures";
  // The dialog is cancelled after the picture, so nothing is saved.
  driver.OnDialog("OptionsDlg", [&](DialogDriver &d) {
    EXPECT_TRUE(d.SaveScreenshot(std::string(target) + "/options-dialog.png"));
    d.Press(2);
  });
  RunOptionsDialog(nullptr);
}

} // namespace

namespace {

// The Network page keeps the mail and news accounts in the settings file,
// and a password typed there in the keyring only.
TEST_F(OptionsDialog, TheNetworkPageKeepsTheAccountsAndNoPassword) {
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  CopyText(Options.szMailHost, "127.0.0.7");
  driver.OnDialog("OptionsDlg", [](DialogDriver &d) {
    // The second press reopens the page to show what the first one stored. The options dialog
    // itself is then cancelled, and the settings stay: the page saves at its own OK.
    d.Press(221);
    d.Press(221);
    d.Press(2);
  });
  driver.OnDialog("NetworkDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Tavrolin - Network");
    EXPECT_EQ(d.Text(302), "25");
    EXPECT_EQ(d.SelectedEntries(303), std::vector<std::string>{"None"});
    EXPECT_EQ(d.Text(311), "119");
    d.Type(301, "ann@own.test");
    // 70000 is above the highest port, 65535, so OK shows a box and the page stays open. The
    // address typed before is kept, and just the port has to be typed again.
    d.Type(302, "70000");
    d.Press(1);
    EXPECT_TRUE(d.IsOpen());
    d.Type(302, "587");
    d.Choose(303, "STARTTLS");
    d.Type(304, "ann");
    d.Type(305, "mail-Pw-4711");
    d.Type(311, "563");
    d.Choose(312, "TLS");
    d.Press(1);
  });
  driver.OnDialog("NetworkDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Text(301), "ann@own.test");
    EXPECT_EQ(d.Text(302), "587");
    EXPECT_EQ(d.SelectedEntries(303), std::vector<std::string>{"STARTTLS"});
    EXPECT_EQ(d.Text(304), "ann");
    EXPECT_EQ(d.Text(305), "") << "a password is never shown again";
    d.Press(2);
  });
  RunOptionsDialog(nullptr);
  EXPECT_EQ(driver.BoxTexts(), (std::vector<std::string>{
                                   "A port is a number from 1 to 65535!",
                                   "No keyring: password not stored; put it in .netrc"}));
  char value[64];
  ReadProfileString(szIniFile, "Mail", "Security", "", value, sizeof value);
  EXPECT_STREQ(value, "STARTTLS");
  ReadProfileString(szIniFile, "News", "Port", "", value, sizeof value);
  EXPECT_STREQ(value, "563");
  // The whole file is read as text, so the search would find the password under whatever key or
  // section it had been written.
  FILE *file = fopen(szIniFile, "r");
  ASSERT_NE(file, nullptr);
  std::string text;
  for (int c; (c = fgetc(file)) != EOF;)
    text += static_cast<char>(c);
  fclose(file);
  EXPECT_EQ(text.find("mail-Pw-4711"), std::string::npos);
}

// The web and download settings: refused as typed when no step could use
// them, and kept where the steps read them.
TEST_F(OptionsDialog, TheNetworkPageKeepsTheWebAndDownloadSettings) {
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  driver.OnDialog("OptionsDlg", [](DialogDriver &d) {
    d.Press(221);
    d.Press(2);
  });
  driver.OnDialog("NetworkDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Text(321), "");
    EXPECT_EQ(d.Text(322), "0");
    EXPECT_EQ(d.SelectedEntries(323), std::vector<std::string>{"Number"});
    // Letters are refused here with a box, whereas the number fields of the options dialog take
    // them as 0.
    d.Type(322, "ten");
    d.Press(1);
    d.Type(322, "600");
    // The blank and the x after the port make this no usable address; the same text without them
    // is accepted below.
    d.Type(321, "http://127.0.0.1:3128 x");
    d.Press(1);
    EXPECT_TRUE(d.IsOpen());
    d.Type(321, "http://127.0.0.1:3128");
    d.Choose(323, "Skip unchanged");
    d.Press(1);
  });
  RunOptionsDialog(nullptr);
  EXPECT_EQ(driver.BoxTexts(),
            (std::vector<std::string>{
                "The page time limit is a number of seconds, 0 for none!",
                "A proxy is written as its address, such as http://127.0.0.1:3128, or none!"}));
  char value[64];
  ReadProfileString(szIniFile, "General", "Proxy", "", value, sizeof value);
  EXPECT_STREQ(value, "http://127.0.0.1:3128");
  ReadProfileString(szIniFile, "General", "Web Transfer Limit", "", value, sizeof value);
  EXPECT_STREQ(value, "600");
  // Loads the stored choice the way the steps get it, so the check covers the setting from the
  // list on the page to the value in nExistingFiles.
  ReadExistingFiles();
  EXPECT_EQ(nExistingFiles, EXISTING_SKIP_UNCHANGED);
}

} // namespace
