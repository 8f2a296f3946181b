#include "run_fixture.h"

#include "platform/profile/profile.h"
#include "session/network_reports.h"

#include <regex>

namespace {

TEST_F(RunTest, AnUnreachableSiteSkipsItsFollowingStepsOnly) {
  std::string a = Server(9), b = Server(2);
  WriteAgendas({{"Daily", {a + ",Refresh,/", a + ",Refresh,/pub", b + ",Refresh,/docs"}}});
  RunAgendas({"Daily"}, [](DialogDriver &d) {
    std::vector<std::string> rows = d.Entries(175);
    EXPECT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "Agenda: Daily");
    WaitForEndAndClose(d);
  });
  EXPECT_EQ(LogMatching({"Begin:", "End:", "\tSite", "\tRetrying", "Processing", "Starting"}),
            (Lines{"Starting processing",
                   "Begin:\tConnecting to " + a,
                   "\tRetrying " + a,
                   "End:\tHammer site [" + a + "] failed at 2 attempts",
                   "\tSite [" + a + "] not available - command Refresh skipped",
                   "Begin:\tConnecting to " + b,
                   "End:\tConnected to " + b,
                   "Begin:\tChanging directory to /docs",
                   "End:\tChanged directory to /docs",
                   "Begin:\tRetrieving file list",
                   "End:\tRetrieved file list",
                   "Begin:\tDisconnecting from host",
                   "End:\tDisconnected from host.",
                   "Processing completed."}));
  EXPECT_EQ(ReadFile(szIniFile).find("[Session]"), std::string::npos) << "a normal end removes it";
}

// Each step's result is counted: a refused transfer, a directory that is
// not there and a command nobody knows fail; the steps for a site found
// unavailable are skipped; a refused directory leaves its site available;
// the Stop record is no step.
TEST_F(RunTest, TheRunEndsWithTheCountsOfItsStepsResults) {
  std::string a = Server(9), b = Server(2);
  WriteAgendas({{"Daily",
                 {b + ",Refresh,/",                // done
                  b + ",Download,/,no-such.bin",   // failed: the server refuses it
                  b + ",Frobnicate,/",             // failed: unknown command
                  "x,Wait",                        // failed: no comma after the command
                  "STOP",                          // not counted
                  "x,Wait,0",                      // done
                  b + ",Refresh,/no-such-dir",     // failed: no such directory
                  b + ",Refresh,/",                // done: b is still there
                  a + ",Refresh,/",                // failed: nothing listens
                  a + ",Download,/,one.bin"}}});   // skipped
  RunAgendas({"Daily"}, WaitForEndAndClose);
  Lines log = LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "Processing completed.");
  EXPECT_EQ(log.back(), "\t3 steps done, 5 failed, 1 skipped");
  EXPECT_TRUE(std::find(log.begin(), log.end(), "\tStep [x,Wait] not understood - skipped") !=
              log.end());
  EXPECT_EQ(nStepsDone, 3);
  EXPECT_EQ(nStepsFailed, 5);
  EXPECT_EQ(nStepsSkipped, 1);
  EXPECT_TRUE(std::find(log.begin(), log.end(), "\tChange directory refused - 550 Failed to change directory.") !=
              log.end());
  EXPECT_EQ(nStepsKilled, 0);
  EXPECT_EQ(bRunKilled, 0);
}

TEST_F(RunTest, ASiteFailedEarlierIsTriedAgainAfterAnotherSite) {
  std::string a = Server(9), b = Server(2);
  WriteAgendas({{"Daily", {a + ",Refresh,/", b + ",Refresh,/", a + ",Upload,/,x"}}});
  RunAgendas({"Daily"}, WaitForEndAndClose);
  Lines log = LogLines();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Begin:\tConnecting to " + a), 2)
      << "the step for another site in between clears the memory of the failed one";
  EXPECT_EQ(std::count(log.begin(), log.end(), "\tRetrying " + a), 2);
}

