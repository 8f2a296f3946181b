// The file list tools of the utility dialog as a user works them: querying
// the stored file lists for recent files, making a download agenda of the
// rows picked, and managing one site's stored entries.
#include "dialogs/query_dialogs.h"
#include "dialogs/step_dialogs.h"
#include "file_dialogs_fixture.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Every query here counts its days back from a fixed today, so the dates stored by the tests keep
// their meaning whatever the clock says. A test stores entries, registers a script for the dialog
// by name and then runs the dialog. The script presses the controls by number, and its checks run
// while the dialog is up.
class QueryDialog : public FileDialogsTest {
protected:
  void SetUp() override {
    FileDialogsTest::SetUp();
    // Pinned to 15 March 1995: a query for 7 days reaches back to 8 March, and one for -1 day
    // starts on 16 March.
    lFixedToday = Day(3, 15, 1995);
  }

  // Stores count files of site dated today, in one batch.
  static void StoreMany(const std::string &site, int count) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the test would go
    // on with too few files.
    ASSERT_TRUE(OpenFileList());
    ASSERT_EQ(BatchBegin(hFileListTable), TBL_OK);
    for (int i = 0; i < count; ++i) {
      char name[16];
      // Four digits with leading zeros make text order and number order agree: f0002 comes before
      // f0010. That lets a test name the row it expects at a given place.
      FormatText(name, "f%04d", i);
      Store(site, "/pub", "F", name, 1, Day(3, 15, 1995));
    }
    ASSERT_EQ(BatchEnd(hFileListTable, true), TBL_OK);
  }

  // The path column of every row.
  static Texts Paths(DialogDriver &d) {
    Texts paths;
    // The path lies between the first and the second tab. In "ftp.a.org\t/readme\t..." the tabs
    // are at 9 and 17, so 17 - 9 - 1 = 7 characters are taken. A row without a tab, such as the
    // stop row of a cut-off query, is returned whole and so still counts as a row.
    for (const std::string &row : d.Entries(131)) {
      size_t tab = row.find('\t');
      paths.push_back(tab == std::string::npos ? row : row.substr(tab + 1, row.find('\t', tab + 1) - tab - 1));
    }
    return paths;
  }

  // Runs a query for days and returns the paths it listed.
  static Texts Query(DialogDriver &d, const std::string &days) {
    // The days are typed before the button is pressed. The check boxes keep the state earlier
    // presses gave them, so the result also depends on what the script did before.
    d.Type(203, days);
    d.Press(202);
    return Paths(d);
  }
};

TEST_F(QueryDialog, OpensReadyForAQueryWithoutAnAgenda) {
  driver.OnDialog("QueryDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Query Filelists");
    EXPECT_EQ(d.Text(203), "");
    EXPECT_FALSE(d.Checked(205));
    EXPECT_FALSE(d.Checked(206));
    // The button works on the untouched empty field, yet typing an empty text below turns it off.
    EXPECT_TRUE(d.Enabled(202));
    EXPECT_FALSE(d.Enabled(108));
    EXPECT_EQ(d.Icon(202), "ICONQUERY");
    EXPECT_EQ(d.Icon(108), "ICONAGENDA");
    EXPECT_EQ(d.Icon(2), "ICONOK");
    EXPECT_EQ(d.TabStopPixels(131).size(), 4u);
    struct Case {
      const char *days;
      // What counts is the number at the start of the text and that it isn't 0: "2x" passes as 2
      // and a negative number is allowed, while "abc" and the empty text are refused.
      bool query;
    } cases[] = {{"7", true}, {"0", false}, {"-3", true}, {"", false}, {"abc", false}, {"2x", true}};
    for (const Case &c : cases) {
      d.Type(203, c.days);
      EXPECT_EQ(d.Enabled(202), c.query) << '"' << c.days << '"';
    }
    d.Press(2);
  });
  // This second script is for the second run below: scripts under one name serve successive
  // openings in the order they were registered.
  driver.OnDialog("QueryDlg", [](DialogDriver &d) { d.Close(); });
  EXPECT_EQ(RunQueryDialog(nullptr), 0);
  EXPECT_EQ(RunQueryDialog(nullptr), 0) << "the close button too";
}

