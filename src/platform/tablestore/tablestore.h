// Keyed table store: tables of typed fields kept in key order, each in its own
// SQLite database "<table path>.db". The file list table stands on it; the
// interface is C-shaped (16-bit handles and statuses, caller-owned buffers) so
// that nothing above the platform layer sees SQLite.
#pragma once

#include <cstdint>

// Every operation returns one of these. The numbers are the ones the file
// list's error text table is keyed by, so keep them as they are.
using TableStatus = int16_t;
inline constexpr TableStatus TBL_OK = 0;
inline constexpr TableStatus TBL_CORRUPTED = 6;            // not a table of ours, damaged or truncated
inline constexpr TableStatus TBL_NO_ACCESS = 12;           // file or directory cannot be opened or created
inline constexpr TableStatus TBL_WRITE_PROTECTED = 22;
inline constexpr TableStatus TBL_TYPE_MISMATCH = 30;       // text operation on a number field or the reverse
inline constexpr TableStatus TBL_OUT_OF_RANGE = 31;        // text longer than its field, count out of range
inline constexpr TableStatus TBL_INVALID_ARGUMENT = 33;    // null pointer, bad type text, batch misuse
inline constexpr TableStatus TBL_NO_MEMORY = 40;
inline constexpr TableStatus TBL_DISK_FULL = 41;
inline constexpr TableStatus TBL_NO_TABLE_HANDLES = 72;
inline constexpr TableStatus TBL_INVALID_DATE = 73;
inline constexpr TableStatus TBL_INVALID_FIELD_NAME = 74;
inline constexpr TableStatus TBL_INVALID_FIELD_HANDLE = 75;
inline constexpr TableStatus TBL_INVALID_TABLE_HANDLE = 76;
inline constexpr TableStatus TBL_NOT_STARTED = 78;
inline constexpr TableStatus TBL_ALREADY_STARTED = 82;
inline constexpr TableStatus TBL_TABLE_OPEN = 83;          // create or add index on a table that is open
inline constexpr TableStatus TBL_RECORD_NOT_FOUND = 89;    // no current record, or a search landed on a different key
inline constexpr TableStatus TBL_ALREADY_INDEXED = 94;     // a second primary index
inline constexpr TableStatus TBL_NOT_INDEXED = 95;         // key search on a table without a primary index
inline constexpr TableStatus TBL_KEY_VIOLATION = 97;
inline constexpr TableStatus TBL_INVALID_TABLE_NAME = 99;
inline constexpr TableStatus TBL_END_OF_TABLE = 101;
inline constexpr TableStatus TBL_NO_RECORD_HANDLES = 103;
inline constexpr TableStatus TBL_INVALID_RECORD_HANDLE = 104;
inline constexpr TableStatus TBL_BUFFER_TOO_SMALL = 117;
inline constexpr TableStatus TBL_TABLE_BUSY = 118;         // locked by another connection
inline constexpr TableStatus TBL_TABLE_NOT_FOUND = 120;
inline constexpr TableStatus TBL_INDEX_NOT_FOUND = 121;
inline constexpr TableStatus TBL_SYSTEM_ERROR = 126;

// Index kinds for TableAddIndex.
inline constexpr int16_t TBL_INDEX_PRIMARY = 0;   // on fields 1..k, k >= 1: the key
inline constexpr int16_t TBL_INDEX_SECONDARY = 2; // any fields, kept up to date on every change

// Engine. Every operation below except the date conversions answers
// TBL_NOT_STARTED until the engine is started; stopping it closes every
// table (rolling back an unfinished batch) and record buffer.
TableStatus TableEngineStart(const char *client, int16_t shareMode);
TableStatus TableEngineStop();

// Tables. A type text is "A<n>" (text of at most n characters, 1 <= n <= 255),
// "N" (signed 64-bit number) or "D" (day number). Creating replaces an
// existing table file of that name. Neither works on a table that is open.
TableStatus TableCreate(const char *path, int16_t fieldCount, const char *const names[],
                        const char *const types[]);
TableStatus TableAddIndex(const char *path, int16_t fieldCount, const int16_t fieldNumbers[],
                          int16_t kind);
// index and flags must be 0 (the primary key order).
TableStatus TableOpen(const char *path, int16_t *table, int16_t index, int16_t flags);
TableStatus TableClose(int16_t table);

