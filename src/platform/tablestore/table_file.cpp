// Creating table files, adding their indexes and reading their layout back.
#include "platform/tablestore/engine_state.h"
#include "platform/tablestore/table_file.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tablestore {
namespace {

// Creates table files, adds keys and indexes to closed ones, and reads a file's layout back for
// opening. The field names and types go into tvl_fields, while the records sit in tvl_records
// under plain numbered columns, so the two must agree in count and order. What creation writes,
// ReadLayout parses and checks again, and both opening a table and adding an index depend on that
// check. Changes to an existing file's key run inside one transaction, so a failure leaves the old
// table in place.
constexpr int kFormatVersion = 1;
constexpr int kMaxFields = 255;
constexpr int kMaxTextWidth = 255;

// Accepts N or D alone, or A with a width of 1 to 255, in either case. "a40" gives kind A, then
// widths 4 and 40. "A0" and "A256" fail the final range check, after field has already been
// changed, so callers must drop the field on false.
bool ParseFieldType(const char *text, FieldDef &field) {
  if (text == nullptr || text[0] == '\0')
    return false;
  char kind = static_cast<char>(toupper(static_cast<unsigned char>(text[0])));
  if (kind == 'N' || kind == 'D') {
    field.type = kind == 'N' ? FieldType::Number : FieldType::Date;
    return text[1] == '\0';
  }
  // At most three digits can follow the A, which keeps width at 999 or less and the sum below from
  // overflowing.
  if (kind != 'A' || text[1] == '\0' || strlen(text) > 4)
    return false;
  int width = 0;
  for (const char *p = text + 1; *p != '\0'; ++p) {
    if (!isdigit(static_cast<unsigned char>(*p)))
      return false;
    width = width * 10 + (*p - '0');
  }
  field.type = FieldType::Text;
  field.width = width;
  return width >= 1 && width <= kMaxTextWidth;
}

// The inverse of ParseFieldType, used for the type column of tvl_fields. Number and Date are
// written as their enumerator's character value, so those values must stay letters that
// ParseFieldType accepts, or ReadLayout rejects the file.
std::string TypeText(const FieldDef &field) {
  if (field.type == FieldType::Text)
    return Sql({"A", std::to_string(field.width)});
  return std::string(1, static_cast<char>(field.type));
}

bool SameName(const std::string &a, const std::string &b) {
  // The sizes are compared first because strncasecmp looks at a.size() characters only: "Name"
  // would otherwise match "Name2".
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Column definitions for tvl_records. Texts are stored as blobs: names from
// listings need not be UTF-8, which SQLite's text type assumes, and blobs
// compare byte by byte. Blanks are stored as empty and 0 so that every key
// column is NOT NULL and compares without SQL's NULL rules.
std::string ColumnDefinitions(const Layout &layout) {
  std::string sql;
  for (size_t i = 0; i < layout.fields.size(); ++i) {
    if (i > 0)
      sql += ", ";
    // Columns are named by position, so a field's own name never has to be a valid column name
    // here. A text field followed by a number gives "c1 BLOB NOT NULL DEFAULT x'', c2 INTEGER NOT
    // NULL DEFAULT 0".
    sql += "c";
    sql += std::to_string(i + 1);
    sql += layout.fields[i].type == FieldType::Text ? " BLOB NOT NULL DEFAULT x''"
                                                    : " INTEGER NOT NULL DEFAULT 0";
  }
  return sql;
}

// A view with the fields' names over the stored records, texts as text and
// dates as calendar dates, so a person can read the table with the sqlite3
// shell ("SELECT * FROM records").
std::string ReadableView(const Layout &layout) {
  std::string sql = "CREATE VIEW records AS SELECT ";
  for (size_t i = 0; i < layout.fields.size(); ++i) {
    std::string column = "c";
    column += std::to_string(i + 1);
    if (i > 0)
      sql += ", ";
    // Day 1 is 1 January of year 1, hence the minus 1: day 32 adds 31 days and shows 0001-02-01. A
    // blank date is stored as 0 and, as the CASE has no ELSE, shows as NULL.
    if (layout.fields[i].type == FieldType::Text)
      sql += "CAST(" + column + " AS TEXT)";
    else if (layout.fields[i].type == FieldType::Date)
      sql += "CASE WHEN " + column + " > 0 THEN date('0001-01-01', '+' || (" + column +
             " - 1) || ' days') END";
    else
      sql += column;
    std::string name;
    // Inside a quoted SQL name a double quote is written twice; a single one would end the name
    // early and break the statement.
    for (char c : layout.fields[i].name)
      name += c == '"' ? std::string("\"\"") : std::string(1, c);
    sql += " AS \"" + name + "\"";
  }
  return sql + " FROM tvl_records";
}

TableStatus StatusFromError(const std::error_code &error) {
  switch (error.value()) {
  case EACCES:
  case EPERM:
  case ENOTDIR:
  case ENOENT:
    return TBL_NO_ACCESS;
  case EROFS:
    return TBL_WRITE_PROTECTED;
  default:
    return TBL_SYSTEM_ERROR;
  }
}

// A table file and the write-ahead log and index SQLite may keep beside it.
TableStatus RemoveTableFiles(const std::string &file) {
  for (const char *suffix : {"", "-wal", "-shm"}) {
    std::error_code error;
    // A missing file is no error for remove, so this also works when there is no table yet. The
    // log must go too, since a leftover one does not belong to the new database.
    std::filesystem::remove(file + suffix, error);
    if (error)
      return StatusFromError(error);
  }
  return TBL_OK;
}

TableStatus CheckTablePath(const char *path) {
  if (!TheEngine().started)
    return TBL_NOT_STARTED;
  if (path == nullptr || path[0] == '\0')
    return TBL_INVALID_TABLE_NAME;
  // Callers delete or rebuild the file, which must not happen under a connection whose prepared
  // statements depend on the old layout.
  if (IsTableOpen(TableFileName(path)))
    return TBL_TABLE_OPEN;
  return TBL_OK;
}

TableStatus ReadLayoutFromArguments(int16_t fieldCount, const char *const names[],
                                    const char *const types[], Layout &layout) {
  if (fieldCount < 1 || fieldCount > kMaxFields)
    return TBL_OUT_OF_RANGE;
  if (names == nullptr || types == nullptr)
    return TBL_INVALID_ARGUMENT;
  for (int i = 0; i < fieldCount; ++i) {
    FieldDef field;
    if (names[i] == nullptr || names[i][0] == '\0')
      return TBL_INVALID_FIELD_NAME;
    field.name = names[i];
    // Names that differ only in case count as duplicates, because SQLite compares the view's
    // column names without regard to case.
    for (const FieldDef &earlier : layout.fields)
      if (SameName(earlier.name, field.name))
        return TBL_INVALID_FIELD_NAME;
    if (!ParseFieldType(types[i], field))
      return TBL_INVALID_ARGUMENT;
    layout.fields.push_back(field);
  }
  return TBL_OK;
}

// The page size has to be set before the file has any content, and the journal mode cannot switch
// to WAL inside a transaction, so both come before Begin.
TableStatus WriteNewTable(sqlite3 *db, const Layout &layout) {
  // The log mode is kept in the file: set once here, it holds for every open.
  TableStatus status = Execute(db, "PRAGMA page_size=16384; PRAGMA journal_mode=WAL");
  // Declared before the insert statement and so destroyed after it: on failure the statement is
  // finalized first, then the transaction rolls back.
  Transaction transaction(db);
  if (status == TBL_OK)
    status = transaction.Begin();
  if (status == TBL_OK)
    status = Execute(db, Sql({"PRAGMA user_version=", std::to_string(kFormatVersion),
                              "; CREATE TABLE tvl_fields(number INTEGER PRIMARY KEY,"
                              " name TEXT NOT NULL, type TEXT NOT NULL);"
                              " CREATE TABLE tvl_records(",
                              ColumnDefinitions(layout), "); ", ReadableView(layout)}));
  Statement insert;
  if (status == TBL_OK)
    status = Prepare(db, "INSERT INTO tvl_fields VALUES(?, ?, ?)", insert);
  for (size_t i = 0; status == TBL_OK && i < layout.fields.size(); ++i) {
    std::string type = TypeText(layout.fields[i]);
    sqlite3_bind_int(insert.get(), 1, static_cast<int>(i + 1));
    sqlite3_bind_text(insert.get(), 2, layout.fields[i].name.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert.get(), 3, type.c_str(), -1, SQLITE_STATIC);
    status = StatusFromSqlite(sqlite3_step(insert.get()));
    // SQLite refuses new bindings on a statement that has been stepped and not reset. The static
    // bindings are fine because type and the layout outlive the step.
    sqlite3_reset(insert.get());
  }
  if (status == TBL_OK)
    status = transaction.Commit();
  return status;
}

// Field numbers as given, checked against the layout.
TableStatus ReadFieldNumbers(const Layout &layout, int16_t fieldCount,
                             const int16_t fieldNumbers[], std::vector<int> &numbers) {
  int count = static_cast<int>(layout.fields.size());
  if (fieldCount < 1 || fieldCount > count)
    return TBL_OUT_OF_RANGE;
  if (fieldNumbers == nullptr)
    return TBL_INVALID_ARGUMENT;
  // Numbers count from 1 and keep the caller's order, which decides the column order of a
  // secondary index.
  for (int i = 0; i < fieldCount; ++i) {
    if (fieldNumbers[i] < 1 || fieldNumbers[i] > count)
      return TBL_OUT_OF_RANGE;
    numbers.push_back(fieldNumbers[i]);
  }
  return TBL_OK;
}

// A WITHOUT ROWID table keeps the records in key order in one B-tree, so a
// key-order scan reads them straight through. SQLite cannot add a primary key
// to a table, so the records move into a new one.
TableStatus AddPrimaryKey(sqlite3 *db, Layout &layout, const std::vector<int> &numbers) {
  if (layout.keyFields > 0)
    return TBL_ALREADY_INDEXED;
  // Numbers 1, 2 pass; 2, 1 or 1, 3 or 1, 1 do not. ReadLayout accepts no other key, and the
  // cursor builds its key conditions from the leading columns.
  for (size_t i = 0; i < numbers.size(); ++i)
    if (numbers[i] != static_cast<int>(i + 1))
      return TBL_INVALID_ARGUMENT; // the key is always the leading fields
  int count = static_cast<int>(layout.fields.size());
  Transaction transaction(db);
  TableStatus status = transaction.Begin();
  // Dropping the old table drops its indexes as well, so their SQL is saved first. Indexes that
  // SQLite makes by itself have no SQL and are left out.
  std::vector<std::string> indexes;
  Statement listIndexes;
  if (status == TBL_OK)
    status = Prepare(db,
                     "SELECT sql FROM sqlite_schema WHERE type = 'index'"
                     " AND tbl_name = 'tvl_records' AND sql IS NOT NULL",
                     listIndexes);
  while (status == TBL_OK && sqlite3_step(listIndexes.get()) == SQLITE_ROW)
    indexes.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(listIndexes.get(), 0)));
  // SQLite will not drop a table while a query on the connection is still active, so the listing
  // is finalized before the rebuild.
  listIndexes.reset();
  // The view goes first because it names tvl_records, which does not exist between the drop and
  // the rename. Records with equal keys make the INSERT fail with a key violation, and the
  // rollback then restores table, view and indexes.
  if (status == TBL_OK)
    status = Execute(db, Sql({"DROP VIEW IF EXISTS records;"
                              " CREATE TABLE tvl_records_keyed(", ColumnDefinitions(layout),
                              ", PRIMARY KEY(", ColumnList(1, static_cast<int>(numbers.size())),
                              ")) WITHOUT ROWID;"
                              " INSERT INTO tvl_records_keyed SELECT ",
                              ColumnList(1, count),
                              " FROM tvl_records ORDER BY rowid;"
                              " DROP TABLE tvl_records;"
                              " ALTER TABLE tvl_records_keyed RENAME TO tvl_records; ",
                              ReadableView(layout)}));
  // The saved SQL names tvl_records and its columns, so it can only run after the rename.
  for (size_t i = 0; status == TBL_OK && i < indexes.size(); ++i)
    status = Execute(db, indexes[i]);
  if (status == TBL_OK)
    status = transaction.Commit();
  return status;
}

