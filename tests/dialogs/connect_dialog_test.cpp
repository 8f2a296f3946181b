/*
 * Drives the Connect dialog by script and checks which agendas it offers, how they move between
 * its two lists, and what a run leaves in the settings file and the log. The fixture writes a
 * settings file into a temporary directory, loads the catalogue from it and clears the global
 * flags. Tests queue scripts for the dialog and for the progress window of a run, and only then
 * call RunConnectDialog. Two tests set bRunNow beforehand to have the dialog start a run without a
 * button press.
 */
#include "config/catalogues.h"
#include "config/options_record.h"
#include "config/program_state.h"
#include "config/settings_files.h"
#include "dialogs/connect_dialog.h"
#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/help_window.h"
#include "platform/ui/test_driver.h"
#include "session/run_control.h"
#include "session/session_log.h"
#include "support/kill_later.h"
#include "support/log_messages.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using Texts = std::vector<std::string>;

class ConnectDialog : public ::testing::Test {
protected:
  // The flags are global and outlive a test, so they are cleared here. "Empty" gets a section with
  // a note but no Step0, which makes it an agenda that exists yet cannot run.
  ConnectDialog() {
    DeriveSettingsNames((dir / "tavrolin").c_str());
    Options = OptionsRecord{};
    nLogThreshold = LOG_NORMAL;
    bRunNow = 0;
    bExitAfterConnect = 0;
    FreeCatalogues();
    WriteFile(szIniFile, "[Agendas]\nAgenda0=Beta\nAgenda1=Alpha\nAgenda2=Empty\nAgenda3=Gamma\n"
                         "[Beta]\nStep0=b,Wait,0\n[Alpha]\nStep0=a,Wait,0\n[Empty]\nNote=none\n"
                         "[Gamma]\nStep0=g,Wait,0\n");
    LoadCatalogues();
    CopyText(szLastAgenda, "gam");
  }
  ~ConnectDialog() override {
    CloseHelp();
    CloseLogFile();
    FreeCatalogues();
  }

  // The default "(none)" tells a key that is absent from one that was written.
  std::string Session(const char *key) {
    char value[64];
    ReadProfileString(szIniFile, "Session", key, "(none)", value, sizeof value);
    return value;
  }

  // The progress window of a run: it ends by itself; then Close.
  void ExpectRun(std::function<void()> whileRunning = nullptr) {
    driver.OnDialog("ProcessDlg", [whileRunning](DialogDriver &d) {
      if (whileRunning)
        whileRunning();
      // Polls until Close is enabled, for at most 500 waits of 10, so a run that hangs cannot hold
      // the test up for ever.
      for (int i = 0; i < 500 && !d.Enabled(219); ++i)
        d.Wait(10);
      d.Press(219);
    });
  }

  TempDir dir;
  TestDriver driver;
};

TEST_F(ConnectDialog, OffersRunnableAgendasAndKeepsTheButtonsInStep) {
  driver.OnDialog("ConnectDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Tavrolin - Connect");
    EXPECT_EQ(d.Entries(107), (Texts{"Alpha", "Beta", "Gamma"})) << "no agenda without steps";
    EXPECT_EQ(d.SelectedEntries(107), Texts{"Gamma"}) << "the current agenda, by prefix";
    EXPECT_TRUE(d.Enabled(101));
    EXPECT_FALSE(d.Enabled(117));
    EXPECT_FALSE(d.Enabled(159));
    EXPECT_FALSE(d.Enabled(103));
    EXPECT_EQ(d.Icon(103), "ICONCLOCK");
    // The button moves the entry instead of copying it: Gamma leaves the list of all agendas, and
    // with it goes the selection that enabled the button.
    d.Press(101);
    EXPECT_EQ(d.Entries(207), Texts{"Gamma"});
    EXPECT_FALSE(d.Enabled(101)) << "nothing selected in All Agendas now";
    EXPECT_TRUE(d.Enabled(159));
    EXPECT_TRUE(d.Enabled(103)) << "Later, for the selected agendas";
    d.DoubleClick(107, "Beta");
    d.DoubleClick(107, "Alpha");
    // They were added as Gamma, Beta, Alpha, so the sorted list shows that the order of adding
    // does not count.
    EXPECT_EQ(d.Entries(207), (Texts{"Alpha", "Beta", "Gamma"})) << "run order is list order";
    d.Select(207, "Beta");
    EXPECT_TRUE(d.Enabled(117));
    d.Press(117);
    d.DoubleClick(207, "Gamma");
    EXPECT_EQ(d.Entries(107), (Texts{"Beta", "Gamma"}));
    EXPECT_EQ(d.Entries(207), Texts{"Alpha"});
    d.DoubleClick(207, "Alpha");
    EXPECT_FALSE(d.Enabled(103)) << "no Later without a selected agenda";
    d.Press(135);
    EXPECT_STREQ(CurrentHelpTopic(), "Run Agenda dialog");
    d.Press(2);
  });
  EXPECT_EQ(RunConnectDialog(nullptr), 1);
}

