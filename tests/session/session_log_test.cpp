/*
 * Checks what LogMessage writes to each place a line can go: the log file, standard output and
 * standard error in batch runs, and the list of an open dialog. A test sets globals such as
 * szLogFile, nLogThreshold and bLogToStdout, logs, and reads the destination back. The globals
 * outlive a test, so the fixture sets the path and threshold anew, and a test that turns on the
 * echo also turns it off. Dialog tests log from a body that InProgressWindow runs once
 * hwndProgress points to its dialog.
 */
#include "session/session_log.h"

#include "config/settings_files.h"
#include "platform/text/bounded_text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

// TearDown runs before the members are destroyed, so the log is closed while its directory still
// exists.
class SessionLog : public ::testing::Test {
protected:
  void SetUp() override {
    CopyText(szLogFile, (dir / "tavrolin.log").c_str());
    // Tests change the threshold, so each one starts again from this level.
    nLogThreshold = LOG_NORMAL;
  }
  void TearDown() override { CloseLogFile(); }
  // Reads the file while the log may still be open, so it depends on every line being flushed when
  // it is logged.
  std::string Log() { return ReadFile(szLogFile); }

  TempDir dir;
};

TEST_F(SessionLog, FileLinesCarryDateTimeAndTheMessageWithoutTrailingBlanks) {
  // The trailing blanks come from the argument, so trimming the format string alone would not
  // pass.
  LogMessage(LOG_NORMAL, "Begin:\tDownload %s", "a.zip \t\r\n ");
  LogMessage(LOG_ALWAYS, "\tonly tabs inside\tstay");
  // A message of nothing but blanks still makes a line. The trim must stop at the separator,
  // because the pattern needs the space after the dash.
  LogMessage(LOG_NORMAL, " \t\n");
  // The dot does not match a carriage return in this regex syntax, so one left in a line fails the
  // match.
  std::regex line(R"((\d\d)/(\d\d)/(\d{4}) \d\d:\d\d:\d\d - (.*))");
  std::istringstream lines(Log());
  std::vector<std::string> messages;
  for (std::string text; std::getline(lines, text);) {
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(text, parts, line)) << text;
    // The first group has to be a month: a stamp with the day first would fail from the 13th of a
    // month on.
    EXPECT_GE(std::stoi(parts[1]), 1);
    EXPECT_LE(std::stoi(parts[1]), 12);
    EXPECT_GE(std::stoi(parts[3]), 2026);
    messages.push_back(parts[4]);
  }
  EXPECT_EQ(messages, (std::vector<std::string>{"Begin:\tDownload a.zip",
                                                "\tonly tabs inside\tstay", ""}));
}

// Each case drops one level more than the one before, and even a threshold of 99 lets LOG_ALWAYS
// through.
TEST_F(SessionLog, TheThresholdDecidesWhatIsWritten) {
  struct Case {
    int16_t threshold;
    const char *expected; // which of detail, normal, always appear
  } cases[] = {{0, "DNA"}, {10, "NA"}, {99, "A"}};
  for (const Case &c : cases) {
    nLogThreshold = c.threshold;
    LogMessage(LOG_DETAIL, "D");
    LogMessage(LOG_NORMAL, "N");
    LogMessage(LOG_ALWAYS, "A");
    std::string written;
    std::istringstream lines(Log());
    // Each message is one letter at the end of its line, so the last characters spell which calls
    // got through and in what order: threshold 10 gives "NA".
    for (std::string text; std::getline(lines, text);)
      written += text.back();
    EXPECT_EQ(written, c.expected) << "threshold " << c.threshold;
    // The log is closed before its file is removed; a stream left open would go on writing to the
    // unlinked file and the next case would find nothing.
    CloseLogFile();
    std::filesystem::remove(szLogFile);
  }
}

TEST_F(SessionLog, AFilteredLineDoesNotCreateTheFile) {
  LogMessage(LOG_DETAIL, "trace");
  EXPECT_FALSE(std::filesystem::exists(szLogFile));
}

