/*
 * Checks the file list table from its creation through failed opens to lookups, on a fresh
 * temporary directory for each test. Entries go in through Store, which opens the table on demand
 * and leaves its values in the shared record buffer, and come back through Stored in key order of
 * site, directory, type and name. The test driver records the message boxes, and its list grows
 * during a test, so later checks count the earlier boxes too. The fixture closes the table after
 * each test, so no test can build on another's entries.
 */
#include "file_list_fixture.h"

#include <filesystem>

namespace {

TEST_F(FileListTest, FirstUseCreatesTheTableAndKeepsEntriesInKeyOrder) {
  ASSERT_TRUE(OpenFileList());
  EXPECT_TRUE(std::filesystem::exists(dir / "tvldb.db"));
  Store("b.site", "/pub", "F", "z", 1);
  Store("a.site", "/pub", "F", "b", 2);
  Store("a.site", "/pub", "D", "y", 3);
  Store("a.site", "/", "F", "x", 4);
  // One site, directory, type and name is stored once.
  RecordPutInteger(hFileListRecord, fhSize, 99);
  // The shared record still holds the last Store, "a.site / F x", so changing only the size
  // repeats its key. The insert is refused and the size stays 4, as the next check shows.
  EXPECT_EQ(RecordInsert(hFileListTable, hFileListRecord), TBL_KEY_VIOLATION);
  EXPECT_EQ(Stored(), (Entries{"a.site / F x 4 1995-01-01", "a.site /pub D y 3 1995-01-01",
                               "a.site /pub F b 2 1995-01-01",
                               "b.site /pub F z 1 1995-01-01"}));
  EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(FileListTest, OpenIsOnDemandAndCloseStopsTheEngineUntilTheNextOpen) {
  CloseFileList(); // never opened: nothing happens
  ASSERT_TRUE(OpenFileList());
  // The handle is copied because a second open must leave it unchanged and the close below must
  // make this very number useless.
  int16_t table = hFileListTable;
  ASSERT_TRUE(OpenFileList());
  EXPECT_EQ(hFileListTable, table);
  Store("site", "/pub", "F", "kept", 7);

  CloseFileList();
  EXPECT_FALSE(bFileListOpen);
  // A status of "not started" shows that closing stopped the engine as well as the table. Stored
  // below has to start it again by itself.
  EXPECT_EQ(RecordFirst(table), TBL_NOT_STARTED);
  CloseFileList();

  EXPECT_EQ(Stored(), (Entries{"site /pub F kept 7 1995-01-01"}));
  EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(FileListTest, ATableThatCannotBeCreatedShowsTheEngineErrorThenOurs) {
  // The path leads into a directory that does not exist, so the table cannot be created. A failed
  // open of this kind shows two boxes: the engine's text with its number, then the program's own
  // line.
  CopyText(szFileListTable, (dir / "missing/tvldb").c_str());
  EXPECT_FALSE(OpenFileList());
  EXPECT_FALSE(bFileListOpen);
  EXPECT_EQ(driver.BoxTexts(),
            (std::vector<std::string>{"Paradox Error: No access to directory 12",
                                      "Unable to create Paradox Table " + dir / "missing/tvldb"}));
  // The lookup opens the table itself, fails in the same way and returns 0, which brings the two
  // boxes to four.
  EXPECT_EQ(GetListedFileSize("site", "/", "a"), 0); // the next caller tries again
  EXPECT_EQ(driver.Boxes().size(), 4u);
}

TEST_F(FileListTest, ATableThatCannotBeOpenedShowsOnlyItsNameAndALaterOpenStartsAgain) {
  // A directory of this name makes the table seem to exist, so the failure comes from opening it
  // and not from creating it.
  std::filesystem::create_directory(dir / "tvldb.db"); // there, but no file to open
  EXPECT_FALSE(OpenFileList());
  EXPECT_EQ(driver.BoxTexts(),
            (std::vector<std::string>{"Unable to open Paradox Table " + dir / "tvldb"}));
  // The engine stayed started; starting it again counts as success.
  std::filesystem::remove(dir / "tvldb.db");
  EXPECT_TRUE(OpenFileList());
  EXPECT_EQ(driver.Boxes().size(), 1u);
}

TEST_F(FileListTest, ADamagedTableFileIsNamedWithTheWayToRecover) {
  ASSERT_TRUE(OpenFileList());
  CloseFileList();
  std::string whole = ReadFile(dir / "tvldb.db");
  const std::pair<const char *, std::string> damages[] = {
      {"not a table at all", "not a table at all, whatever the name says"},
      {"cut short", whole.substr(0, 1000)},
      {"empty", ""}};
  // BoxTexts returns all boxes since the test began, so the expected list grows by two for each
  // damage: two, four, then six.
  std::vector<std::string> boxes;
  for (const auto &[what, text] : damages) {
    WriteFile(dir / "tvldb.db", text);
    EXPECT_FALSE(OpenFileList()) << what;
    boxes.push_back("Unable to open Paradox Table " + dir / "tvldb");
    boxes.push_back(dir / "tvldb.db" + " is damaged. Move it out of the way and start again: a "
                                       "new, empty file list table is made, and Refresh steps "
                                       "fill it again.");
    EXPECT_EQ(driver.BoxTexts(), boxes) << what;
  }
  // As the message says: without the file, the next start makes a new table.
  std::filesystem::remove(dir / "tvldb.db");
  EXPECT_TRUE(OpenFileList());
}

// A status from 200 to 250 has its number written into the text. Outside that range a status needs
// a row of its own, so 17, 251 and 300 get the undefined text.
TEST_F(FileListTest, EngineErrorTexts) {
  struct Case {
    const char *name;
    int16_t status;
    const char *text;
  } cases[] = {
      {"first row", 0, "No error"},
      {"two statuses share a text", 10, "Sharing violation"},
      {"its twin", 11, "Sharing violation"},
      {"a row out of numeric order", 16, "Directory is in use by Paradox 3.5"},
      {"the last row", 137, "Timed out trying to get a lock"},
      {"internal range starts at 200", 200, "Internal error no: 200"},
      {"inside the internal range", 213, "Internal error no: 213"},
      {"internal range ends at 250", 250, "Internal error no: 250"},
      {"just past it", 251, "Undefined errorcode"},
      {"no row and no range", 300, "Undefined errorcode"},
      {"a gap in the table", 17, "Undefined errorcode"},
  };
  for (const Case &c : cases)
    EXPECT_STREQ(EngineErrorText(c.status), c.text) << c.name;
}

TEST_F(FileListTest, ReportingAnEngineErrorShowsItWithItsNumber) {
  EXPECT_FALSE(ReportEngineError(0));
  EXPECT_TRUE(driver.Boxes().empty());
  // The report appends the status to the text, so 213 appears twice: once from the text itself and
  // once from the report.
  EXPECT_TRUE(ReportEngineError(213));
  EXPECT_TRUE(ReportEngineError(300));
  EXPECT_TRUE(ReportEngineError(11));
  EXPECT_EQ(driver.BoxTexts(), (std::vector<std::string>{
                                   "Paradox Error: Internal error no: 213 213",
                                   "Paradox Error: Undefined errorcode 300",
                                   "Paradox Error: Sharing violation 11"}));
  EXPECT_EQ(driver.Boxes()[0].caption, "Error Message");
  EXPECT_EQ(driver.Boxes()[0].kind, BoxKind::Error);
}

// The neighbours differ from /pub by a letter less, a letter more or only by case, so comparing by
// prefix or without case would delete one of them. Capitals sort before small letters, which puts
// /PUB first in what is left.
TEST_F(FileListTest, DeletingADirectoryLeavesItsSubdirectoriesNeighboursAndOtherSites) {
  Store("ftp.a", "/pub", "D", "sub", 0);
  Store("ftp.a", "/pub", "F", "readme", 10);
  Store("ftp.a", "/pub/sub", "F", "inner", 11);
  Store("ftp.a", "/pu", "F", "before", 12);
  Store("ftp.a", "/pub2", "F", "after", 13);
  Store("ftp.a", "/PUB", "F", "othercase", 14);
  Store("ftp.b", "/pub", "F", "elsewhere", 15);
  DeleteDirEntries("ftp.a", "/pub");
  EXPECT_EQ(Stored(), (Entries{"ftp.a /PUB F othercase 14 1995-01-01",
                               "ftp.a /pu F before 12 1995-01-01",
                               "ftp.a /pub/sub F inner 11 1995-01-01",
                               "ftp.a /pub2 F after 13 1995-01-01",
                               "ftp.b /pub F elsewhere 15 1995-01-01"}));
  DeleteDirEntries("ftp.b", "/pub");
  DeleteDirEntries("ftp.z", "/pub"); // past the last record
  EXPECT_EQ(Stored().size(), 4u);
}

TEST_F(FileListTest, ListedFileSizes) {
  // One character more than the name field holds. Such a name cannot have been stored, so the
  // lookup has to answer 0.
  std::string longName(256, 'n');
  Store("ftp.a", "/pub", "F", "readme", 1234);
  Store("ftp.a", "/pub", "D", "tools", 512);
  // This key follows directly after the one sought for "tools.z", so a search that accepted the
  // nearest key would answer 99 there.
  Store("ftp.a", "/pub", "F", "tools.zip", 99);
  Store("ftp.b", "/pub", "F", "other", 5);
  struct Case {
    const char *name;
    const char *site, *path, *file;
    int32_t size;
  } cases[] = {
      {"a listed file", "ftp.a", "/pub", "readme", 1234},
      {"a directory of that name is no file", "ftp.a", "/pub", "tools", 0},
      {"the name is matched whole", "ftp.a", "/pub", "tools.z", 0},
      {"another site's file", "ftp.a", "/pub", "other", 0},
      {"another directory", "ftp.a", "/", "readme", 0},
      {"a name longer than the field", "ftp.a", "/pub", longName.c_str(), 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(GetListedFileSize(c.site, c.path, c.file), c.size) << c.name;
}

} // namespace
