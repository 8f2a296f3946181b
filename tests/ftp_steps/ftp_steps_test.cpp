// The FTP steps against real servers: vsftpd on NET.2, pyftpdlib on NET.3,
// a slow vsftpd on NET.4, vsftpd over TLS on NET.7, nothing on NET.9
// (tests/servers). Each step runs
// as the dispatcher runs it: connect, then change directory, then transfer.
#include "net/net_fixture.h"

#include "filelist/file_list.h"
#include "session/ftp_steps.h"

#include <chrono>
#include <ctime>
#include <filesystem>

namespace {

// Each of these is the last part of a server's NET address unless noted otherwise; Site turns it
// into the text that ConnectSite takes.
constexpr int VSFTPD = 2;
constexpr int PYFTPDLIB = 3;
constexpr int SLOW_VSFTPD = 4;
constexpr int PASSIVE_VSFTPD = 5;
// Refuses passive data connections: in passive mode its transfers fail, and Auto has to come to
// PORT.
constexpr int ACTIVE_VSFTPD = 6;
constexpr int IPV6_PYFTPDLIB = 66; // not an address of NET: [::1] at a port of its own
constexpr int TLS_VSFTPD = 7;       // reached as ftps://NET.7:21
constexpr int NOBODY = 9;

// Runs the steps inside the test process, on the session's global state: szCurrentSite,
// szCurrentDir, szStepDir, bConnected and the sockets. SetUp clears the names and TearDown drops
// the connection, so a test starts unconnected, with its own log, settings and download directory.
class FtpSteps : public NetTest {
protected:
  void SetUp() override {
    NetTest::SetUp();
    DeriveSettingsNames((dir / "tavrolin").c_str());
    CopyText(szLogFile, (dir / "tavrolin.log").c_str());
    std::filesystem::create_directory(downloads);
    CopyText(Options.szDownload, downloads.c_str());
    // Without retries a failed connection ends at once; the tests about retrying set their own
    // numbers.
    Options.nRetry = 0;
    Options.nRetryDelay = 0;
    CopyText(szCurrentSite, "");
    CopyText(szCurrentDir, "");
    CopyText(szStepDir, "");
  }
  void TearDown() override {
    // The connection and the file list are closed before the base fixture takes down what they
    // stand on.
    DisconnectSite();
    CloseFileList();
    NetTest::TearDown();
  }

  // What the dispatcher does before every FTP transfer; false when the
  // step ends there.
  bool EnterStep(int host, const char *directory) {
    std::string site = Site(host);
    if (ConnectSite(site.c_str(), directory) == 0)
      return false;
    CopyText(szCurrentSite, site.c_str());
    CopyText(szStepDir, directory);
    // A directory that is already current costs no second CWD, which the test on reuse counts.
    return ChangeDirectory(directory) != 0;
  }
  // The site text of a server: NET.host, ftps://NET.7:21 for the one
  // with TLS, or [::1]:port for the IPv6 one.
  static std::string Site(int host) {
    if (host == TLS_VSFTPD)
      return "ftps://" + Server(host) + ":21";
    if (host != IPV6_PYFTPDLIB)
      return Server(host);
    std::string net = TVL_FTP_NET;
    // The IPv6 port comes from the second part of NET, found between the fourth character and the
    // last dot. A NET of 127.45.0 gives "45" and so port 2045. This relies on a first part of
    // three digits.
    return "[::1]:" + std::to_string(2000 + std::stoi(net.substr(4, net.rfind('.') - 4)));
  }
  // Returns -1 when the site or directory could not be entered, which keeps that apart from
  // DownloadFile's own 0 for a failed download. The size is looked up in the stored listing, so it
  // is known only after a Refresh of that directory.
  int DownloadStep(int host, const char *directory, const char *name) {
    if (!EnterStep(host, directory))
      return -1;
    return DownloadFile(name, GetListedFileSize(Site(host).c_str(), directory, name));
  }
  // 1 for a stored listing, 0 for a refused one, -1 when the step ended before the Refresh.
  int RefreshStep(int host, const char *directory) {
    return EnterStep(host, directory) ? RefreshFileList() : -1;
  }
  // A Refresh of docs stores readme.txt with its size; its Download brings
  // it whole.
  void RefreshAndDownloadTheReadme(int host) {
    EXPECT_EQ(RefreshStep(host, "docs"), 1);
    EXPECT_EQ(GetListedFileSize(Site(host).c_str(), "docs", "readme.txt"), 9);
    EXPECT_EQ(DownloadStep(host, "docs", "readme.txt"), 2);
    EXPECT_EQ(ReadFile(downloads + "/readme.txt"), "Read me.\n");
  }

