// The Agendas dialog, its New and Copy Agenda dialogs and the step editor,
// driven as a user drives them, checked by what the settings file and the
// lists show afterwards.
#include "config/agenda_steps.h"
#include "config/catalogues.h"
#include "config/options_record.h"
#include "config/program_state.h"
#include "config/settings_files.h"
#include "dialogs/agenda_dialogs.h"
#include "dialogs/step_editor.h"
#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/help_window.h"
#include "platform/ui/template_store.h"
#include "platform/ui/test_driver.h"
#include "shell/startup.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using Texts = std::vector<std::string>;

// These are the texts the editor's list shows for stored records: "h,Download,/,one.bin" appears
// as the first of them.
const char kDownloadOne[] = "Connect to h, download one.bin from /";
const char kDownloadTwo[] = "Connect to h, download two.bin from /";
const char kRefresh[] = "Connect to h, refresh file list from /pub";

// Gives each test a private settings file with three agendas and the global state that the dialogs
// read. Tests queue scripts by dialog name, then call the Run function, which plays them while its
// dialogs are open.
class AgendaDialogs : public ::testing::Test {
protected:
  // The names are derived first because ResetSettings writes to szIniFile. The rest clears globals
  // that outlive a test, such as bRunNow, which the editor's Run button sets to 1.
  AgendaDialogs() {
    DeriveSettingsNames((dir / "tavrolin").c_str());
    Options = OptionsRecord{};
    bRunNow = 0;
    FreeCatalogues();
    FreeAgendaSteps();
    ResetSettings();
  }

  // Three agendas, one of them without steps; Beta is the current one.
  static void ResetSettings() {
    // The catalogue in memory is separate from the file, so it is dropped, the file rewritten and
    // the catalogue loaded again. Changing the file alone would leave the dialogs with the old
    // list.
    FreeCatalogues();
    WriteFile(szIniFile, "[Agendas]\nAgenda0=Beta\nAgenda1=Alpha\nAgenda2=Empty\n"
                         "[Beta]\nStep0=h,Refresh,/pub\nStep1=h,Download,/,one.bin\n"
                         "[Alpha]\nStep0=h,Download,/,two.bin\n");
    LoadCatalogues();
    // A lower-case prefix on purpose: it has to find "Beta", which shows that the current agenda
    // is matched by prefix and without regard to case.
    CopyText(szLastAgenda, "bet");
  }
  ~AgendaDialogs() override {
    CloseHelp();
    FreeCatalogues();
    FreeAgendaSteps();
  }

  // The step records of the agenda's section, in stored order.
  static Texts Steps(const char *agenda) {
    // Asks for steps 0, 1, 2 and so on until a read fails, so an agenda without steps, or without
    // a section, gives an empty list.
    Texts steps;
    char record[STEP_RECORD_SIZE];
    for (int n = 0; ReadAgendaStep(agenda, n, record, sizeof record); ++n)
      steps.push_back(record);
    return steps;
  }

  // The names the settings file lists as agendas.
  static Texts Catalogue() {
    Texts names;
    // The name buffer has to hold the longest name the dialogs accept, 255 characters and the
    // terminator, which one of the tests stores.
    char key[32], name[300];
    for (int n = 0;; ++n) {
      FormatText(key, "Agenda%d", n);
      // The empty default makes a missing key look like an empty name, and either ends the list.
      // Keys after a gap in the numbering would not be seen.
      ReadProfileString(szIniFile, "Agendas", key, "", name, sizeof name);
      if (name[0] == '\0')
        return names;
      names.push_back(name);
    }
  }

  // The step editor's script: it looks, then leaves by Exit.
  void ExpectEditor(std::function<void(DialogDriver &)> look) {
    // The script is copied into the lambda because it runs after this function has returned. Exit
    // is pressed only if the dialog is still open, as a script may have left through Run.
    driver.OnDialog("EditDlg", [look](DialogDriver &d) {
      look(d);
      if (d.IsOpen())
        d.Press(2);
    });
  }

