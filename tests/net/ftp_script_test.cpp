// FTP conversations no real server can be made to hold: each script shows
// what the server sends and, beside it, the line the client must answer.
#include "net/net_fixture.h"
#include "net/scripted_peer.h"

#include <filesystem>

namespace {

// A test builds a ScriptedPeer, drives the client against its address and then compares the lines
// the peer received with those of the script. That last comparison catches a command too many or
// too few even when the results look right.
class FtpScript : public NetTest {
protected:
  // The client picks its data port at run time, so the script can fix only the address part; the
  // star takes the place of the two port numbers.
  static std::string PortLine() { return "PORT 127,0,0,1,*\r\n"; }
};

TEST_F(FtpScript, LoginConversations) {
  struct Case {
    const char *name;
    // An empty second string means that no client line is awaited after that reply, as at the end
    // of a conversation or between the replies of a transfer.
    std::vector<Exchange> script;
    bool loggedIn;
    const char *logLine; // "" when none is expected
  } cases[] = {
      {"a 120 before the greeting is waited through",
       {{"120 Busy, wait\r\n220 Ready\r\n", "USER anonymous\r\n"},
        {"331 Password\r\n",                "PASS tester@example.org\r\n"},
        {"230 In\r\n",                      ""}},
       true, ""},
      {"230 at once: no password sent",
       {{"220 Ready\r\n", "USER anonymous\r\n"},
        {"230 In\r\n",    ""}},
       true, ""},
      {"password refused",
       {{"220 Ready\r\n",         "USER anonymous\r\n"},
        {"331 Password\r\n",      "PASS tester@example.org\r\n"},
        {"530 Login incorrect\r\n", ""}},
       false, "\tLogon rejected"},
      {"user refused",
       {{"220 Ready\r\n", "USER anonymous\r\n"},
        {"530 No anonymous\r\n", ""}},
       false, "\tLogon rejected"},
      {"greeting refused",
       {{"421 Too many users\r\n", ""}},
       false, "\tUnknown open msg [421 Too many users] 421"},
  };
  // Every case logs in afresh with its own peer, so nothing but the global flags can carry over
  // from one to the next.
  for (const Case &c : cases) {
    ScriptedPeer peer(c.script);
    SocketHandle s = OpenFtp(peer.Address().c_str());
    EXPECT_EQ(s != kNoSocket, c.loggedIn) << c.name;
    // The returned socket and the flag must agree: a refused login gives kNoSocket and leaves
    // bConnected at 0, whether the greeting, the user or the password was refused.
    EXPECT_EQ(bConnected, c.loggedIn ? 1 : 0) << c.name;
    EXPECT_EQ(nCommandBusy, 0) << c.name;
    if (*c.logLine != '\0') {
      EXPECT_TRUE(Logged(c.logLine)) << c.name;
    }
    // Cleared by hand after a successful login, since the next OpenFtp would otherwise stop at
    // "Already connected!".
    bConnected = 0;
    ReleaseSocket(s);
    EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines()) << c.name;
  }
}

// The flag is set without a real connection, so the refusal can come from the flag alone. The log
// is compared as a whole: a "Connecting to" line beside the message would fail the test.
TEST_F(FtpScript, ASecondOpenWhileConnectedSendsNothing) {
  bConnected = 1;
  EXPECT_EQ(OpenFtp(Server(9).c_str()), kNoSocket);
  EXPECT_EQ(LogLines(), std::vector<std::string>{"\tAlready connected!"});
}

// The result is the first digit of the last reply: 250 to XCWD gives 2, and 550 to CWD gives 5. A
// 550 means the server knew the command and refused the directory, so a second spelling would gain
// nothing.
TEST_F(FtpScript, ChangeDirectoryFallsBackToXcwdOnlyFor500) {
  struct Case {
    const char *name;
    std::vector<Exchange> script;
    int result;
  } cases[] = {
      {"500: the old command",
       {{"220 Ready\r\n", "USER anonymous\r\n"},
        {"230 In\r\n", "CWD /pub\r\n"},
        {"500 Unknown command\r\n", "XCWD /pub\r\n"},
        {"250 Done\r\n", ""}},
       2},
      {"550: refused, not tried again",
       {{"220 Ready\r\n", "USER anonymous\r\n"},
        {"230 In\r\n", "CWD /pub\r\n"},
        {"550 No such directory\r\n", ""}},
       5},
  };
  for (const Case &c : cases) {
    ScriptedPeer peer(c.script);
    SocketHandle s = OpenFtp(peer.Address().c_str());
    EXPECT_EQ(FtpChangeDir(&ftpControl, "/pub"), c.result) << c.name;
    bConnected = 0;
    ReleaseSocket(s);
    EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines()) << c.name;
  }
}