TEST_F(RunTest, AgendasRunInListOrderAndAStopRecordEndsTheSession) {
  std::string b = Server(2);
  WriteAgendas({{"Beta", {b + ",Refresh,/"}},
                {"Alpha", {b + ",Refresh,/docs", "STOP", b + ",Refresh,/"}}});
  RunAgendas({"Beta", "Alpha"}, [](DialogDriver &d) {
    EXPECT_EQ(d.Entries(175)[0], "Agenda: Alpha");
    WaitForEndAndClose(d);
  });
  Lines log = LogMatching({"Begin:\tChanging", "End:\tConnected", "End:\tDisconnected"});
  EXPECT_EQ(log, (Lines{"End:\tConnected to " + b, "Begin:\tChanging directory to /docs",
                        "End:\tDisconnected from host.", "End:\tConnected to " + b,
                        "Begin:\tChanging directory to /", "End:\tDisconnected from host."}))
      << "Alpha first; its Stop record ends the connection, the next step connects again "
         "and Beta's step reuses that connection";
}

TEST_F(RunTest, TheProgressWindowShowsItsStateAndTheAverage) {
  std::string b = Server(2);
  WriteAgendas({{"Daily", {"pause,Wait,0", b + ",Download,/,one.bin"}}});
  dLastShownCps = 0;
  RunAgendas({"Daily"}, [](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Tavrolin - Connection Progress");
    EXPECT_EQ(d.Icon(219), "ICONOK");
    EXPECT_EQ(d.Icon(134), "ICONCANCEL");
    ASSERT_TRUE(WaitUntil(d, [&] { return d.Enabled(219); }, 60000));
    EXPECT_FALSE(d.Enabled(134));
    EXPECT_FALSE(d.Visible(212)) << "the bar shows only during a transfer";
    EXPECT_NE(d.Text(115), "");
    d.Press(219);
  });
  EXPECT_EQ(ReadFile(dir / "in/one.bin"), "x");
  EXPECT_EQ(hwndProgress, nullptr);
}

// The record the step editor's Wait dialog writes.
TEST_F(RunTest, AWaitStepShowsItsSecondsAndPauses) {
  WriteAgendas({{"Daily", {"Wait,Wait,1,"}}});
  RunAgendas({"Daily"}, [](DialogDriver &d) {
    EXPECT_EQ(d.Entries(175), (Lines{"Agenda: Daily", "        Wait 1 seconds"}));
    ASSERT_TRUE(WaitUntil(d, [&] { return d.Enabled(219); }, 60000));
    d.Press(219);
  });
  Lines log = LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "\t1 steps done, 0 failed, 0 skipped");
}

TEST_F(RunTest, ARunThatMovedNoByteShowsNoRate) {
  WriteAgendas({{"Daily", {"pause,Wait,0"}}});
  dLastShownCps = 0;
  RunAgendas({"Daily"}, [](DialogDriver &d) {
    ASSERT_TRUE(WaitUntil(d, [&] { return d.Enabled(219); }, 60000));
    EXPECT_EQ(d.Text(115), "");
    d.Press(219);
  });
}

TEST(ProgressAverage, IsRightAlignedByItsSizeBeforeRounding) {
  const std::pair<double, const char *> cases[] = {
      {2000, "      2000"},   {9.6, "            10"}, {0, "            0"},
      {10, "          10"}, {999.4, "        999"},     {12345, "    12345"}};
  char text[32];
  for (const auto &[cps, shown] : cases) {
    FormatCps(cps, text, sizeof text);
    EXPECT_STREQ(text, shown) << cps;
  }
}

TEST(ProgressFigures, CountBytesAndTheTimeLeftWhereTheSizeIsKnown) {
  struct Case {
    int64_t bytes, total;
    double cps;
    const char *shown;
  };
  const Case cases[] = {
      {1000, 0, 100, "1000 bytes"},
      {6000, 5000, 100, "6000 bytes"}, // a size that proved wrong is not shown
      {1000, 5000, 0, "1000 of 5000 bytes"},
      {1000, 5000, 100, "1000 of 5000 bytes, 40 s left"},
      {0, 5000000, 4096, "0 of 5000000 bytes, 20 min 21 s left"},
      {0, 1LL << 40, 1e6, "0 of 1099511627776 bytes, 305 h 25 min left"},
  };
  char text[96];
  for (const Case &c : cases) {
    FormatTransferFigures(c.bytes, c.total, c.cps, text, sizeof text);
    EXPECT_STREQ(text, c.shown);
  }
}

