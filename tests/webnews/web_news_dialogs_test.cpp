// The WWW, Usenet and Special Internet Services dialogs, driven as a user
// would, over sample web sites, newsgroups and services files.
#include "config/agenda_steps.h"
#include "config/settings_files.h"
#include "dialogs/step_dialogs.h"
#include "dialogs/web_news_dialogs.h"
#include "platform/ui/help_window.h"
#include "platform/ui/test_driver.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using Texts = std::vector<std::string>;

// Steps are read in slot order and empty slots are skipped, so a test compares what was added and
// need not know which slots were used.
Texts Steps() {
  Texts steps;
  for (const TextSlot &slot : AgendaSteps)
    if (slot)
      steps.emplace_back(slot.get());
  return steps;
}

// The agenda steps, the settings file names and the help window are global to the process. The
// fixture therefore empties the steps both before and after each test, so one test's steps cannot
// show up in the next.
class StepDialogs : public ::testing::Test {
protected:
  StepDialogs() {
    // Points the settings names into this test's temporary directory. It has to run before a test
    // uses szServicesFile or opens a dialog, since both depend on these names.
    DeriveSettingsNames((dir / "tavrolin").c_str());
    FreeAgendaSteps();
  }
  ~StepDialogs() override {
    FreeAgendaSteps();
    // Some tests press the help button and leave the help open, so it is closed here for them.
    CloseHelp();
  }
  // Builds the name the Usenet dialog is expected to pick for its article number n: 2 gives
  // Mail/Use00002.Txt under the test directory.
  std::string Article(int n) {
    char name[32];
    snprintf(name, sizeof name, "Mail/Use%05d.Txt", n);
    return dir / name;
  }

  TempDir dir;
  TestDriver driver;
};

// Get WWW page

TEST_F(StepDialogs, APopularSiteFillsTheAddressAndOkAddsTheStep) {
  // The sites are written out of order on purpose, because the list is expected to be sorted. The
  // text after the equals sign is what lands in the address field: host, a space, then the path.
  WriteFile(dir / "WWWSites.Ini",
            "[WWW Sites]\nZeta Pages=zeta.example /z/index.html\nAlpha=alpha.example /\n");
  // The handler has to be registered before RunWwwDialog, which comes back only once the dialog is
  // done.
  driver.OnDialog("WWWDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Get WWW page");
    EXPECT_EQ(d.Entries(223), (Texts{"Alpha", "Zeta Pages"}));
    EXPECT_EQ(d.Text(163), "");
    EXPECT_FALSE(d.Enabled(1));
    EXPECT_EQ(d.Icon(1), "ICONOK");
    d.Select(223, "Zeta Pages");
    EXPECT_EQ(d.Text(163), "zeta.example /z/index.html");
    EXPECT_FALSE(d.Enabled(1)) << "no file to save to yet";
    d.Type(130, "/home/joe/zeta.html");
    EXPECT_TRUE(d.Enabled(1));
    d.Press(1);
  });
  EXPECT_EQ(RunWwwDialog(nullptr), 1);
  // A step is host, WWW, path and target file joined by commas. The space in the address field is
  // only the separator between host and path and does not reach the step.
  EXPECT_EQ(Steps(), (Texts{"zeta.example,WWW,/z/index.html,/home/joe/zeta.html"}));
}

TEST_F(StepDialogs, ARelativeSaveToFileIsKeptAsTypedAndTheDialogSaysWhereItGoes) {
  driver.OnDialog("WWWDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Text(131), "A relative name is saved in the WWW folder");
    d.Type(163, "zeta.example /z/index.html");
    d.Type(130, "pages/zeta.html");
    d.Press(1);
  });
  EXPECT_EQ(RunWwwDialog(nullptr), 1);
  // The run places it, so steps stored with a relative name go there too.
  EXPECT_EQ(Steps(), (Texts{"zeta.example,WWW,/z/index.html,pages/zeta.html"}));
}

