// The FTP services dialogs as a user works them: choosing a site, picking
// directories and files from the stored file lists, naming uploads, adding
// and deleting sites, and the steps Done adds.
#include "dialogs/ftp_dialogs.h"
#include "dialogs/step_dialogs.h"
#include "file_dialogs_fixture.h"

#include <cstdlib>

namespace {

// A test queues its handlers with OnDialog before it calls RunFtpDialog, and a handler runs when a
// dialog of its name opens. Handlers for the same name are used in the order queued. A press that
// opens a second dialog returns after that dialog has closed, so the line after the press already
// sees the result. The handlers hold the assertions about the dialogs; the steps and the settings
// file are checked once RunFtpDialog has returned.
class FtpDialogs : public FileDialogsTest {
protected:
  void SetUp() override {
    FileDialogsTest::SetUp();
    // The sites are stored with b before a, while list 132 shows a before b, so the tests can tell
    // the sorted list from the stored order. The order here also fixes the keys: FTP0 is ftp.b.org
    // and FTP1 is ftp.a.org.
    Sites({"ftp.b.org", "ftp.a.org"}, "ftp.a.org");
    Store("ftp.a.org", "/", "F", "readme.txt", 123);
    Store("ftp.a.org", "/", "D", "pub", 512);
    Store("ftp.a.org", "/pub", "F", "a.zip", 0);
    Store("ftp.a.org", "/pub", "F", "b.zip", 7);
    // The records of type D are what make /pub and /pub/win known as directories. No file is
    // stored in /pub/win, so it can be listed on the strength of this record alone.
    Store("ftp.a.org", "/pub", "D", "win", 512);
    // A file of the other site: the expected lists for ftp.a.org leave it out, which shows that a
    // picker is limited to the current site.
    Store("ftp.b.org", "/", "F", "other.txt", 1);
    // Store leaves the table open, so it is closed here and the dialogs start from a closed file
    // list. Tests that store more entries close it again for the same reason.
    CloseFileList();
  }

  // Clicks the entry of list 131 whose path is path; ctrl adds it to the
  // selection.
  static void Pick(DialogDriver &d, const std::string &path, bool ctrl = true) {
    Texts entries = d.Entries(131);
    // The tab after the path belongs to the comparison: "/pub" must not match the entry
    // "/pub/win", and with the tab it matches "/pub\t" alone.
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].rfind(path + "\t", 0) == 0) {
        // With Ctrl, a click on an entry that is already selected takes it out again, which some
        // tests use to deselect. Without Ctrl the clicked entry replaces the whole selection.
        d.Click(131, static_cast<int>(i), ctrl ? Keys::Ctrl : Keys::None);
        return;
      }
    ADD_FAILURE() << path << " is not listed";
  }

  // The paths of the selected entries.
  static Texts Picked(DialogDriver &d) {
    Texts paths;
    // Cuts an entry at its first tab, which leaves the path without the other columns. The paths
    // come in list order, whatever order they were clicked in.
    for (const std::string &entry : d.SelectedEntries(131))
      paths.push_back(entry.substr(0, entry.find('\t')));
    return paths;
  }
};

TEST_F(FtpDialogs, OpensOnTheCurrentSiteWithNothingChosen) {
  driver.OnDialog("FTPDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Tavrolin - Agenda - FTP Services");
    EXPECT_EQ(d.Entries(132), (Texts{"ftp.a.org", "ftp.b.org"}));
    EXPECT_EQ(d.SelectedEntries(132), Texts{"ftp.a.org"});
    EXPECT_EQ(d.Text(118), "No operation defined");
    // These texts count what is chosen: 155 the directories to refresh, 122 the files to download
    // and 184 the files to upload.
    for (int id : {155, 122, 184})
      EXPECT_EQ(d.Text(id), "None selected");
    EXPECT_FALSE(d.Enabled(100)) << "Done waits for a choice";
    // 119 opens the picker for refreshes, 217 the one for downloads and 121 the upload dialog,
    // while 220 deletes the site. They need a current site but no earlier choice, unlike Done.
    for (int id : {119, 217, 121, 220})
      EXPECT_TRUE(d.Enabled(id)) << id;
    EXPECT_EQ(d.Icon(147), "ICONFTPSITE");
    EXPECT_EQ(d.Icon(220), "ICONDELETE");
    d.Press(135);
    EXPECT_STREQ(CurrentHelpTopic(), "FTP Services");
    d.Press(2);
  });
  // The result is 0 when the dialog is cancelled and 1 when Done was pressed with something
  // chosen.
  EXPECT_EQ(RunFtpDialog(nullptr), 0);
  EXPECT_TRUE(Steps().empty());
}

