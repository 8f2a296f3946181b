// Replacing every record of a key range at once: the stored records of the
// range are compared with the staged ones in key order, and only the
// differences are written. Storing a directory listing that mostly did not
// change then reads the old records instead of deleting and inserting each.
#include "platform/tablestore/engine_state.h"

#include <algorithm>
#include <utility>

namespace tablestore {
namespace {

int FieldCount(const OpenTable &table) { return static_cast<int>(table.layout.fields.size()); }

// Field i of a staged or stored row of the range, whose first fields are the
// range's own and not kept in the row.
const Value &FieldOf(const RangeReplace &replace, const Row &row, int i) {
  return i < replace.fields ? replace.range[i] : row[i - replace.fields];
}

// Texts compare as SQLite compares blobs (bytes, then length), numbers by value.
int CompareValues(const FieldDef &field, const Value &a, const Value &b) {
  if (field.type == FieldType::Text)
    return a.text.compare(b.text);
  return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
}

// Compares the fields from..to - 1 of two rows of the range.
int CompareRows(const OpenTable &table, const Row &a, const Row &b, int from, int to) {
  for (int i = from; i < to; ++i) {
    int order = CompareValues(table.layout.fields[i], FieldOf(table.replace, a, i),
                              FieldOf(table.replace, b, i));
    if (order != 0)
      return order;
  }
  return 0;
}

void BindValue(sqlite3_stmt *statement, int column, const FieldDef &field, const Value &value) {
  if (field.type == FieldType::Text)
    sqlite3_bind_blob(statement, column, value.text.data(), static_cast<int>(value.text.size()),
                      SQLITE_STATIC);
  else
    sqlite3_bind_int64(statement, column, value.number);
}

// Binds fields from..to - 1 of a row of the range from parameter first on.
void BindFields(sqlite3_stmt *statement, const OpenTable &table, const Row &row, int from, int to,
                int first) {
  for (int i = from; i < to; ++i)
    BindValue(statement, first + i - from, table.layout.fields[i], FieldOf(table.replace, row, i));
}

TableStatus Run(sqlite3_stmt *statement) {
  int rc = sqlite3_step(statement);
  sqlite3_reset(statement);
  return StatusFromSqlite(rc);
}

std::string Placeholders(int count) {
  std::string list;
  for (int i = 0; i < count; ++i)
    list += i == 0 ? "?" : ",?";
  return list;
}

std::string RangeCondition(const OpenTable &table) {
  return Sql({" WHERE (", ColumnList(1, table.replace.fields), ") = (",
              Placeholders(table.replace.fields), ")"});
}

// The stored records of the range in key order, without the range's fields.
TableStatus ReadStoredRange(OpenTable &table, std::vector<Row> &stored) {
  const RangeReplace &replace = table.replace;
  int count = FieldCount(table);
  Statement query;
  TableStatus status = Prepare(table.db.get(),
                               Sql({"SELECT ", ColumnList(replace.fields + 1, count),
                                    " FROM tvl_records", RangeCondition(table), " ORDER BY ",
                                    ColumnList(1, table.layout.keyFields)}),
                               query);
  if (status != TBL_OK)
    return status;
  BindFields(query.get(), table, Row(), 0, replace.fields, 1);
  int rc;
  while ((rc = sqlite3_step(query.get())) == SQLITE_ROW) {
    Row row(count - replace.fields);
    for (int i = replace.fields; i < count; ++i) {
      Value &value = row[i - replace.fields];
      int column = i - replace.fields;
      if (table.layout.fields[i].type == FieldType::Text) {
        const char *bytes = static_cast<const char *>(sqlite3_column_blob(query.get(), column));
        value.text.assign(bytes ? bytes : "", sqlite3_column_bytes(query.get(), column));
      } else {
        value.number = sqlite3_column_int64(query.get(), column);
      }
    }
    stored.push_back(std::move(row));
  }
  return rc == SQLITE_DONE ? TBL_OK : StatusFromSqlite(rc);
}

// Walks the stored and the staged records together in key order: a stored
// record not staged is deleted, a staged one not stored is inserted, and
// one in both is rewritten only when its other fields changed.
TableStatus WriteDifferences(OpenTable &table, const std::vector<Row> &stored,
                             const std::vector<const Row *> &staged) {
  int count = FieldCount(table);
  int keys = table.layout.keyFields;
  Statement update;
  if (count > keys) {
    std::string assignments;
    for (int i = keys + 1; i <= count; ++i)
      assignments += Sql({i == keys + 1 ? "" : ",", ColumnList(i, i), "=?"});
    TableStatus status = Prepare(table.db.get(),
                                 Sql({"UPDATE tvl_records SET ", assignments, " WHERE (",
                                      ColumnList(1, keys), ") = (", Placeholders(keys), ")"}),
                                 update);
    if (status != TBL_OK)
      return status;
  }
  size_t old = 0, fresh = 0;
  while (old < stored.size() || fresh < staged.size()) {
    int order = old == stored.size()     ? 1
                : fresh == staged.size() ? -1
                                         : CompareRows(table, stored[old], *staged[fresh],
                                                       table.replace.fields, keys);
    TableStatus status = TBL_OK;
    if (order < 0) {
      BindFields(table.remove.get(), table, stored[old++], 0, keys, 1);
      status = Run(table.remove.get());
    } else if (order > 0) {
      BindFields(table.insert.get(), table, *staged[fresh++], 0, count, 1);
      status = Run(table.insert.get());
    } else {
      if (CompareRows(table, stored[old], *staged[fresh], keys, count) != 0) {
        BindFields(update.get(), table, *staged[fresh], keys, count, 1);
        BindFields(update.get(), table, *staged[fresh], 0, keys, count - keys + 1);
        status = Run(update.get());
      }
      ++old;
      ++fresh;
    }
    if (status != TBL_OK)
      return status;
  }
  return TBL_OK;
}

TableStatus ApplyReplace(OpenTable &table) {
  RangeReplace &replace = table.replace;
  int keys = table.layout.keyFields;
  // In key order, the first of equal keys first: it is the one kept. The
  // rows stay where they are; only pointers to them move.
  std::vector<const Row *> order;
  order.reserve(replace.staged.size());
  for (const Row &row : replace.staged)
    order.push_back(&row);
  std::sort(order.begin(), order.end(), [&](const Row *a, const Row *b) {
    int compared = CompareRows(table, *a, *b, replace.fields, keys);
    return compared != 0 ? compared < 0 : a < b;
  });
  order.erase(std::unique(order.begin(), order.end(),
                          [&](const Row *a, const Row *b) {
                            return CompareRows(table, *a, *b, replace.fields, keys) == 0;
                          }),
              order.end());
  if (order.empty()) {
    // Emptying the range is one statement.
    Statement remove;
    TableStatus status =
        Prepare(table.db.get(), Sql({"DELETE FROM tvl_records", RangeCondition(table)}), remove);
    if (status == TBL_OK) {
      BindFields(remove.get(), table, Row(), 0, replace.fields, 1);
      status = Run(remove.get());
    }
    return status;
  }
  std::vector<Row> stored;
  TableStatus status = ReadStoredRange(table, stored);
  if (status == TBL_OK)
    status = WriteDifferences(table, stored, order);
  return status;
}

} // namespace
} // namespace tablestore

