// The table store's engine state: whether it is started, and the fixed slot
// tables of open tables and record buffers behind the 16-bit handles.
// Internal to the table store.
#pragma once

#include "platform/tablestore/sqlite_handles.h"
#include "platform/tablestore/table_file.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tablestore {

// One field's value; text fields use text, number and date fields number.
struct Value {
  std::string text;
  int64_t number = 0; // number fields hold 64 bits (file sizes past 2 GiB), dates fit in 32
};
using Row = std::vector<Value>;

struct Cursor {
  enum class At {
    BeforeFirst, // just opened: the next record is the first
    Record,      // on row
    Gap,         // on the key of a record just removed; row holds its key
  };
  At at = At::BeforeFirst;
  Row row;
  int64_t rowid = 0; // the position in a table without primary key
  // The statement whose last step produced row, so the next step gives the
  // next record; null once reset, and then the next move seeks by key.
  sqlite3_stmt *stepping = nullptr;
  // A range scan visits only the records whose field rangeField (0: none)
  // lies in rangeLow..rangeHigh.
  int rangeField = 0;
  int32_t rangeLow = 0, rangeHigh = 0;
};

// Records of a key range kept flat, without the range's own fields: each
// record's other fields one after another in one buffer, a text as its
// 32-bit length and bytes, a number as its 8 bytes. A directory of 100,000
// entries is then two allocations, not hundreds of thousands.
struct FlatRows {
  std::string bytes;
  std::vector<size_t> starts; // where each record begins in bytes
};

// A replacement of every record in a key range (see RangeReplaceBegin): the
// range's key values and the records staged for it.
struct RangeReplace {
  bool open = false;
  int fields = 0;
  Row range;
  FlatRows staged;
};

struct OpenTable {
  std::string file;
  Database db;
  Layout layout;
  Statement insert, remove, first, after;
  std::vector<Statement> seek; // [n - 1]: search on the first n key fields
  // The range scan's statements, prepared for field rangePrepared.
  Statement rangeFirst, rangeAfter;
  int rangePrepared = 0;
  Cursor cursor;
  bool inBatch = false;
  RangeReplace replace;
};

struct RecordBuffer {
  int16_t table = 0;
  Row values;
};

inline constexpr int kMaxTables = 32;
inline constexpr int kMaxRecordBuffers = 128;

struct Engine {
  bool started = false;
  std::array<std::unique_ptr<OpenTable>, kMaxTables> tables; // handle = index + 1
  std::array<std::unique_ptr<RecordBuffer>, kMaxRecordBuffers> records;
};

Engine &TheEngine();

// Each answers TBL_OK and fills the pointer, or the status that explains why
// the handle cannot be used (engine not started, no such handle).
TableStatus LookUpTable(int16_t handle, OpenTable *&table);
TableStatus LookUpRecord(int16_t handle, RecordBuffer *&record);
// The record buffer must belong to the table.
TableStatus LookUpTableAndRecord(int16_t tableHandle, int16_t recordHandle, OpenTable *&table,
                                 RecordBuffer *&record);

bool IsTableOpen(const std::string &file);

// Whether the first count fields of two rows of table are equal.
bool SameKeyFields(const OpenTable &table, const Row &a, const Row &b, int count);

// Prepares the statements a newly opened table's cursor works with.
TableStatus PrepareStatements(OpenTable &table);

// Resets the stepping statements of every handle on this file, since stepping
// a statement across a change to its table is undefined in SQLite.
void ForgetScans(const std::string &file);

} // namespace tablestore
