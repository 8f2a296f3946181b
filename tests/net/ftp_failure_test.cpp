// Servers that misbehave: replies that never end or never come, data that
// stops half way, uploads still in flight. Whatever the server does, a
// result is reported as a success only when it is one, and no wait outlasts
// its time-out.
#include "net/net_fixture.h"
#include "net/scripted_peer.h"

#include "config/recent_downloads.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// The last two numbers of a PORT command give the client's data port, which differs from run to
// run; the star stands in their place.
const std::string kPort = "PORT 127,0,0,1,*\r\n";

// The client's lines of a login and of the commands before a transfer.
std::vector<Exchange> LoginThen(std::vector<Exchange> rest) {
  // An exchange is what the server sends and then the client line it waits for, so the reply to a
  // command stands in the entry after it. The first entry of rest must therefore answer PASS,
  // which is why the scripts go on with 230. An empty second text waits for nothing.
  std::vector<Exchange> script = {{"220 Ready\r\n", "USER anonymous\r\n"},
                                  {"331 Password\r\n", "PASS tester@example.org\r\n"}};
  script.insert(script.end(), rest.begin(), rest.end());
  return script;
}

// Plays scripted servers to the FTP client and compares three things: the result, the log, and the
// exact lines the client sent. A script entry that starts with DATA, STALL or SINK acts on the
// data connection, and the others on the control connection. Connection state and options are
// globals, so tests that run several cases reset what the case before has left.
class FtpFailures : public NetTest {
protected:
  void SetUp() override {
    NetTest::SetUp();
    // One second keeps the tests that wait for a time-out short. Tests that need another limit to
    // act first set it to 0, which means no time-out.
    Options.nTimeout = 1;
  }
  static void RestartLog() {
    // Closed before it is removed, so the next message starts a new file and does not go on into
    // the deleted one.
    CloseLogFile();
    std::filesystem::remove(szLogFile);
  }
  void Open(ScriptedPeer &peer) {
    OpenFtp(peer.Address().c_str());
    // ASSERT macros return from the function without a value, so this helper has to be void.
    ASSERT_NE(ftpControl.socket, kNoSocket);
  }
};

TEST_F(FtpFailures, ATransferCountsOnlyWhenItsDataEndedAndTheServerConfirmedIt) {
  // The third case receives all its data and still fails, because the 226 that should confirm it
  // never comes; the others lose data or get an error reply. None of them may count as done.
  struct Case {
    const char *name;
    const char *command;
    std::vector<Exchange> script;
    // What the server does after its last entry: Wait keeps the connections open and silent, Close
    // ends them.
    PeerEnd end;
    // A failed transfer gives 4, even when the final reply is missing; 0 is for a control
    // connection that was closed as well. A confirmed transfer would give 2.
    int result;
  } cases[] = {
      {"part of a file, then 426", "RETR a.zip",
       LoginThen({{"230 In\r\n", "TYPE I\r\n"}, {"200 Type\r\n", kPort},
                  {"200 PORT ok\r\n", "RETR a.zip\r\n"}, {"150 Opening\r\n", ""},
                  {"DATA:half of it", ""}, {"426 Connection lost\r\n", ""}}),
       PeerEnd::Wait, 4},
      {"part of a file, then both connections closed", "RETR a.zip",
       LoginThen({{"230 In\r\n", "TYPE I\r\n"}, {"200 Type\r\n", kPort},
                  {"200 PORT ok\r\n", "RETR a.zip\r\n"}, {"150 Opening\r\n", ""},
                  {"DATA:half of it", ""}}),
       PeerEnd::Close, 0},
      {"a completion reply that never comes", "RETR a.zip",
       LoginThen({{"230 In\r\n", "TYPE I\r\n"}, {"200 Type\r\n", kPort},
                  {"200 PORT ok\r\n", "RETR a.zip\r\n"}, {"150 Opening\r\n", ""},
                  {"DATA:all of it", ""}}),
       PeerEnd::Wait, 4},
      {"a listing cut short by 451", "LIST",
       LoginThen({{"230 In\r\n", "TYPE A\r\n"}, {"200 Type\r\n", kPort},
                  {"200 PORT ok\r\n", "LIST\r\n"}, {"125 Listing\r\n", ""},
                  {"DATA:-rw-r--r-- 1 0 0 5 Mar 04  2019 a.zip\r\n", ""},
                  {"451 Local error\r\n", ""}}),
       PeerEnd::Wait, 4},
  };
  for (const Case &c : cases) {
    ScriptedPeer peer(c.script, {.end = c.end});
    Open(peer);
    std::string local = dir / "a.zip";
    EXPECT_EQ(FtpGet(&ftpControl, c.command, local.c_str(), *c.command == 'L' ? 'A' : 'I'), c.result)
        << c.name;
    // Every way out of a failed transfer has to release this, whichever connection failed.
    EXPECT_EQ(nCommandBusy, 0) << c.name;
    // Closes without sending QUIT, so the client's lines must end exactly where the script does.
    CloseConversation(&ftpControl);
    bConnected = 0;
    EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines()) << c.name;
  }
}