  // The log file stays open between lines: it is closed before it goes.
  static void RestartLog() {
    CloseLogFile();
    std::filesystem::remove(szLogFile);
  }
  // The log from the first line equal to first on.
  std::vector<std::string> LogFrom(const std::string &first) {
    std::vector<std::string> lines = LogLines();
    auto at = std::find(lines.begin(), lines.end(), first);
    return std::vector<std::string>(at, lines.end());
  }
  // For lines whose end varies, such as a PORT command with its address and port.
  int CountLoggedStarting(const std::string &start) {
    std::vector<std::string> lines = LogLines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string &line) {
      return line.starts_with(start);
    }));
  }
  // The place on disk of a file that a server offers. The two pyftpdlib servers share one root and
  // the others share another, so a test can prepare or inspect a server's files directly, and two
  // servers can offer the very same file.
  static std::string Served(int host, const std::string &name) {
    bool python = host == PYFTPDLIB || host == IPV6_PYFTPDLIB;
    return std::string(TVL_FTP_ROOT) + (python ? "/pyroot/" : "/root/") + name;
  }

  // The path is built when the fixture is constructed; the directory itself is made in SetUp.
  std::string downloads = dir / "downloads";
};

TEST_F(FtpSteps, AConnectionIsReusedWhileTheStepsNameItsSite) {
  struct Step {
    int host;
    const char *directory;
    const char *name;
  };
  // Read from the log: the connections made, the CWD commands sent, and the QUITs logged before
  // the second site's connection began.
  struct Seen {
    int connections, cwds, quitsBeforeSecondConnection;
  };
  struct Case {
    const char *what;
    Step first, second;
    Seen seen;
  } cases[] = {
      {"same site and directory: one connection, one CWD",
       {VSFTPD, "docs", "readme.txt"},
       {VSFTPD, "docs", "readme.txt"},
       {1, 1, 0}},
      {"same site, another directory: one connection, two CWDs",
       {PYFTPDLIB, "docs", "readme.txt"},
       {PYFTPDLIB, "/", "one.bin"},
       {1, 2, 0}},
      {"another site: QUIT to the first before connecting to the second",
       {VSFTPD, "docs", "readme.txt"},
       {PYFTPDLIB, "docs", "readme.txt"},
       {2, 2, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The counts below cover the whole log, so each case needs one of its own.
    RestartLog();
    for (const Step &step : {c.first, c.second})
      EXPECT_EQ(DownloadStep(step.host, step.directory, step.name), 2);
    std::string secondSite = Server(c.second.host);
    EXPECT_EQ(szCurrentSite, secondSite);
    EXPECT_EQ(szCurrentDir, std::string(c.second.directory));
    EXPECT_EQ(CountLoggedStarting("Begin:\tConnecting to "), c.seen.connections);
    EXPECT_EQ(CountLoggedStarting("\t\tCWD "), c.seen.cwds);
    std::vector<std::string> lines = LogLines();
    // The search starts after the first line to pass over the first connection. When both steps
    // name one site nothing is found, second is the end of the log, and the whole of it must be
    // free of QUIT.
    auto second = std::find(lines.begin() + 1, lines.end(), "Begin:\tConnecting to " + secondSite);
    EXPECT_EQ(std::count(lines.begin(), second, "\t\tQUIT"), c.seen.quitsBeforeSecondConnection);
    // A connection left open would be reused by the next case, which would then log one connection
    // too few.
    DisconnectSite();
  }
  // The first download took the plain name; the later ones of readme.txt were numbered and left it
  // alone.
  EXPECT_EQ(ReadFile(downloads + "/readme.txt"), "Read me.\n");
  EXPECT_EQ(ReadFile(downloads + "/one.bin"), "x");
}

TEST_F(FtpSteps, AnUnreachableSiteIsTriedNRetryMoreTimes) {
  struct Case {
    int16_t nRetry, nRetryDelay;
    // The first attempt and its retries together: an nRetry of 3 makes 4.
    int attempts;
  } cases[] = {{0, 0, 1}, {3, 1, 4}};
  std::string site = Server(NOBODY);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.nRetry);
    RestartLog();
    Options.nRetry = c.nRetry;
    Options.nRetryDelay = c.nRetryDelay;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ConnectSite(site.c_str(), "docs"), 0);
    auto waited = std::chrono::steady_clock::now() - start;
    // The pause comes before each retry and not after the last failure: 3 retries at 1 second wait
    // at least 3 seconds. There is no upper limit, as the attempts themselves take time.
    EXPECT_GE(waited, std::chrono::seconds(c.nRetryDelay * c.nRetry));

    // Each retry follows a failed attempt (the socket layer's own lines aside).
    std::vector<std::string> expected{"Begin:\tConnecting to " + site};
    // For 4 attempts this gives 4 failures with 3 retries between them; with the opening and
    // closing lines, 9 in all.
    for (int attempt = 1; attempt <= c.attempts; ++attempt) {
      expected.push_back("\tConnection to " + site + " failed");
      if (attempt < c.attempts)
        expected.push_back("\tRetrying " + site);
    }
    // The count is of the attempts made: the first and each retry.
    expected.push_back("End:\tHammer site [" + site + "] failed at " +
                       std::to_string(c.attempts) + " attempts");
    // Picks out the lines that tell of the attempts, so that the comparison checks their order as
    // well as their number.
    std::vector<std::string> narrative;
    for (const std::string &line : LogLines())
      if (line.starts_with("Begin:") || line.starts_with("End:") ||
          line.starts_with("\tRetrying") || line.starts_with("\tConnection to"))
        narrative.push_back(line);
    EXPECT_EQ(narrative, expected);
    EXPECT_EQ(szCurrentSite, site); // the site the run will skip
    EXPECT_STREQ(szCurrentDir, "");
    EXPECT_EQ(bConnected, 0);
  }
}