  // Works like ExpectEditor for the Agendas dialog, which may have closed itself when the editor
  // was left by Run.
  void OnAgendaDialog(std::function<void(DialogDriver &)> script) {
    driver.OnDialog("AgendaDlg", [script](DialogDriver &d) {
      script(d);
      if (d.IsOpen())
        d.Press(2);
    });
  }

  TempDir dir;
  TestDriver driver;
};

TEST_F(AgendaDialogs, ListsEveryAgendaAndOffersEditCopyDeleteOnlyForASelection) {
  // An empty current agenda selects nothing, which is the state in which Edit, Copy and Delete
  // have to be disabled.
  CopyText(szLastAgenda, "");
  OnAgendaDialog([](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Tavrolin - Agendas");
    EXPECT_EQ(d.Entries(107), (Texts{"Alpha", "Beta", "Empty"})) << "also those without steps";
    EXPECT_EQ(d.SelectedEntries(107), Texts{});
    for (int button : {127, 114, 220})
      EXPECT_FALSE(d.Enabled(button)) << button;
    EXPECT_EQ(d.Icon(146), "ICONNEW");
    EXPECT_EQ(d.Icon(114), "ICONCOPY");
    EXPECT_TRUE(d.IsDefault(2));
    d.Select(107, "Empty");
    for (int button : {127, 114, 220})
      EXPECT_TRUE(d.Enabled(button)) << button;
    d.Press(135);
    EXPECT_STREQ(CurrentHelpTopic(), "Agendas");
  });
  EXPECT_EQ(RunAgendaDialog(nullptr), 1);

  // The dialog is opened a second time to show that selecting "Empty" did not make it the current
  // agenda. This script closes the window itself, because the close button returns 0 where button
  // 2 returns 1.
  driver.OnDialog("AgendaDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.SelectedEntries(107), Texts{}) << "the selection alone changes nothing";
    d.Close();
  });
  EXPECT_EQ(RunAgendaDialog(nullptr), 0) << "the window's close button";
}

TEST_F(AgendaDialogs, NewThenCancelCreatesNothingAndLeavesNoCurrentAgenda) {
  // The whole file is kept as text, so a write of any kind by the cancelled dialog would show as a
  // difference.
  const std::string before = ReadFile(szIniFile);
  driver.OnDialog("NameDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "New Agenda");
    EXPECT_EQ(d.Text(-1), "&Enter a name for the new Agenda");
    EXPECT_EQ(d.Icon(2), "ICONCANCEL");
    d.Type(108, "Never");
    d.Press(2);
  });
  OnAgendaDialog([](DialogDriver &d) {
    EXPECT_EQ(d.SelectedEntries(107), Texts{"Beta"}) << "the current agenda, by prefix";
    // The press returns after the name dialog has been played and closed, so the next line already
    // sees the result.
    d.Press(146);
    EXPECT_EQ(d.Entries(107), (Texts{"Alpha", "Beta", "Empty"}));
  });
  RunAgendaDialog(nullptr);
  // Pressing New gives up the current agenda even when the name dialog is cancelled: it was Beta
  // when the dialog opened and is empty now.
  EXPECT_STREQ(szLastAgenda, "");
  EXPECT_EQ(ReadFile(szIniFile), before);
  EXPECT_EQ(driver.BoxTexts(), Texts{});
}

TEST_F(AgendaDialogs, NewOpensTheEditorOnAnEmptyAgendaThatThenStaysListedAndSelected) {
  driver.OnDialog("NameDlg", [](DialogDriver &d) {
    d.Type(108, "Daily");
    // Enter in the name field has to do the same as pressing the Ok button, which the other tests
    // use.
    d.PressKey(Key::Enter);
  });
  ExpectEditor([](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Editing Agenda");
    EXPECT_EQ(d.Text(112), "Agenda - [Daily]");
    EXPECT_EQ(d.Entries(175), Texts{});
    EXPECT_FALSE(d.Enabled(159)) << "Run needs a step";
    EXPECT_FALSE(d.Enabled(220)) << "Delete needs a selection";
  });
  OnAgendaDialog([](DialogDriver &d) {
    d.Press(146);
    EXPECT_TRUE(d.IsOpen());
    EXPECT_EQ(d.Entries(107), (Texts{"Alpha", "Beta", "Daily", "Empty"}));
    EXPECT_EQ(d.SelectedEntries(107), Texts{"Daily"});
    EXPECT_TRUE(d.Enabled(127));
  });
  RunAgendaDialog(nullptr);
  EXPECT_STREQ(szLastAgenda, "Daily");
  // The list box is sorted but the file is not: the new agenda takes the next free key, Agenda3,
  // behind the three existing ones.
  EXPECT_EQ(Catalogue(), (Texts{"Beta", "Alpha", "Empty", "Daily"}));
}