TEST_F(FtpFailures, ADownloadTheServerCutsOffIsNeitherDownloadedNorRecent) {
  // Moves the recent downloads file into the test's directory too, so its absence afterwards says
  // something about this download.
  DeriveSettingsNames((dir / "tavrolin").c_str());
  CopyText(Options.szDownload, dir.path().c_str());
  CopyText(szCurrentSite, "cut.example");
  ScriptedPeer peer(LoginThen({{"230 In\r\n", "MDTM a.zip\r\n"}, {"500 Unknown\r\n", "TYPE I\r\n"},
                               {"200 Type\r\n", kPort},
                               {"200 PORT ok\r\n", "RETR a.zip\r\n"}, {"150 Opening\r\n", ""},
                               {"DATA:half of it", ""}, {"426 Connection lost\r\n", ""}}));
  Open(peer);
  EXPECT_EQ(DownloadFile("a.zip", 100), 4);
  EXPECT_TRUE(Logged("End:\tDownload of file a.zip failed!"));
  // The failure line alone is not enough; the success line must be missing as well.
  EXPECT_FALSE(Logged("End:\tFile a.zip downloaded"));
  EXPECT_FALSE(std::filesystem::exists(szRecentFile));
  CloseConversation(&ftpControl);
}

TEST_F(FtpFailures, ADirectoryCountsAsChangedOnlyOnA2xxReply) {
  struct Case {
    const char *name;
    const char *directory;
    // In the last case the name holds a line end, which closes an FTP command, so the server would
    // read CWD and then a separate DELE. The script expects nothing after the login, so the name
    // has to be refused before anything is sent.
    std::vector<Exchange> script;
    // ChangeDirectory answers 1 or 0, unlike FtpChangeDir, which gives 2 for the same 250 reply.
    int result;
    const char *logLine; // "" when not looked for
  } cases[] = {
      {"changed", "/pub", LoginThen({{"230 In\r\n", "CWD /pub\r\n"}, {"250 Done\r\n", ""}}), 1,
       "End:\tChanged directory to /pub"},
      {"no reply at all", "/pub", LoginThen({{"230 In\r\n", "CWD /pub\r\n"}}), 0,
       "End:\tChange directory to /pub failed!"},
      {"a preliminary reply only", "/pub",
       LoginThen({{"230 In\r\n", "CWD /pub\r\n"}, {"150 Thinking\r\n", ""}}), 0,
       "End:\tChange directory to /pub failed!"},
      {"a name with a line break is not sent", "/pub\r\nDELE x", LoginThen({{"230 In\r\n", ""}}),
       0, ""},
  };
  for (const Case &c : cases) {
    // Starts a new log for each case, as two cases expect the same line and the second could
    // otherwise be satisfied by the first.
    RestartLog();
    ScriptedPeer peer(c.script);
    Open(peer);
    CopyText(szCurrentDir, "");
    EXPECT_EQ(ChangeDirectory(c.directory), c.result) << c.name;
    if (*c.logLine != '\0') {
      EXPECT_TRUE(Logged(c.logLine)) << c.name;
    }
    CloseConversation(&ftpControl);
    bConnected = 0;
    EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines()) << c.name;
  }
}