TEST_F(FtpSteps, AKillDuringTheRetryPauseEndsTheAttempts) {
  Options.nRetry = 3;
  Options.nRetryDelay = 1;
  std::string site = Server(NOBODY);
  int result = -1;
  // The abort comes from a timer while ConnectSite is still running, so its pause has to let
  // timers through; a plain sleep would hold the kill back until the retries were over.
  proc.testTimer = [](int) { AbortSession(); };
  WithMainWindow([&](UiWindow *dlg) {
    // The timer is set to go off after the first attempt has failed and before the one-second
    // pause ends: one failure is logged and no retry.
    StartTimer(dlg, KILL_TIMER, 300);
    result = ConnectSite(site.c_str(), "docs");
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(CountLogged("\tConnection to " + site + " failed"), 1);
  EXPECT_EQ(CountLogged("\tRetrying " + site), 0);
}

TEST_F(FtpSteps, ADirectoryThatCannotBeEnteredFailsTheStepButKeepsTheConnection) {
  // The result is -1 and not 0 because the step ends in ChangeDirectory, before DownloadFile is
  // called.
  EXPECT_EQ(DownloadStep(VSFTPD, "missing", "readme.txt"), -1);
  EXPECT_TRUE(Logged("End:\tChange directory to missing failed!"));
  EXPECT_EQ(bConnected, 1);
  // No directory counts as current after the refusal, so the next step sends its own CWD, and it
  // does so over the same connection.
  EXPECT_STREQ(szCurrentDir, "");
  EXPECT_EQ(DownloadStep(VSFTPD, "docs", "readme.txt"), 2);
  EXPECT_EQ(CountLogged("Begin:\tConnecting to " + Server(VSFTPD)), 1);
}

TEST_F(FtpSteps, DownloadsAreRecordedUnderTheirLocalNames) {
  EXPECT_EQ(DownloadStep(VSFTPD, "docs", "readme.txt"), 2);
  // The same file again: the first copy is kept and the second gets the next free name.
  EXPECT_EQ(DownloadStep(VSFTPD, "docs", "readme.txt"), 2);
  EXPECT_EQ(DownloadStep(VSFTPD, "docs", "missing.txt"), 0);
  EXPECT_TRUE(Logged("End:\tFile readme.txt downloaded"));
  EXPECT_TRUE(Logged("End:\tFile readme.txt (renamed to readme.tx0) downloaded"));
  EXPECT_TRUE(Logged("End:\tDownload of file missing.txt failed!"));
  EXPECT_EQ(ReadFile(downloads + "/readme.tx0"), "Read me.\n");
  EXPECT_FALSE(std::filesystem::exists(downloads + "/missing.txt"));
  // Only the two that arrived, under the name asked for, with their site.
  std::string line = R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d readme\.txt\t0\t)" + Server(VSFTPD) + "\n";
  std::string written = ReadFile(szRecentFile);
  EXPECT_TRUE(std::regex_match(written, std::regex(line + line))) << written;
}

TEST_F(FtpSteps, ADownloadWithoutAFreeLocalNameIsNotAttempted) {
  WriteFile(downloads + "/readme.txt", "mine");
  // Takes every name the search can try: readme.tx0 to readme.tx9, then readme.t10 to readme.t99,
  // then readme.100 to readme.999.
  for (int n = 0; n <= 9; ++n)
    WriteFile(downloads + "/readme.tx" + std::to_string(n), "mine");
  for (int n = 10; n <= 999; ++n)
    WriteFile(downloads + (n < 100 ? "/readme.t" : "/readme.") + std::to_string(n), "mine");
  // The result is 0, not -1: the directory was entered, and it is the download that gave up.
  EXPECT_EQ(DownloadStep(VSFTPD, "docs", "readme.txt"), 0);
  // The comparison runs to the end of the log, so it also shows that no command was sent to the
  // server after the download began.
  EXPECT_EQ(LogFrom("Begin:\tDownload of readme.txt"),
            (std::vector<std::string>{"Begin:\tDownload of readme.txt",
                                      "\tNo free local name for readme.txt in " + downloads,
                                      "End:\tDownload of file readme.txt failed!"}));
  EXPECT_EQ(ReadFile(downloads + "/readme.txt"), "mine");
  EXPECT_FALSE(std::filesystem::exists(szRecentFile));
}

// What a download does to a local file of the same name, for each choice
// of "Existing files"; the server's readme.txt is "Read me.\n" (9 bytes).
TEST_F(FtpSteps, ALocalFileOfTheSameNameIsKeptReplacedOrLeftAsTheSettingSays) {
  const auto now = std::filesystem::file_time_type::clock::now();
  struct Case {
    const char *setting;
    const char *local;                      // the local readme.txt before the step
    std::filesystem::file_time_type::duration age; // of the local file
    const char *after;                      // the local readme.txt after it
    bool numbered;                          // the download went to readme.tx0
    bool skipped;
  };
  // An empty setting acts like Number. "Same size" has 9 characters, as many as the server's file,
  // so in those two cases the local date decides: a copy dated now is skipped, one twenty years
  // old is replaced. The last case is also dated now, but its different size is enough for a
  // replacement.
  const Case cases[] = {
      {"Number", "Mine.\n", {}, "Mine.\n", true, false},
      {"", "Mine.\n", {}, "Mine.\n", true, false},
      {"Replace", "Mine, older.\n", {}, "Read me.\n", false, false},
      {"Skip unchanged", "Same size", {}, "Same size", false, true},
      {"Skip unchanged", "Same size", std::chrono::hours(24 * 365 * 20), "Read me.\n", false,
       false},
      {"Skip unchanged", "A different size", {}, "Read me.\n", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " / " + c.local);
    ASSERT_TRUE(WriteProfileString(szIniFile, "General", "Existing Files", c.setting));
    std::filesystem::remove_all(downloads);
    std::filesystem::create_directory(downloads);
    WriteFile(downloads + "/readme.txt", c.local);
    // The date is set after the writing, which would otherwise move it to the present.
    std::filesystem::last_write_time(downloads + "/readme.txt", now - c.age);
    RestartLog();
    // A skipped file is a success too, with the same result as a download.
    EXPECT_EQ(DownloadStep(VSFTPD, "docs", "readme.txt"), 2);
    EXPECT_EQ(ReadFile(downloads + "/readme.txt"), c.after);
    EXPECT_EQ(std::filesystem::exists(downloads + "/readme.tx0"), c.numbered);
    EXPECT_EQ(Logged("\tFile readme.txt unchanged - skipped"), c.skipped);
    // This line, without "(renamed to ...)", stands for a file that arrived under its own name, so
    // neither a numbered nor a skipped one logs it.
    EXPECT_EQ(Logged("End:\tFile readme.txt downloaded"), !c.numbered && !c.skipped);
    EXPECT_FALSE(std::filesystem::exists(downloads + "/readme.txt.part"));
  }
}

TEST_F(FtpSteps, UploadsKeepTheLocalPathAndStoreTheLowerCasedName) {
  std::filesystem::create_directory(dir / "Data");
  std::string local = dir / "Data/Report.TXT";
  WriteFile(local, "quarterly\n");
  // The server's tree outlives a test; a report left by an earlier run would hide an upload that
  // stored nothing.
  std::filesystem::remove(Served(VSFTPD, "upload/report.txt"));
  struct Case {
    std::string path;
    int result;
    const char *end;
  } cases[] = {{local, 2, "End:\tUpload sucessful"},
               {dir / "Data/Missing.TXT", 0, "End:\tUpload failed!"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    RestartLog();
    // The directory is given to ConnectSite and ChangeDirectory is not called, yet the file has to
    // land in upload. The second case goes on over the first one's connection.
    ASSERT_EQ(ConnectSite(Server(VSFTPD).c_str(), "upload"), 1);
    EXPECT_EQ(UploadFile(c.path.c_str()), c.result);
    EXPECT_TRUE(Logged("Begin:\tStarting upload of " + c.path));
    EXPECT_TRUE(Logged(c.end));
  }
  // The log was restarted for each case, so this is the log of the missing file. 2 is the system's
  // error number for "no such file".
  EXPECT_TRUE(Logged("\tFailed to open file " + dir / "Data/Missing.TXT" + " (2)"));
  EXPECT_EQ(ReadFile(Served(VSFTPD, "upload/report.txt")), "quarterly\n");
}

TEST_F(FtpSteps, ARefreshStoresTheListingAndARefusedListKeepsIt) {
  std::filesystem::create_directories(Served(PYFTPDLIB, "gone"));
  WriteFile(Served(PYFTPDLIB, "gone/kept.txt"), "12345");
  std::string site = Server(PYFTPDLIB);

  EXPECT_EQ(RefreshStep(PYFTPDLIB, "gone"), 1) << Log();
  EXPECT_TRUE(Logged("End:\tRetrieved file list"));
  EXPECT_EQ(GetListedFileSize(site.c_str(), "gone", "kept.txt"), 5);

  // The directory vanishes under the open connection: the server refuses LIST.
  std::filesystem::remove_all(Served(PYFTPDLIB, "gone"));
  RestartLog();
  // Called directly and not through RefreshStep, so that the session stays in the vanished
  // directory and the refusal meets LIST itself.
  EXPECT_EQ(RefreshFileList(), 0);
  EXPECT_EQ(LogFrom("Begin:\tRetrieving file list").back(), "End:\tRetrieve file list failed!");
  EXPECT_FALSE(Logged("End:\tRetrieved file list"));
  // The size from the first Refresh is still there: a failed one must not empty the stored
  // listing.
  EXPECT_EQ(GetListedFileSize(site.c_str(), "gone", "kept.txt"), 5);
}

TEST_F(FtpSteps, ANameWithSpacesIsStoredWholeAndDownloadsTheFileItNames) {
  std::filesystem::create_directories(Served(VSFTPD, "spaced"));
  WriteFile(Served(VSFTPD, "spaced/release notes.txt"), "notes\n");
  WriteFile(Served(VSFTPD, "spaced/release plan.txt"), "the plan\n");
  // This name is what the other two would become if cut at the blank. The sizes 6, 9 and 12 tell
  // which file a lookup really found.
  WriteFile(Served(VSFTPD, "spaced/release"), "another file");
  std::string site = Server(VSFTPD);
  ASSERT_EQ(RefreshStep(VSFTPD, "spaced"), 1);
  EXPECT_EQ(GetListedFileSize(site.c_str(), "spaced", "release notes.txt"), 6);
  EXPECT_EQ(GetListedFileSize(site.c_str(), "spaced", "release plan.txt"), 9);
  EXPECT_EQ(GetListedFileSize(site.c_str(), "spaced", "release"), 12);
  EXPECT_EQ(DownloadStep(VSFTPD, "spaced", "release plan.txt"), 2);
  // Without the blank the base is releaseplan, and cut at eight characters it is releasep.
  EXPECT_TRUE(Logged("End:\tFile release plan.txt (renamed to releasep.txt) downloaded"));
  EXPECT_EQ(ReadFile(downloads + "/releasep.txt"), "the plan\n");
}

TEST_F(FtpSteps, TheListingPassesThroughTheDirectoryNamedByTmpWhenItExists) {
  // Creating and deleting the listing file there is what moves the
  // directory's time; nothing else of the test touches it.
  TempDir tmp;
  // Far enough back that creating a file in the directory is certain to change its time.
  auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  struct Case {
    std::string tmp;
    bool used;
  } cases[] = {{tmp.path(), true}, {tmp / "missing", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tmp);
    // Set again for each case, since the first one moves it.
    std::filesystem::last_write_time(tmp.path(), longAgo);
    setenv("TMP", c.tmp.c_str(), 1);
    EXPECT_EQ(RefreshStep(VSFTPD, "docs"), 1);
    unsetenv("TMP");
    // In the second case TMP names a directory that does not exist. The listing then goes
    // elsewhere, and neither tmp's time nor its contents change.
    EXPECT_EQ(std::filesystem::last_write_time(tmp.path()) != longAgo, c.used);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path())); // the listing file is gone
    // The listing must be stored whichever way it went.
    EXPECT_EQ(GetListedFileSize(Server(VSFTPD).c_str(), "docs", "readme.txt"), 9);
  }
}

