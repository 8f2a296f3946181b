// The mail dialogs through the test driver: Send Mail composing a Mail
// step, the mailing-list editor, Create New Mail List, Select Member and
// Add new member, with the files they leave behind.
#include "config/agenda_steps.h"
#include "config/mail_lists.h"
#include "config/options_record.h"
#include "config/settings_files.h"
#include "dialogs/mail_dialogs.h"
#include "dialogs/step_dialogs.h"
#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/document_open.h"
#include "platform/ui/test_driver.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using Texts = std::vector<std::string>;

// Each test gets its own directory and a freshly written lists file, and the globals that outlive
// a test (Options, szMailList, the agenda steps) are put back to a known state. A test queues
// handlers with OnDialog and then runs a dialog; the handlers press its controls while
// RunMailDialog or RunMailListEditor is still running, and files and globals are checked after the
// return.
class MailDialogs : public ::testing::Test {
protected:
  MailDialogs() {
    // Comes first, because the mail folder and the lists file used below take their names from it.
    // The members dir and driver are built before this body runs, so dir can be used here.
    DeriveSettingsNames((dir / "tavrolin").c_str());
    std::filesystem::create_directory(szMailDir);
    Options = OptionsRecord{};
    CopyText(Options.szMailHost, "mail.example.org");
    FreeAgendaSteps();
    szMailList[0] = '\0';
    // List and member numbers start at 0 and have no gaps, since reading stops at the first
    // missing number. Every member named in a list also has an address in [Members].
    WriteFile(szMailListsFile, "[Mail Lists]\nList 0=Friends\nList 1=Band\n"
                               "[Friends]\nMember 0=Ann\nMember 1=Bob\n"
                               "[Band]\nMember 0=Carl\n"
                               "[Members]\nAnn=ann@one.test\nBob=bob@two.test\n"
                               "Carl=carl@three.test\n");
  }
  ~MailDialogs() override {
    // Posted steps live in a global table, not in the fixture, so they are released by hand.
    FreeAgendaSteps();
  }

  static Texts Steps() {
    Texts steps;
    // Empty slots are passed over, so the result tells which steps exist and in what order, but
    // not in which slot each one sits.
    for (const TextSlot &step : AgendaSteps)
      if (step)
        steps.emplace_back(step.get());
    return steps;
  }
  static std::string Profile(const char *section, const char *key) {
    char value[256];
    // The default text marks a missing key, so a test can assert that a member is gone by
    // expecting "(none)".
    ReadProfileString(szMailListsFile, section, key, "(none)", value, sizeof value);
    return value;
  }
  std::string MailFile(const std::string &name) const { return std::string(szMailDir) + "/" + name; }

  TempDir dir;
  TestDriver driver;
};