TEST_F(FtpFailures, AConnectionThatLostAReplyIsClosedSoTheNextStepConnectsAgain) {
  CopyText(szCurrentSite, "quiet.example");
  ScriptedPeer peer(LoginThen({{"230 In\r\n", "CWD /pub\r\n"}}));
  Open(peer);
  EXPECT_EQ(ChangeDirectory("/pub"), 0);
  // A late 250 would be taken for the answer to the next command. ChangeDirectory only reports the
  // failure; this call closes the connection and clears the state, so that a later step has to log
  // in again.
  ForgetLostConnection();
  EXPECT_TRUE(Logged("\tNo whole reply from quiet.example - connection closed"));
  EXPECT_EQ(bConnected, 0);
  EXPECT_EQ(ftpControl.socket, kNoSocket);
  EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
}

TEST_F(FtpFailures, RepliesThatNeverEndAreCutAtTheDeadlineOrTheLineBound) {
  // A line every 20 ms meets the deadline first; lines as fast as they
  // go, with no time-out, meet the bound on lines.
  struct Case {
    const char *name;
    // Neither flood ever gives a final reply: "220-" announces more lines until one starts with
    // "220 ", and a 120 is complete but only preliminary, so the client has to wait for another.
    std::string flood;
    // At one line every 20 ms about 50 lines arrive within the second, far from the bound of 1000,
    // so each case can meet only the limit it is meant for.
    int timeout;
    int piece;
    const char *logLine;
  } cases[] = {
      {"continuation lines for ever", "FLOOD:220-still greeting\r\n", 1, 1,
       "\tTimer cancelled blocking call"},
      {"preliminary replies for ever", "FLOOD:120 wait a little\r\n", 1, 1,
       "\tTimer cancelled blocking call"},
      {"continuation lines without a time-out", "FLOOD:220-still greeting\r\n", 0, 0,
       "\tReply longer than 1000 lines, not read further"},
      {"preliminary replies without a time-out", "FLOOD:120 wait a little\r\n", 0, 0,
       "\tReply longer than 1000 lines, not read further"},
  };
  for (const Case &c : cases) {
    RestartLog();
    Options.nTimeout = static_cast<int16_t>(c.timeout);
    ScriptedPeer peer({{c.flood, ""}}, {.piece = c.piece});
    // Called directly and not through Open, which asserts that the connection succeeds; here the
    // greeting never ends and there must be no socket.
    EXPECT_EQ(OpenFtp(peer.Address().c_str()), kNoSocket) << c.name;
    EXPECT_TRUE(Logged(c.logLine)) << c.name;
    // Verbose is on: the trace of one reply stays short however long it was.
    EXPECT_LT(LogLines().size(), 400u) << c.name;
    EXPECT_EQ(nCommandBusy, 0) << c.name;
  }
}

TEST_F(FtpFailures, AStalledDataConnectionEndsAtTheTimeOut) {
  // STALL sends its bytes and then leaves the data connection open and silent. The 426 that
  // follows belongs to the stopped transfer and has to be read as part of it, or CWD would get it
  // as its own answer and the 250 would be left over.
  ScriptedPeer peer(LoginThen({{"230 In\r\n", "TYPE I\r\n"}, {"200 Type\r\n", kPort},
                               {"200 PORT ok\r\n", "RETR a.zip\r\n"}, {"150 Opening\r\n", ""},
                               {"STALL:the first bytes", ""},
                               {"426 Aborted\r\n", "CWD /pub\r\n"}, {"250 Done\r\n", ""}}));
  Open(peer);
  std::string local = dir / "a.zip";
  EXPECT_EQ(FtpGet(&ftpControl, "RETR a.zip", local.c_str(), 'I'), 4);
  EXPECT_TRUE(Logged("\tNo data for 1 seconds, transfer stopped"));
  // "the first bytes" is 15 characters long, so what arrived before the stall is counted although
  // the transfer failed.
  EXPECT_TRUE(LoggedMatching(R"(\tReceived 15 bytes in \d+\.\d\d secs, \d+ cps, transfer failed)"));
  EXPECT_EQ(FtpChangeDir(&ftpControl, "/pub"), 2) << "the control connection stays usable";
  CloseConversation(&ftpControl);
  EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
}

