// A Refresh step hands whatever the server sent as its listing to the
// capture. Any file must leave the table open and holding whole entries of
// that directory only: the other directories stay as they were, and every
// stored text fits the buffers the pickers read it into.
#include "config/settings_files.h"
#include "filelist/file_list.h"
#include "filelist/listing_capture.h"
#include "fuzz_support.h"
#include "platform/tablestore/tablestore.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/message_box.h"

#include <cstring>

namespace {

const char kSite[] = "ftp.site";
// A capture of /pub must leave /pub/sub and another site's /pub alone; they
// sort right after and right before it.
const char *const kNeighbours[][2] = {{"ftp.sitf", "/pub"}, {"ftp.site", "/pub/sub"},
                                      {"ftp.sitd", "/pub"}};
const char kNeighbourListing[] =
    "-rw-r--r--    1 0        0          123456 Mar 04  2019 archive.tar.gz\n"
    "drwxr-xr-x    2 0        0            4096 Dec 16 08:44 incoming\n"
    "lrwxrwxrwx    1 0        0              10 Dec 16 08:44 latest -> readme.txt\n";

// The stored entries of one directory, read as the pickers read them.
int EntriesOf(const char *site, const char *dir) {
  RecordClear(hFileListRecord);
  RecordPutText(hFileListRecord, fhSite, site);
  RecordPutText(hFileListRecord, fhDir, dir);
  if (KeySearch(hFileListTable, hFileListRecord, 2, 0) == TBL_END_OF_TABLE)
    return 0;
  int count = 0;
  do {
    char szSite[FILELIST_SITE_SIZE], szDir[FILELIST_DIR_SIZE], szType[FILELIST_TYPE_SIZE],
        szName[FILELIST_NAME_SIZE];
    FUZZ_CHECK(RecordRead(hFileListTable, hFileListRecord) == TBL_OK);
    FUZZ_CHECK(RecordGetText(hFileListRecord, fhSite, sizeof szSite, szSite) == TBL_OK);
    FUZZ_CHECK(RecordGetText(hFileListRecord, fhDir, sizeof szDir, szDir) == TBL_OK);
    if (strcmp(szSite, site) != 0 || strcmp(szDir, dir) != 0)
      break;
    FUZZ_CHECK(RecordGetText(hFileListRecord, fhType, sizeof szType, szType) == TBL_OK);
    FUZZ_CHECK(RecordGetText(hFileListRecord, fhName, sizeof szName, szName) == TBL_OK);
    FUZZ_CHECK(strcmp(szType, "F") == 0 || strcmp(szType, "D") == 0);
    FUZZ_CHECK(szName[0] != '\0' && strcmp(szName, ".") != 0 && strncmp(szName, "..", 2) != 0);
    // A name is the rest of its line: inner blanks belong to it, a line
    // end or a leading blank never does.
    FUZZ_CHECK(strchr(szName, '\n') == nullptr && szName[0] != ' ' && szName[0] != '\t');
    int32_t date = 0;
    int16_t month, day, year;
    FUZZ_CHECK(RecordGetDate(hFileListRecord, fhDate, &date) == TBL_OK);
    FUZZ_CHECK(TableDateDecode(date, &month, &day, &year) == TBL_OK);
    ++count;
  } while (RecordNext(hFileListTable) == TBL_OK);
  return count;
}

struct Table {
  std::string listing = ScratchDir() + "/listing";
  int neighbours[3];

  Table() {
    SetNoDisplay(true, nullptr);
    DeriveSettingsNames((ScratchDir() + "/tavrolin").c_str());
    FUZZ_CHECK(OpenFileList());
    WriteWholeFile(listing, kNeighbourListing, sizeof kNeighbourListing - 1);
    for (int i = 0; i < 3; ++i) {
      CaptureListing(kNeighbours[i][0], kNeighbours[i][1], listing.c_str());
      neighbours[i] = EntriesOf(kNeighbours[i][0], kNeighbours[i][1]);
      FUZZ_CHECK(neighbours[i] == 3);
    }
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Table table;
  WriteWholeFile(table.listing, data, size);
  CaptureListing(kSite, "/pub", table.listing.c_str());
  FUZZ_CHECK(bFileListOpen);
  EntriesOf(kSite, "/pub");
  for (int i = 0; i < 3; ++i)
    FUZZ_CHECK(EntriesOf(kNeighbours[i][0], kNeighbours[i][1]) == table.neighbours[i]);
  return 0;
}