TEST_F(MailDialogs, PostWritesTheSubjectAndRecipientsBesideTheNextFreeMessageFile) {
  WriteFile(MailFile("Mail0000.Txt"), "old");
  // Numbers 0 and 1 are both taken, the second in another letter case, so the first free number is
  // 2 and the files below are Mail0002.
  WriteFile(MailFile("mail0001.txt"), "old, another letter case");
  CopyText(szMailList, "friends");
  driver.OnDialog("MailDlg", [&](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Send Mail");
    EXPECT_EQ(d.Icon(152), "ICONOK");
    EXPECT_EQ(d.Entries(140), (Texts{"Band", "Friends"}));
    EXPECT_EQ(d.Text(140), "Friends") << "the current list, letter case aside";
    EXPECT_EQ(d.Entries(144), (Texts{"Ann", "Bob"}));
    // 101 adds the typed name and 220 removes the selected recipient; at the start there is
    // neither.
    EXPECT_FALSE(d.Enabled(101));
    EXPECT_FALSE(d.Enabled(220));
    // Zed is in no list and not in the address book: any name typed here can become a recipient.
    d.Type(224, "Zed");
    EXPECT_TRUE(d.Enabled(101));
    d.Press(101);
    EXPECT_EQ(d.Text(224), "");
    d.DoubleClick(144, "Bob");
    d.DoubleClick(144, "Bob");
    d.Choose(140, "Band");
    EXPECT_EQ(d.Entries(144), Texts{"Carl"});
    // Button 209 adds all members shown in 144, here only Carl. With Zed typed and Bob
    // double-clicked that makes three recipients, sorted rather than in the order they were added.
    d.Press(209);
    EXPECT_EQ(d.Entries(208), (Texts{"Bob", "Carl", "Zed"})) << "each once, in order";
    d.Type(179, "Minutes");
    EXPECT_FALSE(d.Enabled(152)) << "no message file yet";
    d.Press(127);
    EXPECT_TRUE(d.Enabled(152));
    d.Press(152);
  });
  EXPECT_EQ(RunMailDialog(nullptr), 0);
  EXPECT_EQ(driver.Documents(), Texts{MailFile("Mail0002.Txt")});
  EXPECT_EQ(ReadFile(MailFile("Mail0002.Txt")), "") << "created empty for the editor";
  EXPECT_EQ(ReadFile(MailFile("Mail0002.sub")), "Minutes\n");
  EXPECT_EQ(ReadFile(MailFile("Mail0002.rec")), "Bob\nCarl\nZed\n");
  // The last field of the step matches the number of recipients, three here.
  EXPECT_EQ(Steps(), Texts{"mail.example.org,Mail," + MailFile("Mail0002.Txt") + ",3"});
  // Choosing Band in the combo also changed the global current list, which was "friends" before
  // the dialog opened.
  EXPECT_STREQ(szMailList, "Band");
}

TEST_F(MailDialogs, RecipientsAndPostWithoutWhatAStepNeeds) {
  WriteFile(MailFile("Mail0000.Txt"), "Hello\n");
  // The first number without a message file, so the one above is not this dialog's.
  driver.OnDialog("MailDlg", [&](DialogDriver &d) {
    d.Type(224, "ab");
    d.Press(101);
    EXPECT_EQ(d.Entries(208), Texts{}) << "two characters are not a recipient";
    EXPECT_EQ(d.Text(224), "ab");
    // Three characters are enough where two were refused, so this name and the one before it mark
    // the limit from both sides.
    d.Type(224, "Ann");
    d.Press(101);
    d.Type(224, "Amy");
    d.Press(101);
    d.Select(208, "Ann");
    EXPECT_TRUE(d.Enabled(220));
    // Removing a recipient also clears whatever is half typed in the name field.
    d.Type(224, "typing");
    d.Press(220);
    EXPECT_EQ(d.Entries(208), Texts{"Amy"});
    EXPECT_EQ(d.Text(224), "");
    EXPECT_FALSE(d.Enabled(220));
    // With the last recipient removed, Post is pressed with a subject and a message file present,
    // so the empty recipient list is the one thing missing.
    d.Select(208, "Amy");
    d.Press(220);
    d.Type(179, "Subject");
    d.Press(127);
    d.Press(152);
    EXPECT_TRUE(d.IsOpen()) << "Post without recipients does nothing";
    d.Press(2);
  });
  // A posted message returns 0 as well, so the result does not tell Post from Cancel; the empty
  // step list does.
  EXPECT_EQ(RunMailDialog(nullptr), 0);
  EXPECT_EQ(Steps(), Texts{});
  // Mail0000 is taken, so this dialog's files would be numbered 0001.
  EXPECT_FALSE(std::filesystem::exists(MailFile("Mail0001.sub")));
}