TEST_F(SessionLog, ReopensAfterCloseAndDeletion) {
  LogMessage(LOG_NORMAL, "first");
  EXPECT_NE(Log().find("first"), std::string::npos) << "flushed after every line";
  CloseLogFile();
  std::filesystem::remove(szLogFile);
  LogMessage(LOG_NORMAL, "second");
  // The new file must start empty: neither the old text nor the old stream may carry over.
  EXPECT_EQ(Log().find("first"), std::string::npos);
  EXPECT_NE(Log().find(" - second\n"), std::string::npos);
}

TEST_F(SessionLog, LongMessagesAreCutTo255Characters) {
  LogMessage(LOG_NORMAL, "%s", std::string(400, 'x').c_str());
  std::string text = Log();
  // The limit includes the stamp: 19 characters of date and time and 3 of separator leave 233 of
  // the 400 x's, and the line feed makes 256.
  EXPECT_EQ(text.size(), 256u) << "255 characters of line and the line feed";
}

TEST_F(SessionLog, BatchRunsEchoEveryLineToStandardOutput) {
  bLogToStdout = true;
  testing::internal::CaptureStdout();
  LogMessage(LOG_ALWAYS, "Starting batch mode: Agenda [%s]", "Daily");
  std::string out = testing::internal::GetCapturedStdout();
  bLogToStdout = false;
  // Comparing with the whole file covers the stamps too, so the echo has to be the very line that
  // was written.
  EXPECT_EQ(out, Log());
}

// The messages of captured standard error, without their time stamps.
std::vector<std::string> StderrMessages(const std::string &err) {
  std::vector<std::string> messages;
  std::istringstream lines(err);
  // Each line must have the separator; MessagesOf below is the variant that accepts lines without
  // one.
  for (std::string line; std::getline(lines, line);)
    messages.push_back(line.substr(line.find(" - ") + 3));
  return messages;
}

TEST_F(SessionLog, ALogThatCannotBeWrittenIsReportedOnceOnStandardError) {
  const std::string unwritable = dir / "no-such-dir/tavrolin.log";
  CopyText(szLogFile, unwritable.c_str());
  // Closed after the path changes, so that the next message has to open the new one.
  CloseLogFile();
  testing::internal::CaptureStderr();
  LogMessage(LOG_NORMAL, "first");
  LogMessage(LOG_NORMAL, "second");
  std::string said = testing::internal::GetCapturedStderr();
  // An exact comparison, so a second report for the second message would fail. The echo is off
  // here: the report does not depend on a batch run.
  EXPECT_EQ(said, "Tavrolin: the session log " + unwritable +
                      " cannot be written: No such file or directory\n");
}

// Standard error of a batch run gets refusals at once, and a step's lines
// only when the step asks for them: the last STEP_LINES_KEPT at LOG_NORMAL
// and above since the step began.
TEST_F(SessionLog, BatchRunsRepeatAStepsLastLinesOnStandardError) {
  bLogToStdout = true;
  // Lets the trace line through the threshold, so its absence from the first capture shows that
  // standard error leaves it out.
  nLogThreshold = 0;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  LogMessage(LOG_NORMAL, "an earlier step's line");
  // The step begins here, so the line logged above must not come back in the repeat.
  KeepStepLines();
  LogError(LOG_ALWAYS, "Error: refused");
  LogMessage(LOG_DETAIL, "a trace line");
  for (int n = 0; n < STEP_LINES_KEPT + 2; ++n)
    LogMessage(LOG_NORMAL, "line %d", n);
  // This capture ends before the repeat, which separates what was said at once from what was asked
  // for.
  std::vector<std::string> before = StderrMessages(testing::internal::GetCapturedStderr());
  testing::internal::CaptureStderr();
  RepeatStepLines();
  RepeatStepLines(); // the lines are repeated once
  std::vector<std::string> repeated = StderrMessages(testing::internal::GetCapturedStderr());
  testing::internal::GetCapturedStdout();
  bLogToStdout = false;

  EXPECT_EQ(before, std::vector<std::string>{"Error: refused"});
  std::vector<std::string> expected;
  for (int n = 2; n < STEP_LINES_KEPT + 2; ++n)
    expected.push_back("line " + std::to_string(n));
  EXPECT_EQ(repeated, expected);
}

} // namespace

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/test_driver.h"

