// The file list table: its schema and place beside the program, opening on
// demand, the engine's error texts, and the two record operations the rest of
// the program calls (delete one directory's entries, look up one size).
#include "filelist/file_list.h"

#include "config/settings_files.h"
#include "platform/tablestore/tablestore.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/message_box.h"

#include <cstring>
#include <filesystem>

bool bFileListOpen = false;
int16_t hFileListTable = 0;
int16_t hFileListRecord = 0;
int16_t fhSite = 0, fhType = 0, fhDir = 0, fhName = 0, fhSize = 0, fhDate = 0;

namespace {

// Directory and name are 255 wide: names and paths of today are long, and
// a cut one could never be downloaded.
const char *const kFieldNames[] = {"Site", "Dir", "Type", "Name", "Size", "Date"};
const char *const kFieldTypes[] = {"A64", "A255", "A1", "A255", "N", "D"};
const int16_t kKeyFields[] = {1, 2, 3, 4};
const int16_t kDateField[] = {6};

struct EngineError {
  int16_t status;
  const char *text;
};

// Searched from the top: the first row with the status gives the text.
const EngineError kEngineErrors[] = {
    {0, "No error"},
    {1, "Drive not ready"},
    {2, "Directory not found"},
    {3, "File is busy"},
    {4, "File is locked"},
    {5, "Could not find file"},
    {6, "Table is corrupted"},
    {7, "Primary index is corrupted"},
    {8, "Primary index is out of date"},
    {9, "Record is locked"},
    {10, "Sharing violation"},
    {11, "Sharing violation"},
    {12, "No access to directory"},
    {13, "Sort for index different from table"},
    {14, "Single user but directory is shared"},
    {15, "Multiple Paradox net files found"},
    {115, "Too many passwords specified"},
    {21, "Insufficient password rights"},
    {22, "Table is write-protected"},
    {116, "Invalid password"},
    {30, "Data type mismatch"},
    {31, "Argument is out of range"},
    {117, "Buffer is too small for result"},
    {33, "Invalid argument"},
    {118, "Table is busy"},
    {119, "Table is locked"},
    {40, "Not enough memory to complete operation"},
    {41, "Not enough disk space to complete operation"},
    {120, "Table was not found"},
    {121, "Secondary index was not found"},
    {50, "Another user deleted record"},
    {122, "Secondary index is corrupted"},
    {124, "Disk is write protected"},
    {125, "Record too big"},
    {126, "General System error"},
    {127, "Not enough stack space to complete operation"},
    {70, "No more file handles available"},
    {128, "Table is full"},
    {72, "No more table handles available"},
    {73, "Invalid date given"},
    {74, "Invalid field name"},
    {75, "Invalid field handle"},
    {76, "Invalid table handle"},
    {129, "Not enough swap buffer space to complete operation"},
    {78, "Engine not initialized"},
    {79, "Previous fatal error; cannot proceed"},
    {130, "Table is SQL replica"},
    {81, "Table structures are different"},
    {82, "Engine already initialized"},
    {83, "Unable to perform operation on open table"},
    {131, "Too many clients for the Engine DLL"},
    {132, "Exceeds limits specified in WIN.INI"},
    {86, "No more temporary names available"},
    {133, "No more slots for file handle remapping"},
    {134, "Can't share Paradox net file -- is SHARE.EXE loaded?"},
    {89, "Record was not found"},
    {135, "Can't run Engine in Windows real mode"},
    {136, "Can't modify table opened on non-maintained secondary index"},
    {93, "Feature not available for tables older than Paradox 4.0"},
    {94, "Table is indexed"},
    {95, "Table is not indexed"},
    {96, "Secondary index is out of date"},
    {97, "Key violation"},
    {98, "Could not login on network"},
    {99, "Table name is invalid"},
    {16, "Directory is in use by Paradox 3.5"},
    {101, "End of table"},
    {102, "Start of table"},
    {103, "No more record handles available"},
    {104, "Invalid record handle"},
    {105, "Operation on empty table"},
    {106, "Invalid lock code"},
    {107, "Engine not initialized with PXNetInit"},
    {108, "Invalid file name"},
    {109, "Invalid unlock"},
    {110, "Invalid lock handle"},
    {111, "Too many locks on table"},
    {112, "Invalid sort order table"},
    {113, "Invalid net type"},
    {114, "Invalid directory name"},
    {51, "Operation N/A for Blob open mode"},
    {52, "Blob already open"},
    {53, "Invalid offset into Blob"},
    {54, "Invalid size for Blob"},
    {55, "Another user modified Blob"},
    {56, "Blob file corrupted"},
    {57, "Cannot index on a Blob"},
    {59, "Invalid Blob handle"},
    {60, "Cannot search on a Blob field"},
    {92, "Can't handle version number encountered"},
    {137, "Timed out trying to get a lock"},
};
static_assert(sizeof kEngineErrors / sizeof kEngineErrors[0] == 91);

char szEngineErrorText[80];

bool TableFileExists() {
  char file[MAX_PATH_TEXT + 3];
  FormatText(file, "%s.db", szFileListTable);
  std::error_code error;
  return std::filesystem::exists(file, error);
}

bool FetchFieldHandles() {
  struct {
    const char *name;
    int16_t *handle;
  } fields[] = {{"Site", &fhSite}, {"Type", &fhType}, {"Dir", &fhDir},
                {"Name", &fhName}, {"Size", &fhSize}, {"Date", &fhDate}};
  for (const auto &field : fields)
    if (ReportEngineError(TableFieldHandle(hFileListTable, field.name, field.handle)))
      return false;
  return true;
}

// Puts site and dir into the cleared record buffer. A value too long for its
// field is refused by the store and would leave the field blank, which could
// match other entries; such a value matches nothing.
bool PutSiteAndDir(const char *site, const char *dir) {
  RecordClear(hFileListRecord);
  return RecordPutText(hFileListRecord, fhSite, site) == TBL_OK &&
         RecordPutText(hFileListRecord, fhDir, dir) == TBL_OK;
}

} // namespace