TEST_F(MailDialogs, WithoutADesktopEditorTheMessageIsWrittenInTheBuiltInOne) {
  // With document opens answered by 31, button 127 falls back to TextEditorDlg.
  driver.AnswerDocumentOpens(31);
  const std::string message = "Dear all,\n\nthe band plays at eight.";
  driver.OnDialog("MailDlg", [&](DialogDriver &d) {
    // Each press opens the built-in editor and comes back when it closes, so the two TextEditorDlg
    // handlers below run inside this one, in the order they were queued.
    d.Press(127);
    d.Press(127);
    d.Press(2);
  });
  driver.OnDialog("TextEditorDlg", [&](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), MailFile("Mail0000.Txt") + " - Text Editor");
    EXPECT_EQ(d.Text(101), "") << "the new message file";
    d.Type(101, message);
    d.Press(1);
  });
  driver.OnDialog("TextEditorDlg", [&](DialogDriver &d) {
    // The second press opens the same message file again instead of taking the next free number.
    EXPECT_EQ(d.Text(101), message) << "the saved text comes back";
    d.Type(101, "thrown away");
    d.Press(2);
  });
  RunMailDialog(nullptr);
  EXPECT_TRUE(driver.BoxTexts().empty());
  EXPECT_EQ(ReadFile(MailFile("Mail0000.Txt")), message) << "Cancel left the saved text";
}

TEST_F(MailDialogs, ASaveThatCannotWriteKeepsTheEditorAndItsTextOpen) {
  driver.AnswerDocumentOpens(31);
  driver.OnDialog("MailDlg", [&](DialogDriver &d) {
    d.Press(127);
    d.Press(2);
  });
  driver.OnDialog("TextEditorDlg", [&](DialogDriver &d) {
    // The folder goes away while the editor is open, so the save by button 1 has nowhere to write.
    // The editor has to stay open, because its field then holds the only copy of the text.
    std::filesystem::remove_all(szMailDir);
    d.Type(101, "Written while the folder went away");
    d.Press(1);
    EXPECT_TRUE(d.IsOpen());
    EXPECT_EQ(d.Text(101), "Written while the folder went away");
    d.Press(2);
  });
  RunMailDialog(nullptr);
  EXPECT_FALSE(std::filesystem::exists(MailFile("Mail0000.Txt")));
}

// Lists made in the editor are in the combo once it closes: Ok makes its
// list the current one, Cancel keeps the list chosen here.
TEST_F(MailDialogs, TheListComboIsFilledAgainWhenTheListEditorCloses) {
  // Button 1 is Ok and 2 is Cancel. Crew is in the combo either way, because a new list is stored
  // when NewListDlg closes and not when the editor is confirmed.
  struct Case {
    int editorButton;
    const char *current;
  } cases[] = {{1, "Crew"}, {2, "Band"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.editorButton);
    // Written again for each case, since the case before has left Crew in the file.
    WriteFile(szMailListsFile, "[Mail Lists]\nList 0=Band\n[Band]\nMember 0=Carl\n"
                               "[Members]\nCarl=carl@three.test\n");
    szMailList[0] = '\0';
    driver.OnDialog("MailDlg", [&](DialogDriver &d) {
      EXPECT_EQ(d.Entries(140), Texts{"Band"});
      d.Press(105);
      EXPECT_EQ(d.Entries(140), (Texts{"Band", "Crew"}));
      EXPECT_EQ(d.Text(140), c.current);
      // Crew is new and has no members yet, while after Cancel the dialog still shows Band with
      // Carl.
      EXPECT_EQ(d.Entries(144), c.editorButton == 1 ? Texts{} : Texts{"Carl"});
      d.Press(2);
    });
    driver.OnDialog("EditMailistDlg", [&](DialogDriver &d) {
      d.Press(146);
      EXPECT_EQ(d.Text(140), "Crew");
      d.Press(c.editorButton);
    });
    driver.OnDialog("NewListDlg", [](DialogDriver &d) {
      d.Type(142, "Crew");
      d.Press(1);
    });
    RunMailDialog(nullptr);
    EXPECT_STREQ(szMailList, c.current);
  }
}