TEST_F(FtpScript, AGreetingThatNeverComesTimesOut) {
  // With an empty script the peer sends no greeting at all, so only the time-out can end the wait.
  ScriptedPeer peer({});
  Options.nTimeout = 1;
  WithMainWindow([&](UiWindow *) { EXPECT_EQ(OpenFtp(peer.Address().c_str()), kNoSocket); });
  EXPECT_TRUE(Logged("\tTimer cancelled blocking call"));
  // The client supplies code 421 itself when no reply came, which is why the brackets hold no
  // text. A refused greeting, by contrast, shows the server's own line there.
  EXPECT_TRUE(Logged("\tUnknown open msg [] 421"));
  EXPECT_EQ(nCommandBusy, 0);
}

// The script stops after 150 and has no DATA row, so the client is left waiting in accept on its
// listening port.
TEST_F(FtpScript, ADataConnectionThatNeverComesTimesOut) {
  ScriptedPeer peer({
      {"220 Ready\r\n",        "USER anonymous\r\n"},
      {"230 In\r\n",           "TYPE I\r\n"},
      {"200 Type set\r\n",     PortLine()},
      {"200 PORT ok\r\n",      "RETR a.zip\r\n"},
      {"150 Opening\r\n",      ""},
  });
  Options.nTimeout = 1;
  std::string local = dir / "a.zip";
  WithMainWindow([&](UiWindow *) {
    OpenFtp(peer.Address().c_str());
    // The 0 is no reply digit: the transfer failed on the client's side before any final reply was
    // read.
    EXPECT_EQ(FtpGet(&ftpControl, "RETR a.zip", local.c_str(), 'I'), 0);
  });
  EXPECT_TRUE(Logged("\tTimer cancelled blocking call"));
  // 110 is the Linux error number for a connection that timed out.
  EXPECT_TRUE(Logged("\tError: accept - Return code 110"));
  // The time-out must not leave the cancel flag set, or it would look like a cancelled step to the
  // code that runs next.
  EXPECT_EQ(bCancelled, 0);
  EXPECT_EQ(listen_skt, kNoSocket);
  // No empty a.zip may be left behind, since it could be taken for a finished download.
  EXPECT_FALSE(std::filesystem::exists(local));
  CloseConversation(&ftpControl);
  EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
}

// The data port listens on the address the server is told to connect to
// and on no other address of the machine.
TEST_F(FtpScript, TheDataPortListensOnlyWhereTheServerIsToldToConnect) {
  ScriptedPeer peer({
      {"220 Ready\r\n", "USER anonymous\r\n"},
      {"230 In\r\n",    PortLine()},
      {"200 PORT ok\r\n", ""},
  });
  WithMainWindow([&](UiWindow *) {
    OpenFtp(peer.Address().c_str());
    ASSERT_NE(ftpControl.socket, kNoSocket);
    // OpenDataPort sends the PORT line of the script and hands back the listening socket, kept in
    // the same global that the transfer code uses.
    listen_skt = OpenDataPort(&ftpControl);
    ASSERT_NE(listen_skt, kNoSocket);
  });
  SockAddress control{}, listening{};
  ASSERT_EQ(SockLocalAddress(ftpControl.socket, &control), 0);
  ASSERT_EQ(SockLocalAddress(listen_skt, &listening), 0);
  // The control connection's local address is the one announced in PORT, so the listener must be
  // bound to exactly that address.
  EXPECT_EQ(listening.address, control.address);
  SockAddress elsewhere = listening;
  elsewhere.address = control.address + 1; // the next loopback address
  SocketHandle probe = SockCreate(SOCK_KIND_STREAM, 6);
  EXPECT_LT(SockConnect(probe, elsewhere, 1000), 0);
  ReleaseSocket(probe);
  listen_skt = ReleaseSocket(listen_skt);
  CloseConversation(&ftpControl);
  EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
}