TEST_F(FtpDialogs, WithoutACurrentSiteNothingCanBeChosen) {
  // SetUp has made ftp.a.org current, so the name is emptied before the dialog opens and reads it.
  szLastFTP[0] = '\0';
  driver.OnDialog("FTPDlg", [](DialogDriver &d) {
    EXPECT_TRUE(d.SelectedEntries(132).empty());
    EXPECT_EQ(d.Text(118), "No operation defined");
    for (int id : {119, 217, 121, 220, 100})
      EXPECT_FALSE(d.Enabled(id)) << id;
    d.Click(132, "ftp.b.org");
    EXPECT_TRUE(d.Enabled(217));
    d.Press(2);
  });
  RunFtpDialog(nullptr);
  // The dialog was left with Cancel, and the click still counts: choosing a site takes effect at
  // once and is not undone.
  EXPECT_STREQ(szLastFTP, "ftp.b.org") << "the site clicked is the current one";
}

TEST_F(FtpDialogs, RefreshingTwoDirectoriesAddsTheDeeperOneFirst) {
  driver.OnDialog("FTPDlg", [](DialogDriver &d) {
    // The handler for SelectFileDirDlg below runs inside this press, so the counts on the next
    // lines are those after its OK.
    d.Press(119);
    EXPECT_EQ(d.Text(155), "2 selected");
    EXPECT_EQ(d.Text(118), "Connect to ftp.a.org, refresh 2 file list(s)");
    EXPECT_TRUE(d.IsDefault(100));
    d.Press(100);
  });
  driver.OnDialog("SelectFileDirDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Select Directories For Refresh");
    EXPECT_EQ(d.Text(112), "FTP site - ftp.a.org");
    ASSERT_EQ(d.Entries(131).size(), 3u);
    // The two tabs with nothing between or after them are the empty columns of the root, for which
    // the table holds no D record.
    EXPECT_EQ(d.Entries(131)[0], "/\t\t") << "the root comes first";
    EXPECT_EQ(d.Entries(131)[1].substr(0, 5), "/pub\t");
    EXPECT_EQ(d.TabStopPixels(131).size(), 4u);
    Pick(d, "/pub");
    Pick(d, "/pub/win");
    // Each path is followed by a semicolon, the last one too.
    EXPECT_EQ(d.Text(173), "/pub;/pub/win;");
    d.Press(135);
    EXPECT_STREQ(CurrentHelpTopic(), "Downloading a file");
    d.Press(1);
  });
  EXPECT_EQ(RunFtpDialog(nullptr), 1);
  // The text "/pub;/pub/win;" is worked from its end, so /pub/win becomes the first step. The
  // order follows the place in the text, as it does for downloads.
  EXPECT_EQ(Steps(), (Texts{"ftp.a.org,Refresh,/pub/win", "ftp.a.org,Refresh,/pub"}));
}

TEST_F(FtpDialogs, DownloadsSplitAtTheLastSlashAndARootFileGetsSlash) {
  driver.OnDialog("FTPDlg", [](DialogDriver &d) {
    d.Press(217);
    EXPECT_EQ(d.Text(122), "2 selected");
    d.Press(100);
  });
  driver.OnDialog("SelectFileDirDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Select Files");
    Texts paths;
    for (const std::string &entry : d.Entries(131))
      paths.push_back(entry.substr(0, entry.find('\t')));
    EXPECT_EQ(paths, (Texts{"/pub/a.zip", "/pub/b.zip", "/readme.txt"})) << "files only";
    // Typed text counts as a choice without a click in the list. The order typed here differs from
    // the list order, so the steps show which of the two is followed.
    d.Type(173, "/readme.txt;/pub/a.zip;");
    d.Press(1);
  });
  RunFtpDialog(nullptr);
  // "/pub/a.zip" splits into "/pub" and "a.zip". In "/readme.txt" nothing stands before the last
  // slash, so the directory is written as "/" instead of being left empty. The item typed last
  // comes first.
  EXPECT_EQ(Steps(), (Texts{"ftp.a.org,Download,/pub,a.zip", "ftp.a.org,Download,/,readme.txt"}));
}