TEST_F(MailDialogs, EditOpensTheListEditorOnTheChosenList) {
  driver.OnDialog("MailDlg", [&](DialogDriver &d) {
    d.Choose(140, "Band");
    d.Press(105);
    EXPECT_EQ(d.Entries(144), (Texts{"Ann", "Carl"})) << "the stored members, combo unchanged";
    d.Press(2);
  });
  driver.OnDialog("EditMailistDlg", [&](DialogDriver &d) {
    EXPECT_EQ(d.Text(140), "Band");
    d.Press(101);
    EXPECT_EQ(d.Entries(144), (Texts{"Ann", "Carl"}));
    d.Press(1);
  });
  driver.OnDialog("SelectMemberDlg", [&](DialogDriver &d) {
    // An address book entry is the name, a tab and the address, so it is picked by its whole text.
    d.Select(144, "Ann\tann@one.test");
    d.Press(189);
  });
  EXPECT_EQ(RunMailDialog(nullptr), 0);
  // Members are stored in sorted order: Ann takes number 0 and Carl, who had it before, moves to
  // 1.
  EXPECT_EQ(Profile("Band", "Member 0"), "Ann");
  EXPECT_EQ(Profile("Band", "Member 1"), "Carl");
}

TEST_F(MailDialogs, NewListWithAnExistingNameAsksAndEmptiesIt) {
  CopyText(szMailList, "Band");
  driver.OnDialog("EditMailistDlg", [&](DialogDriver &d) {
    // Each press of 146 uses up one NewListDlg handler: the first cancels, the second replaces
    // Friends after a No and a Yes, and the third makes Choir.
    d.Press(146);
    EXPECT_EQ(d.Text(140), "Band") << "Cancel leaves the current list";
    d.Press(146);
    EXPECT_EQ(d.Text(140), "Friends");
    EXPECT_EQ(d.Entries(144), Texts{}) << "replaced lists start empty";
    d.Press(146);
    EXPECT_EQ(d.Entries(140), (Texts{"Band", "Choir", "Friends"}));
    EXPECT_EQ(d.Text(140), "Choir");
    d.Press(2);
  });
  driver.OnDialog("NewListDlg", [](DialogDriver &d) {
    EXPECT_FALSE(d.Enabled(1));
    d.Type(142, "Friends");
    d.Press(2);
  });
  driver.OnDialog("NewListDlg", [](DialogDriver &d) {
    d.Type(142, "Friends");
    EXPECT_TRUE(d.Enabled(1));
    d.Press(1);
    EXPECT_TRUE(d.IsOpen()) << "No: another name";
    d.Press(1);
  });
  driver.OnDialog("NewListDlg", [](DialogDriver &d) {
    d.Type(142, "Choir");
    d.Press(1);
  });
  // The answers are used in this order: No keeps NewListDlg open at the first Ok, Yes lets the
  // second Ok replace the list.
  driver.AnswerNo();
  driver.AnswerYes();
  EXPECT_EQ(RunMailListEditor(nullptr), 0);
  EXPECT_EQ(driver.BoxTexts(), (Texts{"A list by that name already exists!\nReplace it?",
                                      "A list by that name already exists!\nReplace it?"}));
  // A replaced list keeps its number, and a new one goes behind the last: Friends stays at 0, Band
  // at 1, Choir becomes 2.
  EXPECT_EQ(Profile("Mail Lists", "List 0"), "Friends");
  EXPECT_EQ(Profile("Mail Lists", "List 2"), "Choir");
  // Friends is emptied in the file although the editor was left with Cancel, so replacing takes
  // effect at once.
  EXPECT_EQ(Profile("Friends", "Member 0"), "(none)");
  EXPECT_EQ(Profile("Band", "Member 0"), "Carl");
}

TEST_F(MailDialogs, OkWithoutAnyListSaysWhyAndStoresNothing) {
  WriteFile(szMailListsFile, "[Members]\nAnn=ann@one.test\n");
  driver.OnDialog("EditMailistDlg", [&](DialogDriver &d) {
    EXPECT_EQ(d.Entries(140), Texts{});
    d.Press(101);
    // A member can be put in the member box even with no list to belong to; Ok is what refuses,
    // and it leaves the editor open.
    EXPECT_EQ(d.Entries(144), Texts{"Ann"});
    d.Press(1);
    EXPECT_TRUE(d.IsOpen());
    d.Press(2);
  });
  driver.OnDialog("SelectMemberDlg", [](DialogDriver &d) {
    d.Select(144, "Ann\tann@one.test");
    d.Press(189);
  });
  EXPECT_EQ(RunMailListEditor(nullptr), 0);
  EXPECT_EQ(driver.BoxTexts(),
            Texts{"There is no mailing list to store the members in.\nCreate one with New first."});
  // Comparing the whole file shows that neither a section nor a key was added.
  EXPECT_EQ(ReadFile(szMailListsFile), "[Members]\nAnn=ann@one.test\n");
}

