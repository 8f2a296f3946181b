// FTP conversations no real server can be made to hold: each script shows
// what the server sends and, beside it, the line the client must answer.
#include "net/net_fixture.h"
#include "net/scripted_peer.h"

namespace {

class FtpScript : public NetTest {
protected:
  static std::string PortLine() { return "PORT 127,0,0,1,*\r\n"; }
};

TEST_F(FtpScript, LoginConversations) {
  struct Case {
    const char *name;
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
  for (const Case &c : cases) {
    ScriptedPeer peer(c.script);
    SocketHandle s = FtpOpen(peer.Address().c_str());
    EXPECT_EQ(s != kNoSocket, c.loggedIn) << c.name;
    EXPECT_EQ(bConnected, c.loggedIn ? 1 : 0) << c.name;
    EXPECT_EQ(nCommandBusy, 0) << c.name;
    if (*c.logLine != '\0') {
      EXPECT_TRUE(Logged(c.logLine)) << c.name;
    }
    bConnected = 0;
    ReleaseSocket(s);
    EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines()) << c.name;
  }
}

TEST_F(FtpScript, ASecondOpenWhileConnectedSendsNothing) {
  bConnected = 1;
  EXPECT_EQ(FtpOpen(Server(9).c_str()), kNoSocket);
  EXPECT_EQ(LogLines(), std::vector<std::string>{"\tAlready connected!"});
}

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
    SocketHandle s = FtpOpen(peer.Address().c_str());
    EXPECT_EQ(FtpChangeDir(s, "/pub"), c.result) << c.name;
    bConnected = 0;
    ReleaseSocket(s);
    EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines()) << c.name;
  }
}

TEST_F(FtpScript, AGreetingThatNeverComesTimesOut) {
  ScriptedPeer peer({});
  Options.nTimeout = 1;
  WithMainWindow([&](UiWindow *) { EXPECT_EQ(FtpOpen(peer.Address().c_str()), kNoSocket); });
  EXPECT_TRUE(Logged("\tTimer cancelled blocking call"));
  EXPECT_TRUE(Logged("\tUnknown open msg [] 421"));
  EXPECT_EQ(nCommandBusy, 0);
}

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
    ctrl_skt = FtpOpen(peer.Address().c_str());
    EXPECT_EQ(FtpGet(ctrl_skt, "RETR a.zip", local.c_str(), 'I'), 0);
  });
  EXPECT_TRUE(Logged("\tTimer cancelled blocking call"));
  EXPECT_TRUE(Logged("\tError: accept - Return code 110"));
  EXPECT_EQ(bCancelled, 0);
  EXPECT_EQ(listen_skt, kNoSocket);
  EXPECT_FALSE(std::filesystem::exists(local));
  ctrl_skt = ReleaseSocket(ctrl_skt);
  EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
}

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
  ctrl_skt = FtpOpen(peer.Address().c_str());
  EXPECT_EQ(FtpGet(ctrl_skt, "RETR a.zip", local.c_str(), 'I'), 2);
  EXPECT_EQ(ReadFile(local), "the file's bytes");
  EXPECT_TRUE(LoggedMatching(R"(\t\[\d+\] remote end didn't understand our port command\.)"));
  ctrl_skt = ReleaseSocket(ctrl_skt);
  EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
}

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
  ctrl_skt = FtpOpen(peer.Address().c_str());
  EXPECT_EQ(FtpGet(ctrl_skt, "RETR slow.zip", local.c_str(), 'I'), 4);
  EXPECT_TRUE(Logged("\tTransfer dropped: below 2000 cps for 1 seconds"));
  EXPECT_TRUE(LoggedMatching(R"(\tReceived [1-9]\d* bytes in \d+\.\d\d secs, \d+ cps, transfer failed)"));
  EXPECT_EQ(bCancelled, 0) << "only the transfer ends, not the step";
  EXPECT_EQ(FtpChangeDir(ctrl_skt, "/pub"), 2) << "the control connection stays usable";
  ctrl_skt = ReleaseSocket(ctrl_skt);
  EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
}

} // namespace
