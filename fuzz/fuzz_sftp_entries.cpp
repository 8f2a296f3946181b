// A Refresh of an SFTP site stores the entries the server names, written as
// machine listing lines. Whatever names, kinds, sizes and times the server
// sends, the stored rows are exactly its files, directories and links (the
// first of a name twice), with their whole names and exact sizes, and
// nothing a line break could have split. Rows are told apart by kind and
// name, so a file and a directory of one name are both kept.
#include "config/settings_files.h"
#include "filelist/file_list.h"
#include "filelist/listing_capture.h"
#include "fuzz_support.h"
#include "net/sftp_transfer.h"
#include "platform/tablestore/tablestore.h"
#include "platform/ui/message_box.h"

#include <climits>
#include <cstring>
#include <map>
#include <string>

namespace {

const char kSite[] = "sftp://ann@host";
const char kDir[] = "pub";

// The expected rows by type and name, each with its size.
using Expected = std::map<std::string, uint64_t>;

std::string RowKey(char type, const char *name) { return std::string(1, type) + name; }

// Each entry: its kind, size and time (8 bytes each), a name length and
// the name; whatever is left over is ignored.
bool NextEntry(const uint8_t *&data, size_t &size, SshEntry *entry) {
  if (size < 18)
    return false;
  static const SshKind kKinds[] = {SshKind::File, SshKind::Directory, SshKind::Link,
                                   SshKind::Other};
  entry->kind = kKinds[data[0] % 4];
  memcpy(&entry->size, data + 1, 8);
  memcpy(&entry->modified, data + 9, 8);
  size_t length = data[17];
  data += 18;
  size -= 18;
  if (length > size)
    length = size;
  memcpy(entry->szName, data, length);
  entry->szName[length] = '\0';
  data += length;
  size -= length;
  return true;
}

// What the capture must keep of a line that was written.
bool Storable(const SshEntry &entry) {
  const char *name = entry.szName;
  return strlen(name) < FILELIST_NAME_SIZE && strcmp(name, ".") != 0 &&
         strncmp(name, "..", 2) != 0;
}

void CheckStored(const Expected &expected) {
  size_t found = 0;
  RecordClear(hFileListRecord);
  RecordPutText(hFileListRecord, fhSite, kSite);
  RecordPutText(hFileListRecord, fhDir, kDir);
  if (KeySearch(hFileListTable, hFileListRecord, 2, 0) != TBL_END_OF_TABLE) {
    do {
      char site[FILELIST_SITE_SIZE], dir[FILELIST_DIR_SIZE], type[FILELIST_TYPE_SIZE],
          name[FILELIST_NAME_SIZE];
      int64_t stored = 0;
      FUZZ_CHECK(RecordRead(hFileListTable, hFileListRecord) == TBL_OK);
      RecordGetText(hFileListRecord, fhSite, sizeof site, site);
      RecordGetText(hFileListRecord, fhDir, sizeof dir, dir);
      if (strcmp(site, kSite) != 0 || strcmp(dir, kDir) != 0)
        break;
      RecordGetText(hFileListRecord, fhType, sizeof type, type);
      RecordGetText(hFileListRecord, fhName, sizeof name, name);
      RecordGetLong(hFileListRecord, fhSize, &stored);
      auto entry = expected.find(RowKey(type[0], name));
      FUZZ_CHECK(entry != expected.end());
      if (type[0] == 'F' && entry->second <= static_cast<uint64_t>(INT64_MAX))
        FUZZ_CHECK(static_cast<uint64_t>(stored) == entry->second);
      ++found;
    } while (RecordNext(hFileListTable) == TBL_OK);
  }
  FUZZ_CHECK(found == expected.size());
}

struct Table {
  std::string listing = ScratchDir() + "/listing";
  Table() {
    SetNoDisplay(true, nullptr);
    DeriveSettingsNames((ScratchDir() + "/tavrolin").c_str());
    FUZZ_CHECK(OpenFileList());
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Table table;
  std::string lines;
  Expected expected;
  SshEntry entry;
  while (NextEntry(data, size, &entry)) {
    char line[sizeof entry.szName + 96];
    if (!FormatEntryFacts(entry, line, sizeof line)) {
      FUZZ_CHECK(entry.kind == SshKind::Other || entry.szName[0] == '\0' ||
                 strpbrk(entry.szName, "\r\n") != nullptr);
      continue;
    }
    FUZZ_CHECK(strpbrk(line, "\r\n") == nullptr);
    lines += line;
    lines += '\n';
    if (Storable(entry))
      expected.emplace(RowKey(entry.kind == SshKind::File ? 'F' : 'D', entry.szName), entry.size);
  }
  WriteWholeFile(table.listing, lines.data(), lines.size());
  FUZZ_CHECK(CaptureMachineListing(kSite, kDir, table.listing.c_str()));
  CheckStored(expected);
  return 0;
}