TEST_F(AgendaDialogs, NewWithAnExistingNameSaysSoAndEditsThatAgenda) {
  driver.OnDialog("NameDlg", [](DialogDriver &d) {
    d.Type(108, "Alpha");
    d.Press(1);
  });
  ExpectEditor([](DialogDriver &d) {
    EXPECT_EQ(d.Text(112), "Agenda - [Alpha]");
    EXPECT_EQ(d.Entries(175), Texts{kDownloadTwo});
  });
  OnAgendaDialog([](DialogDriver &d) {
    d.Press(146);
    EXPECT_EQ(d.SelectedEntries(107), Texts{"Alpha"});
  });
  RunAgendaDialog(nullptr);
  EXPECT_EQ(driver.BoxTexts(), Texts{"Agenda [Alpha] already exists!"});
  EXPECT_EQ(Catalogue(), (Texts{"Beta", "Alpha", "Empty"}));
  // Leaving the editor by Exit saves the steps, so this also shows that opening and saving an
  // existing agenda keeps its record intact.
  EXPECT_EQ(Steps("Alpha"), Texts{"h,Download,/,two.bin"});
}

// A name that the settings file cannot hold as a section would keep steps
// that can never be read back: the catalogue refuses it and no editor opens.
TEST_F(AgendaDialogs, NewWithAnEmptyOrUnstorableNameOpensNoEditor) {
  // Each case gives a typed name and the boxes it has to raise. An empty name and one of blanks
  // are dropped silently, while a "]" would end the section header early and is refused with a
  // message.
  struct Case {
    const char *name;
    Texts boxes;
  } cases[] = {{"", {}},
               {"   ", {}},
               {"Odd]name", {"An agenda name cannot contain \"]\" or a line break!"}}};
  for (const Case &c : cases) {
    const std::string before = ReadFile(szIniFile);
    // The driver keeps the boxes of the whole test, so the count taken here marks where those of
    // this case begin.
    const size_t boxesBefore = driver.Boxes().size();
    driver.OnDialog("NameDlg", [&](DialogDriver &d) {
      d.Type(108, c.name);
      d.Press(1);
    });
    OnAgendaDialog([](DialogDriver &d) {
      d.Press(146);
      EXPECT_EQ(d.Entries(107), (Texts{"Alpha", "Beta", "Empty"}));
    });
    RunAgendaDialog(nullptr);
    Texts boxes = driver.BoxTexts();
    EXPECT_EQ(Texts(boxes.begin() + boxesBefore, boxes.end()), c.boxes) << c.name;
    // As with a cancelled New, a refused name leaves no current agenda.
    EXPECT_STREQ(szLastAgenda, "") << c.name;
    EXPECT_EQ(ReadFile(szIniFile), before) << c.name;
  }
}

