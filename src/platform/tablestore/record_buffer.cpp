// Record buffers: one record's field values on their way into or out of a
// table, with the field handles that address them.
#include "platform/tablestore/engine_state.h"
#include "platform/text/bounded_text.h"

#include <cstdint>
#include <cstring>
#include <strings.h>

namespace tablestore {
namespace {

// Relies on the record's table handle naming an open table, as the slot is dereferenced without a
// check. Handles are one more than their slot, so handle 3 reads tables[2].
const Layout &LayoutOf(const RecordBuffer &record) {
  return TheEngine().tables[record.table - 1]->layout;
}

// Finds the value a field handle names in a record buffer, checking that the
// field is of the type the caller means to read or write.
TableStatus LookUpField(int16_t recordHandle, int16_t field, FieldType type, Value *&value,
                        const FieldDef *&def) {
  RecordBuffer *record = nullptr;
  TableStatus status = LookUpRecord(recordHandle, record);
  if (status != TBL_OK)
    return status;
  const Layout &layout = LayoutOf(*record);
  // Field handles count from 1 in layout order: with four fields, 1 to 4 pass, while 0, negatives
  // and 5 stop here before they can index anything.
  if (field < 1 || field > static_cast<int>(layout.fields.size()))
    return TBL_INVALID_FIELD_HANDLE;
  def = &layout.fields[field - 1];
  // By now def is already set, but value is not, so callers may use the two only after TBL_OK.
  if (def->type != type)
    return TBL_TYPE_MISMATCH;
  // RecordBufferOpen gave values one entry per layout field, so an index checked against the
  // layout also holds here. The pointer leads into the buffer itself, and writing through it
  // changes the record.
  value = &record->values[field - 1];
  return TBL_OK;
}

// Integers, longs and dates all land in the same 64-bit member; only the type passed in keeps a
// date out of a number field and the reverse.
TableStatus PutNumber(int16_t record, int16_t field, FieldType type, int64_t number) {
  Value *value = nullptr;
  const FieldDef *def = nullptr;
  TableStatus status = LookUpField(record, field, type, value, def);
  if (status == TBL_OK)
    value->number = number;
  return status;
}

TableStatus GetNumber(int16_t record, int16_t field, FieldType type, int64_t *number) {
  Value *value = nullptr;
  const FieldDef *def = nullptr;
  TableStatus status = LookUpField(record, field, type, value, def);
  // Checked after the lookup, so a bad handle or a wrong field type is reported ahead of a null
  // destination.
  if (status == TBL_OK && number == nullptr)
    return TBL_INVALID_ARGUMENT;
  if (status == TBL_OK)
    *number = value->number;
  return status;
}

} // namespace
} // namespace tablestore

using namespace tablestore;

TableStatus RecordBufferOpen(int16_t table, int16_t *record) {
  OpenTable *open = nullptr;
  TableStatus status = LookUpTable(table, open);
  if (status != TBL_OK)
    return status;
  if (record == nullptr)
    return TBL_INVALID_ARGUMENT;
  auto &records = TheEngine().records;
  for (int slot = 0; slot < kMaxRecordBuffers; ++slot) {
    // The lowest free slot wins, so a handle that was closed can soon name a different record.
    if (!records[slot]) {
      records[slot] = std::make_unique<RecordBuffer>();
      records[slot]->table = table;
      // Every field starts as empty text and zero, the same state RecordClear restores.
      records[slot]->values.resize(open->layout.fields.size());
      *record = static_cast<int16_t>(slot + 1);
      return TBL_OK;
    }
  }
  return TBL_NO_RECORD_HANDLES;
}

TableStatus RecordBufferClose(int16_t record) {
  RecordBuffer *buffer = nullptr;
  TableStatus status = LookUpRecord(record, buffer);
  if (status == TBL_OK)
    TheEngine().records[record - 1].reset();
  return status;
}

