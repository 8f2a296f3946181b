/*
 * Drives the status log, the recent downloads, the utility window, the about box and the main
 * window through scripts, and checks rows, icons, message boxes and files. A test first writes the
 * log or the recent file, then registers answers and a script for each dialog that will open, and
 * only then runs the outermost dialog. The scripts run inside that call, and a press that opens
 * another dialog returns once the inner one has closed. Fixture and program share globals such as
 * the file names and the log threshold, so those are set before each test.
 */
#include "config/program_state.h"
#include "config/recent_downloads.h"
#include "config/settings_files.h"
#include "dialogs/status_dialogs.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/test_driver.h"
#include "session/session_log.h"
#include "shell/main_window.h"
#include "support/log_messages.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using Texts = std::vector<std::string>;

const char kTooLarge[] =
    "The Status log is too large to display entirely\nPlease Purge the log when possible.";

class StatusDialogs : public ::testing::Test {
protected:
  // Members are built before this body runs, so dir exists when the file names are derived from
  // it. From then on szLogFile and szRecentFile are names the tests can write to.
  StatusDialogs() {
    DeriveSettingsNames((dir / "tavrolin").c_str());
    // Lets messages at LOG_NORMAL reach the log, which the purge test needs.
    nLogThreshold = LOG_NORMAL;
    int width, height;
    GetScreenSize(&width, &height);
    nScreenWidth = static_cast<int16_t>(width);
    nScreenHeight = static_cast<int16_t>(height);
    // Gives "Tavrolin 1.4", the same text the about box is expected to show.
    FormatText(szClassName, "Tavrolin %.1f", 1.4);
  }
  // The log is closed before dir goes, since members are destroyed after this body. The next test
  // must not inherit an open log either.
  ~StatusDialogs() override { CloseLogFile(); }

  static bool Exists(const char *path) { return std::filesystem::exists(path); }

  TempDir dir;
  TestDriver driver;
};

// ---- Recent downloads ----------------------------------------------------------

TEST_F(StatusDialogs, RecentRowsLineTheirSizesUpAndSkipLinesWithoutTwoTabs) {
  // Three kinds of line are dropped: no tab, one tab, and empty. The last line has no line feed
  // and must still be read, and the two newest lines are out of order to show that the list sorts.
  WriteFile(szRecentFile,
            "05/14/95 14:03:07 small.txt\t9\tftp.a.org\n"
            "05/14/95 14:03:08 ten.txt\t10\tftp.a.org\n"
            "05/14/95 14:03:09 hundred.txt\t999\tftp.a.org\n"
            "05/14/95 14:03:10 thousand.txt\t1000\tftp.a.org\n"
            "05/14/95 14:03:11 mid.zip\t12345\tftp.b.org\n"
            "05/14/95 14:03:12 unlisted.zip\t0\tftp.b.org\n"
            "05/14/95 14:03:13 big.tar\t999999\tftp.c.org\n"
            "05/14/95 14:03:14 huge.iso\t1000000\tftp.c.org\n"
            "05/14/95 14:03:15 odd.bin\t-5\tftp.c.org\n"
            "05/14/95 14:03:16 notab.txt 12 ftp.d.org\n"
            "05/14/95 14:03:17 onetab.txt\t12 ftp.d.org\n"
            "\n"
            "05/14/95 14:03:18 tab\tin.name\t77\tftp.e.org\n"
            "05/14/95 14:03:20 dvd.iso\t4700000000\tftp.g.org\n"
            "05/14/95 14:03:19 last.txt\t42\tftp.f.org");
  driver.OnDialog("RecentDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Recent Downloads");
    EXPECT_EQ(d.Icon(2), "ICONOK");
    EXPECT_EQ(d.Icon(153), "ICONPURGE");
    // A size gets two spaces for each digit short of seven: 9 gets 12, 12345 gets 4, and 1000000
    // gets none. The negative size gets no padding at all. 4700000000 is beyond 32 bits and must
    // come through unchanged.
    EXPECT_EQ(d.Entries(154), (Texts{
                                  "05/14/95 14:03:07 small.txt\t            9\tftp.a.org",
                                  "05/14/95 14:03:08 ten.txt\t          10\tftp.a.org",
                                  "05/14/95 14:03:09 hundred.txt\t        999\tftp.a.org",
                                  "05/14/95 14:03:10 thousand.txt\t      1000\tftp.a.org",
                                  "05/14/95 14:03:11 mid.zip\t    12345\tftp.b.org",
                                  "05/14/95 14:03:12 unlisted.zip\t            0\tftp.b.org",
                                  "05/14/95 14:03:13 big.tar\t  999999\tftp.c.org",
                                  "05/14/95 14:03:14 huge.iso\t1000000\tftp.c.org",
                                  "05/14/95 14:03:15 odd.bin\t-5\tftp.c.org",
                                  // split at the first two tabs: "in.name" is read as size 0
                                  "05/14/95 14:03:18 tab\t            0\t77\tftp.e.org",
                                  "05/14/95 14:03:19 last.txt\t          42\tftp.f.org",
                                  // 2 GiB and more, as the writer stores it
                                  "05/14/95 14:03:20 dvd.iso\t4700000000\tftp.g.org",
                              }));
    d.Press(2);
  });
  EXPECT_EQ(RunRecentDialog(nullptr), 1);
  EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(StatusDialogs, RecentRowsSortAsTextSoMonthComesFirst) {
  // The date text starts with the month, so January 1996 is listed ahead of May and December 1995
  // although it is the latest.
  WriteFile(szRecentFile, "12/01/95 09:00:00 dec.txt\t1\ts\n"
                          "01/02/96 09:00:00 jan.txt\t1\ts\n"
                          "05/14/95 09:00:00 May.txt\t1\ts\n");
  driver.OnDialog("RecentDlg", [](DialogDriver &d) {
    Texts entries = d.Entries(154);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].substr(0, 8), "01/02/96");
    EXPECT_EQ(entries[1].substr(0, 8), "05/14/95");
    EXPECT_EQ(entries[2].substr(0, 8), "12/01/95");
    d.Press(2);
  });
  RunRecentDialog(nullptr);
}