// The 500 is logged but does not end the transfer: the client keeps listening and sends RETR, the
// peer connects and delivers, and the final 226 gives the result 2.
TEST_F(FtpScript, ARefusedPortStillLetsTheTransferRun) {
  ScriptedPeer peer({
      {"220 Ready\r\n",                "USER anonymous\r\n"},
      {"230 In\r\n",                   "TYPE I\r\n"},
      {"200 Type set\r\n",             PortLine()},
      {"500 PORT not understood\r\n",  "RETR a.zip\r\n"},
      {"150 Opening\r\n",              ""},
      {"DATA:the file's bytes",        ""},
      {"226 Done\r\n",                 ""},
  });
  std::string local = dir / "a.zip";
  OpenFtp(peer.Address().c_str());
  EXPECT_EQ(FtpGet(&ftpControl, "RETR a.zip", local.c_str(), 'I'), 2);
  EXPECT_EQ(ReadFile(local), "the file's bytes");
  // The pattern leaves the number in brackets open, as it differs from run to run.
  EXPECT_TRUE(LoggedMatching(R"(\t\[\d+\] remote end didn't understand our port command\.)"));
  CloseConversation(&ftpControl);
  EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
}

// At 500 bytes a second the 4000 bytes would take about eight seconds. The limit of 2000 held for
// one second therefore ends the transfer while data is still on its way.
TEST_F(FtpScript, ATransferBelowTheMinimumRateIsDropped) {
  ScriptedPeer peer({
      {"220 Ready\r\n",                   "USER anonymous\r\n"},
      {"230 In\r\n",                      "TYPE I\r\n"},
      {"200 Type set\r\n",                PortLine()},
      {"200 PORT ok\r\n",                 "RETR slow.zip\r\n"},
      {"150 Opening\r\n",                 ""},
      {"DATA:" + std::string(4000, 'z'),  ""}, // 500 bytes a second
      {"426 Transfer aborted\r\n",        "CWD /pub\r\n"},
      {"250 Done\r\n",                    ""},
  }, {.dataPiece = 10});
  Options.DropOnLow = 1;
  Options.nDropCPS = 2000;
  Options.nDropSeconds = 1;
  std::string local = dir / "slow.zip";
  OpenFtp(peer.Address().c_str());
  // The 4 comes from the server's 426. That reply has to be read as part of the dropped transfer,
  // or the CWD below would take it for its own answer.
  EXPECT_EQ(FtpGet(&ftpControl, "RETR slow.zip", local.c_str(), 'I'), 4);
  EXPECT_TRUE(Logged("\tTransfer dropped: below 2000 cps for 1 seconds"));
  // The count must start with a digit from 1 to 9, which proves that some data had arrived before
  // the drop.
  EXPECT_TRUE(LoggedMatching(R"(\tReceived [1-9]\d* bytes in \d+\.\d\d secs, \d+ cps, transfer failed)"));
  EXPECT_EQ(bCancelled, 0) << "only the transfer ends, not the step";
  EXPECT_EQ(FtpChangeDir(&ftpControl, "/pub"), 2) << "the control connection stays usable";
  CloseConversation(&ftpControl);
  EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
}