TEST_F(FtpDialogs, APickerShowsEveryEntryOfALargeDirectoryInOrder) {
  // More entries than a 16-bit index counts, in names of both letter cases,
  // so that the list's order is not the order the table gives them in.
  ASSERT_TRUE(OpenFileList());
  // One batch encloses all 33000 inserts. It has to be ended, with success, before the file list
  // is closed.
  ASSERT_EQ(BatchBegin(hFileListTable), TBL_OK);
  // The numbers run downwards: i = 0 gives big33000 and i = 32999 gives Big00001, so the first
  // record stored belongs at the end of the list. Padding to five digits makes the order of the
  // names that of the numbers.
  for (int i = 0; i < 33000; ++i) {
    char name[16];
    FormatText(name, "%s%05d", i % 2 ? "Big" : "big", 33000 - i);
    Store("ftp.a.org", "/huge", "F", name, i);
  }
  ASSERT_EQ(BatchEnd(hFileListTable, true), TBL_OK);
  CloseFileList();
  driver.OnDialog("FTPDlg", [](DialogDriver &d) {
    d.Press(217);
    d.Press(100);
  });
  driver.OnDialog("SelectFileDirDlg", [](DialogDriver &d) {
    Texts entries = d.Entries(131);
    // The 33000 new files and the three that SetUp stored for this site.
    ASSERT_EQ(entries.size(), 33003u);
    EXPECT_EQ(entries[0].substr(0, entries[0].find('\t')), "/huge/Big00001");
    EXPECT_EQ(entries[32999].substr(0, entries[32999].find('\t')), "/huge/big33000");
    EXPECT_EQ(entries[33000].substr(0, entries[33000].find('\t')), "/pub/a.zip");
    // This entry has index 32999, above the 32767 that a signed 16-bit index can hold, so the
    // click and the text it gives must work beyond that limit.
    Pick(d, "/huge/big33000", false);
    EXPECT_EQ(d.Text(173), "/huge/big33000;");
    d.Press(1);
  });
  RunFtpDialog(nullptr);
  EXPECT_EQ(Steps(), Texts{"ftp.a.org,Download,/huge,big33000"});
}

TEST_F(FtpDialogs, ASecondOpeningReselectsTheChoiceAndCancelRestoresIt) {
  // Three presses of 217 use up the three picker handlers below in turn: the first chooses two
  // files, the second changes the choice and cancels, the third clears it.
  driver.OnDialog("FTPDlg", [](DialogDriver &d) {
    d.Press(217);
    d.Press(217);
    EXPECT_EQ(d.Text(122), "2 selected") << "Cancel gave back the earlier choice";
    d.Press(217);
    EXPECT_EQ(d.Text(122), "None selected");
    EXPECT_EQ(d.Text(118), "No operation defined");
    EXPECT_FALSE(d.Enabled(100));
    d.Press(2);
  });
  driver.OnDialog("SelectFileDirDlg", [](DialogDriver &d) {
    Pick(d, "/readme.txt");
    Pick(d, "/pub/b.zip");
    d.Press(1);
  });
  driver.OnDialog("SelectFileDirDlg", [](DialogDriver &d) {
    // The picker finds its earlier choice again from the kept text. The files were clicked in the
    // other order, and both the selection and the text now follow the list.
    EXPECT_EQ(Picked(d), (Texts{"/pub/b.zip", "/readme.txt"})) << "those and only those";
    EXPECT_EQ(d.Text(173), "/pub/b.zip;/readme.txt;");
    Pick(d, "/pub/a.zip", false);
    EXPECT_EQ(d.Text(173), "/pub/a.zip;");
    d.Press(2);
  });
  driver.OnDialog("SelectFileDirDlg", [](DialogDriver &d) {
    EXPECT_EQ(Picked(d), (Texts{"/pub/b.zip", "/readme.txt"}));
    // Both entries are selected at this point, so these Ctrl clicks deselect them. OK is then
    // accepted with an empty text and leaves nothing chosen for Done.
    Pick(d, "/pub/b.zip");
    Pick(d, "/readme.txt");
    EXPECT_TRUE(Picked(d).empty());
    EXPECT_EQ(d.Text(173), "") << "deselecting every entry empties the text";
    d.Press(1);
  });
  RunFtpDialog(nullptr);
}

TEST_F(FtpDialogs, ANewOpeningStartsWithEmptySelections) {
  driver.OnDialog("FTPDlg", [](DialogDriver &d) {
    d.Press(217);
    d.Press(2);
  });
  driver.OnDialog("SelectFileDirDlg", [](DialogDriver &d) {
    Pick(d, "/readme.txt");
    d.Press(1);
  });
  // The second RunFtpDialog uses this handler. The first run accepted a file in the picker and was
  // then cancelled, and neither the count nor the picker may still show it.
  driver.OnDialog("FTPDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Text(122), "None selected");
    d.Press(217);
    d.Press(2);
  });
  driver.OnDialog("SelectFileDirDlg", [](DialogDriver &d) {
    EXPECT_TRUE(Picked(d).empty());
    EXPECT_EQ(d.Text(173), "");
    d.Press(1);
  });
  RunFtpDialog(nullptr);
  RunFtpDialog(nullptr);
  EXPECT_TRUE(Steps().empty());
}

