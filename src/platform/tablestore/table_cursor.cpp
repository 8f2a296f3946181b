// The cursor of an open table: moving in key order, searching, reading,
// inserting and deleting records, and batches.
//
// A scan keeps one SQLite statement stepping from record to record, which is
// what makes a key-order scan fast. Any change to the table resets it (see
// ForgetScans); the next move then seeks again to the first record after the
// remembered key, so a scan carries on correctly across inserts and deletes.
#include "platform/tablestore/engine_state.h"

namespace tablestore {
namespace {

std::string Placeholders(int count) {
  std::string list;
  for (int i = 0; i < count; ++i)
    list += i == 0 ? "?" : ",?";
  return list;
}

int FieldCount(const OpenTable &table) { return static_cast<int>(table.layout.fields.size()); }

// The columns that order the records: the primary key, or the insertion order
// of a table that has none.
std::string KeyColumns(const OpenTable &table) {
  return table.layout.keyFields > 0 ? ColumnList(1, table.layout.keyFields) : "rowid";
}

std::string SelectColumns(const OpenTable &table) {
  std::string columns = ColumnList(1, FieldCount(table));
  return table.layout.keyFields > 0 ? columns : Sql({columns, ",rowid"});
}

std::string SelectWhere(const OpenTable &table, const std::string &condition) {
  return Sql({"SELECT ", SelectColumns(table), " FROM tvl_records", condition, " ORDER BY ",
              KeyColumns(table)});
}

void BindValue(sqlite3_stmt *statement, int column, const FieldDef &field, const Value &value,
               sqlite3_destructor_type lifetime) {
  if (field.type == FieldType::Text)
    sqlite3_bind_blob(statement, column, value.text.data(), static_cast<int>(value.text.size()),
                      lifetime);
  else
    sqlite3_bind_int64(statement, column, value.number);
}

// Binds the first count values of row from parameter first on. A statement
// that goes on stepping after the row has moved on needs its own copies
// (transient).
void BindValues(sqlite3_stmt *statement, const OpenTable &table, const Row &row, int count,
                sqlite3_destructor_type lifetime, int first = 1) {
  for (int i = 0; i < count; ++i)
    BindValue(statement, first + i, table.layout.fields[i], row[i], lifetime);
}

void BindCurrentKey(sqlite3_stmt *statement, const OpenTable &table,
                    sqlite3_destructor_type lifetime, int first = 1) {
  if (table.layout.keyFields > 0)
    BindValues(statement, table, table.cursor.row, table.layout.keyFields, lifetime, first);
  else
    sqlite3_bind_int64(statement, first, table.cursor.rowid);
}

// The statements of a range scan on field: from the first record in range,
// and from the first in range after a key. The condition on the field lets
// SQLite read only the records in range through an index on that field and
// sort just those.
TableStatus PrepareRange(OpenTable &table, int field) {
  if (table.rangePrepared == field)
    return TBL_OK;
  table.rangePrepared = 0;
  table.rangeFirst.reset();
  table.rangeAfter.reset();
  int keyCount = table.layout.keyFields > 0 ? table.layout.keyFields : 1;
  std::string inRange = Sql({" WHERE ", ColumnList(field, field), " BETWEEN ? AND ?"});
  TableStatus status = Prepare(table.db.get(), SelectWhere(table, inRange), table.rangeFirst);
  if (status == TBL_OK)
    status = Prepare(table.db.get(),
                     SelectWhere(table, Sql({inRange, " AND (", KeyColumns(table), ") > (",
                                             Placeholders(keyCount), ")"})),
                     table.rangeAfter);
  if (status == TBL_OK)
    table.rangePrepared = field;
  return status;
}

void BindRange(sqlite3_stmt *statement, const Cursor &cursor) {
  sqlite3_bind_int(statement, 1, cursor.rangeLow);
  sqlite3_bind_int(statement, 2, cursor.rangeHigh);
}

void LoadRow(sqlite3_stmt *statement, OpenTable &table) {
  Cursor &cursor = table.cursor;
  int count = FieldCount(table);
  cursor.row.resize(count);
  for (int i = 0; i < count; ++i) {
    if (table.layout.fields[i].type == FieldType::Text) {
      const char *bytes = static_cast<const char *>(sqlite3_column_blob(statement, i));
      cursor.row[i].text.assign(bytes ? bytes : "", sqlite3_column_bytes(statement, i));
    } else {
      cursor.row[i].number = sqlite3_column_int64(statement, i);
    }
  }
  if (table.layout.keyFields == 0)
    cursor.rowid = sqlite3_column_int64(statement, count);
}

void ResetScan(OpenTable &table) {
  if (table.cursor.stepping != nullptr) {
    sqlite3_reset(table.cursor.stepping);
    table.cursor.stepping = nullptr;
  }
}

// Steps a bound query and makes its row the current record; at the end the
// cursor stays where it was.
TableStatus StepTo(OpenTable &table, sqlite3_stmt *statement) {
  table.cursor.stepping = nullptr;
  int rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW) {
    LoadRow(statement, table);
    table.cursor.at = Cursor::At::Record;
    table.cursor.stepping = statement;
    return TBL_OK;
  }
  // Resetting at once ends the read transaction the query holds.
  sqlite3_reset(statement);
  return rc == SQLITE_DONE ? TBL_END_OF_TABLE : StatusFromSqlite(rc);
}

// Runs a bound insert or delete, after resetting the scans it would upset.
TableStatus RunChange(OpenTable &table, sqlite3_stmt *statement) {
  ForgetScans(table.file);
  int rc = sqlite3_step(statement);
  sqlite3_reset(statement);
  return StatusFromSqlite(rc);
}

} // namespace

