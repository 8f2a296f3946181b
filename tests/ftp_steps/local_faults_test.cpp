// FTP steps against a real server when the local side fails: a full disk,
// a download directory that is not one, a listing that cannot be kept, a
// directory offered for upload. Nothing of it may be reported as done.
#include "net/net_fixture.h"

#include "filelist/file_list.h"
#include "platform/tablestore/tablestore.h"
#include "session/ftp_steps.h"
#include "support/small_disk.h"

#include <cstdlib>
#include <filesystem>

namespace {

constexpr int VSFTPD = 2;

// Every test here breaks something on this machine and leaves the server healthy, so a wrong
// success report can only come from the local side's handling.
class LocalFaults : public NetTest {
protected:
  // The site and directory names are globals that outlive a test, so they are emptied here. The
  // directory at disk has to exist before a test can mount a SmallDisk on it.
  void SetUp() override {
    NetTest::SetUp();
    DeriveSettingsNames((dir / "tavrolin").c_str());
    CopyText(szLogFile, (dir / "tavrolin.log").c_str());
    Options.nTimeout = 2;
    CopyText(szCurrentSite, "");
    CopyText(szCurrentDir, "");
    std::filesystem::create_directory(disk);
  }
  void TearDown() override {
    DisconnectSite();
    CloseFileList();
    NetTest::TearDown();
  }
  // Stops at the first failure: without a connection neither global is touched, and the result is
  // true only when the change of directory worked too.
  bool EnterStep(const char *directory) {
    std::string site = Server(VSFTPD);
    if (ConnectSite(site.c_str(), directory) == 0)
      return false;
    CopyText(szCurrentSite, site.c_str());
    CopyText(szStepDir, directory);
    return ChangeDirectory(directory) != 0;
  }
  static std::string Served(const std::string &name) {
    return std::string(TVL_FTP_ROOT) + "/root/" + name;
  }
  // Walks the table from its first record. Any status other than TBL_OK ends the loop, so a read
  // error ends the count just as the end of the table does.
  static long StoredEntries() {
    long count = 0;
    for (TableStatus status = RecordFirst(hFileListTable); status == TBL_OK;
         status = RecordNext(hFileListTable))
      ++count;
    return count;
  }

  std::string disk = dir / "disk";
};

TEST_F(LocalFaults, ADownloadThatCannotBeStoredWholeIsNotADownload) {
  // The file asked for has 5000000 bytes, about five times what this disk holds, so the transfer
  // starts and fails part of the way through.
  SmallDisk small(disk, "1m");
  if (!small.Mounted())
    GTEST_SKIP() << "mounting a small file system needs root";
  std::string plainFile = dir / "not-a-directory";
  // Used below as if it were a directory. Opening a path beneath a plain file fails with ENOTDIR,
  // the 20 in the expected log line.
  WriteFile(plainFile, "");
  struct Case {
    const char *name;
    std::string directory;
    std::string logLine;
  } cases[] = {
      {"the disk fills up", disk,
       "\tFailed to write file " + disk + "/five-mb.bin.part: No space left on device"},
      {"the download directory is a plain file", plainFile,
       "\tFailed to open file " + plainFile + "/five-mb.bin.part (20)"},
  };
  for (const Case &c : cases) {
    CopyText(Options.szDownload, c.directory.c_str());
    ASSERT_TRUE(EnterStep("/")) << c.name;
    // The result is 4 whether the local file could not be opened or ran out of space after some
    // data had arrived.
    EXPECT_EQ(DownloadFile("five-mb.bin", 5000000), 4) << c.name;
    EXPECT_TRUE(Logged(c.logLine)) << c.name << "\n" << Log();
    EXPECT_TRUE(Logged("End:\tDownload of file five-mb.bin failed!")) << c.name;
    EXPECT_FALSE(Logged("End:\tFile five-mb.bin downloaded")) << c.name;
    EXPECT_FALSE(std::filesystem::exists(szRecentFile)) << c.name;
    ForgetLostConnection();
  }
}

TEST_F(LocalFaults, ARefreshWhoseListingCannotBeKeptChangesNoStoredEntry) {
  ASSERT_TRUE(OpenFileList());
  ASSERT_TRUE(EnterStep("/"));
  ASSERT_EQ(RefreshFileList(), 1);
  long stored = StoredEntries();
  // With nothing stored beforehand, the final comparison would also hold for a refresh that wiped
  // the table.
  ASSERT_GT(stored, 0);

  SmallDisk small(disk, "64k");
  if (!small.Mounted())
    GTEST_SKIP() << "mounting a small file system needs root";
  // Takes up the remaining space, so that even a short listing finds no room.
  small.Fill();
  const char *tmp = getenv("TMP");
  // Copied because setenv may invalidate the pointer getenv returned. An empty TMP is treated like
  // an unset one when it is put back.
  std::string oldTmp = tmp != nullptr ? tmp : "";
  setenv("TMP", disk.c_str(), 1);
  // The result is kept and checked later, so TMP is restored before any expectation is evaluated.
  int refreshed = RefreshFileList();
  if (oldTmp.empty())
    unsetenv("TMP");
  else
    setenv("TMP", oldTmp.c_str(), 1);
  EXPECT_EQ(refreshed, 0);
  // The name of the temporary file is not fixed, hence a pattern for the part after the directory.
  EXPECT_TRUE(LoggedMatching("\tFailed to write file " + disk + "/.*: No space left on device"));
  EXPECT_TRUE(Logged("End:\tRetrieve file list failed!"));
  EXPECT_EQ(StoredEntries(), stored);
}

TEST_F(LocalFaults, ADirectoryOfferedForUploadLeavesTheServersCopyAlone) {
  // The server's file has the same name as the local directory, so an upload that went ahead would
  // hit this very file and show in the last check.
  WriteFile(Served("upload/folder"), "the server's copy");
  std::filesystem::create_directory(dir / "folder");
  ASSERT_TRUE(EnterStep("upload"));
  EXPECT_EQ(UploadFile((dir / "folder").c_str()), 0);
  // Built by appending: GCC's -O3 warns falsely (-Wrestrict) on a literal
  // joined to a string with +.
  std::string refusal = "\t";
  refusal += dir / "folder";
  refusal += " is not a regular file, not uploaded";
  EXPECT_TRUE(Logged(refusal));
  EXPECT_TRUE(Logged("End:\tUpload failed!"));
  EXPECT_EQ(ReadFile(Served("upload/folder")), "the server's copy");
}

} // namespace