namespace {

// Runs body inside an open progress stand-in, as a step runs inside the
// progress window; timer 1 samples the pause text while body waits.
class InProgressWindow : public DialogProc {
public:
  std::function<void()> body;
  std::vector<std::string> pauseTexts;

  // hwndProgress is set before the body can log. The body starts from a posted command, so it runs
  // in the dialog's event loop and not inside the opening.
  void OnOpen(UiWindow *dlg) override {
    hwndProgress = dlg;
    StartTimer(dlg, 1, 100);
    PostCommand(dlg, 1000);
  }
  void OnCommand(UiWindow *dlg, int control, Notify) override {
    if (control == 1000) {
      body();
    } else if (control == 2) {
      // Cleared before the dialog ends, so that later log lines do not go to a closed window.
      hwndProgress = nullptr;
      EndDialog(dlg, 0);
    }
  }
  void OnTimer(UiWindow *dlg, int) override {
    char text[64];
    GetItemText(dlg, 200, text);
    // Samples come about ten times a second; keeping just the changes leaves one entry for each
    // text shown.
    if (pauseTexts.empty() || pauseTexts.back() != text)
      pauseTexts.push_back(text);
  }
};

TEST_F(SessionLog, LinesAppearInTheProgressWindowNewestSelected) {
  ASSERT_TRUE(LoadDialogTemplates(TVL_SESSION_TEMPLATES));
  TestDriver driver;
  InProgressWindow proc;
  proc.body = [] {
    LogMessage(LOG_NORMAL, "Begin:\tRefresh /pub");
    LogMessage(LOG_NORMAL, "End:\tRefresh /pub  ");
  };
  // Registered before RunDialog, which opens the dialog. Both lines are expected at once, so the
  // body has to be done when this handler looks.
  driver.OnDialog("ProgressStandIn", [&](DialogDriver &d) {
    std::vector<std::string> entries = d.Entries(174);
    ASSERT_EQ(entries.size(), 2u);
    // Lines in the view have the time but no date, unlike those in the file.
    EXPECT_TRUE(std::regex_match(entries[0], std::regex(R"(\d\d:\d\d:\d\d - Begin:\tRefresh /pub)")));
    EXPECT_TRUE(std::regex_match(entries[1], std::regex(R"(\d\d:\d\d:\d\d - End:\tRefresh /pub)")));
    EXPECT_EQ(d.SelectedEntries(174), std::vector<std::string>{entries[1]});
    d.Press(2);
  });
  RunDialog("ProgressStandIn", nullptr, proc);
  EXPECT_NE(Log().find(" - End:\tRefresh /pub\n"), std::string::npos) << "and in the file";
}

TEST_F(SessionLog, APauseCountsDownWhileTheWindowStaysAlive) {
  ASSERT_TRUE(LoadDialogTemplates(TVL_SESSION_TEMPLATES));
  TestDriver driver;
  InProgressWindow proc;
  proc.body = [] { PauseSeconds(2); };
  driver.OnDialog("ProgressStandIn", [](DialogDriver &d) {
    EXPECT_EQ(d.Text(200), "") << "the pause text goes when the pause ends";
    d.Press(2);
  });
  RunDialog("ProgressStandIn", nullptr, proc);
  // The timer can sample these texts just when the pause keeps handling events. Two seconds give
  // three texts, and the 0 must also stand long enough for a sample.
  EXPECT_EQ(proc.pauseTexts, (std::vector<std::string>{"                     Pausing 2 seconds...",
                                                       "                     Pausing 1 seconds...",
                                                       "                     Pausing 0 seconds..."}));
}

} // namespace