TEST_F(AgendaDialogs, CopyCopiesTheStepsAndMakesTheTargetCurrent) {
  // Refresh stands before Download, which is not sorted order. A copy that sorted the steps, as a
  // save in the step editor does, would fail the comparison.
  const Texts beta = {"h,Refresh,/pub", "h,Download,/,one.bin"};
  const Texts alpha = {"h,Download,/,two.bin"};
  const char overwrite[] = "Agenda [Alpha] already exists!\nOverwrite it?";
  // The field current is expected both as the selected entry and as szLastAgenda, listed is the
  // sorted list box, and targetSteps is what the target's section holds afterwards. Answering No
  // still makes the target current but leaves its own steps, and copying an agenda onto itself
  // asks nothing.
  struct Case {
    const char *what, *target;
    int answer; // 1 Yes, 0 No, -1 no question
    Texts boxes;
    std::string current;
    Texts listed, targetSteps;
  } cases[] = {
      {"a new name", "Fresh", -1, {}, "Fresh", {"Alpha", "Beta", "Empty", "Fresh"}, beta},
      {"onto steps, Yes", "Alpha", 1, {overwrite}, "Alpha", {"Alpha", "Beta", "Empty"}, beta},
      {"onto steps, No", "Alpha", 0, {overwrite}, "Alpha", {"Alpha", "Beta", "Empty"}, alpha},
      {"onto an agenda without steps", "Empty", -1, {}, "Empty", {"Alpha", "Beta", "Empty"}, beta},
      {"an empty name", "", -1, {}, "Beta", {"Alpha", "Beta", "Empty"}, {}},
      {"a name of blanks", "   ", -1, {}, "Beta", {"Alpha", "Beta", "Empty"}, {}},
      {"onto itself", "Beta", -1, {}, "Beta", {"Alpha", "Beta", "Empty"}, beta},
      {"an unstorable name", "Odd]", -1,
       {"An agenda name cannot contain \"]\" or a line break!"}, "Beta",
       {"Alpha", "Beta", "Empty"}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A case can change the file, the catalogue and the current agenda, so each starts again from
    // the three agendas with "bet" as the current one.
    ResetSettings();
    const size_t boxesBefore = driver.Boxes().size();
    // The answer is queued before the dialogs run. With -1 nothing is queued, since no question is
    // expected.
    if (c.answer == 1)
      driver.AnswerYes();
    else if (c.answer == 0)
      driver.AnswerNo();
    driver.OnDialog("CopyDlg", [&](DialogDriver &d) {
      EXPECT_EQ(d.Caption(), "Copy Agenda");
      EXPECT_EQ(d.Text(112), "Copying from Agenda - [Beta]");
      d.Type(108, c.target);
      d.Press(1);
    });
    OnAgendaDialog([&](DialogDriver &d) {
      d.Press(114);
      EXPECT_EQ(d.Entries(107), c.listed);
      EXPECT_EQ(d.SelectedEntries(107), Texts{c.current});
    });
    RunAgendaDialog(nullptr);
    Texts boxes = driver.BoxTexts();
    EXPECT_EQ(Texts(boxes.begin() + boxesBefore, boxes.end()), c.boxes);
    // Even a refused name changes the variable: it starts as the prefix "bet" and ends as the full
    // name "Beta" of the source.
    EXPECT_EQ(szLastAgenda, c.current);
    EXPECT_EQ(Steps("Beta"), beta) << "the source keeps its steps";
    // An empty target names no section, so there is nothing to read back.
    if (c.target[0] != '\0') {
      EXPECT_EQ(Steps(c.target), c.targetSteps);
    }
  }
}

TEST_F(AgendaDialogs, CancelledCopyChangesNothingButTheCurrentAgenda) {
  driver.OnDialog("CopyDlg", [](DialogDriver &d) {
    d.Type(108, "Fresh");
    d.PressKey(Key::Escape);
  });
  OnAgendaDialog([](DialogDriver &d) {
    d.Select(107, "Alpha");
    // Pressing Copy makes the selected source the current agenda before the copy dialog is
    // answered, which is why cancelling still leaves "Alpha" in szLastAgenda.
    d.Press(114);
    EXPECT_EQ(d.SelectedEntries(107), Texts{"Alpha"});
  });
  RunAgendaDialog(nullptr);
  EXPECT_STREQ(szLastAgenda, "Alpha");
  EXPECT_EQ(Catalogue(), (Texts{"Beta", "Alpha", "Empty"}));
  EXPECT_EQ(Steps("Fresh"), Texts{});
  EXPECT_EQ(Steps("Alpha"), Texts{"h,Download,/,two.bin"});
}

TEST_F(AgendaDialogs, DeleteAsksAndOnYesRemovesTheAgendaAndItsSteps) {
  // The answers are used in the order they are queued: the first Delete gets No and the second
  // gets Yes.
  driver.AnswerNo();
  driver.AnswerYes();
  OnAgendaDialog([](DialogDriver &d) {
    d.Select(107, "Alpha");
    d.Press(220);
    EXPECT_EQ(d.Entries(107), (Texts{"Alpha", "Beta", "Empty"})) << "No keeps it";
    EXPECT_EQ(d.SelectedEntries(107), Texts{"Alpha"});
    // Asking to delete is enough to make the agenda current, whatever the answer.
    EXPECT_STREQ(szLastAgenda, "Alpha") << "but it is the current agenda now";
    EXPECT_EQ(Steps("Alpha"), Texts{"h,Download,/,two.bin"});
    d.Press(220);
    EXPECT_EQ(d.Entries(107), (Texts{"Beta", "Empty"}));
    EXPECT_EQ(d.SelectedEntries(107), Texts{});
    for (int button : {127, 114, 220})
      EXPECT_FALSE(d.Enabled(button)) << button;
  });
  RunAgendaDialog(nullptr);
  EXPECT_EQ(driver.BoxTexts(),
            (Texts{"Delete Agenda [Alpha]\nAre you sure?", "Delete Agenda [Alpha]\nAre you sure?"}));
  EXPECT_STREQ(szLastAgenda, "Alpha") << "until another is chosen";
  EXPECT_EQ(Catalogue(), (Texts{"Beta", "Empty"}));
  // The section has to go along with the catalogue entry, or a new agenda of the same name would
  // inherit the old steps.
  EXPECT_EQ(Steps("Alpha"), Texts{});
}

// The settings file has become a directory after the catalogue was read:
// every write the user's edits make fails, and each says so in a box.
TEST_F(AgendaDialogs, ASettingsWriteThatFailsWhileTheUserEditsShowsABox) {
  // The handler is global to the process, so it is taken out again after the dialog, before the
  // checks that could end the test early.
  SetProfileWriteFailureHandler(ReportSettingsWriteFailure);
  // The file is removed first because create_directory does not replace an existing regular file.
  std::filesystem::remove(szIniFile);
  std::filesystem::create_directory(szIniFile);
  const std::string failed = std::string("The last change was not saved.\nSettings file ") +
                             szIniFile + " not written: " + szIniFile + " is not a regular file";
  driver.AnswerYes();
  OnAgendaDialog([](DialogDriver &d) {
    d.Select(107, "Alpha");
    d.Press(220);
  });
  RunAgendaDialog(nullptr);
  SetProfileWriteFailureHandler(nullptr);
  const Texts boxes = driver.BoxTexts();
  // Boxes are the delete question and then at least one failure. The exact number of failed writes
  // is left open, but whatever follows the question must be this message.
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "Delete Agenda [Alpha]\nAre you sure?");
  for (size_t n = 1; n < boxes.size(); ++n)
    EXPECT_EQ(boxes[n], failed);
}