// The count is the number of semicolons, plus one if text follows the last of them: "a;b" has one
// semicolon and a rest, "a;b;" has two and no rest, and both give 2. A lone ";" gives 1, as an
// empty item is counted too.
TEST_F(FtpDialogs, CountsFollowTheSemicolons) {
  struct Case {
    const char *text;
    int16_t count;
  } cases[] = {{"", 0}, {"a", 1}, {"a;", 1}, {"a;b", 2}, {"a;b;", 2}, {";", 1}};
  for (const Case &c : cases)
    EXPECT_EQ(CountSelection(c.text), c.count) << '"' << c.text << '"';
  driver.OnDialog("FTPDlg", [](DialogDriver &d) {
    d.Press(119);
    EXPECT_EQ(d.Text(155), "1 selected");
    d.Press(100);
  });
  driver.OnDialog("SelectFileDirDlg", [](DialogDriver &d) {
    // The path is not in the file list, and it is still accepted and becomes a step.
    d.Type(173, "/typed;");
    d.Press(1);
  });
  RunFtpDialog(nullptr);
  EXPECT_EQ(Steps(), Texts{"ftp.a.org,Refresh,/typed"});
}

TEST_F(FtpDialogs, TheSummaryNamesEveryKindAndDoneAddsThemAll) {
  WriteFile(dir / "up.txt", "x");
  // The order of the presses decides which handler serves which picker: 217 takes the first one
  // queued for SelectFileDirDlg, with the two files, and 119 the second, with the root.
  driver.OnDialog("FTPDlg", [](DialogDriver &d) {
    d.Press(121);
    d.Press(217);
    d.Press(119);
    EXPECT_EQ(d.Text(184), "1 selected");
    EXPECT_EQ(d.Text(118),
              "Connect to ftp.a.org, upload 1 file(s), download 2 file(s), refresh 1 file list(s)");
    d.Press(100);
  });
  driver.OnDialog("UploadDlg", [&](DialogDriver &d) {
    d.Type(173, dir / "up.txt");
    d.Type(180, "/incoming");
    d.Press(1);
  });
  driver.OnDialog("SelectFileDirDlg", [](DialogDriver &d) {
    Pick(d, "/pub/a.zip");
    Pick(d, "/pub/b.zip");
    d.Press(1);
  });
  driver.OnDialog("SelectFileDirDlg", [](DialogDriver &d) {
    Pick(d, "/");
    d.Press(1);
  });
  EXPECT_EQ(RunFtpDialog(nullptr), 1);
  // Done adds uploads, then downloads, then refreshes, and the two downloads come last to first.
  // An upload step names the receiving directory before the local file.
  EXPECT_EQ(Steps(), (Texts{"ftp.a.org,Upload,/incoming," + dir / "up.txt",
                            "ftp.a.org,Download,/pub,b.zip", "ftp.a.org,Download,/pub,a.zip",
                            "ftp.a.org,Refresh,/"}));
  // The receiving directory outlives the dialog and is offered at the next upload.
  EXPECT_STREQ(szUploadDir, "/incoming");
}

TEST_F(FtpDialogs, OkNeedsBothUploadFieldsAndTheDirectoryIsKept) {
  CopyText(szUploadDir, "/incoming");
  driver.OnDialog("FTPDlg", [](DialogDriver &d) {
    // Both upload dialogs are cancelled, so nothing counts as chosen, although the first had both
    // fields filled before its Cancel.
    d.Press(121);
    d.Press(121);
    EXPECT_EQ(d.Text(184), "None selected");
    d.Press(2);
  });
  driver.OnDialog("UploadDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Upload file");
    EXPECT_EQ(d.Text(112), "FTP site - ftp.a.org");
    EXPECT_EQ(d.Text(180), "/incoming") << "the last receiving directory";
    // The directory is filled in from the start and the file is not, and OK needs both. Emptying
    // either field disables it again.
    EXPECT_FALSE(d.Enabled(1));
    d.Type(173, "/tmp/x");
    EXPECT_TRUE(d.Enabled(1));
    d.Type(180, "");
    EXPECT_FALSE(d.Enabled(1));
    d.Type(180, "/new");
    d.Press(2);
  });
  driver.OnDialog("UploadDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Text(173), "");
    EXPECT_EQ(d.Text(180), "/incoming") << "Cancel restored it";
    d.Press(2);
  });
  RunFtpDialog(nullptr);
}

