// The keyed table store against real SQLite files in a temporary directory.
#include "platform/tablestore/tablestore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The file list's shape: key Site, Dir, Type, Name; Size; Date indexed.
const char *const kNames[] = {"Site", "Dir", "Type", "Name", "Size", "Date"};
// Matched to kNames by position. A text type gives the most characters its field holds: A32 takes
// 32 characters and refuses 33. N is a 32-bit integer, which may be negative, and D a date kept as
// a day number.
const char *const kTypes[] = {"A64", "A128", "A1", "A32", "N", "D"};
// Field numbers count from 1, not 0. A primary key must run over the leading fields in order, so
// these four have to stay first in kNames.
const int16_t kKeyFields[] = {1, 2, 3, 4};
const int16_t kDateField[] = {6};
// The values are the field handles, so this order must follow kNames.
// CreatedTableHasBothIndexesAndNamedFields checks the two against each other.
enum : int16_t { kSite = 1, kDir, kType, kName, kSize, kDate };

// One row in plain C++ values. Equality compares all six members, so a scan that returns the right
// key with a wrong size or date still fails.
struct Entry {
  std::string site, dir, type, name;
  int32_t size = 0;
  int32_t date = 0;
  bool operator==(const Entry &) const = default;
  // Leaves out size and date, as the table's primary key does. The tuple holds references into
  // this entry, so it must not outlive it.
  auto Key() const { return std::tie(site, dir, type, name); }
};

// GoogleTest finds this through the argument's type and uses it to print entries when a comparison
// fails.
std::ostream &operator<<(std::ostream &out, const Entry &e) {
  return out << e.site << "|" << e.dir << "|" << e.type << "|" << e.name << "|" << e.size << "|"
             << e.date;
}

// Gives each test its own directory and a running engine. Tests usually call CreateAndOpen first;
// Insert, Current, Scan and SearchDir then share table_ and the single buffer record_, so each of
// them overwrites what the one before left in the buffer.
class TableStoreTest : public testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tablestore_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The path has no extension: the store adds ".db" itself, and tests that touch the file
    // directly append it.
    path_ = (dir_ / "tvldb").string();
    ASSERT_EQ(TableEngineStart("Tavrolin", 0), TBL_OK);
  }

  void TearDown() override {
    // Stopping closes the tables a test left open before their files are removed. The result is
    // not checked, since a second stop merely answers TBL_NOT_STARTED.
    TableEngineStop();
    // Removing entries takes write permission on the directory that holds them. An empty read-only
    // subdirectory needs no change of its own, because its removal depends on dir_.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }

  // Creates the file-list-shaped table with both indexes and opens it.
  void CreateAndOpen() {
    // Both steps must come before Open: creating a table or adding an index answers TBL_TABLE_OPEN
    // while the table is open.
    ASSERT_EQ(TableCreate(path_.c_str(), 6, kNames, kTypes), TBL_OK);
    ASSERT_EQ(TableAddIndex(path_.c_str(), 4, kKeyFields, TBL_INDEX_PRIMARY), TBL_OK);
    ASSERT_EQ(TableAddIndex(path_.c_str(), 1, kDateField, TBL_INDEX_SECONDARY), TBL_OK);
    Open();
  }

  // Takes a new table handle and a new buffer together, because a buffer is closed with its table.
  // Call it again after a TableClose or an engine restart; the old values of table_ and record_
  // are dead by then.
  void Open() {
    ASSERT_EQ(TableOpen(path_.c_str(), &table_, 0, 0), TBL_OK);
    ASSERT_EQ(RecordBufferOpen(table_, &record_), TBL_OK);
  }

  // Returns the insert's status instead of checking it, so that callers can expect a key violation
  // as well as success. The puts use EXPECT because ASSERT cannot be used in a function that
  // returns a value. On success the new record becomes the current one.
  TableStatus Insert(const Entry &e) {
    EXPECT_EQ(RecordClear(record_), TBL_OK);
    EXPECT_EQ(RecordPutText(record_, kSite, e.site.c_str()), TBL_OK);
    EXPECT_EQ(RecordPutText(record_, kDir, e.dir.c_str()), TBL_OK);
    EXPECT_EQ(RecordPutText(record_, kType, e.type.c_str()), TBL_OK);
    EXPECT_EQ(RecordPutText(record_, kName, e.name.c_str()), TBL_OK);
    EXPECT_EQ(RecordPutInteger(record_, kSize, e.size), TBL_OK);
    EXPECT_EQ(RecordPutDate(record_, kDate, e.date), TBL_OK);
    return RecordInsert(table_, record_);
  }

  // Copies the record under the cursor without moving it. The read goes through record_, so a key
  // prepared there is lost. With no current record, as after a delete, the RecordRead expectation
  // fails the test.
  Entry Current() {
    Entry e;
    // Large enough for the widest field, 128 characters, and its terminating zero.
    char text[256];
    EXPECT_EQ(RecordRead(table_, record_), TBL_OK);
    // The first pair is spelled out to give the braced list its element type; the others convert
    // to it.
    for (auto [field, out] : {std::pair{kSite, &e.site}, {kDir, &e.dir}, {kType, &e.type},
                              {kName, &e.name}}) {
      EXPECT_EQ(RecordGetText(record_, field, sizeof text, text), TBL_OK);
      *out = text;
    }
    EXPECT_EQ(RecordGetInteger(record_, kSize, &e.size), TBL_OK);
    EXPECT_EQ(RecordGetDate(record_, kDate, &e.date), TBL_OK);
    return e;
  }

  // Starts over from the first record wherever the cursor was, and leaves the last record current.
  // An empty table gives an empty vector, since RecordFirst then answers TBL_END_OF_TABLE.
  std::vector<Entry> Scan() {
    std::vector<Entry> entries;
    for (TableStatus s = RecordFirst(table_); s == TBL_OK; s = RecordNext(table_))
      entries.push_back(Current());
    return entries;
  }

  // Positions on site/dir as the file list's directory operations do.
  TableStatus SearchDir(const char *site, const char *dir) {
    // Clearing first keeps the type and name of an earlier record out of the buffer. The site and
    // directory stay in record_ afterwards, and the range replacement tests rely on that when they
    // call RangeReplaceBegin with two key fields.
    RecordClear(record_);
    RecordPutText(record_, kSite, site);
    RecordPutText(record_, kDir, dir);
    // Compares the first two key fields. TBL_OK means a record has exactly this site and
    // directory, TBL_RECORD_NOT_FOUND that the cursor went to the next higher record, and
    // TBL_END_OF_TABLE that there is none and the cursor did not move.
    return KeySearch(table_, record_, 2, 0);
  }

  fs::path dir_;
  std::string path_;
  // The store refuses handle 0, so a call made before Open fails instead of reaching some table.
  int16_t table_ = 0;
  int16_t record_ = 0;
};