namespace {

// The messages of log lines, without their time stamps; a line without one
// is kept whole.
std::vector<std::string> MessagesOf(const std::vector<std::string> &lines) {
  std::vector<std::string> messages;
  for (const std::string &line : lines) {
    // The first separator ends the stamp, so a message that contains " - " itself stays whole.
    size_t stamp = line.find(" - ");
    messages.push_back(stamp == std::string::npos ? line : line.substr(stamp + 3));
  }
  return messages;
}

// A final line feed adds no empty entry, so the number of entries is the number of lines.
std::vector<std::string> LinesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

TEST_F(SessionLog, ControlCharactersFromServersAreShownNotObeyed) {
  // Each escaped byte takes four visible characters. C2 9B is the UTF-8 form of a control
  // character, so both bytes are escaped, while a lone 9B is not UTF-8 and passes. Some literals
  // are split in two because a hex escape would otherwise take in the digits or letters after it.
  struct Case {
    const char *name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"a carriage return cannot forge an end line",
       "Begin:\tDownload x.zip\rEnd:\tFile secret.zip downloaded",
       "Begin:\tDownload x.zip\\rEnd:\tFile secret.zip downloaded"},
      {"nor can a line feed", "\t\t< 226 ok\nEnd:\tFile secret.zip downloaded",
       "\t\t< 226 ok\\nEnd:\tFile secret.zip downloaded"},
      {"an escape sequence", "\x1b[2J\x1b]0;owned\x07name", "\\x1b[2J\\x1b]0;owned\\x07name"},
      {"bell, backspace, vertical tab, form feed and delete", "a\ab\bc\vd\fe\x7f",
       "a\\x07b\\x08c\\x0bd\\x0ce\\x7f"},
      {"tabs stay tabs", "\tsub\tevent", "\tsub\tevent"},
      {"line ends inside are shown, trailing ones dropped", "a\r\nb \r\n", "a\\r\\nb"},
      {"a zero byte ends the message", std::string("ab\0\rcd", 6), "ab"},
      {"a backslash stays as it is", "C:\\pub\\readme.txt \\r", "C:\\pub\\readme.txt \\r"},
      {"a control character of UTF-8 is shown", "a\xc2\x9b" "2Jb", "a\\xc2\\x9b2Jb"},
      {"UTF-8 names stay readable", "\xc3\x84rger-\xc3\x9c" "bersicht.txt",
       "\xc3\x84rger-\xc3\x9c" "bersicht.txt"},
      {"other bytes above 127 are left as they are", "a\x9b\xff" "b", "a\x9b\xff" "b"},
  };
  ASSERT_TRUE(LoadDialogTemplates(TVL_SESSION_TEMPLATES));
  TestDriver driver;
  InProgressWindow proc;
  // One run logs every case to all three destinations, so entry i of each belongs to case i.
  proc.body = [&] {
    for (const Case &c : cases)
      LogMessage(LOG_NORMAL, "%s", c.text.c_str());
  };
  std::vector<std::string> view;
  driver.OnDialog("ProgressStandIn", [&](DialogDriver &d) {
    view = d.Entries(174);
    d.Press(2);
  });
  bLogToStdout = true;
  testing::internal::CaptureStdout();
  RunDialog("ProgressStandIn", nullptr, proc);
  std::string out = testing::internal::GetCapturedStdout();
  bLogToStdout = false;

  std::vector<std::string> file = MessagesOf(LinesOf(Log()));
  std::vector<std::string> batch = MessagesOf(LinesOf(out));
  std::vector<std::string> shown = MessagesOf(view);
  // A line feed that got through would add a line, so the counts are checked before the entries
  // are paired by index.
  ASSERT_EQ(file.size(), std::size(cases));
  ASSERT_EQ(batch.size(), std::size(cases));
  ASSERT_EQ(shown.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(file[i], cases[i].shown) << cases[i].name << ": log file";
    EXPECT_EQ(batch[i], cases[i].shown) << cases[i].name << ": standard output";
    EXPECT_EQ(shown[i], cases[i].shown) << cases[i].name << ": log view";
  }
}

TEST_F(SessionLog, AMessageOfEscapesFitsItsLineAndEndsWithAWholeOne) {
  LogMessage(LOG_NORMAL, "%s", std::string(200, '\x1b').c_str());
  std::vector<std::string> lines = LinesOf(Log());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_LE(lines[0].size(), 255u);
  std::string message = MessagesOf(lines)[0];
  EXPECT_GE(message.size(), 200u);
  std::string wholeEscapes;
  // The longest run of whole escapes that fits the message; a partial one at the end makes the
  // comparison fail. Of the 233 characters after the stamp, 58 escapes can use 232.
  while (wholeEscapes.size() + 4 <= message.size())
    wholeEscapes += "\\x1b";
  EXPECT_EQ(message, wholeEscapes);
}

} // namespace