TEST_F(StatusDialogs, MissingFilesShowEmptyListsWithoutAMessage) {
  driver.OnDialog("StatusDlg", [](DialogDriver &d) {
    EXPECT_TRUE(d.Entries(174).empty());
    // Opens the recent downloads from inside the status dialog, which is why only the status
    // dialog is run below.
    d.Press(157);
    d.Press(2);
  });
  driver.OnDialog("RecentDlg", [](DialogDriver &d) {
    EXPECT_TRUE(d.Entries(154).empty());
    d.Press(2);
  });
  EXPECT_EQ(RunStatusDialog(nullptr), 1);
  EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(StatusDialogs, PurgeOfTheRecentDownloadsAsksAndDeletesOnlyOnYes) {
  const std::string line = "05/14/95 14:03:07 a.txt\t5\tftp.a.org\n";
  WriteFile(szRecentFile, line);
  // One answer for each press of the purge button, used in this order.
  driver.AnswerNo();
  driver.AnswerYes();
  driver.OnDialog("RecentDlg", [&](DialogDriver &d) {
    d.Press(153);
    EXPECT_TRUE(d.IsOpen()) << "No leaves the dialog open";
    EXPECT_EQ(d.Entries(154).size(), 1u);
    EXPECT_EQ(ReadFile(szRecentFile), line);
    d.Press(153);
    // After Yes the dialog closes by itself, so the script has no press of OK.
    EXPECT_FALSE(d.IsOpen());
  });
  EXPECT_EQ(RunRecentDialog(nullptr), 1);
  EXPECT_EQ(driver.BoxTexts(),
            (Texts{"Purge Recent Downloads Log?", "Purge Recent Downloads Log?"}));
  EXPECT_EQ(driver.Boxes()[0].caption, "Error Message");
  EXPECT_FALSE(Exists(szRecentFile));
  AddRecentDownload("ftp.b.org", "b.txt", 12);
  std::string again = ReadFile(szRecentFile);
  // The date and time come from the clock and are cut off before comparing. The date takes 8
  // characters, so the search from 9 finds the space after the time, at 17, and the name starts at
  // 18.
  EXPECT_EQ(again.substr(again.find(' ', 9) + 1), "b.txt\t12\tftp.b.org\n")
      << "the next download starts a new file";
}

// ---- Status log ----------------------------------------------------------------

TEST_F(StatusDialogs, StatusListKeepsTheLogsOrderAndShowsTheNewestLine) {
  // The rows stay as written: no sorting, an empty line keeps its row, and the last line counts
  // without a line feed. The recent list, by contrast, sorts and drops empty lines.
  WriteFile(szLogFile, "12/31/2026 23:59:59 - Begin:\tCopying\n"
                       "12/31/2026 23:59:59 - \tDownloading file\n"
                       "12/31/2026 23:59:59 - End:\tCopied\n"
                       "\n"
                       "01/01/2027 00:00:00 - Processing completed, no line feed");
  driver.OnDialog("StatusDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Tavrolin");
    EXPECT_EQ(d.Icon(2), "ICONOK");
    EXPECT_EQ(d.Icon(153), "ICONPURGE");
    EXPECT_EQ(d.Icon(157), "ICONFILES");
    EXPECT_EQ(d.Entries(174), (Texts{"12/31/2026 23:59:59 - Begin:\tCopying",
                                     "12/31/2026 23:59:59 - \tDownloading file",
                                     "12/31/2026 23:59:59 - End:\tCopied", "",
                                     "01/01/2027 00:00:00 - Processing completed, no line feed"}));
    // The last line is selected, so a long log opens at its newest entry.
    EXPECT_EQ(d.SelectedEntries(174),
              Texts{"01/01/2027 00:00:00 - Processing completed, no line feed"});
    // Escape ends the dialog with the same result as OK.
    d.PressKey(Key::Escape);
  });
  EXPECT_EQ(RunStatusDialog(nullptr), 1);
}

