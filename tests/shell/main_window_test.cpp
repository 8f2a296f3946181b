/*
 * Drives the main window through scripted dialogs and compares the message boxes, log lines and
 * global flags it leaves behind. Each window test queues its answers and dialog scripts on the
 * driver first, because RunMainWindow returns only when the window has closed. The fixture zeroes
 * the options, so Options and Connect both run into the configuration check, and the order of the
 * boxes shows which commands ran. The button grid is checked by plain arithmetic, without a
 * window.
 */
#include "config/options_record.h"
#include "config/program_state.h"
#include "config/settings_files.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/dialog.h"
#include "platform/ui/help_window.h"
#include "platform/ui/test_driver.h"
#include "shell/main_window.h"
#include "config/program_state.h"
#include "session/session_log.h"
#include "support/log_messages.h"
#include "support/temp_dir.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using Texts = std::vector<std::string>;

// What the check reports for the fixture's zeroed options. Box texts are compared whole, so line
// breaks and the space before "performed" count.
const char kNotConfigured[] =
    "The system needs to be configured.\nUntil then, no Online activity can be\n"
    " performed. The following are in error:\n\nUsername is missing.\nLogin site is missing.\n"
    "Download directory is invalid.\nMail Site is missing.\nNews Site is missing.";
const char kConfigureNow[] =
    "The system must be configured first!\nDo you want to configure the system now?";

// Buttons fill two columns row by row: even numbers stand at x 32, odd ones at 320. Button 5 is
// thus in the third row, at (320, 265). Rows are 52 or 53 pixels apart, so the positions are
// listed rather than computed from a fixed step.
TEST(MainWindow, ButtonsSitOnTheirGridOfA640By480Screen) {
  const int expected[8][2] = {{32, 160}, {320, 160}, {32, 212}, {320, 212},
                              {32, 265}, {320, 265}, {32, 318}, {320, 318}};
  for (int i = 0; i < 8; ++i) {
    int x, y;
    MainButtonPosition(i, 640, 480, &x, &y);
    EXPECT_EQ(x, expected[i][0]) << "button " << i;
    EXPECT_EQ(y, expected[i][1]) << "button " << i;
  }
}

class MainWindowTest : public ::testing::Test {
protected:
  // The window reads its state from globals that outlive a test, so they are set afresh here. The
  // members already exist when this body runs: the driver before the screen size is asked for, the
  // directory before the settings names are derived from it.
  MainWindowTest() {
    int width, height;
    GetScreenSize(&width, &height);
    nScreenWidth = static_cast<int16_t>(width);
    nScreenHeight = static_cast<int16_t>(height);
    DeriveSettingsNames((dir / "tavrolin").c_str());
    FormatText(szClassName, "Tavrolin %.1f", 1.4);
    memset(&Options, 0, sizeof Options);
    bRunNow = 0;
    bExitAfterConnect = 0;
  }
  // Runs before the members are destroyed, so a help window left open by a test is closed while
  // the driver still exists.
  ~MainWindowTest() override { CloseHelp(); }

  TestDriver driver;
  TempDir dir;
};

// The six boxes come from four commands. Both Options letters give one check each after their
// dialog, and both Connect letters give a check and then the question, answered with one of the
// two queued refusals.
TEST_F(MainWindowTest, KeyboardLettersPostTheirCommands) {
  driver.AnswerNo();
  driver.AnswerNo();
  for (int i = 0; i < 2; ++i)
    driver.OnDialog("OptionsDlg", [](DialogDriver &d) { d.Press(2); });
  driver.OnDialog("MainWindow", [](DialogDriver &d) {
    EXPECT_EQ(d.Icon(703), "ICONCONNECT");
    d.TypeChar('h');      // help is F1, not a letter
    d.TypeChar(' ', true); // Alt+Space: nothing either
    d.TypeChar('o');      // Options: the check runs after the dialog
    d.TypeChar('O', true);
    d.TypeChar('C', true); // Alt+C: Connect asks first
    d.TypeChar('c');
    EXPECT_TRUE(d.IsOpen());
    d.TypeChar('X');
  });
  // Set beforehand so that the 0 expected afterwards can only come from the refused Connect.
  bRunNow = 1;
  EXPECT_EQ(RunMainWindow(nullptr, false), 0);
  EXPECT_EQ(bRunNow, 0) << "a refused Connect forgets the pending run";
  EXPECT_EQ(driver.BoxTexts(), (Texts{kNotConfigured, kNotConfigured, kNotConfigured,
                                      kConfigureNow, kNotConfigured, kConfigureNow}));
}