// Eight records, deliberately not in key order. Sorted they are: /pu x; /pub D sub; /pub F README,
// b, readme and the name with high bytes; /pub/sub a.txt; then zeta.zip of the other site. Five
// belong to ftp.a.org /pub, and many counts below depend on that. The sizes include both ends of
// the 32-bit range; the lowest is written as a subtraction because 2147483648 does not fit an int.
std::vector<Entry> Sample() {
  return {
      {"ftp.b.org", "/pub", "F", "zeta.zip", 10, 700000},
      {"ftp.a.org", "/pub/sub", "F", "a.txt", 20, 700001},
      {"ftp.a.org", "/pub", "F", "readme", 30, 700002},
      {"ftp.a.org", "/pub", "D", "sub", 0, 700003},
      {"ftp.a.org", "/pub", "F", "README", 40, 700004},
      {"ftp.a.org", "/pub", "F", "\xe9t\xe9.txt", -5, 700005},
      {"ftp.a.org", "/pu", "F", "x", 2147483647, 700006},
      {"ftp.a.org", "/pub", "F", "b", -2147483647 - 1, 0},
  };
}

// The reference order the store is measured against. It takes a copy, so the caller's list keeps
// its order. std::string compares characters as unsigned, which is why 0xe9 sorts after the
// letters even where char is signed.
std::vector<Entry> SortedByKey(std::vector<Entry> entries) {
  // Byte order: upper case before lower case, high bytes last.
  std::sort(entries.begin(), entries.end(),
            [](const Entry &a, const Entry &b) { return a.Key() < b.Key(); });
  return entries;
}

// SetUp has already started the engine, so the first start here is the second one.
TEST_F(TableStoreTest, EngineAnswersAlreadyStartedAndNotStarted) {
  EXPECT_EQ(TableEngineStart("Tavrolin", 0), TBL_ALREADY_STARTED);
  CreateAndOpen();
  EXPECT_EQ(TableEngineStop(), TBL_OK);
  EXPECT_EQ(TableEngineStop(), TBL_NOT_STARTED);
  EXPECT_EQ(TableOpen(path_.c_str(), &table_, 0, 0), TBL_NOT_STARTED);
  // The engine's state is checked ahead of the handles: these same stale handles give the
  // invalid-handle statuses once the engine runs again.
  EXPECT_EQ(RecordFirst(table_), TBL_NOT_STARTED);
  EXPECT_EQ(RecordClear(record_), TBL_NOT_STARTED);
  EXPECT_EQ(TableCreate(path_.c_str(), 6, kNames, kTypes), TBL_NOT_STARTED);
  // Stopping closed the table: after a restart its old handles are gone.
  ASSERT_EQ(TableEngineStart("Tavrolin", 0), TBL_OK);
  EXPECT_EQ(RecordFirst(table_), TBL_INVALID_TABLE_HANDLE);
  EXPECT_EQ(RecordClear(record_), TBL_INVALID_RECORD_HANDLE);
}

