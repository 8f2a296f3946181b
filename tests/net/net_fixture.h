// What the network tests share: a log of their own, the options a session
// runs with, and a dialog that acts as the main window while the code under
// test runs, so that the reply time-out and the kill work as in a session.
#pragma once

#include "config/options_record.h"
#include "config/settings_files.h"
#include "net/conversation.h"
#include "net/ftp_control.h"
#include "net/ftp_data.h"
#include "net/socket_calls.h"
#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/dialog.h"
#include "platform/ui/test_driver.h"
#include "session/ftp_steps.h"
#include "session/network_reports.h"
#include "session/session_log.h"
#include "config/program_state.h"
#include "support/temp_dir.h"
#include "support/log_messages.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

// The test's own timers run actions "while the call waits", as the Kill
// button or a step timer would.
class MainWindowProc : public DialogProc {
public:
  std::function<void(int timer)> testTimer;
  void OnTimer(UiWindow *dlg, int timer) override {
    StopTimer(dlg, timer);
    if (testTimer)
      testTimer(timer);
  }
  void OnCommand(UiWindow *dlg, int control, Notify) override {
    if (control == 2)
      EndDialog(dlg, 0);
  }
  void OnMessage(UiWindow *, int message) override {
    if (message == UM_SHOWSTATS)
      ++statsMessages;
  }
  int statsMessages = 0;
};

// The Kill button of the progress window aborts the FTP session: the step's
// sockets are closed under it.
constexpr int KILL_TIMER = 20;
inline void Kill() { AbortSession(); }

class NetTest : public ::testing::Test {
protected:
  void SetUp() override {
    static bool loaded = LoadDialogTemplates(TVL_NET_TEMPLATES);
    ASSERT_TRUE(loaded);
    CopyText(szLogFile, (dir / "tavrolin.log").c_str());
    // The conversations of the scripts are those of active mode unless a
    // test says otherwise.
    CopyText(szIniFile, (dir / "tavrolin.ini").c_str());
    SetTransferMode("Active");
    Options = OptionsRecord{};
    CopyText(Options.szUsername, "tester");
    CopyText(Options.szLoginSite, "example.org");
    Options.Verbose = 1;
    // A server that stops answering fails the test with its log instead of
    // hanging it.
    Options.nTimeout = 30;
    nLogThreshold = 0;
    UseSessionReports();
    bCancelled = 0;
    nCommandBusy = 0;
    bConnected = 0;
    CloseConversation(&ftpControl);
    cTransferType = '\0';
    proc.testTimer = [](int timer) {
      if (timer == KILL_TIMER)
        Kill();
    };
  }
  void TearDown() override {
    CloseConversation(&ftpControl);
    bConnected = 0;
    CloseLogFile();
    // A failure against a real server is read from its conversation.
    if (HasFailure())
      std::cerr << "--- session log ---\n" << Log() << "--- end of session log ---\n";
  }

  // Runs body while the main window (which is also the progress window)
  // is open, as a session step runs inside the progress window's timer.
  void WithMainWindow(const std::function<void(UiWindow *)> &body) {
    driver.OnDialog("NetMainDlg", [&](DialogDriver &d) {
      hwndMain = d.Dialog();
      hwndProgress = d.Dialog();
      body(d.Dialog());
      hwndMain = nullptr;
      hwndProgress = nullptr;
      d.Press(2);
    });
    RunDialog("NetMainDlg", nullptr, proc);
  }

  // The setting the next login reads, as a step reads it.
  static void SetTransferMode(const char *mode) {
    ASSERT_TRUE(WriteProfileString(szIniFile, "General", "Transfer Mode", mode));
    ReadTransferMode();
  }

  // The control connection to site logged in: its socket, or kNoSocket.
  static SocketHandle OpenFtp(const std::string &site) {
    return FtpOpen(&ftpControl, site.c_str()) ? ftpControl.socket : kNoSocket;
  }

  std::vector<std::string> LogLines() { return LogMessagesIn(szLogFile); }
  bool Logged(const std::string &message) {
    auto lines = LogLines();
    return std::find(lines.begin(), lines.end(), message) != lines.end();
  }
  int CountLogged(const std::string &message) {
    auto lines = LogLines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), message));
  }
  bool LoggedMatching(const std::string &pattern) {
    std::regex line(pattern);
    for (const std::string &logged : LogLines())
      if (std::regex_match(logged, line))
        return true;
    return false;
  }
  std::string Log() { return ReadFile(szLogFile); }

  static std::string Server(int host) { return std::string(TVL_FTP_NET) + "." + std::to_string(host); }

  TempDir dir;
  TestDriver driver;
  MainWindowProc proc;
};
