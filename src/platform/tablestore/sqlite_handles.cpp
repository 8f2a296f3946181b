// SQLite plumbing shared by the table store's sources.
#include "platform/tablestore/sqlite_handles.h"

namespace tablestore {

TableStatus StatusFromSqlite(int resultCode) {
  switch (resultCode & 0xff) {
  case SQLITE_OK:
  case SQLITE_ROW:
  case SQLITE_DONE:
    return TBL_OK;
  case SQLITE_CONSTRAINT:
    return TBL_KEY_VIOLATION;
  case SQLITE_READONLY:
    return TBL_WRITE_PROTECTED;
  case SQLITE_CANTOPEN:
  case SQLITE_PERM:
  case SQLITE_AUTH:
    return TBL_NO_ACCESS;
  case SQLITE_NOTADB:
  case SQLITE_CORRUPT:
  case SQLITE_SCHEMA:
    return TBL_CORRUPTED;
  case SQLITE_FULL:
    return TBL_DISK_FULL;
  case SQLITE_NOMEM:
    return TBL_NO_MEMORY;
  case SQLITE_BUSY:
  case SQLITE_LOCKED:
    return TBL_TABLE_BUSY;
  default:
    return TBL_SYSTEM_ERROR;
  }
}

TableStatus OpenDatabase(const std::string &file, bool create, Database &db) {
  // One thread uses the store, so SQLite's own mutexes are not needed.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  sqlite3 *raw = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  db.reset(raw); // a failed open still hands back a connection to release
  if (rc != SQLITE_OK) {
    db.reset();
    return StatusFromSqlite(rc);
  }
  sqlite3_extended_result_codes(db.get(), 1);
  // NORMAL with a write-ahead log never corrupts on a crash; it may only lose
  // the last commits, and spares an fsync per inserted record.
  return Execute(db.get(), "PRAGMA synchronous=NORMAL; PRAGMA cache_size=-16384;"
                           " PRAGMA temp_store=MEMORY");
}

TableStatus Execute(sqlite3 *db, const std::string &sql) {
  return StatusFromSqlite(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr));
}

TableStatus Prepare(sqlite3 *db, const std::string &sql, Statement &statement) {
  sqlite3_stmt *raw = nullptr;
  int rc = sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
  statement.reset(raw);
  return StatusFromSqlite(rc);
}

Transaction::~Transaction() {
  if (open_)
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

TableStatus Transaction::Begin() {
  TableStatus status = Execute(db_, "BEGIN IMMEDIATE");
  open_ = status == TBL_OK;
  return status;
}

TableStatus Transaction::Commit() {
  TableStatus status = Execute(db_, "COMMIT");
  if (status == TBL_OK)
    open_ = false;
  return status;
}

std::string TableFileName(const char *path) { return Sql({path, ".db"}); }

std::string Sql(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces)
    text += piece;
  return text;
}

} // namespace tablestore