TEST_F(RunTest, KillDuringADownloadKeepsThePartialFileAndRunsNothingMore) {
  std::string slow = Server(4), b = Server(2);
  WriteAgendas({{"Daily", {slow + ",Download,/,five-mb.bin", "zz,Wait,1"}}});
  // No listing gives the size: the transfer's own announcement does, and
  // the window counts down from it.
  PressKillWhen([](const DialogDriver &d) {
    return d.Visible(212) && std::regex_match(d.Text(200), std::regex(
                                 R"(\d+ of 5000000 bytes, (\d+ s|\d+ min \d\d s) left)"));
  });
  RunAgendas({"Daily"}, [](DialogDriver &d) {
    ASSERT_TRUE(WaitUntil(d, [&] { return d.Enabled(219); }, 60000));
    EXPECT_FALSE(d.Enabled(134));
    d.Press(219);
  });
  Lines log = LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "End:\tSession killed");
  EXPECT_EQ(log.back(), "\t0 steps done, 0 failed, 0 skipped") << "the killed step is not counted";
  EXPECT_EQ(std::count(log.begin(), log.end(), "Begin:\tKilling session"), 1);
  // What arrived waits in the part file for the next run to resume.
  EXPECT_FALSE(std::filesystem::exists(dir / "in/five-mb.bin"));
  EXPECT_LT(std::filesystem::file_size(dir / "in/five-mb.bin.part"), 5000000u);
  EXPECT_NE(ReadFile(szIniFile).find("[Session]"), std::string::npos) << "a kill keeps the position";
}

TEST_F(RunTest, KillDuringAPauseLetsThePauseEndAndRunsNothingMore) {
  std::string b = Server(2);
  WriteAgendas({{"Daily", {"a,Wait,2", b + ",Refresh,/"}}});
  PressKillWhen([](const DialogDriver &d) { return !d.Text(200).empty(); }); // its countdown
  RunAgendas({"Daily"}, [](DialogDriver &d) {
    ASSERT_TRUE(WaitUntil(d, [&] { return d.Enabled(219); }, 60000));
    d.Press(219);
  });
  Lines log = LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "End:\tSession killed");
  EXPECT_EQ(log.back(), "\t0 steps done, 0 failed, 0 skipped");
  EXPECT_EQ(std::find(log.begin(), log.end(), "Begin:\tConnecting to " + b), log.end());
}

// Looks at both windows every 10 ms from inside whatever wait is running,
// the killed step's or the kill's own, which is when a user's click on them
// would be handled. The run under watch kills its first step, so the step
// has returned exactly when the run's position has moved past it.
class PressWatch {
public:
  PressWatch() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    timer_.start();
  }

  int closeWhileStepRan = 0; // Close could be pressed before the step returned
  int runWhileRunning = 0;   // the Connect dialog's Run could start another run
  int killedStepSeen = 0;    // looks while the killed step was on the stack

private:
  void Look() {
    if (hwndProgress == nullptr)
      return;
    if (DialogDriver(hwndConnect).Enabled(159))
      ++runWhileRunning;
    if (bStopRequested && nProcessStepIndex == 0) {
      ++killedStepSeen;
      if (DialogDriver(hwndProgress).Enabled(219))
        ++closeWhileStepRan;
    }
  }

  QTimer timer_;
};

TEST_F(RunTest, CloseAndRunWaitUntilTheKilledStepHasReturned) {
  std::string slow = Server(4);
  struct Case {
    const char *name;
    std::string step;
    bool (*underWay)(const DialogDriver &progress);
  };
  const Case cases[] = {
      {"a pause", "a,Wait,2", [](const DialogDriver &d) { return !d.Text(200).empty(); }},
      {"a download", slow + ",Download,/,five-mb.bin",
       [](const DialogDriver &d) { return d.Visible(212); }}};
  for (const Case &kill : cases) {
    WriteAgendas({{"Daily", {kill.step, "zz,Wait,1"}}});
    PressWatch watch;
    PressKillWhen(kill.underWay);
    driver.OnDialog("ConnectDlg", [&](DialogDriver &d) {
      d.Select(107, "Daily");
      d.Press(101);
      d.Press(159);
      EXPECT_TRUE(d.Enabled(159)) << kill.name << ": Run comes back once the run is over";
      d.Press(2);
    });
    driver.OnDialog("ProcessDlg", [&](DialogDriver &d) {
      ASSERT_TRUE(WaitUntil(d, [&] { return d.Enabled(219); }, 60000)) << kill.name;
      EXPECT_FALSE(d.Enabled(134));
      EXPECT_EQ(nProcessStepIndex, 1) << kill.name << ": the killed step has returned";
      d.Press(219);
    });
    RunConnectDialog(nullptr);
    EXPECT_EQ(watch.closeWhileStepRan, 0) << kill.name;
    EXPECT_EQ(watch.runWhileRunning, 0) << kill.name;
    if (kill.step.find("Wait") != std::string::npos) {
      EXPECT_GT(watch.killedStepSeen, 0) << "a killed pause still runs to its end";
    }
    Lines log = LogLines();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "End:\tSession killed") << kill.name;
    EXPECT_EQ(log.back(), "\t0 steps done, 0 failed, 0 skipped")
        << kill.name << ": the counts come once the killed step has returned";
    EXPECT_EQ(nStepsKilled, 1) << kill.name;
    EXPECT_EQ(bRunKilled, 1) << kill.name;
  }
}