TEST_F(AgendaDialogs, NameFieldsTakeAt255Characters) {
  // Typing 300 characters must leave 255 in the field. The copy's name starts with "c" so that it
  // differs from the new agenda's: "c" and 300 letters are typed, "c" and 254 letters remain,
  // again 255.
  const std::string longName(300, 'n'), kept(255, 'n');
  // Built by appending: GCC's -O3 warns falsely (-Wrestrict) on a literal
  // joined to a string with +.
  std::string typedCopy = "c", keptCopy = "c";
  typedCopy += longName;
  keptCopy += kept.substr(1);
  driver.OnDialog("NameDlg", [&](DialogDriver &d) {
    d.Type(108, longName);
    EXPECT_EQ(d.Text(108), kept);
    d.Press(1);
  });
  // Creating an agenda opens the step editor, which has nothing to check here and is just left by
  // Exit.
  ExpectEditor([](DialogDriver &) {});
  driver.OnDialog("CopyDlg", [&](DialogDriver &d) {
    d.Type(108, typedCopy);
    EXPECT_EQ(d.Text(108), keptCopy);
    d.Press(1);
  });
  OnAgendaDialog([](DialogDriver &d) {
    // New leaves the agenda it made selected, so the Copy that follows has that long-named agenda
    // as its source.
    d.Press(146);
    d.Press(114);
  });
  RunAgendaDialog(nullptr);
  EXPECT_EQ(Catalogue(), (Texts{"Beta", "Alpha", "Empty", kept, keptCopy}));
  EXPECT_EQ(szLastAgenda, keptCopy);
}