bool SameKeyFields(const OpenTable &table, const Row &a, const Row &b, int count) {
  for (int i = 0; i < count; ++i) {
    bool same = table.layout.fields[i].type == FieldType::Text ? a[i].text == b[i].text
                                                               : a[i].number == b[i].number;
    if (!same)
      return false;
  }
  return true;
}

TableStatus PrepareStatements(OpenTable &table) {
  sqlite3 *db = table.db.get();
  int keyCount = table.layout.keyFields > 0 ? table.layout.keyFields : 1;
  std::string key = Sql({"(", KeyColumns(table), ")"});
  std::string keyValues = Sql({"(", Placeholders(keyCount), ")"});
  TableStatus status =
      Prepare(db,
              Sql({"INSERT INTO tvl_records(", ColumnList(1, FieldCount(table)), ") VALUES(",
                   Placeholders(FieldCount(table)), ")"}),
              table.insert);
  if (status == TBL_OK)
    status = Prepare(db, Sql({"DELETE FROM tvl_records WHERE ", key, " = ", keyValues}), table.remove);
  if (status == TBL_OK)
    status = Prepare(db, SelectWhere(table, ""), table.first);
  if (status == TBL_OK)
    status = Prepare(db, SelectWhere(table, Sql({" WHERE ", key, " > ", keyValues})), table.after);
  table.seek.resize(table.layout.keyFields);
  return status;
}

} // namespace tablestore

using namespace tablestore;

TableStatus RecordFirst(int16_t table) {
  OpenTable *open = nullptr;
  TableStatus status = LookUpTable(table, open);
  if (status != TBL_OK)
    return status;
  ResetScan(*open);
  open->cursor.rangeField = 0;
  return StepTo(*open, open->first.get());
}

TableStatus RecordFirstInRange(int16_t table, int16_t field, int32_t low, int32_t high) {
  OpenTable *open = nullptr;
  TableStatus status = LookUpTable(table, open);
  if (status != TBL_OK)
    return status;
  if (field < 1 || field > FieldCount(*open))
    return TBL_INVALID_FIELD_HANDLE;
  if (open->layout.fields[field - 1].type == FieldType::Text)
    return TBL_TYPE_MISMATCH;
  ResetScan(*open);
  status = PrepareRange(*open, field);
  if (status != TBL_OK)
    return status;
  Cursor &cursor = open->cursor;
  cursor.rangeField = field;
  cursor.rangeLow = low;
  cursor.rangeHigh = high;
  BindRange(open->rangeFirst.get(), cursor);
  return StepTo(*open, open->rangeFirst.get());
}

TableStatus RecordNext(int16_t table) {
  OpenTable *open = nullptr;
  TableStatus status = LookUpTable(table, open);
  if (status != TBL_OK)
    return status;
  Cursor &cursor = open->cursor;
  if (cursor.at == Cursor::At::BeforeFirst)
    return cursor.rangeField != 0
               ? RecordFirstInRange(table, static_cast<int16_t>(cursor.rangeField),
                                    cursor.rangeLow, cursor.rangeHigh)
               : RecordFirst(table);
  if (cursor.stepping != nullptr)
    return StepTo(*open, cursor.stepping);
  if (cursor.rangeField != 0) {
    sqlite3_stmt *after = open->rangeAfter.get();
    BindRange(after, cursor);
    BindCurrentKey(after, *open, SQLITE_TRANSIENT, 3);
    return StepTo(*open, after);
  }
  sqlite3_stmt *after = open->after.get();
  BindCurrentKey(after, *open, SQLITE_TRANSIENT);
  return StepTo(*open, after);
}