// Between two steps nothing of the run is left to unwind once the kill is
// done, so Close comes then: the window is never left with no way out.
TEST_F(RunTest, KillBetweenStepsEnablesCloseOnceTheKillIsDone) {
  // Short steps, enough of them that the run is still going when the
  // script gets its turn (each pass of the event loop runs one).
  WriteAgendas({{"Daily", Lines(30, "a,Wait,0")}});
  RunAgendas({"Daily"}, [](DialogDriver &d) {
    d.Press(134); // from the window's own loop: no step runs under it
    EXPECT_TRUE(d.Enabled(219));
    EXPECT_FALSE(d.Enabled(134));
    d.Wait(200);
    EXPECT_TRUE(d.Enabled(219));
    d.Press(219);
  });
  Lines log = LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "End:\tSession killed");
  EXPECT_NE(log.back().find(" steps done, 0 failed, 0 skipped"), std::string::npos)
      << "the steps done before the kill are counted";
}

} // namespace

#include "platform/ui/dialog.h"
#include "shell/main_window.h"

namespace {

// As a user does it: Connect from the main window, pick the agenda, Run,
// Kill the slow download, read the log, Close, Exit, leave.
TEST_F(RunTest, TheInteractiveFlowFromTheMainWindow) {
  CopyText(Options.szMailHost, "127.0.0.1");
  CopyText(Options.szNewsHost, "127.0.0.1");
  int width, height;
  GetScreenSize(&width, &height);
  nScreenWidth = static_cast<int16_t>(width);
  nScreenHeight = static_cast<int16_t>(height);
  std::string slow = Server(4);
  WriteAgendas({{"Nightly", {slow + ",Download,/,five-mb.bin", "x,Wait,1"}}});
  const char *screenshots = std::getenv("TVL_SCREENSHOTS");
  driver.OnDialog("MainWindow", [](DialogDriver &d) {
    d.Press(703);
    d.Press(700);
  });
  driver.OnDialog("ConnectDlg", [&](DialogDriver &d) {
    d.Select(107, "Nightly");
    d.Press(101);
    if (screenshots != nullptr) {
      EXPECT_TRUE(d.SaveScreenshot(std::string(screenshots) + "/connect-dialog.png"));
      QTimer::singleShot(1200, [screenshots] {
        DialogDriver(hwndProgress).SaveScreenshot(std::string(screenshots) + "/progress-window.png");
      });
    }
    PressKillAfter(1500);
    d.Press(159);
    d.Press(2);
  });
  driver.OnDialog("ProcessDlg", [](DialogDriver &d) {
    ASSERT_TRUE(WaitUntil(d, [&] { return d.Enabled(219); }, 60000));
    EXPECT_FALSE(d.Enabled(134));
    std::vector<std::string> log = d.Entries(174);
    ASSERT_GE(log.size(), 2u);
    EXPECT_NE(log[log.size() - 2].find(" - End:\tSession killed"), std::string::npos);
    EXPECT_NE(log.back().find(" - \t0 steps done, 0 failed, 0 skipped"), std::string::npos);
    d.Press(219);
  });
  EXPECT_EQ(RunMainWindow(nullptr, false), 0);
  Lines log = LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "End:\tSession killed");
}

} // namespace