// ---- the step editor -------------------------------------------------------

// The step dialogs come with their own changes; until one is in the program
// its button opens nothing. When it is there, the user cancels it.
void CancelStepDialogIfThere(TestDriver &driver, const char *name) {
  // The template store is asked by name, so the same test works whether or not the program has
  // this dialog.
  if (FindDialogTemplate(name))
    driver.OnDialog(name, [](DialogDriver &d) { d.Press(2); });
}

TEST_F(AgendaDialogs, EditorShowsTheStepsAndDoubleClickOpensIt) {
  ExpectEditor([](DialogDriver &d) {
    EXPECT_EQ(d.Text(112), "Agenda - [Beta]");
    // The list is sorted by its text, so the download comes before the refresh although the file
    // stores them the other way round.
    EXPECT_EQ(d.Entries(175), (Texts{kDownloadOne, kRefresh}));
    EXPECT_EQ(d.SelectedEntries(175), Texts{});
    EXPECT_TRUE(d.Enabled(159));
    EXPECT_FALSE(d.Enabled(220));
    EXPECT_EQ(d.Icon(104), "ICONFTPSITE");
    EXPECT_EQ(d.Icon(211), "ICONMAIL");
    EXPECT_EQ(d.Icon(159), "ICONRUN");
    d.Select(175, kRefresh);
    EXPECT_TRUE(d.Enabled(220));
    d.Press(135);
    EXPECT_STREQ(CurrentHelpTopic(), "Agenda Steps");
  });
  OnAgendaDialog([](DialogDriver &d) {
    // A double click has to lead to the same editor as the Edit button. Exit then returns to the
    // Agendas dialog, still open with Beta selected.
    d.DoubleClick(107, "Beta");
    EXPECT_TRUE(d.IsOpen());
    EXPECT_EQ(d.SelectedEntries(107), Texts{"Beta"});
  });
  EXPECT_EQ(RunAgendaDialog(nullptr), 1);
  EXPECT_EQ(bRunNow, 0);
  EXPECT_EQ(Steps("Beta"), (Texts{"h,Download,/,one.bin", "h,Refresh,/pub"}))
      << "Exit saves, in stored order";
}