using namespace tablestore;

TableStatus RangeReplaceBegin(int16_t table, int16_t record, int16_t fieldCount) {
  OpenTable *open = nullptr;
  RecordBuffer *buffer = nullptr;
  TableStatus status = LookUpTableAndRecord(table, record, open, buffer);
  if (status != TBL_OK)
    return status;
  if (open->layout.keyFields == 0)
    return TBL_NOT_INDEXED;
  if (fieldCount < 1 || fieldCount > open->layout.keyFields)
    return TBL_OUT_OF_RANGE;
  if (open->replace.open)
    return TBL_INVALID_ARGUMENT;
  open->replace.open = true;
  open->replace.fields = fieldCount;
  open->replace.range.assign(buffer->values.begin(), buffer->values.begin() + fieldCount);
  open->replace.staged.clear();
  return TBL_OK;
}

TableStatus RangeReplaceAdd(int16_t table, int16_t record) {
  OpenTable *open = nullptr;
  RecordBuffer *buffer = nullptr;
  TableStatus status = LookUpTableAndRecord(table, record, open, buffer);
  if (status != TBL_OK)
    return status;
  RangeReplace &replace = open->replace;
  if (!replace.open)
    return TBL_INVALID_ARGUMENT;
  for (int i = 0; i < replace.fields; ++i)
    if (CompareValues(open->layout.fields[i], buffer->values[i], replace.range[i]) != 0)
      return TBL_OUT_OF_RANGE;
  replace.staged.emplace_back(buffer->values.begin() + replace.fields, buffer->values.end());
  return TBL_OK;
}

TableStatus RangeReplaceEnd(int16_t table, bool apply) {
  OpenTable *open = nullptr;
  TableStatus status = LookUpTable(table, open);
  if (status != TBL_OK)
    return status;
  if (!open->replace.open)
    return TBL_INVALID_ARGUMENT;
  if (apply) {
    ForgetScans(open->file);
    // The current record may be one the replacement removes; its key still
    // tells the next move where to continue.
    if (open->cursor.at == Cursor::At::Record)
      open->cursor.at = Cursor::At::Gap;
    Transaction transaction(open->db.get());
    if (!open->inBatch)
      status = transaction.Begin();
    if (status == TBL_OK)
      status = ApplyReplace(*open);
    if (status == TBL_OK && !open->inBatch)
      status = transaction.Commit();
  }
  open->replace = RangeReplace();
  return status;
}
