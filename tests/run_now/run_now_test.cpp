// The Agendas command of the main window, from its keyboard letter to the
// run that the step editor's Run asks for, against a real FTP server:
// checked by the downloaded file and the session log.
#include "config/agenda_steps.h"
#include "config/catalogues.h"
#include "config/options_record.h"
#include "config/program_state.h"
#include "config/settings_files.h"
#include "net/ftp_control.h"
#include "net/socket_calls.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/test_driver.h"
#include "session/session_log.h"
#include "shell/main_window.h"
#include "support/log_messages.h"
#include "support/temp_dir.h"

#include <QElapsedTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using Texts = std::vector<std::string>;

// Runs the main window with scripted dialogs against a real FTP server and checks what is left
// behind: the downloaded file, the log and bRunNow. The constructor points the settings at a
// temporary directory, resets the global options and flags and loads two agendas. Each test then
// registers its dialog scripts first and calls RunMainWindow last, since the scripts act while
// that call runs. The agendas, steps and log file are global, so the destructor closes and frees
// them before the next test.
class RunNow : public ::testing::Test {
protected:
  // The members below are initialised before this body runs, so server and dir can already be used
  // here.
  RunNow() {
    int width, height;
    GetScreenSize(&width, &height);
    nScreenWidth = static_cast<int16_t>(width);
    nScreenHeight = static_cast<int16_t>(height);
    FormatText(szClassName, "Tavrolin %.1f", 1.4);
    DeriveSettingsNames((dir / "tavrolin").c_str());
    std::filesystem::create_directory(dir / "in");
    Options = OptionsRecord{};
    CopyText(Options.szUsername, "tester");
    CopyText(Options.szLoginSite, "example.org");
    CopyText(Options.szMailHost, "127.0.0.1");
    CopyText(Options.szNewsHost, "127.0.0.1");
    CopyText(Options.szDownload, (dir / "in").c_str());
    Options.nRetry = 1;
    Options.nRetryDelay = 0;
    Options.nTimeout = 20;
    nLogThreshold = LOG_NORMAL;
    bRunNow = 0;
    bExitAfterConnect = 0;
    CloseConversation(&ftpControl);
    bConnected = 0;
    FreeCatalogues();
    // szIniFile has its name only after DeriveSettingsNames, and LoadCatalogues reads what is
    // written here. The two agendas fetch different files, so the download directory shows which
    // of them ran.
    WriteFile(szIniFile, "[Agendas]\nAgenda0=Daily\nAgenda1=Other\n"
                         "[Daily]\nStep0=" + server + ",Download,/,one.bin\n"
                         "[Other]\nStep0=" + server + ",Download,/,empty.bin\n");
    LoadCatalogues();
  }
  ~RunNow() override {
    CloseLogFile();
    FreeCatalogues();
    FreeAgendaSteps();
  }

  const std::string server = std::string(TVL_FTP_NET) + ".2";
  TempDir dir;
  TestDriver driver;
};

TEST_F(RunNow, RunInTheStepEditorStartsTheAgendaInConnect) {
  driver.OnDialog("AgendaDlg", [](DialogDriver &d) {
    d.Select(107, "Daily");
    d.Press(127);
  });
  driver.OnDialog("EditDlg", [](DialogDriver &d) { d.Press(159); });
  // Connect adds the current agenda and runs it as it opens.
  driver.OnDialog("ProcessDlg", [](DialogDriver &d) {
    QElapsedTimer clock;
    clock.start();
    // The run goes on while this script waits, so button 219 is polled every 10 ms, for 30 seconds
    // at most.
    while (!d.Enabled(219) && clock.elapsed() < 30000)
      d.Wait(10);
    d.Press(219);
  });
  Texts selected;
  driver.OnDialog("ConnectDlg", [&](DialogDriver &d) {
    selected = d.Entries(207);
    d.Press(2);
  });
  driver.OnDialog("MainWindow", [](DialogDriver &d) {
    d.TypeChar('A');
    d.TypeChar('x');
  });
  RunMainWindow(nullptr, false);
  EXPECT_EQ(selected, Texts{"Daily"});
  // The request to run has to be used up, or the next Connect dialog would start the agenda again.
  EXPECT_EQ(bRunNow, 0);
  EXPECT_EQ(ReadFile(dir / "in/one.bin"), "x");
  EXPECT_FALSE(std::filesystem::exists(dir / "in/empty.bin")) << "only the current agenda ran";
  Texts log = LogMessagesIn(szLogFile);
  EXPECT_NE(std::find(log.begin(), log.end(), "End:\tFile one.bin downloaded"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "Processing completed."), log.end());
}

TEST_F(RunNow, LeavingTheAgendasDialogWithOkStartsNothing) {
  // AgendaDlg opens twice in this test, and each opening takes one script, in order of
  // registration: the first leaves with button 2, the second by closing the window.
  driver.OnDialog("AgendaDlg", [](DialogDriver &d) { d.Press(2); });
  driver.OnDialog("AgendaDlg", [](DialogDriver &d) { d.Close(); });
  driver.OnDialog("MainWindow", [](DialogDriver &d) {
    d.TypeChar('a', true);
    d.Press(108);
    d.Press(700);
  });
  RunMainWindow(nullptr, false);
  EXPECT_EQ(driver.Boxes().size(), 0u) << "no Connect, so no configuration check";
  EXPECT_FALSE(std::filesystem::exists(szLogFile));
}

} // namespace
