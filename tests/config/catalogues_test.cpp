/*
 * Exercises the tables of FTP sites and agendas together with the settings sections behind them,
 * and the dialog lists filled from them. Most tests write a settings file, load it, run an
 * operation and read the file again; the load must come first because the operations also work on
 * the tables. szLastFTP and szLastAgenda hold the current entries, and CopyAgenda takes its source
 * from the latter. Answers to message boxes are queued on the driver before the call that asks,
 * and the recorded texts show which refusal was met.
 */
#include "config_fixture.h"

#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/dialog.h"

namespace {

using Texts = std::vector<std::string>;

class Catalogues : public ConfigTest {};

TEST_F(Catalogues, LoadStopsAtTheFirstGapAndTakesTheDefaultSite) {
  // FTP2 is missing, so FTP3 is not loaded. An empty value ends the list as well: Agenda1 has no
  // text, so Agenda2 is lost. The default of 80 characters is cut to 63.
  WriteFile(szIniFile, "[FTP Sites]\nDefault=" + std::string(80, 'd') +
                           "\nFTP0=a.example\nFTP1=b.example\nFTP3=lost.example\n"
                           "[Agendas]\nAgenda0=Daily\nAgenda1=\nAgenda2=Lost\n");
  LoadCatalogues();
  EXPECT_EQ(std::string(szLastFTP), std::string(63, 'd'));
  EXPECT_STREQ(FTPSites[1].get(), "b.example");
  EXPECT_FALSE(FTPSites[2]);
  EXPECT_FALSE(FTPSites[3]);
  EXPECT_STREQ(Agendas[0].get(), "Daily");
  EXPECT_FALSE(Agendas[2]);
}

TEST_F(Catalogues, WithoutADefaultTheBuiltInSiteIsCurrent) {
  LoadFTPSites();
  EXPECT_STREQ(szLastFTP, szBuiltInFTPHost);
}

TEST_F(Catalogues, AddingRefusesDuplicatesEmptyOverlongAndSplittingNames) {
  // The current site is written as Default along with the list, so it needs a known value for the
  // comparison of the whole file below.
  CopyText(szLastFTP, "a.example");
  EXPECT_TRUE(AddFTP("a.example"));
  EXPECT_TRUE(AddFTP("A.example")) << "letter case makes another site";
  EXPECT_FALSE(AddFTP("a.example"));
  EXPECT_FALSE(AddFTP(""));
  // One character over the limit of 63.
  EXPECT_FALSE(AddFTP(std::string(64, 'x').c_str()));
  // A site is the first field of a step record, where a comma would end it early. A line break
  // would start a new line in the settings file, here a false FTP9 entry.
  EXPECT_FALSE(AddFTP("a.example,b"));
  EXPECT_FALSE(AddFTP("a.example\nFTP9=b"));
  EXPECT_TRUE(AddAgenda("Daily"));
  EXPECT_FALSE(AddAgenda("Daily"));
  EXPECT_FALSE(AddAgenda(""));
  // The name becomes a section heading, which the bracket would close too soon.
  EXPECT_FALSE(AddAgenda("Bad]name"));
  EXPECT_EQ(driver.BoxTexts(), (Texts{"FTP site [a.example] already exists!",
                                      "An FTP site needs a name!",
                                      "FTP site names are at most 63 characters long!",
                                      "An FTP site name cannot contain a comma or a line break!",
                                      "An FTP site name cannot contain a comma or a line break!",
                                      "Agenda [Daily] already exists!", "An agenda needs a name!",
                                      "An agenda name cannot contain \"]\" or a line break!"}));
  // Only the three accepted names were written; the refused ones left nothing behind.
  EXPECT_EQ(Ini(), "[FTP Sites]\nDefault=a.example\nFTP0=a.example\nFTP1=A.example\n"
                   "\n[Agendas]\nAgenda0=Daily\n");
}

TEST_F(Catalogues, TheFullTableRefusesAndAFreedSlotIsReusedInPlace) {
  char name[16];
  for (int i = 0; i < 256; ++i) {
    FormatText(name, "site%03d", i);
    ASSERT_TRUE(AddFTP(name));
    FormatText(name, "agenda%03d", i);
    ASSERT_TRUE(AddAgenda(name));
  }
  EXPECT_FALSE(AddFTP("one.more"));
  EXPECT_FALSE(AddAgenda("One more"));
  EXPECT_EQ(driver.BoxTexts(),
            (Texts{"There is no room for more FTP sites!", "There is no room for more Agendas!"}));
  // Numbers start at 0, so site001 holds FTP1. The new site takes that number instead of going to
  // the end as FTP255.
  DeleteFTP("site001");
  EXPECT_TRUE(AddFTP("new.site"));
  char value[64];
  ReadProfileString(szIniFile, "FTP Sites", "FTP1", "", value, sizeof value);
  EXPECT_STREQ(value, "new.site");
}

TEST_F(Catalogues, DeletingAnAgendaRemovesItsStepsAndRenumbers) {
  WriteFile(szIniFile, "[Agendas]\nAgenda0=A\nAgenda1=B\nAgenda2=C\n[B]\nStep0=s,Refresh,/\n"
                       "[FTP Sites]\nFTP0=s\n");
  LoadCatalogues();
  DeleteAgenda("B");
  DeleteAgenda("Unknown");
  DeleteFTP("s");
  // The steps of B went with it, and C moved from Agenda2 to Agenda1; left at 2 it would lie
  // behind a gap, where loading stops. The unknown name changed nothing. Default appears because
  // loading without one had made the built-in site current.
  EXPECT_EQ(Ini(), "[Agendas]\nAgenda0=A\nAgenda1=C\n\n[FTP Sites]\nDefault=ftp.gnu.org\n");
}

TEST_F(Catalogues, CopyAsksBeforeOverwritingAndNeverLosesTheSource) {
  WriteFile(szIniFile, "[Agendas]\nAgenda0=Src\nAgenda1=Old\n"
                       "[Src]\nStep0=s,Refresh,/a\nStep1=s,Refresh,/b\n[Old]\nStep0=old,Refresh,/\n");
  LoadAgendas();
  CopyText(szLastAgenda, "Src");
  driver.AnswerNo();
  // After a no, the target keeps its own step.
  CopyAgenda("Old");
  EXPECT_TRUE(AgendaHasSteps("Old"));
  char value[64];
  ReadProfileString(szIniFile, "Old", "Step0", "", value, sizeof value);
  EXPECT_STREQ(value, "old,Refresh,/");

  driver.AnswerYes();
  CopyAgenda("Old");
  // Old had only Step0 before, so a Step1 can only have come from Src.
  ReadProfileString(szIniFile, "Old", "Step1", "", value, sizeof value);
  EXPECT_STREQ(value, "s,Refresh,/b");
  EXPECT_EQ(driver.BoxTexts(), (Texts{"Agenda [Old] already exists!\nOverwrite it?",
                                      "Agenda [Old] already exists!\nOverwrite it?"}));

  // A name not yet in use is copied without a question and takes the next free slot.
  CopyAgenda("New");
  EXPECT_STREQ(Agendas[2].get(), "New");
  ReadProfileString(szIniFile, "New", "Step0", "", value, sizeof value);
  EXPECT_STREQ(value, "s,Refresh,/a");

  CopyAgenda("Src"); // onto itself: nothing happens
  ReadProfileString(szIniFile, "Src", "Step1", "", value, sizeof value);
  EXPECT_STREQ(value, "s,Refresh,/b");
  // Still the two questions from before: neither the new name nor the copy onto itself asked
  // anything.
  EXPECT_EQ(driver.BoxTexts().size(), 2u);
}

TEST_F(Catalogues, AgendaNamesDifferingOnlyInCaseAreOneAgenda) {
  // An agenda's name is the section of its steps, and sections match without
  // regard to case.
  WriteFile(szIniFile, "[Agendas]\nAgenda0=Beta\n[Beta]\nStep0=s,Refresh,/b\n");
  LoadAgendas();
  EXPECT_FALSE(AddAgenda("beta"));
  CopyText(szLastAgenda, "Beta");
  CopyAgenda("beta"); // onto itself
  // The whole text is compared, so a second entry or section spelled "beta" would show up too. The
  // message names the agenda as it is stored, not as it was typed.
  EXPECT_EQ(Ini(), "[Agendas]\nAgenda0=Beta\n[Beta]\nStep0=s,Refresh,/b\n");
  EXPECT_EQ(driver.BoxTexts(), (Texts{"Agenda [Beta] already exists!"}));
}

TEST_F(Catalogues, ACopyThatCannotBeCataloguedLeavesTheTargetsStepsAlone) {
  std::string ini = "[Agendas]\n";
  for (size_t n = 0; n < MAX_AGENDAS; ++n)
    ini += "Agenda" + std::to_string(n) + "=A" + std::to_string(n) + "\n";
  // Stray has a section with steps but no entry in the full list. Copying to it needs a new entry,
  // so the lack of room must be found before its steps are replaced.
  ini += "[A0]\nStep0=s,Refresh,/a\n[Stray]\nStep0=s,Refresh,/stray\n";
  WriteFile(szIniFile, ini);
  LoadAgendas();
  CopyText(szLastAgenda, "A0");
  // With a yes waiting, a question about overwriting could not be what saves the steps.
  driver.AnswerYes();
  CopyAgenda("Stray");
  char value[64];
  ReadProfileString(szIniFile, "Stray", "Step0", "", value, sizeof value);
  EXPECT_STREQ(value, "s,Refresh,/stray");
  // Only the last message is compared, so an earlier question is allowed.
  EXPECT_EQ(driver.BoxTexts().back(), "There is no room for more Agendas!");
}

class ListsProc : public DialogProc {
public:
  // withSteps is read while the dialog opens, so it must be set before RunDialog.
  void OnOpen(UiWindow *dlg) override {
    FillAgendaList(dlg, withSteps);
    FillFTPSiteList(dlg);
    FillStepList(dlg);
  }
  void OnCommand(UiWindow *dlg, int control, Notify) override { EndDialog(dlg, control); }
  bool withSteps = false;
};

TEST_F(Catalogues, ListsShowAgendasSitesAndStepDescriptions) {
  ASSERT_TRUE(LoadDialogTemplates(TVL_CONFIG_TEMPLATES));
  WriteFile(szIniFile, "[Agendas]\nAgenda0=Empty\nAgenda1=Busy\n[Busy]\nStep0=s,Refresh,/\n"
                       "[FTP Sites]\nFTP0=b.site\nFTP1=a.site\n");
  LoadCatalogues();
  // These steps are added in memory and not saved, so the step list is filled from the table and
  // not from the file.
  AddAgendaStep("s,Refresh,/pub");
  AddAgendaStep("Wait,10");
  ListsProc proc;
  for (bool withSteps : {false, true}) {
    proc.withSteps = withSteps;
    driver.OnDialog("ConfigListsDlg", [&](DialogDriver &d) {
      // Entries come out sorted, not in file order: Empty is Agenda0 but follows Busy. With
      // withSteps set, Empty drops out because it has no section with steps.
      EXPECT_EQ(d.Entries(107), withSteps ? Texts{"Busy"} : (Texts{"Busy", "Empty"}));
      EXPECT_EQ(d.Entries(132), (Texts{"a.site", "b.site"}));
      EXPECT_EQ(d.Entries(175), (Texts{"Connect to s, refresh file list from /pub", "Undefined"}));
      d.Press(1);
    });
    RunDialog("ConfigListsDlg", nullptr, proc);
  }
}

} // namespace