TEST_F(FtpSteps, AnAbortDuringADownloadClosesEverythingAndTheNextRunResumesThePart) {
  int result = -1;
  proc.testTimer = [](int) { AbortSession(); };
  WithMainWindow([&](UiWindow *dlg) {
    ASSERT_EQ(ConnectSite(Server(SLOW_VSFTPD).c_str(), "/"), 1);
    // Started after the connection is made, so that the kill falls into the transfer and not into
    // the login.
    StartTimer(dlg, KILL_TIMER, 300);
    result = DownloadFile("five-mb.bin", 5000000);
  });
  EXPECT_EQ(result, 4); // the data connection was made; the kill turned the reply into 421
  std::string part = downloads + "/five-mb.bin.part";
  auto kept = std::filesystem::file_size(part);
  // Some bytes but not all of them: otherwise the second half of the test would have nothing to
  // resume or nothing left to fetch.
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, 5000000u);
  EXPECT_FALSE(std::filesystem::exists(downloads + "/five-mb.bin")) << "only a whole file takes its name";
  // The abort has to release the control, data and listening sockets and clear the busy and
  // progress flags, or the next run would start on stale state.
  EXPECT_EQ(ftpControl.socket, kNoSocket);
  EXPECT_EQ(data_skt, kNoSocket);
  EXPECT_EQ(listen_skt, kNoSocket);
  EXPECT_EQ(bConnected, 0);
  EXPECT_EQ(nCommandBusy, 0);
  EXPECT_EQ(bShowProgress, 0);
  EXPECT_TRUE(Logged("End:\tDownload of file five-mb.bin failed!"));
  EXPECT_FALSE(std::filesystem::exists(szRecentFile)) << "a killed download is not a recent download";

  // The next run, from the fast server that has the same file.
  bCancelled = 0;
  RestartLog();
  // Both servers share one root, so they report the same size and date for the file, and a part
  // begun on the one can be continued from the other.
  EXPECT_EQ(DownloadStep(VSFTPD, "/", "five-mb.bin"), 2);
  // The part's length is the restart point, and the server sends just the rest. With 1200000 bytes
  // kept, REST asks for 1200000 and 3800000 are received.
  EXPECT_TRUE(Logged("\tResuming five-mb.bin at " + std::to_string(kept) + " bytes"));
  EXPECT_TRUE(Logged("\t\tREST " + std::to_string(kept)));
  EXPECT_TRUE(LoggedMatching("\tReceived " + std::to_string(5000000 - kept) + " bytes in .*"));
  EXPECT_TRUE(Logged("End:\tFile five-mb.bin downloaded"));
  EXPECT_EQ(ReadFile(downloads + "/five-mb.bin"), ReadFile(Served(VSFTPD, "five-mb.bin")));
  EXPECT_FALSE(std::filesystem::exists(part));
}