TEST_F(StepDialogs, AnEditedAddressIsSplitAtItsFirstSpace) {
  WriteFile(dir / "WWWSites.Ini", "[WWW Sites]\nAlpha=alpha.example /\n");
  driver.OnDialog("WWWDlg", [](DialogDriver &d) {
    d.Select(223, "Alpha");
    d.Type(163, "127.0.0.2:8080 /a b/c d.html");
    d.Type(130, "page.html");
    d.Press(1);
  });
  EXPECT_EQ(RunWwwDialog(nullptr), 1);
  EXPECT_EQ(Steps(), (Texts{"127.0.0.2:8080,WWW,/a b/c d.html,page.html"}));
}

// With a scheme the address needs no space: the first slash after the host starts the path, and a
// missing path becomes "/". A space still works as separator, and the scheme keeps the letter case
// it was typed in.
TEST_F(StepDialogs, AnAddressWithASchemeKeepsItInTheHost) {
  struct Case {
    const char *typed;
    const char *step;
  } cases[] = {
      {"https://127.0.0.2:8443/a/b c.html", "https://127.0.0.2:8443,WWW,/a/b c.html,page.html"},
      {"HTTPS://secure.example /index.html", "HTTPS://secure.example,WWW,/index.html,page.html"},
      {"https://secure.example", "https://secure.example,WWW,/,page.html"},
      {"http://plain.example/", "http://plain.example,WWW,/,page.html"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    // Without this the steps of the earlier cases would still be listed and the comparison with a
    // single step would fail.
    FreeAgendaSteps();
    driver.OnDialog("WWWDlg", [&](DialogDriver &d) {
      d.Type(163, c.typed);
      d.Type(130, "page.html");
      d.Press(1);
    });
    EXPECT_EQ(RunWwwDialog(nullptr), 1);
    EXPECT_EQ(Steps(), (Texts{c.step}));
  }
}

TEST_F(StepDialogs, OkWithoutASpaceInTheAddressDoesNothing) {
  driver.OnDialog("WWWDlg", [](DialogDriver &d) {
    EXPECT_TRUE(d.Entries(223).empty()) << "no web sites file";
    d.Type(163, "alpha.example/index.html");
    d.Type(130, "page.html");
    // Both fields are filled, so OK can be pressed, but an address with neither scheme nor space
    // cannot be split. The dialog stays open and no step is added.
    d.Press(1);
    EXPECT_TRUE(d.IsOpen());
    d.Type(130, "");
    EXPECT_FALSE(d.Enabled(1));
    d.Press(135);
    EXPECT_STREQ(CurrentHelpTopic(), "World Wide Web");
    d.Press(2);
  });
  EXPECT_EQ(RunWwwDialog(nullptr), 0);
  EXPECT_TRUE(Steps().empty());
}

// Usenet

TEST_F(StepDialogs, TheNewsgroupsFileGivesMajorGroupsAndTheirSubgroups) {
  // The major group is the text before the first dot, so "nodot" gives none and comp.x.y belongs
  // to comp. Line ends are mixed to show that both kinds are read. The last line returns to alt
  // after other groups, which starts a second alt entry.
  WriteFile(dir / "NewsGrps.Ini", "alt.a\r\nalt.b\r\nnodot\r\ncomp.x.y\nzz.late\nalt.again\n");
  driver.OnDialog("UsenetDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Usenet");
    EXPECT_EQ(d.Entries(196), (Texts{"alt", "alt", "comp", "zz"}))
        << "an unsorted file shows a major group once per run";
    // The first entry is already chosen when the dialog opens. Its count is 2 because only alt.a
    // and alt.b belong to that run; alt.again belongs to the second alt.
    EXPECT_EQ(d.Text(197), "Subgroups for [alt] - 2 entries");
    EXPECT_EQ(d.Entries(194), (Texts{"alt.a", "alt.b"}));
    d.Choose(196, "comp");
    EXPECT_EQ(d.Text(197), "Subgroups for [comp] - 1 entries");
    EXPECT_EQ(d.Entries(194), (Texts{"comp.x.y"}));
    d.Select(194, "comp.x.y");
    EXPECT_EQ(d.Text(195), "comp.x.y");
    EXPECT_FALSE(d.Visible(101));
    d.Press(135);
    EXPECT_STREQ(CurrentHelpTopic(), "USENET News");
    d.Press(2);
  });
  EXPECT_EQ(RunUsenetDialog(nullptr), 0);
  EXPECT_TRUE(Steps().empty());
}

