// The FTP client against real servers: vsftpd on NET.2, pyftpdlib on
// NET.3, a vsftpd sending about 4 KiB/s on NET.4 (tests/servers).
#include "net/net_fixture.h"


namespace {

// These numbers are the last part of an address on the test network: Server(2) gives TVL_FTP_NET
// followed by ".2".
constexpr int VSFTPD = 2;
constexpr int PYFTPDLIB = 3;
constexpr int SLOW_VSFTPD = 4;

struct Site {
  const char *name;
  int host;
  const char *root; // the directory it serves
};
// AMissingLocalFileIsNeverUploaded takes entry 0 as vsftpd, so the order counts. Several tests
// loop over the table and expect one log line from each site, so a further entry changes their
// expected count of 2.
const Site kSites[] = {{"vsftpd", VSFTPD, "/root"}, {"pyftpdlib", PYFTPDLIB, "/pyroot"}};

class FtpServer : public NetTest {
protected:
  // The login lands in the shared ftpControl, which the transfer calls of the tests use as well,
  // so one site is open at a time and Disconnect comes before the next Open.
  SocketHandle Open(int host) {
    OpenFtp(Server(host).c_str());
    return ftpControl.socket;
  }
  // What the session engine does when a step names another site.
  void Disconnect() {
    SendCommand(&ftpControl, "QUIT");
    CloseConversation(&ftpControl);
    bConnected = 0;
  }
  // The server's file as a path on the local disk, so that a test can compare or remove it without
  // going through FTP. With kSites[1] and "one.bin" it is TVL_FTP_ROOT followed by
  // "/pyroot/one.bin".
  static std::string Served(const Site &site, const std::string &name) {
    return std::string(TVL_FTP_ROOT) + site.root + "/" + name;
  }
};

TEST_F(FtpServer, LogsInChangesDirectoryAndListsIntoAFile) {
  for (const Site &site : kSites) {
    SCOPED_TRACE(site.name);
    ASSERT_NE(Open(site.host), kNoSocket);
    EXPECT_EQ(bConnected, 1);
    // The result is the first digit of the server's reply code: 2 for done, 5 for refused.
    EXPECT_EQ(FtpChangeDir(&ftpControl, "docs"), 2);
    std::string listing = dir / "listing.txt";
    EXPECT_EQ(FtpGet(&ftpControl, "LIST", listing.c_str(), 'A'), 2);
    EXPECT_NE(ReadFile(listing).find("readme.txt"), std::string::npos);
    EXPECT_EQ(FtpChangeDir(&ftpControl, "missing"), 5);
    Disconnect();
  }
  // The refusal of the missing directory must stand without a second try by XCWD.
  EXPECT_EQ(CountLogged("\t\tXCWD missing"), 0);
  EXPECT_EQ(CountLogged("\t\tPassword sent"), 2);
  // The fixture's user name and login site joined by an @ must not show up anywhere in the log;
  // the line counted above stands there instead.
  EXPECT_EQ(Log().find("tester@example.org"), std::string::npos);
}

TEST_F(FtpServer, AnUnreachableSiteFailsAtOnce) {
  // The test relies on nothing listening at host 9 of the test network.
  EXPECT_EQ(OpenFtp(Server(9).c_str()), kNoSocket);
  EXPECT_TRUE(Logged("\tConnection to " + Server(9) + " failed"));
  EXPECT_EQ(nCommandBusy, 0);
}

TEST_F(FtpServer, DownloadsAreByteIdentical) {
  for (const Site &site : kSites) {
    ASSERT_NE(Open(site.host), kNoSocket) << site.name;
    // No data at all, a single byte, and enough for many reads.
    for (const char *name : {"empty.bin", "one.bin", "five-mb.bin"}) {
      SCOPED_TRACE(std::string(site.name) + " " + name);
      std::string local = dir / name;
      EXPECT_EQ(FtpGet(&ftpControl, (std::string("RETR ") + name).c_str(), local.c_str(), 'I'), 2);
      EXPECT_EQ(ReadFile(local), ReadFile(Served(site, name)));
      // Checked after every file, because the next transfer on the same login goes through the
      // same two variables.
      EXPECT_EQ(data_skt, kNoSocket);
      EXPECT_EQ(listen_skt, kNoSocket);
    }
    Disconnect();
  }
  // One line from each site for empty.bin. With no bytes the time and rate are fixed, so the whole
  // line can be compared; the five megabytes take a varying time and need a pattern.
  EXPECT_EQ(CountLogged("\tReceived 0 bytes in 0.00 secs, 0 cps, transfer completed"), 2);
  EXPECT_TRUE(LoggedMatching(R"(\tReceived 5000000 bytes in \d+\.\d\d secs, \d+ cps, transfer completed)"));
}

TEST_F(FtpServer, UploadsArriveWhole) {
  std::string local = dir / "Report.dat";
  std::string content(300000, '\0');
  // The bytes run through all values from 0 to 250, zero, CR and LF among them, so a text
  // conversion would show. The pattern repeats every 251 bytes, which fits no block size that is a
  // power of two, so a lost or swapped block shows too.
  for (size_t at = 0; at < content.size(); ++at)
    content[at] = static_cast<char>(at * 7 % 251);
  WriteFile(local, content);
  for (const Site &site : kSites) {
    SCOPED_TRACE(site.name);
    ASSERT_NE(Open(site.host), kNoSocket);
    std::string remote = std::string("upload/report-") + site.name + ".dat";
    std::filesystem::remove(Served(site, remote)); // the servers refuse to overwrite
    EXPECT_EQ(FtpPut(&ftpControl, ("STOR " + remote).c_str(), local.c_str(), 'I'), 2);
    EXPECT_EQ(ReadFile(Served(site, remote)), content);
    Disconnect();
  }
  EXPECT_TRUE(LoggedMatching(R"(\tTransmitted 300000 bytes in \d+\.\d\d secs, \d+ cps, transfer succeeded)"));
}

TEST_F(FtpServer, AMissingLocalFileIsNeverUploaded) {
  ASSERT_NE(Open(VSFTPD), kNoSocket);
  std::string missing = dir / "missing.dat";
  // Taken after the login, so that only the lines FtpPut adds are compared. The fixture turns
  // Verbose on, which traces commands, so a single line in the comparison means that no PORT or
  // STOR went out.
  size_t linesBefore = LogLines().size();
  EXPECT_EQ(FtpPut(&ftpControl, "STOR upload/missing.dat", missing.c_str(), 'I'), 0);
  std::vector<std::string> lines = LogLines();
  std::vector<std::string> after(lines.begin() + static_cast<long>(linesBefore), lines.end());
  EXPECT_EQ(after, std::vector<std::string>{"\tFailed to open file " + missing + " (2)"});
  EXPECT_FALSE(std::filesystem::exists(Served(kSites[0], "upload/missing.dat")));
  Disconnect();
}

TEST_F(FtpServer, TheTypeIsSentOncePerConnection) {
  std::string local = dir / "local";
  ASSERT_NE(Open(VSFTPD), kNoSocket);
  FtpGet(&ftpControl, "LIST", local.c_str(), 'A');
  FtpGet(&ftpControl, "RETR one.bin", local.c_str(), 'I');
  FtpGet(&ftpControl, "RETR one.bin", local.c_str(), 'I');
  Disconnect();
  EXPECT_EQ(CountLogged("\t\tTYPE A"), 1);
  EXPECT_EQ(CountLogged("\t\tTYPE I"), 1);
  // A new connection starts in the server's default type again.
  ASSERT_NE(Open(PYFTPDLIB), kNoSocket);
  FtpGet(&ftpControl, "RETR one.bin", local.c_str(), 'I');
  Disconnect();
  EXPECT_EQ(CountLogged("\t\tTYPE I"), 2);
}

TEST_F(FtpServer, AKillDuringADownloadEndsItAndKeepsThePartialFile) {
  std::string local = dir / "five-mb.bin";
  // No reply class is -1. A failed ASSERT inside the lambda leaves only the lambda, and the check
  // of the result then fails as well.
  int result = -1;
  WithMainWindow([&](UiWindow *dlg) {
    ASSERT_NE(Open(SLOW_VSFTPD), kNoSocket);
    // Started after the login, so that the kill falls into the transfer. At about 4 KiB/s the file
    // would take some 20 minutes, and 300 ms bring little more than a kilobyte.
    StartTimer(dlg, KILL_TIMER, 300);
    result = FtpGet(&ftpControl, "RETR five-mb.bin", local.c_str(), 'I');
  });
  EXPECT_EQ(result, 4); // the control connection is gone: the reply reads as 421
  EXPECT_TRUE(std::filesystem::exists(local));
  EXPECT_LT(std::filesystem::file_size(local), 5000000u);
  EXPECT_TRUE(Logged("\tError: recv - Return code 4"));
  // The pattern asks for at least one byte, so the kill must have come after data had arrived.
  EXPECT_TRUE(LoggedMatching(R"(\tReceived [1-9]\d* bytes in \d+\.\d\d secs, \d+ cps, transfer failed)"));
  EXPECT_EQ(data_skt, kNoSocket);
  EXPECT_EQ(ftpControl.socket, kNoSocket);
  EXPECT_EQ(nCommandBusy, 0);
}

TEST_F(FtpServer, TheProgressWindowIsToldHowFarTheTransferIs) {
  struct Case {
    int host;
    int32_t listedSize;
    // The bar shows the bytes received as a percentage of the size believed, with no upper limit:
    // 5000000 received of 1000000 listed gives 500.
    int finalBar;
  } cases[] = {{VSFTPD, 5000000, 100},
               {VSFTPD, 1000000, 500}, // the listing's size counts, wrong as it is
               {VSFTPD, 0, 100},       // without one, the 150 reply's "(5000000 bytes)"
               {PYFTPDLIB, 0, 7}};     // nobody told a size: the bar stays as it was
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.host) + " " + std::to_string(c.listedSize));
    // The window procedure lives as long as the test, so its count has to start again for each
    // case.
    proc.statsMessages = 0;
    WithMainWindow([&](UiWindow *dlg) {
      // A value that none of the complete transfers leaves behind, so a bar nobody moved can be
      // told from one that was set.
      SetProgress(dlg, PROGRESS_BAR, 7);
      ShowItem(dlg, PROGRESS_BAR, false);
      ASSERT_NE(Open(c.host), kNoSocket);
      bShowProgress = 1;
      lTransferSize = c.listedSize;
      std::string local = dir / "five-mb.bin";
      EXPECT_EQ(FtpGet(&ftpControl, "RETR five-mb.bin", local.c_str(), 'I'), 2);
      bShowProgress = 0;
      DialogDriver::Settle();
      DialogDriver d(dlg);
      EXPECT_EQ(d.Progress(PROGRESS_BAR), c.finalBar);
      EXPECT_FALSE(d.Visible(PROGRESS_BAR));
      Disconnect();
    });
    EXPECT_GE(proc.statsMessages, 1);
    EXPECT_GT(dCurrentCps, 0);
  }
}

} // namespace
