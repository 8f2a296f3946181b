// Owning wrappers for SQLite connections and statements, and the translation
// of SQLite result codes into table statuses. Internal to the table store.
#pragma once

#include "platform/tablestore/tablestore.h"

#include <sqlite3.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace tablestore {

struct DatabaseCloser {
  // close_v2 defers the close until the last statement is finalized, so the
  // order in which owners are destroyed does not matter.
  void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

TableStatus StatusFromSqlite(int resultCode);

// Opens "<path>.db"; create says whether a missing file may be made.
TableStatus OpenDatabase(const std::string &file, bool create, Database &db);

// Runs SQL that takes no parameters and returns no rows we need.
TableStatus Execute(sqlite3 *db, const std::string &sql);

TableStatus Prepare(sqlite3 *db, const std::string &sql, Statement &statement);

// Transaction on a connection that rolls back unless committed.
class Transaction {
public:
  explicit Transaction(sqlite3 *db) : db_(db) {}
  Transaction(const Transaction &) = delete;
  Transaction &operator=(const Transaction &) = delete;
  ~Transaction();
  TableStatus Begin();
  TableStatus Commit();

private:
  sqlite3 *db_;
  bool open_ = false;
};

std::string TableFileName(const char *path);

// Joins the pieces of an SQL text. Only generated names and fixed words go in;
// caller values are always bound.
std::string Sql(std::initializer_list<std::string_view> pieces);

} // namespace tablestore