TEST_F(StepDialogs, MajorGroupsLongerThanTheFieldAreLeftOut) {
  // These two lengths sit on either side of the limit: a major group of 63 characters is listed,
  // one of 64 is dropped whole and not cut short.
  const std::string longest(63, 'm'), tooLong(64, 'n');
  WriteFile(dir / "NewsGrps.Ini", longest + ".a\n" + tooLong + ".b\n" + tooLong + "\n");
  driver.OnDialog("UsenetDlg", [&](DialogDriver &d) {
    EXPECT_EQ(d.Entries(196), (Texts{longest}));
    EXPECT_EQ(d.Entries(194), (Texts{longest + ".a"}));
    d.Press(2);
  });
  RunUsenetDialog(nullptr);
}

TEST_F(StepDialogs, PostNeedsGroupSubjectAndArticleFile) {
  std::filesystem::create_directories(dir / "Mail");
  // Numbers 0 and 1 are taken, so the dialog must go on to the first free one, Use00002.Txt, and
  // leave these two files alone.
  WriteFile(Article(0), "taken");
  WriteFile(Article(1), "taken");
  std::string article = Article(2);
  driver.OnDialog("UsenetDlg", [&](DialogDriver &d) {
    EXPECT_TRUE(d.Entries(196).empty()) << "no newsgroups file";
    d.Type(195, "local.test");
    d.Type(179, "Hello");
    EXPECT_FALSE(d.Enabled(152)) << "no article file yet";
    // This button creates the empty article file and opens it as a document. The file is the last
    // of the three things Post waits for, so Post becomes available right after.
    d.Press(127);
    EXPECT_EQ(driver.Documents(), (Texts{article}));
    EXPECT_EQ(ReadFile(article), "");
    EXPECT_TRUE(d.Enabled(152));
    d.Type(179, "");
    EXPECT_FALSE(d.Enabled(152));
    d.Type(179, "Hello again");
    EXPECT_TRUE(d.Enabled(152));
    d.Press(152);
  });
  // The result is 0 although Post has added a step, unlike the WWW dialog, which returns 1.
  // Callers cannot tell from this value whether something was posted.
  EXPECT_EQ(RunUsenetDialog(nullptr), 0);
  EXPECT_EQ(Steps(), (Texts{"local.test,Usenet,Hello again," + article}));
  EXPECT_TRUE(driver.BoxTexts().empty());
}

TEST_F(StepDialogs, WithoutADesktopEditorTheArticleIsWrittenInTheBuiltInOne) {
  // Makes opening a document answer 31, which sends the dialog to its own editor instead of
  // showing a message box.
  driver.AnswerDocumentOpens(31);
  std::string article = Article(0);
  driver.OnDialog("UsenetDlg", [](DialogDriver &d) {
    d.Press(127);
    d.Press(2);
  });
  // The editor opens from within the first handler's press of 127, so its handler must also be in
  // place before RunUsenetDialog starts.
  driver.OnDialog("TextEditorDlg", [](DialogDriver &d) {
    d.Type(101, "First post");
    d.Press(1);
  });
  RunUsenetDialog(nullptr);
  EXPECT_TRUE(driver.BoxTexts().empty());
  EXPECT_EQ(ReadFile(article), "First post") << "the Mail directory and the file are made";
  // Leaving with button 2 keeps the article already written, but adds no step for it.
  EXPECT_TRUE(Steps().empty());
}