// Two downloads on one control connection show what the client remembers. In Auto a passive
// command that failed is not asked again: after a refused EPSV the second download starts with
// PASV, and after both failed it goes straight to PORT. In Passive both are asked anew each time.
TEST_F(FtpScript, PassiveConversations) {
  struct Case {
    const char *name;
    const char *mode;
    // In PASV: rows the peer puts its real data port in place of %e, one number, or %p, the two
    // numbers of a 227 reply. Rows without that prefix are sent as they stand: both |||1| and 0,1
    // name port 1, as 0 * 256 + 1 = 1. The thirty-digit port is 2^64 * 10^10 + 21, so a parser
    // that wraps at 64 bits would read 21 and accept it.
    std::vector<Exchange> script;
    // 2 is the first digit of the final 226; 0 means no data connection came about, so RETR was
    // not sent.
    int first, second; // results of two downloads on one connection
  } cases[] = {
      {"Auto: EPSV, kept for the next transfer", "Auto",
       {{"220 Ready\r\n", "USER anonymous\r\n"}, {"230 In\r\n", "TYPE I\r\n"},
        {"200 Type\r\n", "EPSV\r\n"},
        {"PASV:229 Entering Extended Passive Mode (|||%e|)\r\n", "RETR a.zip\r\n"},
        {"150 Opening\r\n", ""}, {"DATA:first", ""}, {"226 Done\r\n", "EPSV\r\n"},
        {"PASV:229 Here (!!!%e!)\r\n", "RETR a.zip\r\n"},
        {"150 Opening\r\n", ""}, {"DATA:again", ""}, {"226 Done\r\n", ""}},
       2, 2},
      {"Auto: EPSV refused, PASV to a foreign address reaches the server at its own, "
       "and PASV alone is asked next time", "Auto",
       {{"220 Ready\r\n", "USER anonymous\r\n"}, {"230 In\r\n", "TYPE I\r\n"},
        {"200 Type\r\n", "EPSV\r\n"}, {"500 EPSV not understood\r\n", "PASV\r\n"},
        {"PASV:227 Entering Passive Mode (10,9,8,7,%p)\r\n", "RETR a.zip\r\n"},
        {"150 Opening\r\n", ""}, {"DATA:first", ""}, {"226 Done\r\n", "PASV\r\n"},
        {"PASV:227 =203,0,113,9,%p\r\n", "RETR a.zip\r\n"},
        {"150 Opening\r\n", ""}, {"DATA:again", ""}, {"226 Done\r\n", ""}},
       2, 2},
      {"Auto: both passive commands refused, PORT", "Auto",
       {{"220 Ready\r\n", "USER anonymous\r\n"}, {"230 In\r\n", "TYPE I\r\n"},
        {"200 Type\r\n", "EPSV\r\n"}, {"500 No\r\n", "PASV\r\n"},
        {"550 Permission denied\r\n", PortLine()}, {"200 PORT ok\r\n", "RETR a.zip\r\n"},
        {"150 Opening\r\n", ""}, {"DATA:first", ""}, {"226 Done\r\n", PortLine()},
        {"200 PORT ok\r\n", "RETR a.zip\r\n"},
        {"150 Opening\r\n", ""}, {"DATA:again", ""}, {"226 Done\r\n", ""}},
       2, 2},
      {"Passive: never PORT; a later transfer asks again", "Passive",
       {{"220 Ready\r\n", "USER anonymous\r\n"}, {"230 In\r\n", "TYPE I\r\n"},
        {"200 Type\r\n", "EPSV\r\n"}, {"500 No\r\n", "PASV\r\n"},
        {"550 Permission denied\r\n", "EPSV\r\n"}, {"500 No\r\n", "PASV\r\n"},
        {"550 Permission denied\r\n", ""}},
       0, 0},
      {"Auto: a passive port nobody listens on moves on to PASV, then PORT", "Auto",
       {{"220 Ready\r\n", "USER anonymous\r\n"}, {"230 In\r\n", "TYPE I\r\n"},
        {"200 Type\r\n", "EPSV\r\n"}, {"229 Extended (|||1|)\r\n", "PASV\r\n"},
        {"227 Passive (127,0,0,1,0,1)\r\n", PortLine()}, {"200 PORT ok\r\n", "RETR a.zip\r\n"},
        {"150 Opening\r\n", ""}, {"DATA:first", ""}, {"226 Done\r\n", PortLine()},
        {"200 PORT ok\r\n", "RETR a.zip\r\n"},
        {"150 Opening\r\n", ""}, {"DATA:again", ""}, {"226 Done\r\n", ""}},
       2, 2},
      {"Auto: an EPSV port of thirty digits is no port", "Auto",
       {{"220 Ready\r\n", "USER anonymous\r\n"}, {"230 In\r\n", "TYPE I\r\n"},
        {"200 Type\r\n", "EPSV\r\n"},
        {"229 Extended (|||184467440737095516160000000021|)\r\n", "PASV\r\n"},
        {"500 No\r\n", PortLine()}, {"200 PORT ok\r\n", "RETR a.zip\r\n"},
        {"150 Opening\r\n", ""}, {"DATA:first", ""}, {"226 Done\r\n", PortLine()},
        {"200 PORT ok\r\n", "RETR a.zip\r\n"},
        {"150 Opening\r\n", ""}, {"DATA:again", ""}, {"226 Done\r\n", ""}},
       2, 2},
      {"Auto: an unreadable PASV reply moves on to PORT", "Auto",
       {{"220 Ready\r\n", "USER anonymous\r\n"}, {"230 In\r\n", "TYPE I\r\n"},
        {"200 Type\r\n", "EPSV\r\n"}, {"229 Extended (no port)\r\n", "PASV\r\n"},
        {"227 Passive (1,2,3)\r\n", PortLine()}, {"200 PORT ok\r\n", "RETR a.zip\r\n"},
        {"150 Opening\r\n", ""}, {"DATA:first", ""}, {"226 Done\r\n", PortLine()},
        {"200 PORT ok\r\n", "RETR a.zip\r\n"},
        {"150 Opening\r\n", ""}, {"DATA:again", ""}, {"226 Done\r\n", ""}},
       2, 2},
  };
  Options.nTimeout = 2;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The mode is set before connecting, so the first data connection of the case already follows
    // it.
    SetTransferMode(c.mode);
    ScriptedPeer peer(c.script);
    OpenFtp(peer.Address().c_str());
    std::string local = dir / "a.zip";
    EXPECT_EQ(FtpGet(&ftpControl, "RETR a.zip", local.c_str(), 'I'), c.first);
    // The second download goes to another file, so that "first" and "again" can be told apart and
    // neither hides a failure of the other.
    EXPECT_EQ(FtpGet(&ftpControl, "RETR a.zip", (local + "2").c_str(), 'I'), c.second);
    if (c.first == 2) {
      EXPECT_EQ(ReadFile(local), "first");
      EXPECT_EQ(ReadFile(local + "2"), "again");
    } else {
      EXPECT_TRUE(Logged("\tNo passive data connection to the server"));
    }
    // Neither a passive socket nor a listening one may outlast its transfer, whichever way the
    // data connection was tried.
    EXPECT_EQ(data_skt, kNoSocket);
    EXPECT_EQ(listen_skt, kNoSocket);
    CloseConversation(&ftpControl);
    bConnected = 0;
    EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
    // Removed so that a later case cannot pass on a file left by an earlier one.
    std::filesystem::remove(local);
    std::filesystem::remove(local + "2");
  }
  // The log is not cleared between the cases, so these lines may come from any of them. Commands
  // are logged behind two tabs, messages behind one.
  EXPECT_TRUE(Logged("\t\tEPSV"));
  EXPECT_TRUE(Logged("\t\tPASV"));
  // 111 is the Linux error number for a refused connection, which the case with port 1 brings
  // about.
  EXPECT_TRUE(Logged("\tError: Data connect failed - Return code 111"));
  EXPECT_TRUE(Logged("\tUnreadable passive reply [227 Passive (1,2,3)]"));
}