TableStatus TableFieldHandle(int16_t table, const char *name, int16_t *field) {
  OpenTable *open = nullptr;
  TableStatus status = LookUpTable(table, open);
  if (status != TBL_OK)
    return status;
  if (field == nullptr)
    return TBL_INVALID_ARGUMENT;
  const std::vector<FieldDef> &fields = open->layout.fields;
  // A null name skips the loop and ends as an unknown field name. Case is ignored, and the first
  // match in layout order is taken.
  for (size_t i = 0; name != nullptr && i < fields.size(); ++i) {
    if (strcasecmp(fields[i].name.c_str(), name) == 0) {
      *field = static_cast<int16_t>(i + 1);
      return TBL_OK;
    }
  }
  return TBL_INVALID_FIELD_NAME;
}

TableStatus RecordClear(int16_t record) {
  RecordBuffer *buffer = nullptr;
  TableStatus status = LookUpRecord(record, buffer);
  if (status != TBL_OK)
    return status;
  for (Value &value : buffer->values) {
    value.text.clear(); // keeps its memory for the next record
    value.number = 0;
  }
  return TBL_OK;
}

TableStatus RecordPutText(int16_t record, int16_t field, const char *text) {
  Value *value = nullptr;
  const FieldDef *def = nullptr;
  TableStatus status = LookUpField(record, field, FieldType::Text, value, def);
  if (status != TBL_OK)
    return status;
  if (text == nullptr)
    return TBL_INVALID_ARGUMENT;
  // Cutting would store a different name than the one given; the caller
  // decides what to do with a text that does not fit.
  size_t length = strnlen(text, static_cast<size_t>(def->width) + 1);
  // The count stops one byte past the width, enough to tell that a text is too long without
  // reading all of it. With width 8, eight bytes fit, while anything longer counts as 9 and leaves
  // the old value in place.
  if (length > static_cast<size_t>(def->width))
    return TBL_OUT_OF_RANGE;
  value->text.assign(text, length);
  return TBL_OK;
}

TableStatus RecordPutInteger(int16_t record, int16_t field, int32_t value) {
  return PutNumber(record, field, FieldType::Number, value);
}

TableStatus RecordPutLong(int16_t record, int16_t field, int64_t value) {
  return PutNumber(record, field, FieldType::Number, value);
}

TableStatus RecordPutDate(int16_t record, int16_t field, int32_t date) {
  return PutNumber(record, field, FieldType::Date, date);
}

TableStatus RecordGetText(int16_t record, int16_t field, int16_t size, char *dest) {
  Value *value = nullptr;
  const FieldDef *def = nullptr;
  TableStatus status = LookUpField(record, field, FieldType::Text, value, def);
  if (status != TBL_OK)
    return status;
  // A negative size has to be refused before the cast below, which would turn it into a huge
  // unsigned one.
  if (dest == nullptr || size < 1)
    return TBL_INVALID_ARGUMENT;
  return CopyText(dest, static_cast<size_t>(size), value->text.c_str()) ? TBL_OK
                                                                        : TBL_BUFFER_TOO_SMALL;
}

TableStatus RecordGetInteger(int16_t record, int16_t field, int32_t *value) {
  int64_t number = 0;
  // A null destination is handed on as null, so GetNumber reports it in its usual order and the
  // store below is never reached with it.
  TableStatus status = GetNumber(record, field, FieldType::Number, value == nullptr ? nullptr : &number);
  // A value beyond 32 bits is held at the nearest limit instead of wrapping: 3,000,000,000 reads
  // as 2,147,483,647. RecordGetLong returns it whole.
  if (status == TBL_OK)
    *value = number > INT32_MAX ? INT32_MAX : number < INT32_MIN ? INT32_MIN : static_cast<int32_t>(number);
  return status;
}

TableStatus RecordGetLong(int16_t record, int16_t field, int64_t *value) {
  return GetNumber(record, field, FieldType::Number, value);
}

TableStatus RecordGetDate(int16_t record, int16_t field, int32_t *date) {
  int64_t number = 0;
  TableStatus status = GetNumber(record, field, FieldType::Date, date == nullptr ? nullptr : &number);
  // No clamping as in RecordGetInteger: RecordPutDate takes only 32 bits, so a date stored through
  // it comes back unchanged.
  if (status == TBL_OK)
    *date = static_cast<int32_t>(number);
  return status;
}
