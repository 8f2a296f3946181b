// A program directory with settings, options and a log, the real FTP servers
// of tests/servers, and the Connect dialog and progress window driven as a
// user drives them.
#pragma once

#include "config/catalogues.h"
#include "config/options_record.h"
#include "config/program_state.h"
#include "config/settings_files.h"
#include "dialogs/connect_dialog.h"
#include "net/ftp_control.h"
#include "net/socket_calls.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/test_driver.h"
#include "session/ftp_steps.h"
#include "session/progress_window.h"
#include "session/run_control.h"
#include "session/session_log.h"
#include "support/kill_later.h"
#include "support/log_messages.h"
#include "support/temp_dir.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

using Lines = std::vector<std::string>;

class RunTest : public ::testing::Test {
protected:
  void SetUp() override {
    DeriveSettingsNames((dir / "tavrolin").c_str());
    std::filesystem::create_directory(dir / "in");
    Options = OptionsRecord{};
    CopyText(Options.szUsername, "tester");
    CopyText(Options.szLoginSite, "example.org");
    CopyText(Options.szDownload, (dir / "in").c_str());
    Options.nRetry = 1;
    Options.nRetryDelay = 0;
    Options.nTimeout = 20;
    nLogThreshold = LOG_NORMAL;
    FreeCatalogues();
    bRunNow = 0;
    bExitAfterConnect = 0;
    CloseConversation(&ftpControl);
    bConnected = 0;
  }
  void TearDown() override {
    CloseLogFile();
    FreeCatalogues();
  }

  static std::string Server(int host) { return std::string(TVL_FTP_NET) + "." + std::to_string(host); }

  // Settings holding the given agendas, each a list of step records.
  void WriteAgendas(const std::vector<std::pair<std::string, Lines>> &agendas) {
    std::string ini = "[Agendas]\n";
    for (size_t i = 0; i < agendas.size(); ++i)
      ini += "Agenda" + std::to_string(i) + "=" + agendas[i].first + "\n";
    for (const auto &[name, steps] : agendas) {
      ini += "[" + name + "]\n";
      for (size_t s = 0; s < steps.size(); ++s)
        ini += "Step" + std::to_string(s) + "=" + steps[s] + "\n";
    }
    WriteFile(szIniFile, ini);
    LoadCatalogues();
  }

  // Selects the agendas in the Connect dialog, runs them and lets the
  // progress script look at the window until it closes it.
  void RunAgendas(const Lines &agendas, std::function<void(DialogDriver &)> progress) {
    driver.OnDialog("ConnectDlg", [&](DialogDriver &d) {
      for (const std::string &agenda : agendas) {
        d.Select(107, agenda);
        d.Press(101);
      }
      d.Press(159);
      d.Press(2);
    });
    driver.OnDialog("ProcessDlg", progress);
    RunConnectDialog(nullptr);
  }

  // The usual progress script: wait for the end, then Close.
  static void WaitForEndAndClose(DialogDriver &d) {
    ASSERT_TRUE(WaitUntil(d, [&] { return d.Enabled(219); }, 60000));
    d.Press(219);
  }

  static bool WaitUntil(DialogDriver &d, const std::function<bool()> &condition, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < milliseconds)
      d.Wait(10);
    return condition();
  }

  Lines LogLines() { return LogMessagesIn(szLogFile); }
  // The log's lines that begin with "Begin:", "End:" or a tab and a word
  // among the given ones, in order: the narrative without the trace.
  Lines LogMatching(const Lines &starts) {
    Lines matching;
    for (const std::string &line : LogLines())
      for (const std::string &start : starts)
        if (line.rfind(start, 0) == 0) {
          matching.push_back(line);
          break;
        }
    return matching;
  }

  TempDir dir;
  TestDriver driver;
};