TEST_F(FtpSteps, APartIsResumedOnlyWhenTheServersFileIsProvablyTheSame) {
  std::string served = ReadFile(Served(PYFTPDLIB, "five-mb.bin"));
  std::string part = downloads + "/five-mb.bin.part";
  // What the server tells of its file: its size and its date (UTC).
  std::time_t stamp = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(
      std::filesystem::last_write_time(Served(PYFTPDLIB, "five-mb.bin"))));
  char date[32];
  // Year to second in fourteen digits, taken in UTC so that the machine's time zone does not
  // matter.
  std::strftime(date, sizeof date, "%Y%m%d%H%M%S", std::gmtime(&stamp));
  // The content of the .id file beside a part: the size, a blank, the date and a newline. A part
  // is continued only if this agrees with what the server reports now.
  const std::string same = std::to_string(served.size()) + " " + date + "\n";
  struct Case {
    const char *name;
    // The content of the part before the step. With all 5000000 bytes present the download still
    // counts as resumed, at the very end; with "more" appended the part is 4 bytes too long to
    // belong to this file.
    std::string part;
    std::string id; // "" for none
    bool resumed;
  } cases[] = {
      {"the first million bytes", served.substr(0, 1000000), same, true},
      {"all of it already", served, same, true},
      {"larger than the server's file", served + "more", same, false},
      {"no identity beside the part", served.substr(0, 1000000), "", false},
      {"another date", served.substr(0, 1000000), std::to_string(served.size()) + " 20000101000000\n",
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RestartLog();
    // With the finished file of the previous case still there, this download would be given a
    // numbered name.
    std::filesystem::remove(downloads + "/five-mb.bin");
    // Cleared before each case, so that the one without an identity really has none.
    std::filesystem::remove(part + ".id");
    WriteFile(part, c.part);
    if (!c.id.empty())
      WriteFile(part + ".id", c.id);
    EXPECT_EQ(DownloadStep(PYFTPDLIB, "/", "five-mb.bin"), 2);
    EXPECT_EQ(Logged("\tResuming five-mb.bin at " + std::to_string(c.part.size()) + " bytes"),
              c.resumed);
    EXPECT_TRUE(Logged("\t\tSIZE five-mb.bin"));
    // The same whole file in every case: a part that is not resumed must not leave any of its
    // bytes in the result.
    EXPECT_EQ(ReadFile(downloads + "/five-mb.bin"), served);
    EXPECT_FALSE(std::filesystem::exists(part));
    EXPECT_FALSE(std::filesystem::exists(part + ".id"));
  }
}

