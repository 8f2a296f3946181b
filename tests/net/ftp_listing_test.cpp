// Refresh steps against servers whose listings differ from the test
// servers': the scripted peer sends the listing, the table shows what a
// user would later pick from.
#include "net/net_fixture.h"
#include "net/scripted_peer.h"

#include "filelist/file_list.h"
#include "platform/tablestore/tablestore.h"

namespace {

using Entries = std::vector<std::string>;

class FtpListings : public NetTest {
protected:
  void SetUp() override {
    NetTest::SetUp();
    Options.nTimeout = 2;
    DeriveSettingsNames((dir / "tavrolin").c_str());
    CopyText(szCurrentSite, "far.example");
    CopyText(szStepDir, "/pub");
  }
  void TearDown() override {
    CloseFileList();
    NetTest::TearDown();
  }

  // Logs in to peer and runs a Refresh of /pub; its result.
  int Refresh(ScriptedPeer &peer) {
    // The returned handle is not kept, because ftpControl holds the connection that is checked
    // here and closed below.
    OpenFtp(peer.Address().c_str());
    EXPECT_NE(ftpControl.socket, kNoSocket);
    int result = RefreshFileList();
    CloseConversation(&ftpControl);
    // OpenFtp refuses to connect while this flag is set, so a later login needs it cleared.
    bConnected = 0;
    return result;
  }

  // The stored entries of far.example /pub as "type name|size|date".
  static Entries Stored() {
    Entries entries;
    EXPECT_TRUE(OpenFileList());
    for (TableStatus moved = RecordFirst(hFileListTable); moved == TBL_OK;
         moved = RecordNext(hFileListTable)) {
      char site[FILELIST_SITE_SIZE], path[FILELIST_DIR_SIZE], type[FILELIST_TYPE_SIZE],
          name[FILELIST_NAME_SIZE];
      int64_t size = 0;
      int32_t date = 0;
      int16_t month = 0, day = 0, year = 0;
      // The getters below read from hFileListRecord, so the row under the cursor must be loaded
      // into it first.
      RecordRead(hFileListTable, hFileListRecord);
      RecordGetText(hFileListRecord, fhSite, sizeof site, site);
      RecordGetText(hFileListRecord, fhDir, sizeof path, path);
      RecordGetText(hFileListRecord, fhType, sizeof type, type);
      RecordGetText(hFileListRecord, fhName, sizeof name, name);
      RecordGetLong(hFileListRecord, fhSize, &size);
      RecordGetDate(hFileListRecord, fhDate, &date);
      TableDateDecode(date, &month, &day, &year);
      char when[16];
      FormatText(when, "%04d-%02d-%02d", year, month, day);
      // Rows come out in the table's order, which the expected lists rely on: D before F, then by
      // name. "Meeting Notes (draft).docx" precedes "Meeting Notes.docx" because a space sorts
      // before a dot.
      if (std::string(site) == "far.example" && std::string(path) == "/pub")
        entries.push_back(std::string(type) + " " + name + "|" + std::to_string(size) + "|" + when);
    }
    return entries;
  }
};

// A Refresh: FEAT answered with features, then the listing by command
// (LIST or MLSD).
std::vector<Exchange> ListingConversation(const std::string &features, const char *command,
                                          const std::string &listing) {
  // Each pair is what the server sends and the line the client answers with, so the reply to a
  // command stands one row below it: features answers FEAT and is followed by TYPE A.
  return {{"220 Ready\r\n", "USER anonymous\r\n"},
          {"331 Password\r\n", "PASS tester@example.org\r\n"},
          {"230 In\r\n", "FEAT\r\n"},
          {features, "TYPE A\r\n"},
          {"200 Type\r\n", "PORT 127,0,0,1,*\r\n"},
          {"200 PORT ok\r\n", std::string(command) + "\r\n"},
          {"150 Here it comes\r\n", ""},
          {"DATA:" + listing, ""},
          {"226 Done\r\n", ""}};
}

const std::string kNoFeatures = "500 FEAT not understood\r\n";

// The "total 12" line yields no row. The link is stored as type D under "current", the part before
// the arrow, while "song - live .mp3" keeps its dash and inner spaces.
TEST_F(FtpListings, NamesWithSpacesFromAServerThatShowsOwnerNamesAndPadsTheDay) {
  ScriptedPeer peer(ListingConversation(kNoFeatures, "LIST",
      "total 12\r\n"
      "-rw-r--r--   1 ftp      ftp           312 Nov  3  2021 Meeting Notes.docx\r\n"
      "-rw-r--r--   1 ftp      ftp        204800 Nov  3  2021 Meeting Notes (draft).docx\r\n"
      "drwxr-xr-x   3 ftp      ftp          4096 Jan 14  2022 Old Releases\r\n"
      "lrwxrwxrwx   1 ftp      ftp            12 Feb  2  2023 current -> Old Releases\r\n"
      "-rw-r--r--   1 ftp      ftp             9 Feb  2  2023 song - live .mp3\r\n"));
  EXPECT_EQ(Refresh(peer), 1);
  EXPECT_EQ(Stored(), (Entries{"D Old Releases|4096|2022-01-14", "D current|12|2023-02-02",
                               "F Meeting Notes (draft).docx|204800|2021-11-03",
                               "F Meeting Notes.docx|312|2021-11-03",
                               "F song - live .mp3|9|2023-02-02"}));
  EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
}

// The cdir line yields no row, and a directory without a size fact is stored with 0. The size
// 3221225472 is above 2147483647, so it would not fit a signed 32-bit field. Only the day is
// compared: 20240105233000 becomes 2024-01-05.
TEST_F(FtpListings, AServerThatListsMlstIsListedByMlsd) {
  ScriptedPeer peer(ListingConversation(
      "211-Features:\r\n EPRT\r\n MDTM\r\n MLST type*;perm;size*;modify*;\r\n REST STREAM\r\n"
      " SIZE\r\n211 End\r\n",
      "MLSD",
      "type=cdir;modify=20240105103000; .\r\n"
      "type=file;size=3221225472;modify=20240105233000; disk image.img\r\n"
      "type=dir;modify=20221231120000; Old Releases\r\n"));
  EXPECT_EQ(Refresh(peer), 1);
  EXPECT_EQ(Stored(),
            (Entries{"D Old Releases|0|2022-12-31", "F disk image.img|3221225472|2024-01-05"}));
  EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
}

// Without MLST among the features the client sends LIST. Dates are month first with two or four
// year digits: 24 becomes 2024 and 98 becomes 1998. The time may lack AM or PM, and <DIR> in place
// of a size gives type D with size 0.
TEST_F(FtpListings, AWindowsServerListsInItsOwnLayout) {
  ScriptedPeer peer(ListingConversation(
      "211-Extensions supported:\r\n SIZE\r\n MDTM\r\n211 END\r\n", "LIST",
      "01-05-24  10:30AM       <DIR>          Installers\r\n"
      "01-05-2024  22:10                 1234 Read Me.txt\r\n"
      "11-30-98  09:15PM              2048000 old.zip\r\n"));
  EXPECT_EQ(Refresh(peer), 1);
  EXPECT_EQ(Stored(), (Entries{"D Installers|0|2024-01-05", "F Read Me.txt|1234|2024-01-05",
                               "F old.zip|2048000|1998-11-30"}));
  EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
}

} // namespace