// Looks the fields up by name through the store, then opens the file with SQLite itself to see
// that the date index really exists.
TEST_F(TableStoreTest, CreatedTableHasBothIndexesAndNamedFields) {
  CreateAndOpen();
  EXPECT_TRUE(fs::is_regular_file(path_ + ".db"));
  int16_t field = 0;
  // The lookup ignores case, as the last pair shows, but needs the whole name: "Sites" is refused
  // below.
  const std::pair<const char *, int16_t> names[] = {
      {"Site", kSite}, {"Type", kType}, {"Dir", kDir}, {"Name", kName},
      {"Size", kSize}, {"Date", kDate}, {"sITE", kSite}};
  for (auto [name, expected] : names) {
    EXPECT_EQ(TableFieldHandle(table_, name, &field), TBL_OK) << name;
    EXPECT_EQ(field, expected) << name;
  }
  EXPECT_EQ(TableFieldHandle(table_, "Sites", &field), TBL_INVALID_FIELD_NAME);
  EXPECT_EQ(TableFieldHandle(table_, nullptr, &field), TBL_INVALID_FIELD_NAME);
  EXPECT_EQ(RecordFirst(table_), TBL_END_OF_TABLE);

  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((path_ + ".db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt *query = nullptr;
  // The date is field 6 and its column is c6. The parentheses in the pattern match an index on
  // that column alone. Indexes SQLite makes for itself have no SQL text, so LIKE passes them over.
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT count(*) FROM sqlite_schema WHERE type = 'index'"
                               " AND sql LIKE '%(c6)%'",
                               -1, &query, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(query, 0), 1);
  // The statement has to go first: sqlite3_close refuses to close a connection that still has one.
  sqlite3_finalize(query);
  sqlite3_close(db);
}

// Pins the file format for outside readers: "records" offers the fields under their own names and
// shows dates as year-month-day text.
TEST_F(TableStoreTest, APersonCanReadTheRecordsWithTheSqliteShell) {
  CreateAndOpen();
  int32_t date = 0;
  // The arguments are month, day, year, so this is 4 March 2019.
  ASSERT_EQ(TableDateEncode(3, 4, 2019, &date), TBL_OK);
  ASSERT_EQ(Insert({"ftp.a.org", "/pub", "F", "release notes.txt", 1234, date}), TBL_OK);
  ASSERT_EQ(Insert({"ftp.a.org", "/pub", "D", "sub", 0, 0}), TBL_OK);
  ASSERT_EQ(TableClose(table_), TBL_OK);

  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((path_ + ".db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt *query = nullptr;
  // A date of 0 comes out as NULL. Joining NULL with || would turn the whole row into NULL, so
  // ifnull puts a dash in its place. The query asks for no order: the D record comes first because
  // its key is lower, although it was inserted second.
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT Site || '|' || Dir || '|' || Type || '|' || Name || '|' ||"
                               " Size || '|' || ifnull(Date, '-') FROM records",
                               -1, &query, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  std::vector<std::string> rows;
  while (sqlite3_step(query) == SQLITE_ROW)
    rows.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(query, 0)));
  sqlite3_finalize(query);
  sqlite3_close(db);
  EXPECT_EQ(rows, (std::vector<std::string>{"ftp.a.org|/pub|D|sub|0|-",
                                            "ftp.a.org|/pub|F|release notes.txt|1234|2019-03-04"}));
}

TEST_F(TableStoreTest, RecordsComeBackInKeyOrderAndPersist) {
  CreateAndOpen();
  for (const Entry &e : Sample())
    ASSERT_EQ(Insert(e), TBL_OK) << e;
  EXPECT_EQ(Scan(), SortedByKey(Sample()));

  // Restarting drops all handles and cursors, so what follows must come from the file.
  ASSERT_EQ(TableEngineStop(), TBL_OK);
  ASSERT_EQ(TableEngineStart("Tavrolin", 0), TBL_OK);
  Open();
  // A fresh table stands before its first record.
  std::vector<Entry> entries;
  while (RecordNext(table_) == TBL_OK)
    entries.push_back(Current());
  EXPECT_EQ(entries, SortedByKey(Sample()));
  // At the end the last record stays current.
  EXPECT_EQ(RecordNext(table_), TBL_END_OF_TABLE);
  // The end has been reported twice by now, once to end the loop and once just above, and neither
  // moved the cursor.
  EXPECT_EQ(Current(), entries.back());
}

// The key is site, directory, type and name. A new size alone does not make a new key, so the
// second insert is refused and size 1 stays stored. With type D the same name goes in, and it
// sorts ahead of the F record.
TEST_F(TableStoreTest, DuplicateKeyIsAKeyViolationAndKeepsTheStoredRecord) {
  CreateAndOpen();
  Entry first{"s", "/d", "F", "n", 1, 2};
  ASSERT_EQ(Insert(first), TBL_OK);
  Entry again = first;
  again.size = 99;
  EXPECT_EQ(Insert(again), TBL_KEY_VIOLATION);
  again.type = "D"; // same name, other type: another key
  EXPECT_EQ(Insert(again), TBL_OK);
  EXPECT_EQ(Scan(), (std::vector<Entry>{again, first}));
}

// The cursor moves even when the answer is TBL_RECORD_NOT_FOUND, so each case checks the status
// and also the record it landed on.
TEST_F(TableStoreTest, KeySearchPositionsOnFirstRecordNotBelowTheKey) {
  CreateAndOpen();
  for (const Entry &e : Sample())
    ASSERT_EQ(Insert(e), TBL_OK);
  struct Case {
    const char *what, *site, *dir;
    TableStatus status;
    const char *foundDir, *foundName; // current record afterwards
  };
  // Fields are compared whole: "/p" does not match "/pu" but lands on it as the next higher
  // directory. "ftp.a.orga" is above all of ftp.a.org and below ftp.b.org, so that search ends at
  // zeta.zip.
  const Case cases[] = {
      {"exact directory", "ftp.a.org", "/pub", TBL_OK, "/pub", "sub"},
      {"prefix of a directory", "ftp.a.org", "/p", TBL_RECORD_NOT_FOUND, "/pu", "x"},
      {"between directories", "ftp.a.org", "/pub/a", TBL_RECORD_NOT_FOUND, "/pub/sub", "a.txt"},
      {"between sites", "ftp.a.orga", "", TBL_RECORD_NOT_FOUND, "/pub", "zeta.zip"},
      {"before everything", "", "", TBL_RECORD_NOT_FOUND, "/pu", "x"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(SearchDir(c.site, c.dir), c.status) << c.what;
    Entry e = Current();
    EXPECT_EQ(e.dir, c.foundDir) << c.what;
    EXPECT_EQ(e.name, c.foundName) << c.what;
  }

  // Nothing at or after the key: the cursor keeps its place.
  EXPECT_EQ(SearchDir("ftp.z.org", "/"), TBL_END_OF_TABLE);
  EXPECT_EQ(Current().name, "x");

  // A full-key search finds one file; numbers other than the key don't matter.
  RecordClear(record_);
  RecordPutText(record_, kSite, "ftp.a.org");
  RecordPutText(record_, kDir, "/pub");
  RecordPutText(record_, kType, "F");
  RecordPutText(record_, kName, "readme");
  // Size and date were cleared and are still blank in the buffer, yet the record with size 30 is
  // found.
  EXPECT_EQ(KeySearch(table_, record_, 4, 0), TBL_OK);
  EXPECT_EQ(Current().size, 30);

  // The number of key fields must be 1 to 4 here, and the last argument must be 0.
  EXPECT_EQ(KeySearch(table_, record_, 0, 0), TBL_OUT_OF_RANGE);
  EXPECT_EQ(KeySearch(table_, record_, 5, 0), TBL_OUT_OF_RANGE);
  EXPECT_EQ(KeySearch(table_, record_, 4, 1), TBL_INVALID_ARGUMENT);
}

// A deleted record leaves the cursor in the gap it stood in: reading or deleting there answers
// TBL_RECORD_NOT_FOUND, while RecordNext still goes to the following record.
TEST_F(TableStoreTest, DeleteThenNextReachesTheRecordAfterTheDeletedOne) {
  CreateAndOpen();
  for (const Entry &e : Sample())
    ASSERT_EQ(Insert(e), TBL_OK);
  // Remove one directory's entries as the listing capture does.
  ASSERT_EQ(SearchDir("ftp.a.org", "/pub"), TBL_OK);
  int removed = 0;
  // Each round deletes the current record and steps on. After sub, README, b, readme and the
  // high-byte name, RecordNext reaches a.txt in /pub/sub. Its directory differs, so the loop ends
  // with five removed.
  for (;;) {
    Entry e = Current();
    if (e.site != "ftp.a.org" || e.dir != "/pub")
      break;
    ASSERT_EQ(RecordDelete(table_), TBL_OK);
    ++removed;
    EXPECT_EQ(RecordRead(table_, record_), TBL_RECORD_NOT_FOUND);
    EXPECT_EQ(RecordDelete(table_), TBL_RECORD_NOT_FOUND);
    if (RecordNext(table_) != TBL_OK)
      break;
  }
  EXPECT_EQ(removed, 5);
  std::vector<Entry> left;
  for (const Entry &e : SortedByKey(Sample()))
    if (e.site != "ftp.a.org" || e.dir != "/pub")
      left.push_back(e);
  EXPECT_EQ(Scan(), left); // /pu, /pub/sub and the other site's /pub stay

  // Deleting the last record leaves nothing after it.
  ASSERT_EQ(SearchDir("ftp.b.org", "/pub"), TBL_OK);
  ASSERT_EQ(RecordDelete(table_), TBL_OK);
  EXPECT_EQ(RecordNext(table_), TBL_END_OF_TABLE);
}

// Two handles on one file have separate cursors but see the same records. RecordNext looks for the
// record after the current key at the time of the call, so the order of the inserts, deletes and
// steps below matters.
TEST_F(TableStoreTest, ScanSeesChangesMadeWhileItRuns) {
  CreateAndOpen();
  for (const char *name : {"a", "c", "e"})
    ASSERT_EQ(Insert({"s", "/", "F", name, 0, 0}), TBL_OK);
  int16_t other = 0, otherRecord = 0;
  ASSERT_EQ(TableOpen(path_.c_str(), &other, 0, 0), TBL_OK);
  ASSERT_EQ(RecordBufferOpen(other, &otherRecord), TBL_OK);
  // The array holds the 32 characters of a name and the terminating zero. The read overwrites the
  // buffer it is given.
  auto nameAt = [](int16_t table, int16_t record) {
    char name[33] = "";
    EXPECT_EQ(RecordRead(table, record), TBL_OK);
    EXPECT_EQ(RecordGetText(record, kName, sizeof name, name), TBL_OK);
    return std::string(name);
  };

  // An insert through another handle on the same file shows up at once.
  ASSERT_EQ(RecordFirst(table_), TBL_OK);
  ASSERT_EQ(RecordFirst(other), TBL_OK);
  RecordPutText(otherRecord, kSite, "s");
  RecordPutText(otherRecord, kDir, "/");
  RecordPutText(otherRecord, kType, "F");
  RecordPutText(otherRecord, kName, "b");
  ASSERT_EQ(RecordInsert(other, otherRecord), TBL_OK);
  // table_ stands on "a", so its next record is now the new "b" and not "c".
  ASSERT_EQ(RecordNext(table_), TBL_OK);
  EXPECT_EQ(nameAt(table_, record_), "b");

  // An inserted record becomes current; the scan goes on from it.
  ASSERT_EQ(Insert({"s", "/", "F", "d", 0, 0}), TBL_OK);
  // The insert moved the cursor from "b" to "d", so the step goes to "e" and passes over "c".
  ASSERT_EQ(RecordNext(table_), TBL_OK);
  EXPECT_EQ(nameAt(table_, record_), "e");
  EXPECT_EQ(RecordNext(table_), TBL_END_OF_TABLE);

  // A record deleted ahead of a scan is not reached.
  ASSERT_EQ(RecordFirst(other), TBL_OK);
  ASSERT_EQ(RecordNext(other), TBL_OK);
  EXPECT_EQ(nameAt(other, otherRecord), "b");
  // The buffer still holds "e" as last read, with the same site, directory and type. Changing the
  // name alone completes the key of "c".
  RecordPutText(record_, kName, "c");
  ASSERT_EQ(KeySearch(table_, record_, 4, 0), TBL_OK);
  ASSERT_EQ(RecordDelete(table_), TBL_OK);
  // The other cursor still stands on "b". With "c" gone the next record is "d".
  ASSERT_EQ(RecordNext(other), TBL_OK);
  EXPECT_EQ(nameAt(other, otherRecord), "d");
}

// Follows one table through a batch given up, a batch kept and a batch cut off by closing, with a
// scan after each to show what remained.
TEST_F(TableStoreTest, BatchIsAllOrNothing) {
  CreateAndOpen();
  ASSERT_EQ(Insert({"s", "/", "F", "kept", 1, 0}), TBL_OK);

  ASSERT_EQ(BatchBegin(table_), TBL_OK);
  // Batches do not nest. The refused call leaves the first batch open, and the steps below still
  // run in it.
  EXPECT_EQ(BatchBegin(table_), TBL_INVALID_ARGUMENT);
  ASSERT_EQ(Insert({"s", "/", "F", "undone", 2, 0}), TBL_OK);
  // "kept" sorts before "undone", so this deletes the record that was there before the batch. The
  // batch then holds one insert and one delete to undo.
  ASSERT_EQ(RecordFirst(table_), TBL_OK);
  ASSERT_EQ(RecordDelete(table_), TBL_OK);
  EXPECT_EQ(Scan().size(), 1u); // the batch sees its own changes
  ASSERT_EQ(BatchEnd(table_, false), TBL_OK);
  EXPECT_EQ(Scan(), (std::vector<Entry>{{"s", "/", "F", "kept", 1, 0}}));

  // A key violation inside a batch loses only that record.
  ASSERT_EQ(BatchBegin(table_), TBL_OK);
  ASSERT_EQ(Insert({"s", "/", "F", "new", 3, 0}), TBL_OK);
  EXPECT_EQ(Insert({"s", "/", "F", "kept", 4, 0}), TBL_KEY_VIOLATION);
  ASSERT_EQ(BatchEnd(table_, true), TBL_OK);
  // The batch has already ended, so there is nothing left to end.
  EXPECT_EQ(BatchEnd(table_, true), TBL_INVALID_ARGUMENT);
  EXPECT_EQ(Scan().size(), 2u);

  // Closing the table in the middle of a batch undoes it.
  ASSERT_EQ(BatchBegin(table_), TBL_OK);
  ASSERT_EQ(Insert({"s", "/", "F", "lost", 5, 0}), TBL_OK);
  ASSERT_EQ(TableClose(table_), TBL_OK);
  EXPECT_EQ(RecordClear(record_), TBL_INVALID_RECORD_HANDLE); // closed with its table
  Open();
  EXPECT_EQ(Scan().size(), 2u);
}

// Covers the limits of the field calls: widths, cut texts, wrong types and wrong arguments. A
// refused call must leave the buffer's fields as they were, which the last two lines check on the
// date.
TEST_F(TableStoreTest, FieldValuesRoundTripAndRefuseWhatDoesNotFit) {
  CreateAndOpen();
  std::string fullName(32, 'n');
  ASSERT_EQ(Insert({"s", "/", "F", fullName, -1, 730000}), TBL_OK);
  ASSERT_EQ(RecordClear(record_), TBL_OK);
  char text[33];
  // Starts at a value other than 0 to show that reading a blank number really writes the 0.
  int32_t number = 7;
  // Cleared fields are blank.
  EXPECT_EQ(RecordGetText(record_, kName, sizeof text, text), TBL_OK);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(RecordGetInteger(record_, kSize, &number), TBL_OK);
  EXPECT_EQ(number, 0);

  ASSERT_EQ(RecordFirst(table_), TBL_OK);
  ASSERT_EQ(RecordRead(table_, record_), TBL_OK);
  EXPECT_EQ(RecordGetText(record_, kName, 33, text), TBL_OK);
  EXPECT_EQ(text, fullName);
  // A destination one byte short gets the text cut, and says so.
  EXPECT_EQ(RecordGetText(record_, kName, 32, text), TBL_BUFFER_TOO_SMALL);
  EXPECT_EQ(text, std::string(31, 'n'));
  EXPECT_EQ(RecordGetText(record_, kType, 1, text), TBL_BUFFER_TOO_SMALL);
  EXPECT_STREQ(text, "");

  // A text longer than its field leaves the field as it was.
  EXPECT_EQ(RecordPutText(record_, kName, (fullName + "x").c_str()), TBL_OUT_OF_RANGE);
  EXPECT_EQ(RecordPutText(record_, kType, "FD"), TBL_OUT_OF_RANGE);
  EXPECT_EQ(RecordGetText(record_, kName, sizeof text, text), TBL_OK);
  EXPECT_EQ(text, fullName);

  struct Case {
    const char *what;
    TableStatus got, expected;
  };
  int32_t date = 0;
  // The calls run here, in list order, while the array is filled; the loop below just compares
  // results. Handles run from 1 to 6, so 0 and 7 lie just outside.
  const Case cases[] = {
      {"text into a number", RecordPutText(record_, kSize, "1"), TBL_TYPE_MISMATCH},
      {"number into a text", RecordPutInteger(record_, kName, 1), TBL_TYPE_MISMATCH},
      {"date into a number", RecordPutDate(record_, kSize, 1), TBL_TYPE_MISMATCH},
      {"number from a date", RecordGetInteger(record_, kDate, &number), TBL_TYPE_MISMATCH},
      {"text from a number", RecordGetText(record_, kSize, sizeof text, text), TBL_TYPE_MISMATCH},
      {"field handle 0", RecordPutInteger(record_, 0, 1), TBL_INVALID_FIELD_HANDLE},
      {"field handle past the last", RecordGetDate(record_, 7, &date), TBL_INVALID_FIELD_HANDLE},
      {"null text", RecordPutText(record_, kName, nullptr), TBL_INVALID_ARGUMENT},
      {"null destination", RecordGetText(record_, kName, 10, nullptr), TBL_INVALID_ARGUMENT},
      {"zero size", RecordGetText(record_, kName, 0, text), TBL_INVALID_ARGUMENT},
      {"null number", RecordGetInteger(record_, kSize, nullptr), TBL_INVALID_ARGUMENT},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.got, c.expected) << c.what;
  // One of the refused calls tried to read this field as a number; the date from the stored record
  // is still in the buffer.
  EXPECT_EQ(RecordGetDate(record_, kDate, &date), TBL_OK);
  EXPECT_EQ(date, 730000);
}

// A buffer belongs to the table it was opened on, so a valid buffer is refused when it is paired
// with another open table.
TEST_F(TableStoreTest, BadHandlesAreRefused) {
  CreateAndOpen();
  int16_t other = 0, otherRecord = 0;
  ASSERT_EQ(TableOpen(path_.c_str(), &other, 0, 0), TBL_OK);
  ASSERT_EQ(RecordBufferOpen(other, &otherRecord), TBL_OK);
  int16_t closed = 0;
  // Opened and closed at once to get a handle that was valid before. No buffer is opened after it,
  // so the number is not given out again.
  ASSERT_EQ(RecordBufferOpen(table_, &closed), TBL_OK);
  ASSERT_EQ(RecordBufferClose(closed), TBL_OK);
  struct Case {
    const char *what;
    TableStatus got, expected;
  };
  int16_t handle = 0;
  // These calls too run while the array is filled. The last case relies on no earlier one having
  // moved the second table's cursor, which still stands before its first record.
  const Case cases[] = {
      {"table 0", RecordFirst(0), TBL_INVALID_TABLE_HANDLE},
      {"negative table", RecordNext(-1), TBL_INVALID_TABLE_HANDLE},
      {"table past the slots", RecordDelete(999), TBL_INVALID_TABLE_HANDLE},
      {"free table slot", TableClose(20), TBL_INVALID_TABLE_HANDLE},
      {"buffer of another table", RecordRead(table_, otherRecord), TBL_INVALID_RECORD_HANDLE},
      {"insert from another table", RecordInsert(other, record_), TBL_INVALID_RECORD_HANDLE},
      {"closed buffer", RecordClear(closed), TBL_INVALID_RECORD_HANDLE},
      {"buffer 0", RecordPutInteger(0, kSize, 1), TBL_INVALID_RECORD_HANDLE},
      {"field of a bad table", TableFieldHandle(0, "Site", &handle), TBL_INVALID_TABLE_HANDLE},
      {"search with a bad buffer", KeySearch(table_, 500, 1, 0), TBL_INVALID_RECORD_HANDLE},
      {"null table out", TableOpen(path_.c_str(), nullptr, 0, 0), TBL_INVALID_ARGUMENT},
      {"secondary index order", TableOpen(path_.c_str(), &handle, 1, 0), TBL_INDEX_NOT_FOUND},
      {"no current record", RecordRead(other, otherRecord), TBL_RECORD_NOT_FOUND},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.got, c.expected) << c.what;
}

// Goes through a missing file, plain junk, a foreign database, an empty file and a table cut in
// half. Opening must answer with a status in each case.
TEST_F(TableStoreTest, TableFilesThatCannotBeUsedGiveAStatus) {
  const std::string file = path_ + ".db";
  EXPECT_EQ(TableOpen(path_.c_str(), &table_, 0, 0), TBL_TABLE_NOT_FOUND);
  EXPECT_EQ(TableAddIndex(path_.c_str(), 4, kKeyFields, 0), TBL_TABLE_NOT_FOUND);
  EXPECT_EQ(TableOpen("", &table_, 0, 0), TBL_INVALID_TABLE_NAME);

  std::ofstream(file) << std::string(5000, 'j');
  EXPECT_EQ(TableOpen(path_.c_str(), &table_, 0, 0), TBL_CORRUPTED) << "not a database";

  sqlite3 *db = nullptr;
  // The junk has to go first, since sqlite3_open would otherwise open that file instead of
  // starting a new database.
  fs::remove(file);
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  EXPECT_EQ(TableOpen(path_.c_str(), &table_, 0, 0), TBL_CORRUPTED) << "someone else's database";

  // SQLite itself accepts an empty file as an empty database, so the store has to notice that its
  // own tables are missing.
  std::ofstream(file, std::ios::trunc).close();
  EXPECT_EQ(TableOpen(path_.c_str(), &table_, 0, 0), TBL_CORRUPTED) << "empty file";

  // Creating over an unusable file replaces it; a table cut short in the
  // middle of its records is then caught.
  CreateAndOpen();
  ASSERT_EQ(BatchBegin(table_), TBL_OK);
  // Enough records that halving the file takes away part of their data and not just unused space.
  for (int i = 0; i < 3000; ++i)
    ASSERT_EQ(Insert({"site", "/dir", "F", "file" + std::to_string(i), i, i}), TBL_OK);
  ASSERT_EQ(BatchEnd(table_, true), TBL_OK);
  ASSERT_EQ(TableClose(table_), TBL_OK);
  fs::resize_file(file, fs::file_size(file) / 2);
  TableStatus status = TableOpen(path_.c_str(), &table_, 0, 0);
  // The damage may show at open or later, when the scan reaches the missing part. Either way
  // status holds the final answer, and an ordinary TBL_END_OF_TABLE would fail the check.
  if (status == TBL_OK) {
    RecordBufferOpen(table_, &record_);
    while ((status = RecordNext(table_)) == TBL_OK)
      ;
  }
  EXPECT_EQ(status, TBL_CORRUPTED) << "truncated";
}

// "plain" is a regular file, so a path below it cannot be created whatever the permissions. The
// second half shows that an open table can be neither created again nor given an index.
TEST_F(TableStoreTest, CreateFailsUnderAFileOrOnAnOpenTable) {
  std::ofstream(dir_ / "plain") << "x";
  std::string underFile = (dir_ / "plain" / "tvldb").string();
  EXPECT_EQ(TableCreate(underFile.c_str(), 6, kNames, kTypes), TBL_NO_ACCESS);

  CreateAndOpen();
  EXPECT_EQ(TableCreate(path_.c_str(), 6, kNames, kTypes), TBL_TABLE_OPEN);
  EXPECT_EQ(TableAddIndex(path_.c_str(), 1, kDateField, 2), TBL_TABLE_OPEN);

}

// Any failure status will do, but no file may be left behind.
TEST_F(TableStoreTest, CreateFailsInAReadOnlyDirectory) {
  // Root is not bound by the permission bits, so the create would succeed.
  if (geteuid() == 0)
    GTEST_SKIP() << "a read-only directory does not stop root";
  fs::path readOnly = dir_ / "readonly";
  fs::create_directory(readOnly);
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
  std::string inReadOnly = (readOnly / "tvldb").string();
  EXPECT_NE(TableCreate(inReadOnly.c_str(), 6, kNames, kTypes), TBL_OK);
  EXPECT_FALSE(fs::exists(inReadOnly + ".db"));
}

// Each bad argument has its own status, and a refused create must leave no file. The index checks
// at the end need a real table, so they come after a create that succeeds.
TEST_F(TableStoreTest, CreateAndAddIndexCheckTheirArguments) {
  const char *const dupNames[] = {"Site", "SITE"};
  const char *const twoTypes[] = {"A10", "N"};
  const char *const emptyName[] = {"Site", ""};
  const int16_t notLeading[] = {2};
  const int16_t outOfRange[] = {7};
  struct Case {
    const char *what;
    // Kept as a function so that the call runs inside the loop, right before the check that no
    // file appeared.
    std::function<TableStatus()> call;
    TableStatus expected;
  };
  auto create = [&](int16_t count, const char *const *names, std::vector<const char *> types) {
    // Copies the list of types into the returned function, because create's own parameter is gone
    // when the call is made. The names are kept as a pointer and must outlive the cases.
    return [=, this] { return TableCreate(path_.c_str(), count, names, types.data()); };
  };
  const Case cases[] = {
      {"names differing in case only", create(2, dupNames, {"A10", "N"}), TBL_INVALID_FIELD_NAME},
      {"empty name", create(2, emptyName, {"A10", "N"}), TBL_INVALID_FIELD_NAME},
      {"no fields", create(0, kNames, {}), TBL_OUT_OF_RANGE},
      {"text width 0", create(1, kNames, {"A0"}), TBL_INVALID_ARGUMENT},
      {"text width 256", create(1, kNames, {"A256"}), TBL_INVALID_ARGUMENT},
      {"unknown type", create(1, kNames, {"X"}), TBL_INVALID_ARGUMENT},
      {"number with width", create(1, kNames, {"N5"}), TBL_INVALID_ARGUMENT},
      {"null type", create(1, kNames, {nullptr}), TBL_INVALID_ARGUMENT},
      {"null path", [&] { return TableCreate(nullptr, 2, kNames, twoTypes); }, TBL_INVALID_TABLE_NAME},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_FALSE(fs::exists(path_ + ".db")) << c.what;
  }

  ASSERT_EQ(TableCreate(path_.c_str(), 6, kNames, kTypes), TBL_OK);
  // In order: a key that skips field 1, a field number past the sixth, and an index mode that is
  // neither 0 nor 2.
  EXPECT_EQ(TableAddIndex(path_.c_str(), 1, notLeading, 0), TBL_INVALID_ARGUMENT);
  EXPECT_EQ(TableAddIndex(path_.c_str(), 1, outOfRange, 2), TBL_OUT_OF_RANGE);
  EXPECT_EQ(TableAddIndex(path_.c_str(), 1, kDateField, 1), TBL_INVALID_ARGUMENT);
  ASSERT_EQ(TableAddIndex(path_.c_str(), 4, kKeyFields, 0), TBL_OK);
  // A table has at most one primary key; the same request succeeds the first time and is refused
  // the second.
  EXPECT_EQ(TableAddIndex(path_.c_str(), 4, kKeyFields, 0), TBL_ALREADY_INDEXED);
}

// Starts without a primary key and adds it later, first with a duplicate in the way and then
// without. The table is closed before each attempt, since an open one is refused.
TEST_F(TableStoreTest, PrimaryIndexAddedToAFilledTableKeepsItsRecords) {
  ASSERT_EQ(TableCreate(path_.c_str(), 6, kNames, kTypes), TBL_OK);
  ASSERT_EQ(TableAddIndex(path_.c_str(), 1, kDateField, 2), TBL_OK);
  Open();
  // Without a key: insertion order, duplicates allowed, no key search.
  std::vector<Entry> entries = Sample();
  for (const Entry &e : entries)
    ASSERT_EQ(Insert(e), TBL_OK);
  ASSERT_EQ(Insert(entries[0]), TBL_OK);
  EXPECT_EQ(KeySearch(table_, record_, 1, 0), TBL_NOT_INDEXED);
  std::vector<Entry> expected = entries;
  expected.push_back(entries[0]);
  EXPECT_EQ(Scan(), expected);

  // A duplicate key refuses the index and leaves the table as it was.
  ASSERT_EQ(TableClose(table_), TBL_OK);
  EXPECT_EQ(TableAddIndex(path_.c_str(), 4, kKeyFields, 0), TBL_KEY_VIOLATION);
  Open();
  EXPECT_EQ(Scan(), expected);

  // In insertion order the first record is one of the two copies of entries[0]. Deleting it leaves
  // the copy at the end, so the keys are unique and the index can be added.
  ASSERT_EQ(RecordFirst(table_), TBL_OK);
  ASSERT_EQ(RecordDelete(table_), TBL_OK);
  ASSERT_EQ(RecordNext(table_), TBL_OK);
  EXPECT_EQ(Current(), entries[1]);
  ASSERT_EQ(TableClose(table_), TBL_OK);

  ASSERT_EQ(TableAddIndex(path_.c_str(), 4, kKeyFields, 0), TBL_OK);
  Open();
  EXPECT_EQ(Scan(), SortedByKey(entries));
}

// Walks the calendar in order and expects consecutive numbers. Starting from 31 December 1899
// gives 1 January 1900 a value to follow.
TEST(TableDates, EveryDayFrom1900To2099IsOneMoreAndDecodesBack) {
  int32_t previous = 0;
  ASSERT_EQ(TableDateEncode(12, 31, 1899, &previous), TBL_OK);
  int days = 0;
  for (int16_t year = 1900; year <= 2099; ++year) {
    for (int16_t month = 1; month <= 12; ++month) {
      for (int16_t day = 1; day <= 31; ++day) {
        int32_t date = 0;
        TableStatus status = TableDateEncode(month, day, year, &date);
        // previous stays as it was, so the first valid day after the gap must still be one more: 1
        // March 1900 follows 28 February directly.
        if (status == TBL_INVALID_DATE)
          continue; // the 31st of a short month and the like
        ASSERT_EQ(status, TBL_OK);
        ASSERT_EQ(date, previous + 1) << year << "-" << month << "-" << day;
        int16_t m = 0, d = 0, y = 0;
        ASSERT_EQ(TableDateDecode(date, &m, &d, &y), TBL_OK);
        // Decoding hands back month, day, year, the order encoding takes them in; the comparison
        // merely lists the year first.
        ASSERT_EQ(std::tie(y, m, d), std::tie(year, month, day)) << date;
        previous = date;
        ++days;
      }
    }
  }
  // From 1900 to 2096 there are 50 years divisible by four; without 1900 that leaves 49, so 73049
  // days. The count also catches a refused 31 December 2099, which no later day would reveal.
  EXPECT_EQ(days, 200 * 365 + 49); // 1900 is not a leap year, 2000 is
}

// Covers months and days just outside their ranges, short months, both century rules for leap
// years, and year 0.
TEST(TableDates, DatesThatDoNotExistAreInvalid) {
  struct Case {
    int16_t month, day, year;
  };
  const Case invalid[] = {{2, 29, 1900}, {2, 30, 2000}, {4, 31, 1995}, {13, 1, 1995},
                          {0, 1, 1995},  {1, 0, 1995},  {1, 32, 1995}, {1, 1, 0}};
  for (const Case &c : invalid) {
    int32_t date = 0;
    EXPECT_EQ(TableDateEncode(c.month, c.day, c.year, &date), TBL_INVALID_DATE)
        << c.year << "-" << c.month << "-" << c.day;
  }
  int32_t first = 0;
  ASSERT_EQ(TableDateEncode(1, 1, 1, &first), TBL_OK);
  // Numbering starts at 1 January of year 1, so 0 is no date and is free to mean a blank field.
  EXPECT_EQ(first, 1);
  int16_t m = 0, d = 0, y = 0;
  EXPECT_EQ(TableDateDecode(0, &m, &d, &y), TBL_INVALID_DATE);
  EXPECT_EQ(TableDateDecode(-5, &m, &d, &y), TBL_INVALID_DATE);
}

} // namespace

namespace {

// Collects what a range scan visits. Both bounds belong to the range. RecordNext keeps to the
// range begun by RecordFirstInRange, so the loop needs no check of its own; current must read from
// the same table.
std::vector<Entry> RangeScan(int16_t table, int16_t field, int32_t low, int32_t high,
                             const std::function<Entry()> &current) {
  std::vector<Entry> entries;
  for (TableStatus s = RecordFirstInRange(table, field, low, high); s == TBL_OK;
       s = RecordNext(table))
    entries.push_back(current());
  return entries;
}

// The range picks by date, but the records come in key order: sub, README, readme, then the
// high-byte name. Record b lies between README and readme with date 0 and has to be skipped.
TEST_F(TableStoreTest, ARangeScanVisitsTheRecordsInRangeInKeyOrder) {
  CreateAndOpen();
  for (const Entry &e : Sample())
    ASSERT_EQ(Insert(e), TBL_OK);
  std::vector<Entry> expected;
  for (const Entry &e : SortedByKey(Sample()))
    if (e.date >= 700002 && e.date <= 700005)
      expected.push_back(e);
  auto current = [this] { return Current(); };
  EXPECT_EQ(RangeScan(table_, kDate, 700002, 700005, current), expected);
  EXPECT_EQ(RecordNext(table_), TBL_END_OF_TABLE) << "the scan stays at its end";

  // Two records have a negative size, b with the lowest 32-bit value and the high-byte name with
  // -5. The low bound equals b's size, so this also shows that the bound is included.
  std::vector<Entry> negative;
  for (const Entry &e : SortedByKey(Sample()))
    if (e.size < 0)
      negative.push_back(e);
  EXPECT_EQ(RangeScan(table_, kSize, -2147483647 - 1, -1, current), negative)
      << "a number field without an index works the same";

  EXPECT_EQ(RecordFirstInRange(table_, kDate, 800000, 900000), TBL_END_OF_TABLE);
  EXPECT_EQ(RecordFirstInRange(table_, kName, 0, 1), TBL_TYPE_MISMATCH);
  EXPECT_EQ(RecordFirstInRange(table_, 7, 0, 1), TBL_INVALID_FIELD_HANDLE);
  EXPECT_EQ(Scan(), SortedByKey(Sample())) << "RecordFirst scans the whole table again";
}

// The scan runs sub, README, readme, a.txt. Deleting README must neither end the scan nor lose the
// range: the next record is readme, not b, whose date lies outside.
TEST_F(TableStoreTest, ARangeScanGoesOnAfterDeletingItsRecord) {
  CreateAndOpen();
  for (const Entry &e : Sample())
    ASSERT_EQ(Insert(e), TBL_OK);
  std::vector<Entry> seen;
  for (TableStatus s = RecordFirstInRange(table_, kDate, 700001, 700004); s == TBL_OK;
       s = RecordNext(table_)) {
    // Read before the delete, after which there is no current record to read. The deleted record
    // therefore counts as seen.
    Entry e = Current();
    seen.push_back(e);
    if (e.name == "README") {
      ASSERT_EQ(RecordDelete(table_), TBL_OK);
    }
  }
  std::vector<Entry> expected;
  for (const Entry &e : SortedByKey(Sample()))
    if (e.date >= 700001 && e.date <= 700004)
      expected.push_back(e);
  EXPECT_EQ(seen, expected);
}

// Stages e for the open range replacement.
TableStatus Stage(int16_t table, int16_t record, const Entry &e) {
  // Uses the same buffer that named the range. That is allowed because RangeReplaceBegin has
  // already taken the key fields; the values written here no longer affect the range.
  RecordClear(record);
  RecordPutText(record, kSite, e.site.c_str());
  RecordPutText(record, kDir, e.dir.c_str());
  RecordPutText(record, kType, e.type.c_str());
  RecordPutText(record, kName, e.name.c_str());
  RecordPutInteger(record, kSize, e.size);
  RecordPutDate(record, kDate, e.date);
  return RangeReplaceAdd(table, record);
}

// Begin names the range by its leading key fields, Add stages records, and End applies or drops
// them. Records of the range that were not staged disappear; those outside it, such as /pub/sub,
// stay.
TEST_F(TableStoreTest, ARangeReplacementLeavesExactlyTheStagedRecordsOfItsRange) {
  struct Case {
    const char *name;
    std::vector<Entry> staged;
    bool apply;
  };
  const Entry sub{"ftp.a.org", "/pub", "D", "sub", 0, 700003};
  const std::vector<Case> cases = {
      {"unchanged, changed, new and dropped records; a key staged twice keeps its first",
       {sub,
        {"ftp.a.org", "/pub", "F", "readme", 31, 700009},
        {"ftp.a.org", "/pub", "F", "new", 1, 1},
        {"ftp.a.org", "/pub", "F", "new", 2, 2},
        {"ftp.a.org", "/pub", "F", "README", 40, 700004}},
       true},
      {"nothing staged empties the range", {}, true},
      {"not applied changes nothing", {{"ftp.a.org", "/pub", "F", "new", 1, 1}}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its table anew, so a replacement applied in one cannot affect the next. The
    // first round stops the engine that SetUp started.
    TableEngineStop();
    ASSERT_EQ(TableEngineStart("Tavrolin", 0), TBL_OK);
    CreateAndOpen();
    for (const Entry &e : Sample())
      ASSERT_EQ(Insert(e), TBL_OK);
    // Besides checking that the directory exists, this leaves its site and directory in record_,
    // from which RangeReplaceBegin takes its two key fields.
    ASSERT_EQ(SearchDir("ftp.a.org", "/pub"), TBL_OK);
    ASSERT_EQ(RangeReplaceBegin(table_, record_, 2), TBL_OK);
    for (const Entry &e : c.staged)
      ASSERT_EQ(Stage(table_, record_, e), TBL_OK);
    ASSERT_EQ(RangeReplaceEnd(table_, c.apply), TBL_OK);

    // Builds the result independently: the records outside the range, or all of them if nothing is
    // applied, and then each staged record whose key is not there yet. The first "new" therefore
    // wins with size 1. The cases end with 7, 3 and 8 records.
    std::vector<Entry> expected;
    for (const Entry &e : Sample())
      if (!c.apply || e.site != "ftp.a.org" || e.dir != "/pub")
        expected.push_back(e);
    if (c.apply)
      for (const Entry &e : c.staged)
        if (std::none_of(expected.begin(), expected.end(),
                         [&](const Entry &k) { return k.Key() == e.Key(); }))
          expected.push_back(e);
    EXPECT_EQ(Scan(), SortedByKey(expected));
    // The bounds take in all dates used here, including 0, so a stale or missing index entry would
    // change the count.
    std::vector<Entry> byDate;
    for (TableStatus s = RecordFirstInRange(table_, kDate, 0, 800000); s == TBL_OK;
         s = RecordNext(table_))
      byDate.push_back(Current());
    EXPECT_EQ(byDate.size(), expected.size()) << "the date index follows";
    TableClose(table_);
    fs::remove(path_ + ".db");
  }
}

// Begin, Add and End must come in that order, one replacement at a time per table, and an
// enclosing batch can still undo an applied replacement.
TEST_F(TableStoreTest, ARangeReplacementChecksItsUseAndIsUndoneWithItsBatch) {
  CreateAndOpen();
  for (const Entry &e : Sample())
    ASSERT_EQ(Insert(e), TBL_OK);
  const Entry outside{"ftp.b.org", "/pub", "F", "x", 1, 1};
  EXPECT_EQ(Stage(table_, record_, outside), TBL_INVALID_ARGUMENT) << "nothing begun";
  EXPECT_EQ(RangeReplaceEnd(table_, true), TBL_INVALID_ARGUMENT);
  ASSERT_EQ(SearchDir("ftp.a.org", "/pub"), TBL_OK);
  EXPECT_EQ(RangeReplaceBegin(table_, record_, 0), TBL_OUT_OF_RANGE);
  EXPECT_EQ(RangeReplaceBegin(table_, record_, 5), TBL_OUT_OF_RANGE);

  ASSERT_EQ(BatchBegin(table_), TBL_OK);
  ASSERT_EQ(RangeReplaceBegin(table_, record_, 2), TBL_OK);
  EXPECT_EQ(RangeReplaceBegin(table_, record_, 2), TBL_INVALID_ARGUMENT) << "one at a time";
  // Refusing this record leaves the replacement usable: the next one is staged and applied.
  EXPECT_EQ(Stage(table_, record_, outside), TBL_OUT_OF_RANGE);
  ASSERT_EQ(Stage(table_, record_, {"ftp.a.org", "/pub", "F", "only", 1, 1}), TBL_OK);
  ASSERT_EQ(RangeReplaceEnd(table_, true), TBL_OK);
  // The five records of the directory give way to one, and the three outside it remain.
  EXPECT_EQ(Scan().size(), 4u) << "the batch sees the replacement";
  ASSERT_EQ(BatchEnd(table_, false), TBL_OK);
  EXPECT_EQ(Scan(), SortedByKey(Sample()));

  // Closing the table drops a replacement begun on it.
  ASSERT_EQ(SearchDir("ftp.a.org", "/pub"), TBL_OK);
  ASSERT_EQ(RangeReplaceBegin(table_, record_, 2), TBL_OK);
  ASSERT_EQ(TableClose(table_), TBL_OK);
  Open();
  ASSERT_EQ(SearchDir("ftp.a.org", "/pub"), TBL_OK);
  // If the earlier replacement were still pending, this would answer TBL_INVALID_ARGUMENT.
  EXPECT_EQ(RangeReplaceBegin(table_, record_, 2), TBL_OK);
  EXPECT_EQ(RangeReplaceEnd(table_, false), TBL_OK);
  EXPECT_EQ(Scan(), SortedByKey(Sample()));
}

} // namespace