TEST_F(QueryDialog, SevenDaysListTheFilesOfTheLastWeekAndTheFuture) {
  Store("ftp.a.org", "/pub", "F", "mar07", 1, Day(3, 7, 1995));
  Store("ftp.a.org", "/pub", "F", "mar08", 1, Day(3, 8, 1995));
  Store("ftp.a.org", "/pub", "F", "mar15", 0, Day(3, 15, 1995));
  Store("ftp.a.org", "/pub", "F", "mar16", 1, Day(3, 16, 1995));
  // A directory dated today. It appears in none of the results below, because the query lists
  // files only.
  Store("ftp.a.org", "/pub", "D", "dirmar15", 1, Day(3, 15, 1995));
  Store("ftp.b.org", "/", "F", "feb94", 1, Day(2, 1, 1994));
  driver.OnDialog("QueryDlg", [](DialogDriver &d) {
    d.Press(202);
    EXPECT_EQ(Paths(d), (Texts{"/pub/mar15", "/pub/mar16"})) << "the empty field: today and later";
    EXPECT_EQ(Query(d, "7"), (Texts{"/pub/mar08", "/pub/mar15", "/pub/mar16"}));
    // Boxes 205 and 206 are toggles. 206 drops dates after today and 205 drops files of size 0,
    // and here they add up until both are pressed again further down.
    d.Press(206);
    EXPECT_EQ(Query(d, "7"), (Texts{"/pub/mar08", "/pub/mar15"})) << "no future dates";
    d.Press(205);
    EXPECT_EQ(Query(d, "7"), Texts{"/pub/mar08"}) << "no empty files either";
    // Both filters go off again. With 206 still on, the queries for negative days could list
    // nothing, since their range lies wholly in the future.
    d.Press(206);
    d.Press(205);
    EXPECT_EQ(Query(d, "-3"), Texts{}) << "only three days ahead and later";
    EXPECT_EQ(Query(d, "-1"), Texts{"/pub/mar16"});
    // 500 days before 15 March 1995 is 31 October 1993, so even the file of February 1994 is in.
    // That makes all five files, without the directory.
    EXPECT_EQ(Query(d, "500").size(), 5u);
    d.Press(2);
  });
  RunQueryDialog(nullptr);
}

TEST_F(QueryDialog, RowsShowSitePathPaddedSizeAndDate) {
  Store("ftp.a.org", "/pub", "F", "a.zip", 123, Day(3, 14, 1995));
  Store("ftp.a.org", "/", "F", "readme", 0, Day(3, 15, 1995));
  // A stored directory that already ends in a slash must not get a second one: the row reads
  // /pub/slash.
  Store("ftp.a.org", "/pub/", "F", "slash", -1, Day(3, 15, 1995));
  Store("ftp.a.org", "/", "F", "big", 2147483647, Day(3, 15, 1995));
  driver.OnDialog("QueryDlg", [](DialogDriver &d) {
    d.Type(203, "3");
    d.Press(202);
    // Sizes are padded with two spaces for each character short of 11: "123" gets (11 - 3) * 2 =
    // 16, "-1" gets 18 and ten digits get 2. The rows are sorted as text, so /readme comes after
    // /pub/slash although its directory / comes before /pub.
    EXPECT_EQ(d.Entries(131), (Texts{"ftp.a.org\t/big\t  2147483647\t03/15/95",
                                     "ftp.a.org\t/pub/a.zip\t" + std::string(16, ' ') + "123\t03/14/95",
                                     "ftp.a.org\t/pub/slash\t" + std::string(18, ' ') + "-1\t03/15/95",
                                     "ftp.a.org\t/readme\t" + std::string(20, ' ') + "0\t03/15/95"}));
    d.Press(2);
  });
  RunQueryDialog(nullptr);
}