TEST_F(FtpDialogs, BrowseFillsTheFieldWithTheChosenFiles) {
  for (const char *name : {"One.TXT", "two.zip", "three.arj"})
    WriteFile(dir / name, "x");
  CopyText(Options.szDownload, dir.path().c_str());
  // The chooser answers are used in turn, one for each press of 113: a single file, several files,
  // then a cancel.
  driver.ChooseFiles({dir / "One.TXT"});
  driver.ChooseFiles({dir / "One.TXT", dir / "two.zip", dir.path() + "/./three.arj"});
  driver.CancelChooser();
  driver.OnDialog("FTPDlg", [](DialogDriver &d) {
    d.Press(121);
    d.Press(2);
  });
  driver.OnDialog("UploadDlg", [&](DialogDriver &d) {
    d.Press(113);
    EXPECT_EQ(d.Text(173), dir / "One.TXT") << "the path as it is, letter case and all";
    d.Press(113);
    // A single file stands without a semicolon, while several files each get one. The "/./" in the
    // third path is gone: the field shows the plain path.
    EXPECT_EQ(d.Text(173), dir / "One.TXT;" + dir / "two.zip;" + dir / "three.arj;");
    // The field still holds three files from the press before, and the cancel empties it instead
    // of keeping them.
    d.Press(113);
    EXPECT_EQ(d.Text(173), "") << "a cancelled chooser leaves the field empty";
    d.Press(2);
  });
  RunFtpDialog(nullptr);
  ASSERT_EQ(driver.Choosers().size(), 3u);
  const FileChooserRequest &asked = driver.Choosers()[0];
  EXPECT_EQ(asked.startDir, dir.path());
  EXPECT_TRUE(asked.multiple);
  ASSERT_EQ(asked.filters.size(), 2u);
  EXPECT_EQ(asked.filters[0].name, "All files");
  EXPECT_EQ(asked.filters[1].name, "Compressed files");
  EXPECT_EQ(asked.filters[1].patterns, "*.zip;*.arj;*.arc");
}

TEST_F(FtpDialogs, DeletingASiteNeedsYes) {
  // The first question gets No and the site stays listed; the second gets Yes and it goes.
  driver.AnswerNo();
  driver.AnswerYes();
  driver.OnDialog("FTPDlg", [](DialogDriver &d) {
    d.Press(220);
    EXPECT_EQ(d.Entries(132), (Texts{"ftp.a.org", "ftp.b.org"}));
    d.Press(220);
    EXPECT_EQ(d.Entries(132), Texts{"ftp.b.org"});
    // No other site moves into the place of the deleted one, so the buttons that need a current
    // site are disabled until the user picks one.
    EXPECT_TRUE(d.SelectedEntries(132).empty());
    EXPECT_FALSE(d.Enabled(220));
    d.Press(2);
  });
  RunFtpDialog(nullptr);
  EXPECT_EQ(driver.BoxTexts(), (Texts{"Delete FTP Site [ftp.a.org]\nAre you sure?",
                                      "Delete FTP Site [ftp.a.org]\nAre you sure?"}));
  // ftp.a.org was FTP1, so its key disappears and ftp.b.org keeps FTP0.
  EXPECT_EQ(Section("FTP Sites", "FTP0"), "ftp.b.org");
  EXPECT_EQ(Section("FTP Sites", "FTP1"), "(none)");
}

