// The FTP steps of an agenda on an sftp:// site, against OpenSSH's sshd on
// NET.2:2222 (tests/servers/sshd-server.sh): each step runs as the
// dispatcher runs it, connect, then change directory, then the transfer.
#include "net/net_fixture.h"

#include "config/recent_downloads.h"
#include "filelist/file_list.h"
#include "session/ftp_steps.h"
#include "session/sftp_steps.h"
#include "support/file_list_rows.h"

#include <QTimer>

#include <filesystem>
#include <set>

namespace {

// Plays the steps of an agenda against a running SSH server: refreshing the file list, downloading
// and uploading. EnterStep connects, notes the site and directory in the program's globals and
// changes directory; the transfer that follows works on that state. The tests prepare and inspect
// the server's side directly on its disk under served, and judge a step by its result, the log and
// the files that arrive. SetUp gives them settings, downloads and a home directory of their own
// and clears the current site and directories.
const std::string kServerDir = TVL_SSH_DIR;
const std::string kFiles = kServerDir + "/files"; // the test users' home
const std::string kSite = "sftp://" + std::string(TVL_SSH_KEY_USER) + "@" + TVL_SSH_NET + ".2:2222";

// The same size gives the same bytes each time, so a test can build the expected content again
// instead of keeping it. The second term breaks the repeat of 256 bytes, which lets a misplaced
// block show.
std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i)
    data[i] = static_cast<char>((i * 7 + i / 65521) & 0xFF);
  return data;
}