// A part is resumed only when the server shows the same file (size and
// date as the part's identity file holds them), and a download counts only
// when it has the size the server announced: whatever the server does, the
// result is the whole file or a failed step, never a corrupted file.
TEST_F(FtpScript, ResumeOnlyTheSameFileAndKeepOnlyAWholeOne) {
  // The identity file holds the size, a space, the 14-digit MDTM time and a line end. The tests
  // depend on this exact form, both when they write it and when they read it back.
  const std::string same = "8 20240101120000\n";
  // Builds the conversation up to the PORT line, so whatever is added must begin with the reply to
  // PORT. Passing 500 replies plays a server that can tell neither size nor date.
  auto identity = [](const char *size, const char *date) {
    return std::vector<Exchange>{{"220 Ready\r\n", "USER anonymous\r\n"},
                                 {"230 In\r\n", "TYPE I\r\n"},
                                 {"200 Type\r\n", "SIZE a.zip\r\n"},
                                 {size, "MDTM a.zip\r\n"},
                                 {date, PortLine()}};
  };
  // The script is taken by value, so appending to it leaves known unchanged for the other cases.
  auto then = [](std::vector<Exchange> script, std::vector<Exchange> more) {
    script.insert(script.end(), more.begin(), more.end());
    return script;
  };
  const std::vector<Exchange> known = identity("213 8\r\n", "213 20240101120000\r\n");
  const std::vector<Exchange> whole = {{"200 PORT ok\r\n", "RETR a.zip\r\n"},
                                       {"150 Opening\r\n", ""},
                                       {"DATA:12345678", ""},
                                       {"226 Done\r\n", ""}};
  struct Case {
    const char *name;
    std::string idFile; // "" for none
    std::vector<Exchange> script;
    // A false value means the step fails and a.zip does not appear, even though the server ended
    // with 226.
    bool done;
    // In the second case the peer sends all 8 bytes after accepting REST 4, so the part grows to 4
    // + 8 = 12. That differs from the announced 8, and the file is fetched again from the start.
    const char *logLine;
  } cases[] = {
      {"the same file: REST and the rest",
       same,
       then(known, {{"200 PORT ok\r\n", "REST 4\r\n"},
                    {"350 Restarting at 4\r\n", "RETR a.zip\r\n"},
                    {"150 Opening\r\n", ""}, {"DATA:5678", ""}, {"226 Done\r\n", ""}}),
       true, "\tResuming a.zip at 4 bytes"},
      {"350 and then the data from byte 0: fetched whole once more",
       same,
       then(known, {{"200 PORT ok\r\n", "REST 4\r\n"},
                    {"350 Restarting at 4\r\n", "RETR a.zip\r\n"},
                    {"150 Opening\r\n", ""}, {"DATA:12345678", ""}, {"226 Done\r\n", PortLine()},
                    {"200 PORT ok\r\n", "RETR a.zip\r\n"},
                    {"150 Opening\r\n", ""}, {"DATA:12345678", ""}, {"226 Done\r\n", ""}}),
       true, "\tSize of a.zip is 12, the server announced 8 - downloading it whole"},
      {"502 to REST: the whole file",
       same,
       then(known, {{"200 PORT ok\r\n", "REST 4\r\n"},
                    {"502 REST not implemented\r\n", "RETR a.zip\r\n"},
                    {"150 Opening\r\n", ""}, {"DATA:12345678", ""}, {"226 Done\r\n", ""}}),
       true, ""},
      {"neither SIZE nor MDTM: no REST at all",
       same,
       then(identity("500 SIZE not understood\r\n", "500 MDTM not understood\r\n"), whole),
       true, ""},
      {"the file changed in size",
       "6 20240101120000\n",
       then(known, whole),
       true, "\tRemote file a.zip changed - downloading it whole"},
      {"the file changed in date only",
       "8 20231231235959\n",
       then(known, whole),
       true, "\tRemote file a.zip changed - downloading it whole"},
      {"a part without its identity",
       "",
       then(known, whole),
       true, "\tRemote file a.zip changed - downloading it whole"},
      {"fewer bytes than the transfer announced: not kept",
       same,
       then(identity("500 SIZE not understood\r\n", "500 MDTM not understood\r\n"),
            {{"200 PORT ok\r\n", "RETR a.zip\r\n"},
             {"150 Opening BINARY mode data connection for a.zip (9 bytes)\r\n", ""},
             {"DATA:12345678", ""}, {"226 Done\r\n", ""}}),
       false, "\tSize of a.zip is 8, the server announced 9 - not kept"},
      {"fewer bytes than SIZE said: not kept",
       same,
       then(identity("213 9\r\n", "213 20240101120000\r\n"), whole),
       false, "\tSize of a.zip is 8, the server announced 9 - not kept"},
  };
  DeriveSettingsNames((dir / "tavrolin").c_str());
  // Active mode makes each data connection begin with the PORT line that the scripts expect.
  SetTransferMode("Active");
  CopyText(Options.szDownload, dir.path().c_str());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / "a.zip");
    std::filesystem::remove(dir / "a.zip.part.id");
    // The part is the first half of "12345678". A right resume adds "5678" from byte 4, and a
    // download of the whole file must replace these bytes, not append to them.
    WriteFile(dir / "a.zip.part", "1234");
    if (!c.idFile.empty())
      WriteFile(dir / "a.zip.part.id", c.idFile);
    ScriptedPeer peer(c.script);
    OpenFtp(peer.Address().c_str());
    // Size 0 is passed, so the size to check against can come only from the conversation: from the
    // SIZE reply, or from the "(9 bytes)" in the 150 line. The 4 marks a step that failed although
    // the last reply was 226.
    EXPECT_EQ(DownloadFile("a.zip", 0), c.done ? 2 : 4);
    if (c.done) {
      EXPECT_EQ(ReadFile(dir / "a.zip"), "12345678");
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir / "a.zip"));
    }
    // Part and identity go in both outcomes. After a transfer that ended with the wrong size, a
    // part left here would be the base of the next resume.
    EXPECT_FALSE(std::filesystem::exists(dir / "a.zip.part"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.zip.part.id"));
    if (*c.logLine != '\0') {
      EXPECT_TRUE(Logged(c.logLine)) << Log();
    }
    CloseConversation(&ftpControl);
    bConnected = 0;
    EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
    // Several cases expect the same message, so the log starts empty for each one; otherwise a
    // line from an earlier case would satisfy a later check.
    std::filesystem::remove(szLogFile);
    CloseLogFile();
  }
}