TEST_F(FtpSteps, AutoModeFindsTheWayEachServerTakesDataAndPassiveModeNeverActs) {
  std::string local = dir / "Mode.txt";
  WriteFile(local, "uploaded\n");
  struct Case {
    const char *mode;
    int host;
    int download, upload;
    const char *dataCommand; // the command that made the data connections
  } cases[] = {
      {"Auto", PASSIVE_VSFTPD, 2, 2, "\t\tEPSV"},
      {"Auto", ACTIVE_VSFTPD, 2, 2, "\t\tPORT "},
      {"Passive", PASSIVE_VSFTPD, 2, 2, "\t\tEPSV"},
      {"Passive", ACTIVE_VSFTPD, 0, 0, "\t\tEPSV"},
      {"Active", ACTIVE_VSFTPD, 2, 2, "\t\tPORT "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " against NET." + std::to_string(c.host));
    RestartLog();
    // An empty directory for each case, so that the download keeps the name readme.txt and a copy
    // from the previous case cannot pass for a new one.
    std::filesystem::remove_all(downloads);
    std::filesystem::create_directory(downloads);
    std::filesystem::remove(Served(c.host, "upload/mode.txt"));
    SetTransferMode(c.mode);
    EXPECT_EQ(DownloadStep(c.host, "/docs", "readme.txt"), c.download);
    // The same connection moves on to upload. It must still be usable after a download that was
    // refused its data connection.
    ASSERT_EQ(ConnectSite(Server(c.host).c_str(), "/upload"), 1);
    EXPECT_EQ(UploadFile(local.c_str()), c.upload);
    // One data command for the download and one for the upload. They are counted in the failing
    // case too, because EPSV is sent and it is the connection after it that does not come about.
    EXPECT_EQ(CountLoggedStarting(c.dataCommand), 2);
    if (c.download == 2) {
      EXPECT_EQ(ReadFile(downloads + "/readme.txt"), "Read me.\n");
      EXPECT_EQ(ReadFile(Served(c.host, "upload/mode.txt")), "uploaded\n");
    } else {
      EXPECT_FALSE(std::filesystem::exists(downloads + "/readme.txt"));
      EXPECT_TRUE(Logged("\tNo passive data connection to the server"));
      // Passive mode does not fall back to PORT, even when that is what the server would have
      // accepted.
      EXPECT_EQ(CountLoggedStarting("\t\tPORT "), 0);
      EXPECT_EQ(bConnected, 1) << "the refusals leave the connection usable";
    }
    // The last two cases use the same server, and the second of them should not inherit the first
    // one's connection.
    DisconnectSite();
  }
}