// The name is derived from the numbers: 3, 1 gives tvl_records_by_3_1 on c3,c1. Asking for the
// same index again therefore finds the name taken and succeeds without work. The underscore keeps
// 1, 2 apart from 12.
TableStatus AddSecondaryIndex(sqlite3 *db, const std::vector<int> &numbers) {
  std::string name = "tvl_records_by";
  std::string columns;
  for (int number : numbers) {
    name += "_";
    name += std::to_string(number);
    columns += columns.empty() ? "c" : ",c";
    columns += std::to_string(number);
  }
  return Execute(db, Sql({"CREATE INDEX IF NOT EXISTS ", name, " ON tvl_records(", columns, ")"}));
}

} // namespace

// From 1 to 3 this gives "c1,c2,c3"; a last below first gives an empty text. The names must match
// those in ColumnDefinitions.
std::string ColumnList(int first, int last) {
  std::string list;
  for (int i = first; i <= last; ++i) {
    list += i == first ? "c" : ",c";
    list += std::to_string(i);
  }
  return list;
}

TableStatus ReadLayout(sqlite3 *db, Layout &layout) {
  Statement query;
  TableStatus status = Prepare(db, "PRAGMA user_version", query);
  if (status != TBL_OK)
    return status;
  int rc = sqlite3_step(query.get());
  if (rc != SQLITE_ROW)
    return StatusFromSqlite(rc);
  // A database whose version was never set reports 0 and is turned away here.
  if (sqlite3_column_int(query.get(), 0) != kFormatVersion)
    return TBL_CORRUPTED;

  // Any SQLite file that lacks our tables is as unusable as a damaged one.
  if (Prepare(db, "SELECT number, name, type FROM tvl_fields ORDER BY number", query) != TBL_OK)
    return TBL_CORRUPTED;
  layout = Layout();
  while ((rc = sqlite3_step(query.get())) == SQLITE_ROW) {
    FieldDef field;
    const char *name = reinterpret_cast<const char *>(sqlite3_column_text(query.get(), 1));
    const char *type = reinterpret_cast<const char *>(sqlite3_column_text(query.get(), 2));
    // Field numbers must run 1, 2, 3 without gaps, since a field's place in the vector is also its
    // column number. A NULL type fails inside ParseFieldType.
    if (sqlite3_column_int(query.get(), 0) != static_cast<int>(layout.fields.size() + 1) ||
        name == nullptr || !ParseFieldType(type, field))
      return TBL_CORRUPTED;
    field.name = name;
    layout.fields.push_back(field);
  }
  // The loop also ends on a read error, which must not pass for a table with fewer fields.
  if (rc != SQLITE_DONE)
    return StatusFromSqlite(rc);
  if (layout.fields.empty() || layout.fields.size() > kMaxFields)
    return TBL_CORRUPTED;

  // The columns must be c1..cn, and the primary key (if any) c1..ck in order.
  if (Prepare(db, "SELECT name, pk FROM pragma_table_info('tvl_records')", query) != TBL_OK)
    return TBL_CORRUPTED;
  size_t column = 0;
  while ((rc = sqlite3_step(query.get())) == SQLITE_ROW) {
    ++column;
    const char *name = reinterpret_cast<const char *>(sqlite3_column_text(query.get(), 0));
    int pk = sqlite3_column_int(query.get(), 1);
    if (name == nullptr || Sql({"c", std::to_string(column)}) != name)
      return TBL_CORRUPTED;
    if (pk != 0) {
      // pk is the column's place within the key, counted from 1, or 0 outside it. For a key on
      // c1,c2 keyFields goes 0, 1, 2; for a key on c2 alone, column 2 reports pk 1 and is
      // rejected.
      if (pk != static_cast<int>(column) || layout.keyFields != pk - 1)
        return TBL_CORRUPTED;
      layout.keyFields = pk;
    }
  }
  if (rc != SQLITE_DONE)
    return StatusFromSqlite(rc);
  return column == layout.fields.size() ? TBL_OK : TBL_CORRUPTED;
}

} // namespace tablestore