TEST_F(FtpFailures, TheMinimumRateIsMeasuredOverTheLastSecondsNotSinceTheStart) {
  // Two megabytes at once and then nothing: the average since the start
  // would stay above the minimum for half an hour.
  ScriptedPeer peer(LoginThen({{"230 In\r\n", "TYPE I\r\n"}, {"200 Type\r\n", kPort},
                               {"200 PORT ok\r\n", "RETR a.zip\r\n"}, {"150 Opening\r\n", ""},
                               {"STALL:" + std::string(2000000, 'x'), ""},
                               {"426 Aborted\r\n", ""}}));
  // Without a time-out the minimum rate is the only limit that can end this transfer.
  Options.nTimeout = 0;
  Options.DropOnLow = 1;
  Options.nDropCPS = 1000;
  // Measured from the start, 2,000,000 bytes stay above 1000 cps for 2000 seconds. Measured over
  // the last second alone, the rate falls to 0 soon after the burst.
  Options.nDropSeconds = 1;
  Open(peer);
  std::string local = dir / "a.zip";
  EXPECT_EQ(FtpGet(&ftpControl, "RETR a.zip", local.c_str(), 'I'), 4);
  EXPECT_TRUE(Logged("\tTransfer dropped: below 1000 cps for 1 seconds"));
  // The dropped transfer leaves what it received on disk, down to the last byte.
  EXPECT_EQ(std::filesystem::file_size(local), 2000000u);
  CloseConversation(&ftpControl);
}

TEST_F(FtpFailures, AnUploadEndsOnlyWhenTheServerHasAllOfIt) {
  // More than the kernel's buffers take at once, read slowly: the data is
  // still in flight long after the last send, for longer than the time-out.
  const size_t size = 12u << 20;
  std::string local = dir / "big.bin";
  WriteFile(local, std::string(size, 'u'));
  // 12 MiB at a sink rate of 4 MiB take about three seconds, against a time-out of one. The 226
  // comes only after the sink has finished, so the wait for it must not be cut while data is still
  // moving.
  ScriptedPeer peer(LoginThen({{"230 In\r\n", "TYPE I\r\n"}, {"200 Type\r\n", kPort},
                               {"200 PORT ok\r\n", "STOR big.bin\r\n"}, {"150 Ok to send\r\n", ""},
                               {"SINK:", ""}, {"226 Stored\r\n", "CWD /pub\r\n"},
                               {"250 Done\r\n", ""}}),
                    {.sinkRate = 4 << 20});
  // A transfer's own limits end with it: the next command still gets its
  // whole time-out.
  Options.DropOnLow = 1;
  Options.nDropCPS = 10;
  Options.nDropSeconds = 1;
  Open(peer);
  EXPECT_EQ(FtpPut(&ftpControl, "STOR big.bin", local.c_str(), 'I'), 2) << Log();
  EXPECT_FALSE(Logged("\tTimer cancelled blocking call"));
  EXPECT_EQ(FtpChangeDir(&ftpControl, "/pub"), 2);
  CloseConversation(&ftpControl);
  // Counted on the server's side, so data lost when the client closes the data connection would
  // show here.
  EXPECT_EQ(peer.SunkBytes(), static_cast<long>(size));
  EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
}

TEST_F(FtpFailures, OnlyARegularFileIsUploaded) {
  std::filesystem::create_directory(dir / "folder");
  ScriptedPeer peer(LoginThen({{"230 In\r\n", ""}}));
  Open(peer);
  std::string folder = dir / "folder";
  // Refused before TYPE or PORT goes out, so there is no server reply to report and the result is
  // 0.
  EXPECT_EQ(FtpPut(&ftpControl, "STOR folder", folder.c_str(), 'I'), 0);
  EXPECT_TRUE(Logged("\t" + folder + " is not a regular file, not uploaded"));
  CloseConversation(&ftpControl);
  EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines()) << "nothing sent after the login";
}

TEST_F(FtpFailures, AKillLeavesASilentServerWithinAShortLimitWhateverTheTimeOut) {
  // ABOR's answer never comes: the connection is out of step, and QUIT
  // does not follow on it.
  ScriptedPeer peer(LoginThen({{"230 In\r\n", "ABOR\r\n"}}));
  Options.nTimeout = 0; // no time-out: only the farewell's own limit ends the waits
  Open(peer);
  AbortSession();
  EXPECT_EQ(ftpControl.socket, kNoSocket);
  // Exactly one: a QUIT sent after the unanswered ABOR would have had to wait as well and would
  // have logged a second time-out.
  EXPECT_EQ(CountLogged("\tTimer cancelled blocking call"), 1);
  EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
}