TEST_F(QueryDialog, FiveHundredMatchesAreShownThenTheStopRow) {
  const std::string stop = "*** Query stopped at 500 records ***";
  StoreMany("ftp.a.org", 499);
  // Far too old to match, and stored under a site ahead of the others. It shows that the limit
  // counts matches and not the records read.
  Store("ftp.0.org", "/", "F", "old", 1, Day(1, 1, 1990));
  driver.OnDialog("QueryDlg", [&](DialogDriver &d) {
    d.Type(203, "1");
    d.Press(202);
    EXPECT_EQ(d.Entries(131).size(), 499u) << "499 give no stop row";
    d.Press(2);
  });
  RunQueryDialog(nullptr);
  // This match brings the count to exactly 500. The stop row appears as soon as the limit is
  // reached, even though no further match is waiting.
  Store("ftp.b.org", "/", "F", "five-hundredth", 1, Day(3, 15, 1995));
  driver.OnDialog("QueryDlg", [&](DialogDriver &d) {
    Texts rows = (d.Type(203, "1"), d.Press(202), d.Entries(131));
    // 500 matches and the stop row, which comes first in the list.
    EXPECT_EQ(rows.size(), 501u);
    EXPECT_EQ(rows[0], stop);
    d.Press(2);
  });
  RunQueryDialog(nullptr);
  Store("ftp.c.org", "/", "F", "after-the-limit", 1, Day(3, 15, 1995));
  driver.OnDialog("QueryDlg", [&](DialogDriver &d) {
    Texts paths = Query(d, "1");
    EXPECT_EQ(paths.size(), 501u);
    // The query takes matches in key order and stops at 500: 499 of ftp.a.org and the one of
    // ftp.b.org. The file of ftp.c.org is never reached.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/five-hundredth"), 1)
        << "the first 500 in key order";
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/after-the-limit"), 0);
    d.Press(2);
  });
  RunQueryDialog(nullptr);
}

TEST_F(QueryDialog, TheAgendaOfPickedRowsReplacesTheEarlierOne) {
  const std::string longSite(64, 's');
  Store("ftp.a.org", "/pub", "F", "a.zip", 1, Day(3, 15, 1995));
  Store("ftp.a.org", "/", "F", "readme", 1, Day(3, 15, 1995));
  Store(longSite, "/deep/er", "F", "x.tar", 1, Day(3, 15, 1995));
  // With the three files above this makes exactly 500 matches, so the list has the stop row at 0,
  // ftp.a.org at 1 and 2, ftp.z.org from 3 to 499 and the long site at 500.
  StoreMany("ftp.z.org", 497);
  WriteFile(szIniFile, "[Agendas]\nAgenda0=Daily\n[Daily]\nStep0=h,Wait,1\n");
  LoadCatalogues();
  driver.OnDialog("QueryDlg", [&](DialogDriver &d) {
    Query(d, "1");
    EXPECT_EQ(d.Entries(131)[0], "*** Query stopped at 500 records ***");
    // The stop row is picked on purpose, to show that it adds no step to the agenda.
    d.Click(131, 0);
    d.Click(131, 1, Keys::Ctrl);
    d.Click(131, 2, Keys::Ctrl);
    d.Click(131, 3, Keys::Ctrl);
    d.Click(131, 500, Keys::Ctrl);
    // 64 characters of site and the tab after them: the name isn't cut in the row the step is made
    // from.
    EXPECT_EQ(d.Entries(131)[500].substr(0, 65), longSite + "\t");
    EXPECT_TRUE(d.Enabled(108));
    d.Press(108);
  });
  // Making an agenda ends the dialog with 1, without a press of OK. Leaving by OK or the close
  // button gives 0.
  EXPECT_EQ(RunQueryDialog(nullptr), 1);
  EXPECT_EQ(StoredSteps("Download(s) From File Query"),
            (Texts{"ftp.a.org,Download,/pub,a.zip", "ftp.a.org,Download,/,readme",
                   "ftp.z.org,Download,/pub,f0000", longSite + ",Download,/deep/er,x.tar"}))
      << "list order; the stop row makes no step; a 64-character site stays whole";

  driver.OnDialog("QueryDlg", [&](DialogDriver &d) {
    Query(d, "1");
    d.Click(131, 2);
    EXPECT_TRUE(d.Enabled(108));
    // A second Ctrl click on the same row takes the pick back, and the button must follow.
    d.Click(131, 2, Keys::Ctrl);
    EXPECT_FALSE(d.Enabled(108)) << "nothing picked";
    d.Click(131, 2);
    d.Press(108);
  });
  RunQueryDialog(nullptr);
  // One step is left of the earlier four, so the agenda is written anew and not added to.
  EXPECT_EQ(StoredSteps("Download(s) From File Query"), Texts{"ftp.a.org,Download,/,readme"});
  EXPECT_EQ(Section("Agendas", "Agenda0"), "Daily");
  EXPECT_EQ(Section("Agendas", "Agenda1"), "Download(s) From File Query");
  EXPECT_EQ(Section("Agendas", "Agenda2"), "(none)") << "listed once";
  EXPECT_EQ(StoredSteps("Daily"), Texts{"h,Wait,1"});
}