// The new site is the chosen one, so the next Refresh or Download is for
// it; a cancelled New keeps the site chosen before.
TEST_F(FtpDialogs, ANewSiteIsListedAndChosenAndADuplicateKeepsTheDialogOpen) {
  driver.OnDialog("FTPDlg", [](DialogDriver &d) {
    d.Press(147);
    EXPECT_EQ(d.Entries(132), (Texts{"ftp.a.org", "ftp.b.org", "ftp.c.org"}));
    EXPECT_EQ(d.SelectedEntries(132), Texts{"ftp.c.org"});
    EXPECT_STREQ(szLastFTP, "ftp.c.org");
    d.Select(132, "ftp.b.org");
    d.Press(147);
    EXPECT_EQ(d.SelectedEntries(132), Texts{"ftp.b.org"});
    EXPECT_TRUE(d.Enabled(217));
    d.Press(2);
  });
  driver.OnDialog("NewFTPDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "New FTP Site");
    d.Type(133, "ftp.b.org");
    // ftp.b.org exists, so OK shows a box and the dialog stays open with its field still editable.
    // The next name can be typed straight away, and Enter then works as OK.
    d.Press(1);
    EXPECT_TRUE(d.IsOpen());
    d.Type(133, "ftp.c.org");
    d.PressKey(Key::Enter);
  });
  driver.OnDialog("NewFTPDlg", [](DialogDriver &d) {
    d.Type(133, "ftp.d.org");
    d.Press(2);
  });
  RunFtpDialog(nullptr);
  EXPECT_EQ(driver.BoxTexts(), Texts{"FTP site [ftp.b.org] already exists!"});
  // The new site gets the next free number after FTP0 and FTP1. The cancelled ftp.d.org leaves no
  // key behind.
  EXPECT_EQ(Section("FTP Sites", "FTP2"), "ftp.c.org");
  EXPECT_EQ(Section("FTP Sites", "FTP3"), "(none)");
}

// The user goes into the site text; the password only into the keyring,
// which without a D-Bus session is not there to be had.
TEST_F(FtpDialogs, ANewSiteWithAnAccountKeepsItsUserAndNeverItsPassword) {
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  driver.OnDialog("FTPDlg", [](DialogDriver &d) {
    // The first three presses add ftp.e.org, end in a cancel for the overlong name, and add
    // ftp.f.org; the fourth below adds the IPv6 site.
    d.Press(147);
    d.Press(147);
    d.Press(147);
    EXPECT_EQ(d.SelectedEntries(132), Texts{"ftps://ann@ftp.f.org:990"});
    d.Press(147);
    EXPECT_EQ(d.SelectedEntries(132), Texts{"sftp://ann@[::1]:2222"});
    d.Press(2);
  });
  driver.OnDialog("NewFTPDlg", [](DialogDriver &d) {
    EXPECT_TRUE(d.Checked(134)) << "anonymous unless the user says otherwise";
    EXPECT_FALSE(d.Enabled(136));
    EXPECT_FALSE(d.Enabled(137));
    d.Type(133, "ftp.e.org");
    // This press clears the tick for anonymous, which makes the user and password fields usable.
    d.Press(134);
    d.Type(136, "ann@mail.test");
    d.Type(137, "site-Pw-4711");
    d.Press(1);
  });
  driver.OnDialog("NewFTPDlg", [](DialogDriver &d) {
    // The 60 characters fit the limit of 63 by themselves; "ann@" adds four, and the resulting 64
    // are refused.
    d.Type(133, std::string(56, 'n') + ".org"); // 60 characters, 64 with the user
    d.Press(134);
    d.Type(136, "ann");
    d.Press(1);
    EXPECT_TRUE(d.IsOpen()) << "the user makes the site text too long";
    d.Press(134);
    EXPECT_EQ(d.Text(136), "") << "anonymous clears the user";
    d.Press(2);
  });
  driver.OnDialog("NewFTPDlg", [](DialogDriver &d) {
    d.Type(133, "ftps://ftp.f.org:990");
    d.Press(134);
    d.Type(136, "ann");
    d.Press(1);
  });
  driver.OnDialog("NewFTPDlg", [](DialogDriver &d) {
    d.Type(133, "sftp://[::1]:2222");
    d.Press(134);
    d.Type(136, "ann");
    d.Press(1);
  });
  RunFtpDialog(nullptr);
  // The keyring message appears once, because ftp.e.org is the one site here that was given a
  // password.
  EXPECT_EQ(driver.BoxTexts(), (Texts{"No keyring: password not stored; put it in .netrc",
                                      "FTP site names are at most 63 characters long!"}));
  EXPECT_EQ(Section("FTP Sites", "FTP2"), "ann@mail.test@ftp.e.org");
  EXPECT_EQ(Section("FTP Sites", "FTP3"), "ftps://ann@ftp.f.org:990");
  EXPECT_EQ(Section("FTP Sites", "FTP4"), "sftp://ann@[::1]:2222");
  EXPECT_EQ(ReadFile(szIniFile).find("site-Pw-4711"), std::string::npos);
}