class SftpSteps : public NetTest {
protected:
  void SetUp() override {
    NetTest::SetUp();
    DeriveSettingsNames((dir / "tavrolin").c_str());
    CopyText(szLogFile, (dir / "tavrolin.log").c_str());
    std::filesystem::create_directory(downloads);
    CopyText(Options.szDownload, downloads.c_str());
    // Retries are allowed and cost no waiting, so the test of a refused login can show that none
    // is made.
    Options.nRetry = 2;
    Options.nRetryDelay = 0;
    CopyText(szCurrentSite, "");
    CopyText(szCurrentDir, "");
    CopyText(szStepDir, "");
    // The user's ~/.ssh: the server's key known, the test key to log in.
    std::string ssh = dir / "home/.ssh";
    std::filesystem::create_directories(ssh);
    WriteFile(ssh + "/known_hosts", ReadFile(kServerDir + "/known_host"));
    std::filesystem::copy_file(kServerDir + "/client/id_ed25519", ssh + "/id_ed25519");
    std::filesystem::permissions(ssh + "/id_ed25519", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_write);
    setenv("HOME", (dir / "home").c_str(), 1);
    unsetenv("SSH_AUTH_SOCK");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // A directory of the test's own: the tests of this program run at once.
    steps = std::string("steps-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    served = kFiles + "/" + steps;
    // Clears what an earlier run may have left, since the listing is compared as a whole.
    std::filesystem::remove_all(served);
    std::filesystem::create_directories(served);
    // Open to all accounts, because the server works here as its own test user, who must be able
    // to create and rename uploads.
    std::filesystem::permissions(served, std::filesystem::perms::all);
  }
  void TearDown() override {
    // A test may end without a connection, after a refused login for example, so this is asked
    // first.
    if (bConnected != 0)
      DisconnectSite();
    CloseFileList();
    NetTest::TearDown();
  }

  // Also called while the site is still connected, in which case ConnectSite is expected to
  // succeed without a second login. The globals change only after a successful connect, and the
  // step directory is set before changing to it.
  bool EnterStep(const std::string &site, const char *directory) {
    if (ConnectSite(site.c_str(), directory) == 0)
      return false;
    CopyText(szCurrentSite, site.c_str());
    CopyText(szStepDir, directory);
    return ChangeDirectory(directory) != 0;
  }
  // Gives -1 when the step could not be entered, which keeps that apart from the 2 of a finished
  // download. The size passed on is the one the stored file list has for this name.
  int DownloadStep(const char *directory, const char *name) {
    if (!EnterStep(kSite, directory))
      return -1;
    return DownloadFile(name, GetListedFileSize(kSite.c_str(), directory, name));
  }

  // The stored entries of the site's directory as "type name size".
  static std::set<std::string> Stored(const char *directory) {
    // Only files carry a size, as in "F disk.img 3221225472" against "D sub". Being a set, the
    // result does not depend on the order of the rows.
    std::set<std::string> entries;
    for (const FileListRow &row : FileListRows())
      if (row.site == kSite && row.dir == directory)
        entries.insert(row.type + " " + row.name + (row.type == "F" ? " " + std::to_string(row.size) : ""));
    return entries;
  }

  // Set from dir when the fixture is constructed, so it is ready before SetUp creates the
  // directory.
  std::string downloads = dir / "downloads";
  std::string steps;  // the step directory, relative to the login directory
  std::string served; // the same on the server's disk
};

TEST_F(SftpSteps, ARefreshStoresWholeNamesExactSizesAndMarksDirectoriesAndLinks) {
    WriteFile(served + "/release notes.txt", "notes\n");
  WriteFile(served + "/disk.img", "");
  // 3 GiB is more than a signed 32-bit number can hold, so a size cut short on its way into the
  // list would be noticed. A sparse file takes up hardly any disk.
  std::filesystem::resize_file(served + "/disk.img", 3221225472ULL); // sparse
  std::filesystem::create_directory(served + "/sub");
  std::filesystem::create_symlink("release notes.txt", served + "/latest");
  WriteFile(served + "/two\nlines", "x");

  ASSERT_TRUE(EnterStep(kSite, steps.c_str())) << Log();
  EXPECT_EQ(RefreshFileList(), 1) << Log();
  EXPECT_TRUE(Logged("End:\tRetrieved file list"));
  // The link is expected as a D entry although it points to a file, and the name with a line break
  // in it must not appear at all.
  EXPECT_EQ(Stored(steps.c_str()), (std::set<std::string>{"F release notes.txt 6", "F disk.img 3221225472",
                                                     "D sub", "D latest"}));
  EXPECT_EQ(GetListedFileSize(kSite.c_str(), steps.c_str(), "disk.img"), 3221225472LL);

  // A directory that is gone fails the step and keeps what was stored.
  std::filesystem::remove_all(served);
  // The session is still in the directory just removed, so the listing itself has to fail; the
  // size of 6 checked below comes from the refresh before.
  EXPECT_EQ(RefreshFileList(), 0);
  EXPECT_TRUE(Logged("End:\tRetrieve file list failed!"));
  EXPECT_EQ(GetListedFileSize(kSite.c_str(), steps.c_str(), "release notes.txt"), 6);
}

TEST_F(SftpSteps, ConsecutiveStepsShareOneLoginAndTheFilesArriveWhole) {
  WriteFile(served + "/readme.txt", "Read me.\n");
  // The upload arrives as report.txt, so the capitals here show that the remote name is put in
  // lower case.
  std::string local = dir / "Report.TXT";
  WriteFile(local, Pattern(300000));
  ASSERT_TRUE(EnterStep(kSite, steps.c_str())) << Log();
  EXPECT_EQ(RefreshFileList(), 1);
  EXPECT_EQ(DownloadStep(steps.c_str(), "readme.txt"), 2) << Log();
  EXPECT_EQ(ReadFile(downloads + "/readme.txt"), "Read me.\n");
  EXPECT_TRUE(Logged("End:\tFile readme.txt downloaded"));
  EXPECT_TRUE(LoggedMatching("\tReceived 9 bytes in .* cps, transfer completed"));
  EXPECT_NE(ReadFile(szRecentFile).find("readme.txt"), std::string::npos);

  // Uploaded twice: the second replaces the first through the rename.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(EnterStep(kSite, steps.c_str()));
    EXPECT_EQ(UploadFile(local.c_str()), 2) << Log();
  }
  EXPECT_TRUE(ReadFile(served + "/report.txt") == Pattern(300000));
  // An upload is written under the .part name first, so a leftover would mean that the rename did
  // not happen.
  EXPECT_FALSE(std::filesystem::exists(served + "/report.txt.part"));
  EXPECT_EQ(CountLogged("End:\tUpload sucessful"), 2);
  EXPECT_TRUE(LoggedMatching("\tTransmitted 300000 bytes in .* cps, transfer succeeded"));
  // Four steps have been entered by now, for the refresh, the download and two uploads, and they
  // must have logged in just once.
  EXPECT_EQ(CountLogged("Begin:\tConnecting to " + kSite), 1);