// Special Internet Services

TEST_F(StepDialogs, ThreeChosenServicesGiveThreeStepsInListOrder) {
  // A service is a line that begins with a bracket and has a closing one; text after that is
  // ignored. So "[Zip Codes] trailing" counts, while "not [a] service", "[Broken" and the To= line
  // do not.
  WriteFile(szServicesFile, "; services\n[Weather]\nTo=w@example.org\n[Archie]\n[Finger]\n"
                            "not [a] service\n[Broken\n[Zip Codes] trailing\n");
  driver.OnDialog("SpecialServicesDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Special Internet Services");
    EXPECT_EQ(d.Entries(214), (Texts{"Archie", "Finger", "Weather", "Zip Codes"}));
    EXPECT_FALSE(d.Enabled(1));
    // The clicks are deliberately out of list order, so that the steps can be seen to follow the
    // list and not the clicking.
    d.Click(214, "Zip Codes");
    d.Click(214, "Archie");
    d.Click(214, "Weather");
    d.Click(214, "Finger");
    d.Click(214, "Finger"); // a second click takes it back
    EXPECT_TRUE(d.Enabled(1));
    d.Press(1);
  });
  // The result is 1 for any accepted choice here, not the number of steps: three are added.
  EXPECT_EQ(RunSpecialServicesDialog(nullptr), 1);
  EXPECT_EQ(Steps(), (Texts{"Request,Special,Archie", "Request,Special,Weather",
                            "Request,Special,Zip Codes"}));
}

TEST_F(StepDialogs, CancellingTheServicesAddsNothing) {
  WriteFile(szServicesFile, "[Weather]\n[Archie]\n");
  driver.OnDialog("SpecialServicesDlg", [](DialogDriver &d) {
    d.Click(214, "Weather");
    d.Press(135);
    EXPECT_STREQ(CurrentHelpTopic(), "Utilities");
    d.Press(2);
  });
  EXPECT_EQ(RunSpecialServicesDialog(nullptr), 0);
  // The second round closes the window instead of pressing a button, which must count as
  // cancelling too.
  driver.OnDialog("SpecialServicesDlg", [](DialogDriver &d) {
    d.Click(214, "Archie");
    d.Close();
  });
  EXPECT_EQ(RunSpecialServicesDialog(nullptr), 0);
  EXPECT_TRUE(Steps().empty());
}

TEST_F(StepDialogs, Screenshots) {
  const char *target = std::getenv("TVL_SCREENSHOTS");
  // GTEST_SKIP leaves the test body at once, so target is not null in the lines below.
  if (target == nullptr)
    GTEST_SKIP() << "set TVL_SCREENSHOTS to a directory to take the pictures";
  std::string resources = std::string(TVL_RESOURCES) + "/data/";
  // The pictures show the program's own site and newsgroup lists, while the services are a small
  // sample written here.
  std::filesystem::copy_file(resources + "WWWSites.Ini", dir / "WWWSites.Ini");
  std::filesystem::copy_file(resources + "NewsGrps.Ini", dir / "NewsGrps.Ini");
  WriteFile(szServicesFile, "[Archie]\n[Finger]\n[Weather]\n");
  // The name is captured by value because the handlers run after the loop has ended, when a
  // reference to it would dangle.
  for (const char *name : {"WWWDlg", "UsenetDlg", "SpecialServicesDlg"})
    driver.OnDialog(name, [&, name](DialogDriver &d) {
      EXPECT_TRUE(d.SaveScreenshot(std::string(target) + "/" + name + ".png"));
      d.Press(2);
    });
  RunWwwDialog(nullptr);
  RunUsenetDialog(nullptr);
  RunSpecialServicesDialog(nullptr);
}

} // namespace