TEST_F(MailDialogs, EditingAMembersNameKeepsBothEntries) {
  driver.OnDialog("SelectMemberDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Entries(144), (Texts{"Ann\tann@one.test", "Bob\tbob@two.test",
                                     "Carl\tcarl@three.test"}));
    d.Select(144, "Bob\tbob@two.test");
    d.Press(127);
    // A changed name is stored as a new entry and Bob stays. Lists refer to members by name, so
    // one that names Bob still finds his address.
    EXPECT_EQ(d.Entries(144), (Texts{"Ann\tann@one.test", "Bob\tbob@two.test",
                                     "Carl\tcarl@three.test", "Robert\tbob@new.test"}));
    d.Press(146);
    EXPECT_EQ(d.Entries(144).size(), 5u);
    d.Press(2);
  });
  driver.OnDialog("AddMemberDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Edit Member");
    EXPECT_EQ(d.Text(148), "Bob");
    EXPECT_EQ(d.Text(224), "bob@two.test");
    d.Type(148, "Robert");
    d.Type(224, "bob@new.test");
    d.Press(1);
  });
  driver.OnDialog("AddMemberDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Add new member");
    EXPECT_FALSE(d.Enabled(1));
    // A name alone does not enable Ok; the address has to be filled in as well.
    d.Type(148, "Dora");
    EXPECT_FALSE(d.Enabled(1));
    d.Type(224, "dora@four.test");
    d.Press(1);
  });
  // Queued last although it opens first: handlers are found by dialog name, and only those for the
  // same name, such as the two for AddMemberDlg, depend on their order.
  driver.OnDialog("EditMailistDlg", [](DialogDriver &d) {
    d.Press(101);
    // No current list was set, so the editor opened on Band, the first in sorted order, whose
    // member is Carl.
    EXPECT_EQ(d.Entries(144), Texts{"Carl"}) << "Cancel chooses nobody";
    d.Press(2);
  });
  EXPECT_EQ(RunMailListEditor(nullptr), 0);
  // All three entries are in the file although both the address book and the editor were left with
  // Cancel: address book changes are stored as they are made.
  EXPECT_EQ(Profile("Members", "Bob"), "bob@two.test");
  EXPECT_EQ(Profile("Members", "Robert"), "bob@new.test");
  EXPECT_EQ(Profile("Members", "Dora"), "dora@four.test");
}

TEST_F(MailDialogs, Screenshots) {
  const char *target = std::getenv("TVL_SCREENSHOTS");
  // The skip leaves the test at once, so no handler is queued and no dialog opens in an ordinary
  // run.
  if (target == nullptr)
    GTEST_SKIP() << "set TVL_SCREENSHOTS to a directory to take the pictures";
  CopyText(szMailList, "Friends");
  driver.OnDialog("MailDlg", [&](DialogDriver &d) {
    d.DoubleClick(144, "Ann");
    d.DoubleClick(144, "Bob");
    d.Type(179, "Rehearsal on Friday");
    d.Press(127);
    EXPECT_TRUE(d.SaveScreenshot(std::string(target) + "/send-mail-dialog.png"));
    d.Press(2);
  });
  RunMailDialog(nullptr);
  driver.OnDialog("EditMailistDlg", [&](DialogDriver &d) {
    EXPECT_TRUE(d.SaveScreenshot(std::string(target) + "/mailing-list-editor.png"));
    d.Press(2);
  });
  RunMailListEditor(nullptr);
}

} // namespace