// A long line is shown whole: the list scrolls across to its end, and only
// once a line is wider than the list.
TEST_F(StatusDialogs, TheLogScrollsAcrossForLinesWiderThanItself) {
  // 400 letters make the line wider than the list at its first size but narrower than the 4000 the
  // window is later resized to.
  const std::string longLine = "12/31/2026 23:59:59 - \tFile " + std::string(400, 'x') + " received";
  struct Case {
    const char *name;
    std::string log;
    bool across;
  };
  const Case cases[] = {
      {"short lines", "12/31/2026 23:59:59 - Begin:\tCopying\n", false},
      {"one long line", "12/31/2026 23:59:59 - Begin:\tCopying\n" + longLine + "\n", true},
  };
  for (const Case &c : cases) {
    // Adds the name of the case to a failure message, since both cases run through the same
    // checks.
    SCOPED_TRACE(c.name);
    WriteFile(szLogFile, c.log);
    // The script holds c by reference. That is sound because the dialog runs within the same turn
    // of the loop.
    driver.OnDialog("StatusDlg", [&](DialogDriver &d) {
      EXPECT_EQ(d.ScrollsAcross(174), c.across);
      if (c.across) {
        d.Resize(4000, 600); // wider than the line: nothing left to scroll
        // The scroll range has to be worked out again after a resize and not only when the log is
        // loaded.
        EXPECT_FALSE(d.ScrollsAcross(174));
      }
      d.Press(2);
    });
    EXPECT_EQ(RunStatusDialog(nullptr), 1);
  }
}

TEST_F(StatusDialogs, AnOversizedLogShowsItsNewestLinesAndSaysSo) {
  {
    // The braces end the stream's life, so the whole log is on disk before the dialog reads it.
    std::ofstream log(szLogFile);
    for (int i = 1; i <= 40000; ++i)
      log << "12/16/2026 12:00:00 - line " << i << "\n";
  }
  driver.OnDialog("StatusDlg", [](DialogDriver &d) {
    Texts entries = d.Entries(174);
    ASSERT_EQ(entries.size(), 32767u);
    EXPECT_EQ(entries.front(), "12/16/2026 12:00:00 - line 7234");
    EXPECT_EQ(entries.back(), "12/16/2026 12:00:00 - line 40000");
    EXPECT_EQ(d.SelectedEntries(174), Texts{entries.back()});
    d.Press(2);
  });
  EXPECT_EQ(RunStatusDialog(nullptr), 1);
  EXPECT_EQ(driver.BoxTexts(), Texts{kTooLarge});
  EXPECT_EQ(driver.Boxes()[0].kind, BoxKind::Error);
}

TEST_F(StatusDialogs, ALogThatJustFitsGivesNoMessage) {
  {
    std::ofstream log(szLogFile);
    // Exactly the limit: the message must come only when a line had to be left out.
    for (int i = 1; i <= 32767; ++i)
      log << "line " << i << "\n";
  }
  driver.OnDialog("StatusDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Entries(174).size(), 32767u);
    d.Press(2);
  });
  RunStatusDialog(nullptr);
  EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(StatusDialogs, PurgeOfTheLogClosesItSoTheNextLineStartsANewLog) {
  // Opens the log through the program itself and not with WriteFile, because the purge has to deal
  // with a log that is still open.
  LogMessage(LOG_NORMAL, "Before the purge"); // the log is open for appending now
  driver.AnswerNo();
  driver.AnswerYes();
  driver.OnDialog("StatusDlg", [](DialogDriver &d) {
    d.Press(153);
    EXPECT_TRUE(d.IsOpen()) << "No leaves the dialog open";
    EXPECT_EQ(d.Entries(174).size(), 1u);
    d.Press(153);
  });
  // The script presses nothing after the second purge: Yes closes the dialog, and the result is
  // still 1.
  EXPECT_EQ(RunStatusDialog(nullptr), 1);
  EXPECT_EQ(driver.BoxTexts(), (Texts{"Purge entire Status Log?", "Purge entire Status Log?"}));
  EXPECT_FALSE(Exists(szLogFile));
  LogMessage(LOG_NORMAL, "After the purge");
  // Only the later message is there. If the purge left the old file open, this line could go to
  // the deleted file and no new log would appear.
  EXPECT_EQ(LogMessagesIn(szLogFile), Texts{"After the purge"});
}