TEST_F(MainWindowTest, YesToConfigureOpensTheOptionsCommand) {
  driver.AnswerYes();
  driver.OnDialog("OptionsDlg", [](DialogDriver &d) { d.Press(2); });
  driver.OnDialog("MainWindow", [](DialogDriver &d) {
    // Control 703 is Connect and 700 ends the program. The third box shows that the Options
    // command, though only posted, still ran before the window was gone.
    d.Press(703);
    d.Press(700);
  });
  RunMainWindow(nullptr, false);
  // Connect: check and question; the posted Options command: its check.
  EXPECT_EQ(driver.BoxTexts(), (Texts{kNotConfigured, kConfigureNow, kNotConfigured}));
}

// Nobody waits for a batch run to be configured later: unless the user
// completes the options when asked, the program ends without the run.
TEST_F(MainWindowTest, ABatchRunWithIncompleteOptionsEndsUnlessTheyAreCompletedAtOnce) {
  struct Case {
    const char *name;
    bool configure;
    Texts boxes;
  };
  const Case cases[] = {
      {"No", false, {kNotConfigured, kConfigureNow}},
      {"Yes, and the Options are cancelled", true, {kNotConfigured, kConfigureNow, kNotConfigured}},
  };
  for (const Case &c : cases) {
    if (c.configure)
      driver.AnswerYes();
    else
      driver.AnswerNo();
    if (c.configure)
      driver.OnDialog("OptionsDlg", [](DialogDriver &d) { d.Press(2); });
    // Nothing here closes the window: with bExitAfterConnect set, the refused Connect itself must
    // end the program, or RunMainWindow would not return.
    driver.OnDialog("MainWindow", [](DialogDriver &d) { d.Press(703); });
    bExitAfterConnect = 1;
    bRunNow = 1;
    std::filesystem::remove(szLogFile);
    // The driver keeps the boxes of earlier cases. The first case leaves two, so the second
    // compares from index 2 on.
    size_t boxesBefore = driver.BoxTexts().size();
    EXPECT_EQ(RunMainWindow(nullptr, false), 0) << c.name;
    // Closed before it is read, and so that the next case can remove the file and start a new one
    // instead of writing on to the removed one.
    CloseLogFile();
    EXPECT_EQ(bRunNow, 0) << c.name;
    Texts boxes = driver.BoxTexts();
    EXPECT_EQ(Texts(boxes.begin() + static_cast<long>(boxesBefore), boxes.end()), c.boxes)
        << c.name;
    EXPECT_EQ(LogMessagesIn(szLogFile), Texts{"\tExiting System"}) << c.name;
  }
}

TEST_F(MainWindowTest, HelpOpensAtTheContentsFromF1AndTheHelpButton) {
  driver.OnDialog("MainWindow", [](DialogDriver &d) {
    EXPECT_EQ(CurrentHelpTopic(), nullptr);
    d.PressKey(Key::F1);
    ASSERT_NE(CurrentHelpTopic(), nullptr);
    EXPECT_STREQ(CurrentHelpTopic(), "contents");
    // Without this the topic left by F1 would satisfy the check on the button.
    CloseHelp();
    d.Press(135);
    EXPECT_STREQ(CurrentHelpTopic(), "contents");
    d.Close(); // the window's close button ends the program too
  });
  // The fixture does not reset this flag, so the test does.
  bHelpUsed = 0;
  EXPECT_EQ(RunMainWindow(nullptr, false), 0);
  EXPECT_EQ(bHelpUsed, 1);
}

TEST_F(MainWindowTest, Screenshot) {
  const char *target = std::getenv("TVL_SCREENSHOTS");
  // Skipped in ordinary runs, since it checks little beyond the picture being saved.
  if (target == nullptr)
    GTEST_SKIP() << "set TVL_SCREENSHOTS to a directory to take the pictures (with "
                    "QT_QPA_PLATFORM=offscreen:configfile=tests/shell/screen-1024x768.json)";
  driver.OnDialog("MainWindow", [&](DialogDriver &d) {
    EXPECT_TRUE(d.SaveScreenshot(std::string(target) + "/main-window.png"));
    d.Press(700);
  });
  RunMainWindow(nullptr, false);
}

} // namespace