TEST_F(FtpDialogs, AnEntryThatWouldMakeAStepTooLongIsRefusedByName) {
  // "ftp.a.org,Download,/pub," takes 24 characters, so with this name the step would have 264,
  // more than the 255 allowed.
  const std::string longName(240, 'n');
  Store("ftp.a.org", "/pub", "F", longName, 1);
  CloseFileList();
  driver.OnDialog("FTPDlg", [](DialogDriver &d) {
    d.Press(217);
    d.Press(217);
    EXPECT_EQ(d.Text(122), "1 selected");
    d.Press(100);
  });
  driver.OnDialog("SelectFileDirDlg", [&](DialogDriver &d) {
    Pick(d, "/pub/" + longName);
    EXPECT_TRUE(Picked(d).empty()) << "the refused entry is deselected";
    EXPECT_EQ(d.Text(173), "");
    // Typing goes round the check made at the click, so OK checks the text again before the picker
    // may close.
    d.Type(173, "/pub/" + longName + ";");
    d.Press(1);
    EXPECT_TRUE(d.IsOpen()) << "a typed one is refused too";
    d.Press(2);
  });
  driver.OnDialog("SelectFileDirDlg", [](DialogDriver &d) {
    Pick(d, "/pub/a.zip");
    d.Press(1);
  });
  RunFtpDialog(nullptr);
  std::string refused =
      "The step for [/pub/" + longName + "] would be longer than 255 characters!";
  // The words before the path and the path itself come to 259 characters, so the cut falls inside
  // the file name.
  refused.resize(255); // a box shows 255 characters
  EXPECT_EQ(driver.BoxTexts(), (Texts{refused, refused}));
  EXPECT_EQ(Steps(), Texts{"ftp.a.org,Download,/pub,a.zip"});
}

TEST_F(FtpDialogs, ANameThatWouldSplitAStepIsShownButRefusedByName) {
  Store("ftp.a.org", "/pub", "F", "notes, draft.txt", 1);
  Store("ftp.a.org", "/pub", "F", "a;b.txt", 1);
  CloseFileList();
  driver.OnDialog("FTPDlg", [](DialogDriver &d) {
    d.Press(217);
    d.Press(100);
  });
  driver.OnDialog("SelectFileDirDlg", [&](DialogDriver &d) {
    // Commas separate the fields of a step and semicolons the items of a selection. Either
    // character in a name would break it in two, so both names are refused as soon as they are
    // clicked.
    Pick(d, "/pub/notes, draft.txt");
    Pick(d, "/pub/a;b.txt");
    EXPECT_TRUE(Picked(d).empty()) << "both are listed, neither stays picked";
    Pick(d, "/pub/a.zip");
    d.Press(1);
  });
  RunFtpDialog(nullptr);
  const char *refusal = "] holds a comma, a semicolon, a tab or a line break: it cannot be a step!";
  EXPECT_EQ(driver.BoxTexts(), (Texts{std::string("[/pub/notes, draft.txt") + refusal,
                                      std::string("[/pub/a;b.txt") + refusal}));
  EXPECT_EQ(Steps(), Texts{"ftp.a.org,Download,/pub,a.zip"});
}

TEST_F(FtpDialogs, ReselectingFindsThePathOfTheSameLetterCase) {
  Store("ftp.a.org", "/pub", "F", "README", 1);
  Store("ftp.a.org", "/pub", "F", "readme", 2);
  CloseFileList();
  driver.OnDialog("FTPDlg", [](DialogDriver &d) {
    d.Press(217);
    d.Press(217);
    d.Press(2);
  });
  driver.OnDialog("SelectFileDirDlg", [](DialogDriver &d) {
    // The last item has no semicolon after it and still counts. Only the lower-case readme may be
    // selected again, although README differs from it in nothing but case.
    d.Type(173, "/pub/readme;/pub/b.zip");
    d.Press(1);
  });
  driver.OnDialog("SelectFileDirDlg", [](DialogDriver &d) {
    EXPECT_EQ(Picked(d), (Texts{"/pub/b.zip", "/pub/readme"}));
    d.Press(1);
  });
  RunFtpDialog(nullptr);
}

TEST_F(FtpDialogs, AFullStepTableTakesWhatFitsAndSaysSoOnce) {
  // After these 511 steps there is room for just one more, while Done has three downloads and a
  // refresh to add.
  for (int i = 0; i < 511; ++i)
    ASSERT_TRUE(AddAgendaStep(("h,Wait," + std::to_string(i)).c_str()));
  driver.OnDialog("FTPDlg", [](DialogDriver &d) {
    d.Press(217);
    d.Press(119);
    d.Press(100);
  });
  driver.OnDialog("SelectFileDirDlg", [](DialogDriver &d) {
    d.Type(173, "/pub/a.zip;/pub/b.zip;/readme.txt;");
    d.Press(1);
  });
  driver.OnDialog("SelectFileDirDlg", [](DialogDriver &d) {
    d.Type(173, "/pub;");
    d.Press(1);
  });
  RunFtpDialog(nullptr);
  // /readme.txt stands last in the text, so it takes the remaining place. The other three items
  // find none, and a single box answers for them all.
  EXPECT_EQ(Steps().back(), "ftp.a.org,Download,/,readme.txt") << "the last item is added first";
  EXPECT_EQ(driver.BoxTexts(), Texts{"There is no room for more Steps!"});
}