TEST_F(StatusDialogs, RecentDownloadsOpenFromTheStatusLogAndReturnToIt) {
  WriteFile(szLogFile, "line\n");
  WriteFile(szRecentFile, "05/14/95 14:03:07 a.txt\t5\tftp.a.org\n");
  // Filled by the inner dialog's script and read by the outer one, so it must outlive both.
  std::vector<int> recentStops;
  driver.AnswerYes();
  driver.OnDialog("RecentDlg", [&](DialogDriver &d) {
    recentStops = d.TabStopPixels(154);
    d.Press(153);
  });
  driver.OnDialog("StatusDlg", [&](DialogDriver &d) {
    // Returns only after the recent dialog has closed, here through its own purge. recentStops is
    // therefore filled when the lines below use it.
    d.Press(157);
    EXPECT_TRUE(d.IsOpen());
    EXPECT_EQ(d.Entries(174), Texts{"line"}) << "the recent purge leaves the log alone";
    // Both dialogs convert dialog units alike: the log's tab stop every 41
    // units, the recent list's at 155 and 160.
    std::vector<int> stops = d.TabStopPixels(174);
    // Checked first, because the lines below index into the list.
    ASSERT_EQ(recentStops.size(), 4u);
    // If 155 units came to 310 pixels, 41 units would be 310 * 41 / 155 = 82. One pixel of
    // difference is allowed for rounding.
    EXPECT_NEAR(stops[0], recentStops[0] * 41.0 / 155, 1);
    EXPECT_EQ(stops[1], 2 * stops[0]);
    EXPECT_NEAR(recentStops[1], recentStops[0] * 160.0 / 155, 1);
    d.Press(2);
  });
  EXPECT_EQ(RunStatusDialog(nullptr), 1);
  EXPECT_FALSE(Exists(szRecentFile));
  EXPECT_TRUE(Exists(szLogFile));
}

// ---- Utilities and about -------------------------------------------------------

TEST_F(StatusDialogs, UtilityWindowStaysOpenAfterEachTool) {
  // Each tool is closed at once: the query, the file list manager, the
  // mailing-list editor.
  for (const char *tool : {"QueryDlg", "FileManDlg", "EditMailistDlg"})
    driver.OnDialog(tool, [](DialogDriver &d) { d.Press(2); });
  // Each press opens a tool whose script closes it at once, and the press then returns to this
  // window. If a tool ended the window, the next press would have nothing to act on.
  driver.OnDialog("UtilityDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Tavrolin Utilities");
    EXPECT_EQ(d.Icon(190), "ICONFILES");
    EXPECT_EQ(d.Icon(191), "ICONMAIL");
    EXPECT_EQ(d.Icon(202), "ICONQUERY");
    EXPECT_EQ(d.Icon(2), "ICONOK");
    for (int tool : {202, 190, 191}) {
      d.Press(tool);
      EXPECT_TRUE(d.IsOpen()) << "after tool " << tool;
    }
    d.Press(2);
  });
  EXPECT_EQ(RunUtilityDialog(nullptr), 1);
}

TEST_F(StatusDialogs, AboutEmblemsTurnOppositeWaysEveryTick) {
  driver.OnDialog("AboutDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Tavrolin for Windows");
    EXPECT_EQ(d.Text(300), "Tavrolin 1.4");
    EXPECT_EQ(d.Icon(1), "ICONOK");
    // Both emblems start on the same picture, under a name in capitals. After a tick the name is
    // spelled IconTVL, and the comparison is exact.
    EXPECT_EQ(d.Icon(136), "ICONTVL0");
    EXPECT_EQ(d.Icon(137), "ICONTVL0");
    ASSERT_TRUE(d.TimerRunning(702));
    // The first tick still shows 0 on both sides. After that the left counts up and the right
    // counts down, each modulo 4: at tick 3 the left shows 3 and the right 1, and at tick 4 both
    // are back at 0.
    const int left[] = {0, 1, 2, 3, 0, 1, 2, 3};
    const int right[] = {0, 3, 2, 1, 0, 3, 2, 1};
    for (int tick = 0; tick < 8; ++tick) {
      d.FireTimer(702);
      EXPECT_EQ(d.Icon(136), "IconTVL" + std::to_string(left[tick])) << "tick " << tick;
      EXPECT_EQ(d.Icon(137), "IconTVL" + std::to_string(right[tick])) << "tick " << tick;
    }
    d.Press(1);
  });
  // The about box ends with 0, unlike the status, recent and utility dialogs, which end with 1.
  EXPECT_EQ(RunAboutDialog(nullptr), 0);
}