TEST_F(QueryDialog, AFileWhoseStepWouldBeTooLongIsNamedAndLeftOut) {
  const std::string longDir = SlashPath('d', 200);
  Store("ftp.a.org", longDir, "F", std::string(60, 'n'), 1, Day(3, 15, 1995));
  Store("ftp.a.org", "/", "F", "short", 1, Day(3, 15, 1995));
  driver.OnDialog("QueryDlg", [&](DialogDriver &d) {
    Query(d, "1");
    // The limit is on the step and not on the row: the list still shows the full path.
    EXPECT_EQ(Paths(d)[0], longDir + "/" + std::string(60, 'n')) << "shown whole";
    d.Click(131, 0);
    d.Click(131, 1, Keys::Ctrl);
    d.Press(108);
  });
  RunQueryDialog(nullptr);
  ASSERT_EQ(driver.BoxTexts().size(), 1u);
  // rfind with position 0 can match only at the start, so this checks how the message begins. The
  // other picked file still gets its step.
  EXPECT_EQ(driver.BoxTexts()[0].rfind("The step for [" + longDir, 0), 0u);
  EXPECT_EQ(StoredSteps("Download(s) From File Query"), Texts{"ftp.a.org,Download,/,short"});
}

// ---- File list manager -------------------------------------------------------

class FileManager : public FileDialogsTest {
protected:
  // One site has files and directories of different ages and sizes, enough to tell the sort orders
  // apart. Two more sites show that the list keeps to the chosen one, and one of them has a name
  // of 64 characters.
  void SetUp() override {
    FileDialogsTest::SetUp();
    lFixedToday = Day(6, 30, 1995);
    Sites({"ftp.a.org"}, "ftp.a.org");
    Store("ftp.a.org", "/pub", "F", "Beta.zip", 300, Day(6, 1, 1995));
    Store("ftp.a.org", "/pub", "F", "alpha.txt", 20, Day(1, 15, 1995));
    Store("ftp.a.org", "/pub", "D", "win", 512, Day(12, 31, 1994));
    Store("ftp.a.org", "/", "F", "zulu", 1000, Day(3, 31, 1995));
    Store("ftp.a.org", "/", "D", "pub", 512, Day(4, 30, 1995));
    Store("ftp.b.org", "/", "F", "other", 1, Day(6, 1, 1995));
    Store(std::string(64, 'w'), "/", "F", "wide", 1, Day(6, 1, 1995));
    // The list is closed again, so the dialog under test starts without an open table left over
    // from the setup.
    CloseFileList();
  }

  // Here the path is the first column, not the second as in the query's rows.
  static Texts Paths(DialogDriver &d) {
    Texts paths;
    for (const std::string &row : d.Entries(131))
      paths.push_back(row.substr(0, row.find('\t')));
    return paths;
  }

  // Clicks the row of path.
  static void Tag(DialogDriver &d, const std::string &path, Keys keys = Keys::Ctrl) {
    Texts paths = Paths(d);
    auto found = std::find(paths.begin(), paths.end(), path);
    ASSERT_NE(found, paths.end()) << path;
    d.Click(131, static_cast<int>(found - paths.begin()), keys);
  }
};