bool StartEngine() {
  TableStatus status = TableEngineStart("Tavrolin", 0);
  if (status == TBL_OK || status == TBL_ALREADY_STARTED)
    return true;
  ReportEngineError(status);
  return false;
}

// The table is made under a name of its own and takes its place only when
// it has both indexes: a first start killed while making it must not leave
// a table file that every later start refuses to open. A half-made one left
// by such a start is replaced the next time the table is made.
bool CreateFileListTable(const char *path) {
  char making[MAX_PATH_TEXT + 8];
  FormatText(making, "%s-new", path);
  if (ReportEngineError(TableCreate(making, 6, kFieldNames, kFieldTypes)) ||
      ReportEngineError(TableAddIndex(making, 4, kKeyFields, TBL_INDEX_PRIMARY)) ||
      ReportEngineError(TableAddIndex(making, 1, kDateField, TBL_INDEX_SECONDARY)))
    return false;
  char madeFile[MAX_PATH_TEXT + 11], tableFile[MAX_PATH_TEXT + 3];
  FormatText(madeFile, "%s.db", making);
  FormatText(tableFile, "%s.db", path);
  std::error_code error;
  std::filesystem::rename(madeFile, tableFile, error);
  if (error) {
    std::filesystem::remove(madeFile, error);
    return !ReportEngineError(TBL_NO_ACCESS);
  }
  return true;
}

bool OpenFileList() {
  if (bFileListOpen)
    return true;
  if (!StartEngine())
    return false;
  if (!TableFileExists() && !CreateFileListTable(szFileListTable)) {
    ErrorMsg("Unable to create Paradox Table %s", szFileListTable);
    return false;
  }
  TableStatus status = TableOpen(szFileListTable, &hFileListTable, 0, 0);
  if (status != TBL_OK) {
    ErrorMsg("Unable to open Paradox Table %s", szFileListTable);
    // A damaged file stays damaged: without this the program would refuse
    // every start, batch runs included, and never say what to do.
    if (status == TBL_CORRUPTED)
      ErrorMsg("%s.db is damaged. Move it out of the way and start again: a new, empty file "
               "list table is made, and Refresh steps fill it again.",
               szFileListTable);
    return false;
  }
  if (ReportEngineError(RecordBufferOpen(hFileListTable, &hFileListRecord)))
    return false;
  if (!FetchFieldHandles())
    return false;
  bFileListOpen = true;
  return true;
}

void CloseFileList() {
  if (bFileListOpen) {
    RecordBufferClose(hFileListRecord);
    TableClose(hFileListTable);
    TableEngineStop();
  }
  bFileListOpen = false;
}

const char *EngineErrorText(int16_t status) {
  for (const EngineError &row : kEngineErrors) {
    if (row.status == status) {
      // The engine's texts were in the OEM character set; ours are ASCII.
      CopyText(szEngineErrorText, row.text);
      return szEngineErrorText;
    }
  }
  if (status >= 200 && status <= 250)
    FormatText(szEngineErrorText, "Internal error no: %d", status);
  else
    CopyText(szEngineErrorText, "Undefined errorcode");
  return szEngineErrorText;
}

bool ReportEngineError(int16_t status) {
  if (status == TBL_OK)
    return false;
  ErrorMsg("Paradox Error: %s %d", EngineErrorText(status), status);
  return true;
}

// Replacing the directory's entries by none removes them all at once,
// not record by record.
void DeleteDirEntries(const char *site, const char *dir) {
  if (!OpenFileList() || !PutSiteAndDir(site, dir))
    return;
  if (RangeReplaceBegin(hFileListTable, hFileListRecord, 2) == TBL_OK)
    RangeReplaceEnd(hFileListTable, true);
}

int64_t GetListedFileSize(const char *site, const char *dir, const char *name) {
  if (!OpenFileList() || !PutSiteAndDir(site, dir) ||
      RecordPutText(hFileListRecord, fhType, "F") != TBL_OK ||
      RecordPutText(hFileListRecord, fhName, name) != TBL_OK)
    return 0;
  if (KeySearch(hFileListTable, hFileListRecord, 4, 0) != TBL_OK)
    return 0;
  int64_t size = 0;
  RecordRead(hFileListTable, hFileListRecord);
  RecordGetLong(hFileListRecord, fhSize, &size);
  return size;
}

bool NameFitsStep(const char *name) { return strpbrk(name, ",\t;\r\n") == nullptr; }