TEST_F(StatusDialogs, MainWindowOpensStatusUtilitiesAndAbout) {
  Texts opened;
  // Two rounds of the same three dialogs: the first is opened by buttons and the second by typed
  // letters, so each name gets two scripts.
  for (const char *name : {"StatusDlg", "UtilityDlg", "AboutDlg", "StatusDlg", "UtilityDlg",
                           "AboutDlg"}) {
    // name is captured by value because it changes with each turn of the loop, and the script runs
    // only later, in RunMainWindow. opened is shared by reference so that all scripts add to one
    // list.
    driver.OnDialog(name, [&opened, name](DialogDriver &d) {
      opened.push_back(name);
      d.PressKey(Key::Escape);
    });
  }
  driver.OnDialog("MainWindow", [](DialogDriver &d) {
    d.Press(705);
    d.Press(706);
    // The about box is opened by a posted command and not by a direct call. It must still come
    // before the dialog for the 's' that follows, and the order in opened shows that.
    d.Press(708); // posts the context menu's About... command
    d.TypeChar('s');
    d.TypeChar('U', true);
    d.TypeChar('b');
    // Ends the main window, so that RunMainWindow returns and the list can be checked.
    d.Press(700);
  });
  RunMainWindow(nullptr, false);
  EXPECT_EQ(opened, (Texts{"StatusDlg", "UtilityDlg", "AboutDlg", "StatusDlg", "UtilityDlg",
                           "AboutDlg"}));
}

TEST_F(StatusDialogs, Screenshot) {
  const char *target = std::getenv("TVL_SCREENSHOTS");
  // Returns before anything is written, and keeps a null target from reaching the string built
  // below.
  if (target == nullptr)
    GTEST_SKIP() << "set TVL_SCREENSHOTS to a directory to take the pictures (with "
                    "QT_QPA_PLATFORM=offscreen:configfile=tests/shell/screen-1024x768.json)";
  WriteFile(szLogFile,
            "12/16/2026 09:00:00 - Begin:\tProcessing agenda Daily\n"
            "12/16/2026 09:00:01 - Begin:\tConnecting to ftp.example.org\n"
            "12/16/2026 09:00:02 - End:\tConnected to ftp.example.org\n"
            "12/16/2026 09:00:02 - Begin:\tChanging directory to /pub\n"
            "12/16/2026 09:00:02 - End:\tChanged directory to /pub\n"
            "12/16/2026 09:00:03 - Begin:\tDownloading file readme.txt\n"
            "12/16/2026 09:00:04 - End:\tFile readme.txt downloaded\n"
            "12/16/2026 09:00:05 - Processing completed.\n");
  WriteFile(szRecentFile, "12/16/26 09:00:04 readme.txt\t12345\tftp.example.org\n"
                          "12/16/26 09:00:09 release-1.4.tar.gz\t1048576\tftp.example.org\n");
  std::string folder = target;
  driver.OnDialog("RecentDlg", [&](DialogDriver &d) {
    EXPECT_TRUE(d.SaveScreenshot(folder + "/recent-downloads.png"));
    d.Press(2);
  });
  driver.OnDialog("StatusDlg", [&](DialogDriver &d) {
    EXPECT_TRUE(d.SaveScreenshot(folder + "/status-log.png"));
    // Opens the recent dialog, whose script takes its own picture. That dialog isn't run
    // separately below.
    d.Press(157);
    d.Press(2);
  });
  driver.OnDialog("AboutDlg", [&](DialogDriver &d) {
    // Two ticks are needed for a telling picture: after the first both emblems still show 0, after
    // the second they show 1 and 3.
    d.FireTimer(702);
    d.FireTimer(702);
    EXPECT_TRUE(d.SaveScreenshot(folder + "/about-box.png"));
    d.Press(1);
  });
  driver.OnDialog("UtilityDlg", [&](DialogDriver &d) {
    EXPECT_TRUE(d.SaveScreenshot(folder + "/utility-window.png"));
    d.Press(2);
  });
  RunStatusDialog(nullptr);
  RunAboutDialog(nullptr);
  RunUtilityDialog(nullptr);
}

} // namespace