TEST_F(FtpFailures, AQuitThatTimesOutDoesNotCancelTheNextSite) {
  ScriptedPeer silent(LoginThen({{"230 In\r\n", "QUIT\r\n"}}));
  ScriptedPeer healthy(LoginThen({{"230 In\r\n", "CWD /pub\r\n"}, {"250 Done\r\n", ""}}));
  Options.nRetry = 0;
  ASSERT_EQ(ConnectSite(silent.Address().c_str(), ""), 1);
  // Going to another site first says QUIT to the silent one and waits in vain for its answer; only
  // then is the healthy one opened.
  EXPECT_EQ(ConnectSite(healthy.Address().c_str(), "/pub"), 1);
  // The time-out of that QUIT belongs to the old connection and must not leave the cancel flag set
  // for the new one.
  EXPECT_EQ(bCancelled, 0);
  EXPECT_TRUE(Logged("End:\tConnected to " + healthy.Address()));
  DisconnectSite();
  EXPECT_EQ(silent.ClientLines(), silent.ExpectedClientLines());
}

TEST_F(FtpFailures, AConnectionTheServerDroppedDuringAWaitIsOpenedAgainForTheNextStep) {
  // The server closes the connection once the step is done, as one that
  // drops idle clients does during a long Wait.
  ScriptedPeer peer(LoginThen({{"230 In\r\n", "CWD /pub\r\n"}, {"250 Here\r\n", ""}}),
                    {.end = PeerEnd::Close, .again = true});
  // Lowered from 5 so that the pause of 1.5 seconds below counts as a long rest.
  nIdleCheckSeconds = 1;
  CopyText(szCurrentSite, "");
  CopyText(szCurrentDir, "");
  ASSERT_EQ(ConnectSite(peer.Address().c_str(), "/pub"), 1);
  ForgetLostConnection(); // the end of the step
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // Emptied here so that the first line of the log is the first thing the second ConnectSite does.
  RestartLog();
  EXPECT_EQ(ConnectSite(peer.Address().c_str(), "/pub"), 1);
  // The check is a NOOP sent ahead of everything else, so the loss shows before the step's own
  // command goes out.
  EXPECT_EQ(LogLines().front(), "\t\tNOOP");
  EXPECT_TRUE(Logged("\tConnection to " + peer.Address() + " lost while idle"));
  EXPECT_TRUE(Logged("End:\tConnected to " + peer.Address()));
  // The directory is sent again although it was already /pub: a new login does not keep the
  // directory of the old session.
  EXPECT_TRUE(Logged("End:\tChanged directory to /pub"));
  EXPECT_EQ(bConnected, 1);
  CloseConversation(&ftpControl);
  bConnected = 0;
  // A global, put back so that the tests that follow get their usual limit.
  nIdleCheckSeconds = 5;
  EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
}

TEST_F(FtpFailures, AConnectionThatRestedBrieflyIsUsedWithoutACheck) {
  // One login followed by both CWD lines: the second ConnectSite has to reuse the connection, and
  // a NOOP or a new login would break the comparison at the end.
  ScriptedPeer peer(LoginThen({{"230 In\r\n", "CWD /pub\r\n"}, {"250 Here\r\n", "CWD /etc\r\n"},
                               {"250 There\r\n", ""}}));
  CopyText(szCurrentSite, "");
  CopyText(szCurrentDir, "");
  ASSERT_EQ(ConnectSite(peer.Address().c_str(), "/pub"), 1);
  ForgetLostConnection();
  // Follows at once, well within the usual limit of 5 seconds, so the connection is taken as it
  // is.
  EXPECT_EQ(ConnectSite(peer.Address().c_str(), "/etc"), 1);
  EXPECT_FALSE(Logged("\t\tNOOP"));
  CloseConversation(&ftpControl);
  bConnected = 0;
  EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
}

} // namespace