// Record buffers hold one record of one table; field handles are the field
// numbers 1..n, found by name without regard to letter case.
TableStatus RecordBufferOpen(int16_t table, int16_t *record);
TableStatus RecordBufferClose(int16_t record);
TableStatus TableFieldHandle(int16_t table, const char *name, int16_t *field);

// A cleared field is blank: empty text, number and date 0. A text longer than
// its field is refused with TBL_OUT_OF_RANGE and the field keeps its value.
TableStatus RecordClear(int16_t record);
TableStatus RecordPutText(int16_t record, int16_t field, const char *text);
TableStatus RecordPutInteger(int16_t record, int16_t field, int32_t value);
TableStatus RecordPutLong(int16_t record, int16_t field, int64_t value);
TableStatus RecordPutDate(int16_t record, int16_t field, int32_t date);
// Copies the text and its terminator into dest of size bytes; a text that
// does not fit is cut to size - 1 characters and gives TBL_BUFFER_TOO_SMALL.
TableStatus RecordGetText(int16_t record, int16_t field, int16_t size, char *dest);
// A number beyond 32 bits reads as the nearest 32-bit value here; read it
// whole with RecordGetLong.
TableStatus RecordGetInteger(int16_t record, int16_t field, int32_t *value);
TableStatus RecordGetLong(int16_t record, int16_t field, int64_t *value);
TableStatus RecordGetDate(int16_t record, int16_t field, int32_t *date);

// Cursor. Records come in key order (texts compared byte by byte, numbers by
// value); a table without a primary index gives them in insertion order. A
// newly opened table stands before its first record, so RecordNext gives the
// first. RecordNext at the end answers TBL_END_OF_TABLE and stays on the last
// record.
TableStatus RecordFirst(int16_t table);
TableStatus RecordNext(int16_t table);
// Range scan: moves to the first record, in key order, whose number or date
// field lies in low..high, and makes RecordNext move among such records only
// (TBL_END_OF_TABLE after the last). With a secondary index on the field only
// the records in range are read. RecordFirst and KeySearch end the range.
TableStatus RecordFirstInRange(int16_t table, int16_t field, int32_t low, int32_t high);
TableStatus RecordRead(int16_t table, int16_t record);
// Adds the buffer's record and makes it the current record; a record with
// the key of a stored one is refused with TBL_KEY_VIOLATION.
TableStatus RecordInsert(int16_t table, int16_t record);
// Removes the current record; the next RecordNext gives the record after it.
TableStatus RecordDelete(int16_t table);
// Mode 0: positions on the first record whose first fieldCount key fields are
// not below the buffer's. TBL_OK when they are equal, TBL_RECORD_NOT_FOUND
// when they differ (that record is current all the same), TBL_END_OF_TABLE
// when every record is below (the cursor does not move).
TableStatus KeySearch(int16_t table, int16_t record, int16_t fieldCount, int16_t mode);

// Batch: one transaction around many inserts and deletes. BatchEnd with
// commit false, closing the table or stopping the engine undoes every change
// made since BatchBegin; a failed commit undoes them too.
TableStatus BatchBegin(int16_t table);
TableStatus BatchEnd(int16_t table, bool commit);

// Replacing a key range: the records whose first fieldCount key fields
// equal the buffer's at RangeReplaceBegin are replaced by the records staged
// with RangeReplaceAdd, and only the records that differ are written, so
// storing what is mostly stored already costs little. A staged record's
// first fieldCount fields must be the range's (else TBL_OUT_OF_RANGE); a
// key staged twice keeps its first record. RangeReplaceEnd with apply false
// drops what was staged and changes nothing; with apply true it makes the
// change, inside the batch when one is open (BatchEnd(false) undoes it).
// One replacement at a time per table; closing the table drops it.
TableStatus RangeReplaceBegin(int16_t table, int16_t record, int16_t fieldCount);
TableStatus RangeReplaceAdd(int16_t table, int16_t record);
TableStatus RangeReplaceEnd(int16_t table, bool apply);

// Day numbers: 1 January of year 1 is day 1, one higher per calendar day
// (Gregorian calendar), years 1 to 9999. Dates that do not exist give
// TBL_INVALID_DATE.
TableStatus TableDateEncode(int16_t month, int16_t day, int16_t year, int32_t *date);
TableStatus TableDateDecode(int32_t date, int16_t *month, int16_t *day, int16_t *year);