TEST_F(FtpScript, ANewPartKeepsWhatIdentifiesTheServersFile) {
  // The download is cut off: the part stays for the next run, with the
  // size and date the server gave.
  // A new download of a listed file asks only the date: the transfer
  // announces the size.
  ScriptedPeer peer({{"220 Ready\r\n", "USER anonymous\r\n"},
                     {"230 In\r\n", "MDTM a.zip\r\n"},
                     {"213 20240101120000\r\n", "TYPE I\r\n"},
                     {"200 Type\r\n", PortLine()},
                     {"200 PORT ok\r\n", "RETR a.zip\r\n"},
                     {"150 Opening BINARY mode data connection for a.zip (8 bytes)\r\n", ""},
                     {"DATA:1234", ""}, {"426 Cut\r\n", ""}});
  DeriveSettingsNames((dir / "tavrolin").c_str());
  CopyText(Options.szDownload, dir.path().c_str());
  OpenFtp(peer.Address().c_str());
  // The size 8 is passed in, as from a listing, and the script has no SIZE exchange. The 426 after
  // four of the eight bytes gives the result 4.
  EXPECT_EQ(DownloadFile("a.zip", 8), 4);
  EXPECT_EQ(ReadFile(dir / "a.zip.part"), "1234");
  // Together with the four bytes above, this is the state from which the first case of the resume
  // test starts, so the next run can go on at byte 4.
  EXPECT_EQ(ReadFile(dir / "a.zip.part.id"), "8 20240101120000\n");
  EXPECT_TRUE(Logged("\tDownload refused - 426 Cut"));
  EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
}

} // namespace

