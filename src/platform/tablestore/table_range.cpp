// Replacing every record of a key range at once: the staged records are
// looked up among the stored ones of the range, and only the differences
// are written. Storing a directory listing that mostly did not
// change then reads the old records instead of deleting and inserting each.
#include "platform/tablestore/engine_state.h"

#include <cstring>
#include <functional>
#include <string_view>

namespace tablestore {
namespace {

int FieldCount(const OpenTable &table) { return static_cast<int>(table.layout.fields.size()); }

void AppendText(FlatRows &rows, const char *bytes, size_t length) {
  uint32_t size = static_cast<uint32_t>(length);
  rows.bytes.append(reinterpret_cast<const char *>(&size), sizeof size);
  rows.bytes.append(bytes, length);
}

void AppendNumber(FlatRows &rows, int64_t number) {
  rows.bytes.append(reinterpret_cast<const char *>(&number), sizeof number);
}

const char *RowAt(const FlatRows &rows, size_t row) { return rows.bytes.data() + rows.starts[row]; }

std::string_view RowBytes(const FlatRows &rows, size_t row) {
  size_t end = row + 1 < rows.starts.size() ? rows.starts[row + 1] : rows.bytes.size();
  return std::string_view(rows.bytes).substr(rows.starts[row], end - rows.starts[row]);
}

// Reads the field at `at` and moves past it.
std::string_view NextText(const char *&at) {
  uint32_t size;
  memcpy(&size, at, sizeof size);
  std::string_view text(at + sizeof size, size);
  at += sizeof size + size;
  return text;
}

int64_t NextNumber(const char *&at) {
  int64_t number;
  memcpy(&number, at, sizeof number);
  at += sizeof number;
  return number;
}

// The bytes of a flat record's key fields: equal keys have equal bytes.
std::string_view KeyBytes(const OpenTable &table, const char *row) {
  const char *at = row;
  for (int i = table.replace.fields; i < table.layout.keyFields; ++i) {
    if (table.layout.fields[i].type == FieldType::Text)
      NextText(at);
    else
      NextNumber(at);
  }
  return std::string_view(row, static_cast<size_t>(at - row));
}

// Binds fields from..to - 1 of a flat record of the range from parameter
// first on; the range's own fields come from the range.
void BindFields(sqlite3_stmt *statement, const OpenTable &table, const char *row, int from, int to,
                int first) {
  const RangeReplace &replace = table.replace;
  for (int i = 0; i < to; ++i) {
    const FieldDef &field = table.layout.fields[i];
    int column = first + i - from;
    if (i < replace.fields) {
      if (i < from)
        continue;
      const Value &value = replace.range[i];
      if (field.type == FieldType::Text)
        sqlite3_bind_blob(statement, column, value.text.data(),
                          static_cast<int>(value.text.size()), SQLITE_STATIC);
      else
        sqlite3_bind_int64(statement, column, value.number);
    } else if (field.type == FieldType::Text) {
      std::string_view text = NextText(row);
      if (i >= from)
        sqlite3_bind_blob(statement, column, text.data(), static_cast<int>(text.size()),
                          SQLITE_STATIC);
    } else {
      int64_t number = NextNumber(row);
      if (i >= from)
        sqlite3_bind_int64(statement, column, number);
    }
  }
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

// The stored records of the range.
TableStatus ReadStoredRange(OpenTable &table, FlatRows &stored) {
  const RangeReplace &replace = table.replace;
  int count = FieldCount(table);
  Statement query;
  TableStatus status = Prepare(table.db.get(),
                               Sql({"SELECT ", ColumnList(replace.fields + 1, count),
                                    " FROM tvl_records", RangeCondition(table)}),
                               query);
  if (status != TBL_OK)
    return status;
  BindFields(query.get(), table, nullptr, 0, replace.fields, 1);
  int rc;
  while ((rc = sqlite3_step(query.get())) == SQLITE_ROW) {
    stored.starts.push_back(stored.bytes.size());
    for (int i = replace.fields; i < count; ++i) {
      int column = i - replace.fields;
      if (table.layout.fields[i].type == FieldType::Text)
        AppendText(stored, static_cast<const char *>(sqlite3_column_blob(query.get(), column)),
                   static_cast<size_t>(sqlite3_column_bytes(query.get(), column)));
      else
        AppendNumber(stored, sqlite3_column_int64(query.get(), column));
    }
  }
  return rc == SQLITE_DONE ? TBL_OK : StatusFromSqlite(rc);
}

// The stored records of the range, found by their key bytes: open
// addressing over a power of two of slots, each 0 or a record's number + 1.
class StoredIndex {
public:
  StoredIndex(const OpenTable &table, const FlatRows &stored) : table_(table), stored_(stored) {
    size_t size = 16;
    while (size < 2 * stored.starts.size())
      size *= 2;
    slots_.assign(size, 0);
    for (size_t i = 0; i < stored.starts.size(); ++i)
      slots_[FreeSlot(Key(i))] = i + 1;
  }
  // The stored record with this key, or -1.
  long Find(std::string_view key) const {
    for (size_t slot = Hash(key);; slot = (slot + 1) & (slots_.size() - 1)) {
      if (slots_[slot] == 0)
        return -1;
      if (Key(slots_[slot] - 1) == key)
        return static_cast<long>(slots_[slot] - 1);
    }
  }

private:
  std::string_view Key(size_t i) const { return KeyBytes(table_, RowAt(stored_, i)); }
  size_t Hash(std::string_view key) const {
    return std::hash<std::string_view>()(key) & (slots_.size() - 1);
  }
  size_t FreeSlot(std::string_view key) const {
    size_t slot = Hash(key);
    while (slots_[slot] != 0)
      slot = (slot + 1) & (slots_.size() - 1);
    return slot;
  }

  const OpenTable &table_;
  const FlatRows &stored_;
  std::vector<size_t> slots_;
};

// Each staged record, in the order staged, is looked up among the stored
// ones: a new key is inserted, a stored one rewritten only when its other
// fields changed; the stored records no staged one named are deleted. The
// first record staged for a key is the one kept.
TableStatus WriteDifferences(OpenTable &table, const FlatRows &stored) {
  const FlatRows &staged = table.replace.staged;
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
  StoredIndex index(table, stored);
  std::vector<bool> named(stored.starts.size(), false);
  for (size_t next = 0; next < staged.starts.size(); ++next) {
    const char *row = RowAt(staged, next);
    long old = index.Find(KeyBytes(table, row));
    TableStatus status = TBL_OK;
    if (old < 0) {
      BindFields(table.insert.get(), table, row, 0, count, 1);
      status = Run(table.insert.get());
      if (status == TBL_KEY_VIOLATION) // staged before, and inserted then
        status = TBL_OK;
    } else if (!named[old]) {
      named[old] = true;
      // Same key: the records are the same when their bytes are.
      if (RowBytes(stored, old) != RowBytes(staged, next)) {
        BindFields(update.get(), table, row, keys, count, 1);
        BindFields(update.get(), table, row, 0, keys, count - keys + 1);
        status = Run(update.get());
      }
    }
    if (status != TBL_OK)
      return status;
  }
  for (size_t old = 0; old < stored.starts.size(); ++old) {
    if (named[old])
      continue;
    BindFields(table.remove.get(), table, RowAt(stored, old), 0, keys, 1);
    TableStatus status = Run(table.remove.get());
    if (status != TBL_OK)
      return status;
  }
  return TBL_OK;
}

TableStatus ApplyReplace(OpenTable &table) {
  RangeReplace &replace = table.replace;
  if (replace.staged.starts.empty()) {
    // Emptying the range is one statement.
    Statement remove;
    TableStatus status =
        Prepare(table.db.get(), Sql({"DELETE FROM tvl_records", RangeCondition(table)}), remove);
    if (status == TBL_OK) {
      BindFields(remove.get(), table, nullptr, 0, replace.fields, 1);
      status = Run(remove.get());
    }
    return status;
  }
  FlatRows stored;
  TableStatus status = ReadStoredRange(table, stored);
  if (status == TBL_OK)
    status = WriteDifferences(table, stored);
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
  open->replace.staged = FlatRows();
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
  const std::vector<FieldDef> &fields = open->layout.fields;
  if (!SameKeyFields(*open, buffer->values, replace.range, replace.fields))
    return TBL_OUT_OF_RANGE;
  replace.staged.starts.push_back(replace.staged.bytes.size());
  for (size_t i = static_cast<size_t>(replace.fields); i < fields.size(); ++i) {
    const Value &value = buffer->values[i];
    if (fields[i].type == FieldType::Text)
      AppendText(replace.staged, value.text.data(), value.text.size());
    else
      AppendNumber(replace.staged, value.number);
  }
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