TEST_F(FileManager, ListsTheCurrentSitesEntriesInEachSortOrder) {
  driver.OnDialog("FileManDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Internet File Lists");
    EXPECT_EQ(d.Entries(164), (Texts{"ftp.a.org", "ftp.b.org", std::string(64, 'w')}));
    EXPECT_EQ(d.Text(164), "ftp.a.org");
    EXPECT_TRUE(d.Checked(120));
    // Names compare by character code here, so Beta.zip comes before alpha.txt.
    EXPECT_EQ(Paths(d), (Texts{"/pub", "/zulu", "/pub/win", "/pub/Beta.zip", "/pub/alpha.txt"}))
        << "stored order: directory, then directories before files, then name";
    EXPECT_EQ(d.Entries(131)[1], "/zulu\t" + std::string(14, ' ') + "1000\t03/31/95\tFile");
    EXPECT_EQ(d.Entries(131)[0].substr(d.Entries(131)[0].rfind('\t')), "\tDirectory");
    struct Case {
      int button;
      // 221 sorts by the bare name without regard to case: alpha.txt, Beta.zip, pub, win, zulu.
      // 123 puts the newest date first and 218 the largest size. /pub and /pub/win both have 512
      // bytes and stay in stored order.
      Texts paths;
    } cases[] = {
        {221, {"/pub/alpha.txt", "/pub/Beta.zip", "/pub", "/pub/win", "/zulu"}},
        {215, {"/pub", "/zulu", "/pub/win", "/pub/Beta.zip", "/pub/alpha.txt"}},
        {123, {"/pub/Beta.zip", "/pub", "/zulu", "/pub/alpha.txt", "/pub/win"}},
        {218, {"/zulu", "/pub", "/pub/win", "/pub/Beta.zip", "/pub/alpha.txt"}},
        {120, {"/pub", "/zulu", "/pub/win", "/pub/Beta.zip", "/pub/alpha.txt"}},
    };
    for (const Case &c : cases) {
      d.Press(c.button);
      EXPECT_EQ(Paths(d), c.paths) << c.button;
    }
    d.Choose(164, "ftp.b.org");
    EXPECT_EQ(Paths(d), Texts{"/other"});
    d.Choose(164, std::string(64, 'w'));
    EXPECT_EQ(Paths(d), Texts{"/wide"}) << "a site of the full width";
    d.Press(2);
  });
  driver.OnDialog("FileManDlg", [](DialogDriver &d) { d.Close(); });
  EXPECT_EQ(RunFileManagerDialog(nullptr), 1);
  EXPECT_EQ(RunFileManagerDialog(nullptr), 1) << "the close button is Exit";
}

TEST_F(FileManager, TaggedFilesBecomeADownloadAgendaAndKeepTheirTagsWhenSorted) {
  driver.OnDialog("FileManDlg", [](DialogDriver &d) {
    EXPECT_FALSE(d.Enabled(116));
    // A plain click first, then Ctrl clicks under two other sort orders. The tags must stay with
    // their entries and not with the row numbers.
    Tag(d, "/pub", Keys::None);
    d.Press(221);
    d.Click(131, 1, Keys::Ctrl); // /pub/Beta.zip
    d.Press(218);
    Tag(d, "/zulu");
    EXPECT_EQ(Paths(d).size(), 5u);
    Texts tagged;
    for (const std::string &row : d.SelectedEntries(131))
      tagged.push_back(row.substr(0, row.find('\t')));
    EXPECT_EQ(tagged, (Texts{"/zulu", "/pub", "/pub/Beta.zip"})) << "tags outlive sorting";
    EXPECT_TRUE(d.Enabled(116));
    d.Press(116);
    d.Press(2);
  });
  RunFileManagerDialog(nullptr);
  // /pub is tagged too but is a directory, so it gives no step. /zulu leads because the list is
  // sorted by size when the button is pressed.
  EXPECT_EQ(StoredSteps("Download(s) From File Manager"),
            (Texts{"ftp.a.org,Download,/,zulu", "ftp.a.org,Download,/pub,Beta.zip"}))
      << "files only, in the order shown";
  EXPECT_EQ(Section("Agendas", "Agenda0"), "Download(s) From File Manager");
}