TEST_F(FtpSteps, AnIPv6SiteWithAPortOfItsOwnDownloadsAndRefreshes) {
  std::string site = Site(IPV6_PYFTPDLIB);
  SetTransferMode("Auto");
  RefreshAndDownloadTheReadme(IPV6_PYFTPDLIB);
  EXPECT_TRUE(Logged("Begin:\tConnecting to " + site));
  // The port follows the last colon, as the address has colons of its own.
  EXPECT_TRUE(Logged("\tConnected to ::1 Port " + site.substr(site.rfind(':') + 1)));
  DisconnectSite();

  SetTransferMode("Active"); // EPRT: PORT cannot carry an IPv6 address
  RestartLog();
  // Removed so that the second download gets the same local name and cannot be mistaken for the
  // first.
  std::filesystem::remove(downloads + "/readme.txt");
  EXPECT_EQ(DownloadStep(IPV6_PYFTPDLIB, "docs", "readme.txt"), 2);
  // The 2 is EPRT's number for IPv6, followed by the address and the port that the program listens
  // on.
  EXPECT_TRUE(LoggedMatching(R"(\t\tEPRT \|2\|::1\|\d+\|)"));
  EXPECT_EQ(ReadFile(downloads + "/readme.txt"), "Read me.\n");
}

TEST_F(FtpSteps, AnFtpsSiteRefreshesDownloadsAndUploadsOverOneProtectedLogin) {
  // The program directory's certs holds the test authority, as a user
  // would put it there.
  std::filesystem::create_directory(dir / "certs");
  std::filesystem::copy_file(std::string(TVL_FTP_ROOT) + "/tls/ca.crt", dir / "certs/ca.crt");
  std::string site = Site(TLS_VSFTPD);
  SetTransferMode("Auto");
  // Leaves the session logged in and in docs; the upload below goes on from there.
  RefreshAndDownloadTheReadme(TLS_VSFTPD);
  std::string local = dir / "Notes.txt";
  WriteFile(local, "Uploaded over TLS.\n");
  std::filesystem::remove(Served(TLS_VSFTPD, "upload/notes.txt"));
  ASSERT_TRUE(EnterStep(TLS_VSFTPD, "/upload"));
  EXPECT_EQ(UploadFile(local.c_str()), 2);
  EXPECT_EQ(ReadFile(Served(TLS_VSFTPD, "upload/notes.txt")), "Uploaded over TLS.\n");
  // Refresh, download and upload are three steps on one site, so one connection and one AUTH TLS
  // must serve them all.
  EXPECT_EQ(CountLogged("Begin:\tConnecting to " + site), 1);
  EXPECT_EQ(CountLogged("\t\tAUTH TLS"), 1);
}

TEST_F(FtpSteps, AFileOfThreeGibibytesIsListedAtItsExactSize) {
  std::filesystem::create_directories(Served(VSFTPD, "large"));
  // 3221225472 is 3 times 2 to the 30th, beyond the 2147483647 that a signed 32-bit number can
  // hold. A size kept in 32 bits anywhere between the listing and the lookup would come back
  // wrong.
  std::string image = Served(VSFTPD, "large/disk.img");
  WriteFile(image, "");
  std::filesystem::resize_file(image, 3221225472ULL); // sparse: takes no disk space
  EXPECT_EQ(RefreshStep(VSFTPD, "large"), 1);
  EXPECT_EQ(GetListedFileSize(Server(VSFTPD).c_str(), "large", "disk.img"), 3221225472LL);
  // The directory is in the server's tree and not in the test's temporary one, so the test takes
  // it away itself.
  std::filesystem::remove_all(Served(VSFTPD, "large"));
}

} // namespace
