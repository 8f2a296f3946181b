// The layout of a table file: field names and types in tvl_fields, records in
// tvl_records with columns c1..cn, the primary key as that table's key and
// secondary indexes as SQLite indexes. Internal to the table store.
#pragma once

#include "platform/tablestore/sqlite_handles.h"

#include <string>
#include <vector>

namespace tablestore {

enum class FieldType : char { Text = 'A', Number = 'N', Date = 'D' };

struct FieldDef {
  std::string name;
  FieldType type = FieldType::Text;
  int width = 0; // characters, for text fields
};

struct Layout {
  std::vector<FieldDef> fields;
  int keyFields = 0; // the primary key is fields 1..keyFields; 0 for none
};

// "c<first>,...,c<last>": the generated column names, never caller text.
std::string ColumnList(int first, int last);

// Reads and checks the layout of an open table file; anything that is not a
// table file of ours answers TBL_CORRUPTED.
TableStatus ReadLayout(sqlite3 *db, Layout &layout);

} // namespace tablestore