TEST_F(FileManager, DeletesTheSitesEntriesOlderThanTheMonthsAfterAQuestion) {
  // The answers are queued before the dialog runs and used up in order: No for the first press,
  // Yes for the second.
  driver.AnswerNo();
  driver.AnswerYes();
  driver.OnDialog("FileManDlg", [](DialogDriver &d) {
    EXPECT_FALSE(d.Enabled(220)) << "no months given";
    d.Type(145, "0");
    EXPECT_FALSE(d.Enabled(220));
    d.Type(145, "3");
    d.Press(220);
    EXPECT_EQ(Paths(d).size(), 5u) << "No keeps them";
    d.Press(220);
    // Whole calendar months are counted: three months before 30 June is 30 March. Counting 90 days
    // would give 1 April and delete /zulu of 31 March as well.
    EXPECT_EQ(Paths(d), (Texts{"/pub", "/zulu", "/pub/Beta.zip"}))
        << "30 March 1995 and earlier are gone; 31 March stays";
    d.Press(2);
  });
  RunFileManagerDialog(nullptr);
  EXPECT_EQ(driver.BoxTexts(),
            (Texts{"Delete the stored entries of [ftp.a.org] older than 3 month(s)?\nAre you sure?",
                   "Delete the stored entries of [ftp.a.org] older than 3 month(s)?\nAre you sure?"}));
  EXPECT_EQ(GetListedFileSize("ftp.b.org", "/", "other"), 1) << "other sites keep theirs";
}

TEST_F(FileManager, SearchTagsTheEntriesWhosePathHoldsTheText) {
  driver.OnDialog("FileManDlg", [](DialogDriver &d) {
    EXPECT_FALSE(d.Enabled(160));
    d.Type(178, "PUB/");
    d.Press(160);
    Texts tagged;
    for (const std::string &row : d.SelectedEntries(131))
      tagged.push_back(row.substr(0, row.find('\t')));
    // The search ignores case and looks at the whole path. /pub itself has no slash after it and
    // stays untagged.
    EXPECT_EQ(tagged, (Texts{"/pub/win", "/pub/Beta.zip", "/pub/alpha.txt"}));
    d.Type(178, "zu");
    d.Press(160);
    EXPECT_EQ(d.SelectedEntries(131).size(), 1u) << "a new search replaces the tags";
    d.Press(2);
  });
  RunFileManagerDialog(nullptr);
}

// This uses the query fixture because it stores nothing by itself, while the file manager's setup
// fills the list.
TEST_F(QueryDialog, AnEmptyFileListShowsNothingAnywhere) {
  driver.OnDialog("QueryDlg", [](DialogDriver &d) {
    EXPECT_TRUE(Query(d, "30").empty());
    d.Press(2);
  });
  driver.OnDialog("FileManDlg", [](DialogDriver &d) {
    EXPECT_TRUE(d.Entries(164).empty());
    EXPECT_TRUE(d.Entries(131).empty());
    // Both fields are filled in, so it is the lack of entries that keeps the buttons off.
    d.Type(145, "1");
    d.Type(178, "x");
    for (int id : {116, 220, 160})
      EXPECT_FALSE(d.Enabled(id)) << id;
    d.Press(2);
  });
  RunQueryDialog(nullptr);
  RunFileManagerDialog(nullptr);
  EXPECT_TRUE(driver.BoxTexts().empty());
}

TEST_F(QueryDialog, Screenshot) {
  const char *target = std::getenv("TVL_SCREENSHOTS");
  // Without the variable the test is skipped and nothing is written. The skip also returns here,
  // so target is never null below.
  if (target == nullptr)
    GTEST_SKIP() << "set TVL_SCREENSHOTS to a directory to take the pictures";
  Store("ftp.example.org", "/pub", "F", "tavrolin-1.4.zip", 482113, Day(3, 14, 1995));
  Store("ftp.example.org", "/pub/win", "F", "winsock.txt", 12840, Day(3, 10, 1995));
  Store("ftp.example.org", "/", "F", "README", 2048, Day(3, 15, 1995));
  Store("archive.example.net", "/mirrors", "F", "index.txt", 92, Day(3, 9, 1995));
  driver.OnDialog("QueryDlg", [&](DialogDriver &d) {
    d.Type(203, "7");
    d.Press(206);
    d.Press(202);
    d.Click(131, 1);
    EXPECT_TRUE(d.SaveScreenshot(std::string(target) + "/query-dialog.png"));
    d.Press(2);
  });
  RunQueryDialog(nullptr);
}

} // namespace