using namespace tablestore;

TableStatus TableCreate(const char *path, int16_t fieldCount, const char *const names[],
                        const char *const types[]) {
  TableStatus status = CheckTablePath(path);
  if (status != TBL_OK)
    return status;
  Layout layout;
  status = ReadLayoutFromArguments(fieldCount, names, types, layout);
  if (status != TBL_OK)
    return status;
  std::string file = TableFileName(path);
  // An existing table at this path is replaced. The arguments are checked before this point, so a
  // bad field list does not cost the caller the old table.
  status = RemoveTableFiles(file);
  if (status != TBL_OK)
    return status;
  Database db;
  status = OpenDatabase(file, true, db);
  if (status == TBL_OK)
    status = WriteNewTable(db.get(), layout);
  if (status != TBL_OK) {
    // A half-made file would pass for a table the next time someone checks
    // whether the table exists.
    db.reset();
    // The connection is closed first so that it no longer holds the files being removed. The
    // result is ignored so that the caller gets the original failure.
    RemoveTableFiles(file);
  }
  return status;
}

TableStatus TableAddIndex(const char *path, int16_t fieldCount, const int16_t fieldNumbers[],
                          int16_t kind) {
  TableStatus status = CheckTablePath(path);
  if (status != TBL_OK)
    return status;
  if (kind != TBL_INDEX_PRIMARY && kind != TBL_INDEX_SECONDARY)
    return TBL_INVALID_ARGUMENT;
  std::string file = TableFileName(path);
  std::error_code error;
  // Checked up front so that a missing file is reported as not found; opening it without the
  // create flag would give no access instead.
  if (!std::filesystem::is_regular_file(file, error))
    return TBL_TABLE_NOT_FOUND;
  Database db;
  Layout layout;
  std::vector<int> numbers;
  status = OpenDatabase(file, false, db);
  if (status == TBL_OK)
    status = ReadLayout(db.get(), layout);
  if (status == TBL_OK)
    status = ReadFieldNumbers(layout, fieldCount, fieldNumbers, numbers);
  if (status != TBL_OK)
    return status;
  return kind == TBL_INDEX_PRIMARY ? AddPrimaryKey(db.get(), layout, numbers)
                                   : AddSecondaryIndex(db.get(), numbers);
}
