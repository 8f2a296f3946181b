// Engine start and stop, the slot tables behind the handles, and opening and
// closing tables.
#include "platform/tablestore/engine_state.h"

#include <filesystem>
#include <system_error>

namespace tablestore {
namespace {

// Hands out small integer handles for open tables and drops what stands behind them when a table
// closes or the engine stops. One engine object holds the started flag and two fixed arrays of
// slots, and a handle is the slot's index plus one, so 0 never names anything. Lookups check the
// started flag, then the range, then the slot. Opening fills a slot only once the connection, the
// layout and the statements are ready.
template <typename T, size_t N>
TableStatus LookUpSlot(std::array<std::unique_ptr<T>, N> &slots, int16_t handle,
                       TableStatus invalid, T *&item) {
  if (!TheEngine().started)
    return TBL_NOT_STARTED;
  if (handle < 1 || handle > static_cast<int>(N) || !slots[handle - 1])
    return invalid;
  item = slots[handle - 1].get();
  return TBL_OK;
}

void CloseTableSlot(int index) {
  Engine &engine = TheEngine();
  int16_t handle = static_cast<int16_t>(index + 1);
  // Record buffers refer to their table by handle, and TableOpen reuses the lowest free slot. A
  // buffer left behind would pass for one of the next table's, with values of another layout.
  for (auto &record : engine.records)
    if (record && record->table == handle)
      record.reset();
  OpenTable &table = *engine.tables[index];
  table.cursor.stepping = nullptr;
  // A batch that BatchEnd has not committed is lost when its table closes.
  if (table.inBatch)
    Execute(table.db.get(), "ROLLBACK");
  engine.tables[index].reset();
}

} // namespace

Engine &TheEngine() {
  static Engine engine;
  return engine;
}

TableStatus LookUpTable(int16_t handle, OpenTable *&table) {
  return LookUpSlot(TheEngine().tables, handle, TBL_INVALID_TABLE_HANDLE, table);
}

TableStatus LookUpRecord(int16_t handle, RecordBuffer *&record) {
  return LookUpSlot(TheEngine().records, handle, TBL_INVALID_RECORD_HANDLE, record);
}

TableStatus LookUpTableAndRecord(int16_t tableHandle, int16_t recordHandle, OpenTable *&table,
                                 RecordBuffer *&record) {
  TableStatus status = LookUpTable(tableHandle, table);
  if (status == TBL_OK)
    status = LookUpRecord(recordHandle, record);
  // Both handles can be valid and still not belong together: the record's values follow the field
  // list of the table it was made for.
  if (status == TBL_OK && record->table != tableHandle)
    return TBL_INVALID_RECORD_HANDLE;
  return status;
}

bool IsTableOpen(const std::string &file) {
  for (const auto &table : TheEngine().tables)
    if (table && table->file == file)
      return true;
  return false;
}

// Goes by file, not by handle, because TableOpen lets several handles share one file. Only the
// stepping statement is dropped; the row stays in the cursor, so RecordNext can seek on from its
// key.
void ForgetScans(const std::string &file) {
  for (const auto &table : TheEngine().tables) {
    if (table && table->cursor.stepping != nullptr && table->file == file) {
      sqlite3_reset(table->cursor.stepping);
      table->cursor.stepping = nullptr;
    }
  }
}

} // namespace tablestore

using namespace tablestore;

TableStatus TableEngineStart(const char *client, int16_t /*shareMode*/) {
  if (TheEngine().started)
    return TBL_ALREADY_STARTED;
  if (client == nullptr)
    return TBL_INVALID_ARGUMENT;
  TheEngine().started = true;
  return TBL_OK;
}

TableStatus TableEngineStop() {
  Engine &engine = TheEngine();
  if (!engine.started)
    return TBL_NOT_STARTED;
  for (int i = 0; i < kMaxTables; ++i)
    if (engine.tables[i])
      CloseTableSlot(i);
  engine.started = false;
  return TBL_OK;
}

TableStatus TableOpen(const char *path, int16_t *table, int16_t index, int16_t flags) {
  Engine &engine = TheEngine();
  if (!engine.started)
    return TBL_NOT_STARTED;
  if (path == nullptr || path[0] == '\0')
    return TBL_INVALID_TABLE_NAME;
  if (table == nullptr || flags != 0)
    return TBL_INVALID_ARGUMENT;
  if (index != 0)
    return TBL_INDEX_NOT_FOUND;
  int slot = 0;
  while (slot < kMaxTables && engine.tables[slot])
    ++slot;
  if (slot == kMaxTables)
    return TBL_NO_TABLE_HANDLES;

  // Until the last step succeeds only this local pointer owns the table, so an early return closes
  // the connection and leaves the slot free.
  auto opened = std::make_unique<OpenTable>();
  opened->file = TableFileName(path);
  // SQLite would quietly make an empty database of a missing file.
  std::error_code error;
  if (!std::filesystem::is_regular_file(opened->file, error))
    return TBL_TABLE_NOT_FOUND;
  TableStatus status = OpenDatabase(opened->file, false, opened->db);
  if (status == TBL_OK)
    status = ReadLayout(opened->db.get(), opened->layout);
  if (status == TBL_OK)
    status = PrepareStatements(*opened);
  if (status != TBL_OK)
    return status;
  engine.tables[slot] = std::move(opened);
  *table = static_cast<int16_t>(slot + 1);
  return TBL_OK;
}

TableStatus TableClose(int16_t table) {
  OpenTable *open = nullptr;
  TableStatus status = LookUpTable(table, open);
  if (status == TBL_OK)
    CloseTableSlot(table - 1);
  return status;
}