TEST_F(AgendaDialogs, DeleteRemovesOneStepPerSelectedEntry) {
  // Indexes count rows of the sorted list, not positions in the file. In the undefined-step case
  // the unknown record is stored first but shown second, so index 1 removes it and the refresh
  // stays. With two identical steps one must survive, which rules out deleting by text.
  struct Case {
    const char *what;
    Texts steps;
    std::vector<int> selected; // list indexes
    Texts left;
  } cases[] = {
      {"three of five",
       {"h,Download,/,a", "h,Download,/,b", "h,Download,/,c", "h,Download,/,d", "h,Download,/,e"},
       {0, 2, 4},
       {"h,Download,/,b", "h,Download,/,d"}},
      {"one of two identical steps",
       {"h,Download,/,a", "h,Download,/,a", "h,Refresh,/"},
       {1},
       {"h,Download,/,a", "h,Refresh,/"}},
      {"an undefined step", {"pause,Halt,5", "h,Refresh,/"}, {1}, {"h,Refresh,/"}},
      {"every step", {"pause,Wait,5", "h,Refresh,/"}, {0, 1}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string ini = "[Agendas]\nAgenda0=Work\n[Work]\n";
    for (size_t n = 0; n < c.steps.size(); ++n)
      ini += "Step" + std::to_string(n) + "=" + c.steps[n] + "\n";
    WriteFile(szIniFile, ini);
    // RunStepEditor is called directly, without the Agendas dialog, and takes the agenda to edit
    // from szLastAgenda.
    CopyText(szLastAgenda, "Work");
    driver.OnDialog("EditDlg", [&](DialogDriver &d) {
      // A plain click replaces the selection and Ctrl adds to it, so the first click is plain and
      // the later ones hold Ctrl.
      for (size_t i = 0; i < c.selected.size(); ++i)
        d.Click(175, c.selected[i], i == 0 ? Keys::None : Keys::Ctrl);
      EXPECT_EQ(d.SelectedEntries(175).size(), c.selected.size());
      d.Press(220);
      EXPECT_EQ(d.Entries(175).size(), c.left.size());
      EXPECT_EQ(d.SelectedEntries(175), Texts{});
      EXPECT_FALSE(d.Enabled(220));
      // Run depends on there being a step at all, so deleting every step must disable it.
      EXPECT_EQ(d.Enabled(159), !c.left.empty());
      // Read while the editor is still open, so the deletion itself must have saved. The check
      // after the loop's Run call shows that Exit changes nothing further.
      EXPECT_EQ(Steps("Work"), c.left) << "saved at once";
      d.Press(2);
    });
    EXPECT_EQ(RunStepEditor(nullptr), 1);
    EXPECT_EQ(Steps("Work"), c.left);
  }
}

// The stored order before anything is saved is the file's own; a save sorts.
TEST_F(AgendaDialogs, ACancelledSpecialServicesDialogSavesNothingOtherStepDialogsSave) {
  // The steps are stored as z before a, so their order tells whether a save took place: a sorted
  // section means saved, the original order means untouched.
  const std::string unsorted = "[Agendas]\nAgenda0=Work\n[Work]\nStep0=z,Refresh,/\n"
                               "Step1=a,Refresh,/\n";
  const Texts saved = {"a,Refresh,/", "z,Refresh,/"}, unsaved = {"z,Refresh,/", "a,Refresh,/"};
  struct Case {
    int button;
    const char *dialog;
    bool saves;
  } cases[] = {{110, "SpecialServicesDlg", false}, {104, "FTPDlg", true}, {109, "WWWDlg", true},
               {111, "UsenetDlg", true},           {211, "MailDlg", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dialog);
    WriteFile(szIniFile, unsorted);
    CopyText(szLastAgenda, "Work");
    CancelStepDialogIfThere(driver, c.dialog);
    driver.OnDialog("EditDlg", [&](DialogDriver &d) {
      d.Press(c.button);
      // A cancelled step dialog adds no step, so the two entries remain whether or not the button
      // saved.
      EXPECT_EQ(d.Entries(175).size(), 2u);
      EXPECT_EQ(Steps("Work"), c.saves ? saved : unsaved);
      d.Press(159); // Run leaves without saving again
    });
    RunStepEditor(nullptr);
  }
}

// Each typed value opens the Wait dialog once; Ok keeps a refused value's
// dialog open with a box, and the user then cancels it.
TEST_F(AgendaDialogs, WaitTakesOneSecondToADayAndTheEditorShowsIt) {
  const char refused[] = "A Wait step waits 1 to 86,400 seconds!";
  // The cases sit on both sides of each limit: 1 and 86400 are accepted, 0 and 86401 refused. An
  // empty field is refused like a number out of range.
  struct Case {
    const char *typed;
    const char *record; // nullptr: refused
  } cases[] = {{"1", "Wait,Wait,1,"},
               {"86400", "Wait,Wait,86400,"},
               {"0", nullptr},
               {"86401", nullptr},
               {"", nullptr}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    WriteFile(szIniFile, "[Agendas]\nAgenda0=Work\n[Work]\nStep0=h,Refresh,/pub\n");
    CopyText(szLastAgenda, "Work");
    const size_t boxesBefore = driver.Boxes().size();
    driver.OnDialog("WaitDlg", [&](DialogDriver &d) {
      EXPECT_EQ(d.Caption(), "Wait Step");
      d.Type(230, c.typed);
      d.Press(1);
      // The dialog stays open exactly when the value is refused. It then has to be cancelled here,
      // or the press in the editor that opened it would not return.
      EXPECT_EQ(d.IsOpen(), c.record == nullptr);
      if (d.IsOpen())
        d.Press(2);
    });
    driver.OnDialog("EditDlg", [&](DialogDriver &d) {
      d.Press(113);
      // The list sorts by shown text, so "Connect" comes before "Wait", while the file sorts by
      // record and has the two the other way round.
      Texts shown = {kRefresh};
      if (c.record != nullptr)
        shown.push_back(std::string("Wait ") + c.typed + " seconds");
      EXPECT_EQ(d.Entries(175), shown);
      Texts stored = {"h,Refresh,/pub"};
      if (c.record != nullptr)
        stored.insert(stored.begin(), c.record); // saved sorted: "W" before "h"
      EXPECT_EQ(Steps("Work"), stored) << "saved at once";
      d.Press(2);
    });
    RunStepEditor(nullptr);
    Texts boxes = driver.BoxTexts();
    EXPECT_EQ(Texts(boxes.begin() + boxesBefore, boxes.end()),
              c.record == nullptr ? Texts{refused} : Texts{});
  }
}

TEST_F(AgendaDialogs, RunInTheEditorClosesTheAgendasDialogForTheMainWindow) {
  // Run closes the editor, so the helper finds it closed and does not press Exit.
  ExpectEditor([](DialogDriver &d) { d.Press(159); });
  OnAgendaDialog([](DialogDriver &d) {
    d.Select(107, "Alpha");
    d.Press(127);
    EXPECT_FALSE(d.IsOpen()) << "it closed itself";
  });
  EXPECT_EQ(RunAgendaDialog(nullptr), 1);
  // The flag and the agenda's name are what the dialogs leave behind for a run: RunConnectDialog
  // starts the agenda in szLastAgenda when bRunNow is set.
  EXPECT_EQ(bRunNow, 1);
  EXPECT_STREQ(szLastAgenda, "Alpha");
}

TEST_F(AgendaDialogs, Screenshots) {
  // Without the variable the test is skipped, so an ordinary run writes no pictures.
  const char *target = std::getenv("TVL_SCREENSHOTS");
  if (target == nullptr)
    GTEST_SKIP() << "set TVL_SCREENSHOTS to a directory to take the pictures (with "
                    "QT_QPA_PLATFORM=offscreen:configfile=tests/shell/screen-1024x768.json)";
  WriteFile(szIniFile, "[Agendas]\nAgenda0=Daily\nAgenda1=Weekly\nAgenda2=Mirror docs\n"
                       "[Daily]\nStep0=127.0.0.2,Refresh,/pub\n"
                       "Step1=127.0.0.2,Download,/pub,notes.txt\n"
                       "Step2=127.0.0.3,Upload,/incoming,/home/me/report.txt\n"
                       "Step3=127.0.0.4,WWW,/index.html,/home/me/front.html\n");
  // The fixture has already loaded its own three agendas, so the catalogue is read again from the
  // file written above.
  FreeCatalogues();
  LoadCatalogues();
  CopyText(szLastAgenda, "Daily");
  const std::string folder = target;
  driver.OnDialog("EditDlg", [&](DialogDriver &d) {
    d.Select(175, "Connect to 127.0.0.2, refresh file list from /pub");
    EXPECT_TRUE(d.SaveScreenshot(folder + "/step-editor.png"));
    d.Press(2);
  });
  OnAgendaDialog([&](DialogDriver &d) {
    // The picture is taken before Edit is pressed, while no editor lies over the dialog.
    EXPECT_TRUE(d.SaveScreenshot(folder + "/agendas-dialog.png"));
    d.Press(127);
  });
  RunAgendaDialog(nullptr);
}

} // namespace