TableStatus RecordRead(int16_t table, int16_t record) {
  OpenTable *open = nullptr;
  RecordBuffer *buffer = nullptr;
  TableStatus status = LookUpTableAndRecord(table, record, open, buffer);
  if (status != TBL_OK)
    return status;
  if (open->cursor.at != Cursor::At::Record)
    return TBL_RECORD_NOT_FOUND;
  buffer->values = open->cursor.row;
  return TBL_OK;
}

TableStatus RecordInsert(int16_t table, int16_t record) {
  OpenTable *open = nullptr;
  RecordBuffer *buffer = nullptr;
  TableStatus status = LookUpTableAndRecord(table, record, open, buffer);
  if (status != TBL_OK)
    return status;
  BindValues(open->insert.get(), *open, buffer->values, FieldCount(*open), SQLITE_STATIC);
  status = RunChange(*open, open->insert.get());
  if (status != TBL_OK)
    return status;
  open->cursor.row = buffer->values;
  open->cursor.rowid = sqlite3_last_insert_rowid(open->db.get());
  open->cursor.at = Cursor::At::Record;
  return TBL_OK;
}

TableStatus RecordDelete(int16_t table) {
  OpenTable *open = nullptr;
  TableStatus status = LookUpTable(table, open);
  if (status != TBL_OK)
    return status;
  if (open->cursor.at != Cursor::At::Record)
    return TBL_RECORD_NOT_FOUND;
  BindCurrentKey(open->remove.get(), *open, SQLITE_STATIC);
  status = RunChange(*open, open->remove.get());
  if (status != TBL_OK)
    return status;
  // The key stays behind as the place the next move continues from.
  open->cursor.at = Cursor::At::Gap;
  return sqlite3_changes(open->db.get()) > 0 ? TBL_OK : TBL_RECORD_NOT_FOUND;
}

TableStatus KeySearch(int16_t table, int16_t record, int16_t fieldCount, int16_t mode) {
  OpenTable *open = nullptr;
  RecordBuffer *buffer = nullptr;
  TableStatus status = LookUpTableAndRecord(table, record, open, buffer);
  if (status != TBL_OK)
    return status;
  if (mode != 0)
    return TBL_INVALID_ARGUMENT;
  if (open->layout.keyFields == 0)
    return TBL_NOT_INDEXED;
  if (fieldCount < 1 || fieldCount > open->layout.keyFields)
    return TBL_OUT_OF_RANGE;
  Statement &seek = open->seek[fieldCount - 1];
  if (!seek) {
    status = Prepare(open->db.get(),
                     SelectWhere(*open, Sql({" WHERE (", ColumnList(1, fieldCount), ") >= (",
                                             Placeholders(fieldCount), ")"})),
                     seek);
    if (status != TBL_OK)
      return status;
  }
  ResetScan(*open);
  open->cursor.rangeField = 0;
  BindValues(seek.get(), *open, buffer->values, fieldCount, SQLITE_TRANSIENT);
  status = StepTo(*open, seek.get());
  if (status != TBL_OK)
    return status;
  return SameKeyFields(*open, open->cursor.row, buffer->values, fieldCount)
             ? TBL_OK
             : TBL_RECORD_NOT_FOUND;
}

TableStatus BatchBegin(int16_t table) {
  OpenTable *open = nullptr;
  TableStatus status = LookUpTable(table, open);
  if (status != TBL_OK)
    return status;
  if (open->inBatch)
    return TBL_INVALID_ARGUMENT;
  ResetScan(*open);
  status = Execute(open->db.get(), "BEGIN IMMEDIATE");
  open->inBatch = status == TBL_OK;
  return status;
}

TableStatus BatchEnd(int16_t table, bool commit) {
  OpenTable *open = nullptr;
  TableStatus status = LookUpTable(table, open);
  if (status != TBL_OK)
    return status;
  if (!open->inBatch)
    return TBL_INVALID_ARGUMENT;
  ResetScan(*open);
  open->inBatch = false;
  if (commit) {
    status = Execute(open->db.get(), "COMMIT");
    if (status == TBL_OK)
      return TBL_OK;
  }
  Execute(open->db.get(), "ROLLBACK");
  // The current record may have been one of the undone inserts; its key
  // still tells the next move where to continue.
  if (open->cursor.at == Cursor::At::Record)
    open->cursor.at = Cursor::At::Gap;
  return status;
}