TEST_F(ConnectDialog, TheWindowsCloseButtonEndsWithZero) {
  driver.OnDialog("ConnectDlg", [](DialogDriver &d) { d.Close(); });
  EXPECT_EQ(RunConnectDialog(nullptr), 0);
}

// A killed run keeps its "Session" section, so what Run wrote can be read.
TEST_F(ConnectDialog, RunWritesTheRunOrderAfreshEachTime) {
  // The one-second Wait steps keep a run going long enough for the kill to arrive. With the
  // fixture's zero waits it could end first.
  WriteFile(szIniFile, "[Agendas]\nAgenda0=Beta\nAgenda1=Alpha\n"
                       "[Beta]\nStep0=b,Wait,1\n[Alpha]\nStep0=a,Wait,1\n");
  FreeCatalogues();
  LoadCatalogues();
  auto killSoon = [] { PressKillAfter(300); };
  std::vector<std::string> seen;
  // One progress script is queued for each of the two runs below.
  ExpectRun();
  ExpectRun();
  driver.OnDialog("ConnectDlg", [&](DialogDriver &d) {
    d.DoubleClick(107, "Beta");
    d.DoubleClick(107, "Alpha");
    // The kill is scheduled before Run is pressed, because the press returns only when the run is
    // over.
    killSoon();
    d.Press(159);
    EXPECT_TRUE(d.IsOpen()) << "an interactive run leaves the dialog open";
    EXPECT_EQ(d.Entries(207), (Texts{"Alpha", "Beta"}));
    seen = {Session("Process Agenda 0"), Session("Process Agenda 1")};
    d.Select(207, "Beta");
    d.Press(117);
    killSoon();
    d.Press(159);
    // The second run has Alpha alone. Had it merely written over the first run's keys, "Process
    // Agenda 1" would still say "Beta"; "(none)" shows the section was cleared.
    seen.push_back(Session("Process Agenda 0"));
    seen.push_back(Session("Process Agenda 1"));
    d.Press(2);
  });
  RunConnectDialog(nullptr);
  EXPECT_EQ(seen, (Texts{"Alpha", "Beta", "Alpha", "(none)"}));
}

TEST_F(ConnectDialog, RunNowStartsTheCurrentAgendaOnce) {
  bRunNow = 1;
  CopyText(szLastAgenda, "Beta");
  ExpectRun();
  driver.OnDialog("ConnectDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Entries(207), Texts{"Beta"});
    d.Press(2);
  });
  EXPECT_EQ(RunConnectDialog(nullptr), 1);
  // The flag has to be used up by the run, or the next opening of the dialog would start the
  // agenda again.
  EXPECT_EQ(bRunNow, 0);
}

// Start-up checks the agenda of a batch run; should the settings change
// before the dialog opens, the dialog still ends instead of waiting.
TEST_F(ConnectDialog, ABatchRunWhoseAgendaIsNotOfferedEndsByItself) {
  // With both flags set the dialog must start a run and end unattended. "Empty" has no steps and
  // so is not offered, which leaves it nothing to start: it has to log the error, clear bRunNow
  // and return.
  bRunNow = 1;
  bExitAfterConnect = 1;
  CopyText(szLastAgenda, "Empty");
  EXPECT_EQ(RunConnectDialog(nullptr), 1); // no script: nobody presses anything
  EXPECT_EQ(bRunNow, 0);
  EXPECT_EQ(LogMessagesIn(szLogFile),
            (Texts{"Error: Agenda [Empty] not defined", "\tExiting System"}));
}

} // namespace