TEST_F(FtpDialogs, AnUploadWhoseStepWouldBeTooLongKeepsTheDialogOpen) {
  // The path has 251 characters, and "ftp.a.org,Upload,/in," adds 21, which makes a step of 272
  // where 255 are allowed.
  const std::string longPath = SlashPath('u', 250);
  driver.OnDialog("FTPDlg", [](DialogDriver &d) {
    d.Press(121);
    EXPECT_EQ(d.Text(184), "1 selected");
    d.Press(100);
  });
  driver.OnDialog("UploadDlg", [&](DialogDriver &d) {
    d.Type(180, "/in");
    d.Type(173, longPath);
    d.Press(1);
    EXPECT_TRUE(d.IsOpen());
    d.Type(173, "/tmp/short");
    d.Press(1);
  });
  RunFtpDialog(nullptr);
  ASSERT_EQ(driver.BoxTexts().size(), 1u);
  // Compares just the start of the message, as a box cuts long texts off.
  EXPECT_EQ(driver.BoxTexts()[0].rfind("The step for [" + longPath.substr(0, 100), 0), 0u);
  EXPECT_EQ(Steps(), Texts{"ftp.a.org,Upload,/in,/tmp/short"});
}

TEST_F(FtpDialogs, ASelectionThatWouldOverflowRefusesTheEntryThatDoesNotFit) {
  // 40 paths of about 250 characters fill the 8191 characters.
  const std::string dirName = SlashPath('d', 180);
  // A path here has 219 characters: 181 for the directory, a slash and 37 for the name. With its
  // semicolon it takes 220, so 37 paths need 8140 characters and a 38th would need 8360. A step
  // with such a path has 238 characters, so the length of a step is not what refuses it.
  for (int i = 0; i < 40; ++i)
    Store("ftp.a.org", dirName, "F", "file" + std::to_string(100 + i) + std::string(30, 'x'), 1);
  CloseFileList();
  driver.OnDialog("FTPDlg", [](DialogDriver &d) {
    d.Press(217);
    d.Press(2);
  });
  driver.OnDialog("SelectFileDirDlg", [](DialogDriver &d) {
    // "/ddd..." sorts before "/pub", so rows 0 to 39 are the forty long paths, and the Shift click
    // selects the whole range in one go.
    d.Click(131, 0);
    d.Click(131, 39, Keys::Shift);
    EXPECT_LT(d.Text(173).size(), 8192u);
    EXPECT_EQ(CountSelection(d.Text(173).c_str()), static_cast<int16_t>(Picked(d).size()))
        << "the text holds exactly the selected entries";
    EXPECT_LT(Picked(d).size(), 40u);
    d.Press(1);
  });
  RunFtpDialog(nullptr);
  // One box appears for the whole range, even though more than one entry finds no room.
  ASSERT_EQ(driver.BoxTexts().size(), 1u);
  EXPECT_EQ(driver.BoxTexts()[0].rfind("There is no room in the selection for [" + dirName, 0), 0u);
}

TEST_F(FtpDialogs, Screenshots) {
  const char *target = std::getenv("TVL_SCREENSHOTS");
  // Without the variable the test is skipped before a handler is queued or a dialog opened.
  if (target == nullptr)
    GTEST_SKIP() << "set TVL_SCREENSHOTS to a directory to take the pictures";
  driver.OnDialog("FTPDlg", [&](DialogDriver &d) {
    // The picker opens inside this press, so its picture is taken first, and the picture of the
    // services dialog then shows two files chosen.
    d.Press(217);
    EXPECT_TRUE(d.SaveScreenshot(std::string(target) + "/ftp-services-dialog.png"));
    d.Press(2);
  });
  driver.OnDialog("SelectFileDirDlg", [&](DialogDriver &d) {
    Pick(d, "/pub/a.zip");
    Pick(d, "/readme.txt");
    EXPECT_TRUE(d.SaveScreenshot(std::string(target) + "/select-files-dialog.png"));
    d.Press(1);
  });
  RunFtpDialog(nullptr);
}

} // namespace