  // A file that cannot be read is no upload, and leaves nothing behind.
  ASSERT_TRUE(EnterStep(kSite, steps.c_str()));
  EXPECT_NE(UploadFile((dir / "missing.txt").c_str()), 2);
  EXPECT_FALSE(std::filesystem::exists(served + "/missing.txt"));
  EXPECT_FALSE(std::filesystem::exists(served + "/missing.txt.part"));
}

TEST_F(SftpSteps, AKilledDownloadIsResumedOnlyWhileTheRemoteFileIsTheSame) {
  std::string remote = served + "/big.bin";
  std::string data = Pattern(64 * 1024 * 1024);
  WriteFile(remote, data);
  std::string part = downloads + "/big.bin.part";
  int result = -1;
  // The timers below fire only if events are handled while DownloadFile is running, so the
  // download runs with the main window up.
  WithMainWindow([&](UiWindow *) {
    ASSERT_TRUE(EnterStep(kSite, steps.c_str())) << Log();
    // Killed once some of it is there, as the Kill button would.
    std::function<void()> killWhenUnderWay = [&] {
      // The error code form does not throw while the part is not there yet. The check repeats
      // every 2 ms until 2 MiB have arrived, then aborts and sets no further timer; the 64 MiB
      // file leaves plenty still to come.
      std::error_code error;
      auto size = std::filesystem::file_size(part, error);
      if (!error && size >= 2 * 1024 * 1024)
        AbortSession();
      else
        QTimer::singleShot(2, killWhenUnderWay);
    };
    QTimer::singleShot(2, killWhenUnderWay);
    result = DownloadFile("big.bin", -1);
  });
  EXPECT_NE(result, 2);
  EXPECT_EQ(bConnected, 0);
  EXPECT_FALSE(bSftpSession);
  // Measured after the kill and before the next step: the resume has to start at exactly this
  // size, and the bytes received then make up the rest of the file.
  auto kept = std::filesystem::file_size(part);
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, data.size());
  EXPECT_FALSE(std::filesystem::exists(downloads + "/big.bin"));
  EXPECT_TRUE(Logged("End:\tDownload of file big.bin failed!"));

  // The next step must not start as cancelled because of the kill before it.
  bCancelled = 0;
  EXPECT_EQ(DownloadStep(steps.c_str(), "big.bin"), 2) << Log();
  EXPECT_TRUE(Logged("\tResuming big.bin at " + std::to_string(kept) + " bytes"));
  EXPECT_TRUE(LoggedMatching("\tReceived " + std::to_string(data.size() - kept) + " bytes in .*"));
  EXPECT_TRUE(ReadFile(downloads + "/big.bin") == data);
  EXPECT_FALSE(std::filesystem::exists(part));

  // A part of a file that changed since comes whole once more.
  std::filesystem::remove(downloads + "/big.bin");
  WriteFile(part, data.substr(0, 1000));
  // Beside a part lies an .id file describing the remote file it came from, beginning with its
  // size. Here it says 67108864 while the file on the server now has 5000 bytes, so the part must
  // not be continued.
  WriteFile(part + ".id", std::to_string(data.size()) + " 20000101000000\n");
  std::string changed = Pattern(5000);
  WriteFile(remote, changed);
  EXPECT_EQ(DownloadStep(steps.c_str(), "big.bin"), 2) << Log();
  // Pattern(5000) begins with the same 1000 bytes as the part, so it is this line, not the
  // content, that tells a whole download from a resumed one.
  EXPECT_TRUE(Logged("\tRemote file big.bin changed - downloading it whole"));
  EXPECT_TRUE(ReadFile(downloads + "/big.bin") == changed);
}

TEST_F(SftpSteps, ARefusedLoginIsNotRetriedAndFailsTheStep) {
  // The .netrc and keyring are not set up here, so without the key the login has nothing to offer.
  std::filesystem::remove(dir / "home/.ssh/id_ed25519");
  EXPECT_FALSE(EnterStep(kSite, steps.c_str()));
  EXPECT_EQ(CountLogged("Begin:\tConnecting to " + kSite), 1);
  EXPECT_FALSE(Logged("\tRetrying " + kSite));
  // Either line will do, as the refusal may be reported by the login or by the search for a
  // password.
  EXPECT_TRUE(LoggedMatching("\tSFTP: Login to .* refused \\(tried: .*\\)|\tNo password for .*"))
      << Log();
  EXPECT_TRUE(Logged("End:\tHammer site [" + kSite + "] failed at 1 attempts"));
  EXPECT_EQ(bConnected, 0);
}

} // namespace