namespace {

TEST_F(FtpScript, ALateReplyIsNeverReadAsTheNextCommandsAndTheNextStepConnectsAgain) {
  // TYPE is answered after the time-out: the connection is out of step,
  // so no command follows on it (no PORT that would read "200 Type set")
  // and the step's end closes it; the next step's connection gets the
  // script anew.
  ScriptedPeer peer({
      {"220 Ready\r\n",                 "USER anonymous\r\n"},
      {"230 In\r\n",                    "MDTM a.txt\r\n"},
      {"213 20240101120000\r\n",        "TYPE I\r\n"},
      {"LATE:1500:200 Type set\r\n",    ""},
  }, {.again = true});
  // The time-out must stay shorter than the delay in the LATE row, or the reply would arrive in
  // time and the test would show nothing.
  Options.nTimeout = 1;
  // Without retries each step makes one connection, which is what lets the counts below be exactly
  // 2.
  Options.nRetry = 0;
  CopyText(Options.szDownload, dir.path().c_str());
  DeriveSettingsNames((dir / "tavrolin").c_str());
  SetTransferMode("Active");
  WithMainWindow([&](UiWindow *) {
    for (int step = 0; step < 2; ++step) {
      ASSERT_EQ(ConnectSite(peer.Address().c_str(), ""), 1);
      // No usable reply to TYPE came, so the result is 0 and not a reply digit.
      EXPECT_EQ(DownloadFile("a.txt", 12), 0);
      // Must run before the next ConnectSite: it leaves bConnected at 0, and with the flag still
      // set the second step could not open a new connection.
      ForgetLostConnection();
      EXPECT_EQ(bConnected, 0);
    }
  });
  EXPECT_EQ(CountLogged("\tNo whole reply from " + peer.Address() + " - connection closed"), 2);
  EXPECT_EQ(CountLogged("Begin:\tConnecting to " + peer.Address()), 2);
  // Looks for each command that could open a data connection or start the transfer. One of them in
  // the log would mean that a command was sent while the reply to TYPE was still outstanding.
  EXPECT_FALSE(LoggedMatching("\t\t(PORT|EPRT|EPSV|PASV|RETR).*")) << Log();
  EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
}

} // namespace
