// Connecting to services, sending commands, and the guards around them.
#include "net/net_fixture.h"
#include "net/scripted_peer.h"

#include <arpa/inet.h>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using SocketCalls = NetTest;

// No row can connect, so the port left in the remote address and the last line logged tell how far
// ConnectService came.
TEST_F(SocketCalls, ServicesHostsAndProtocols) {
  // Nothing listens on NET.9: reaching it shows as a refused connection,
  // its number and then its words.
  const std::string refused = "";
  struct Case {
    const char *name;
    std::string host;
    const char *service;
    const char *protocol;
    // False switches the service database off, so the name has to be found in the table: "mail"
    // gives 25 and "Gopher" gives 70.
    bool serviceDatabase;
    // The port is set even when the host or protocol then fails: "bad..name" still leaves 21. A
    // malformed site, such as one ending in ":70000", leaves 0.
    uint16_t port;       // the remote port afterwards (0: none found)
    std::string logLine; // the last line logged
  } cases[] = {
      {"decimal port", Server(9), "21", "tcp", true, 21, refused},
      {"table when the database is empty", Server(9), "mail", "tcp", false, 25, refused},
      {"table ignores case", Server(9), "Gopher", "tcp", false, 70, refused},
      {"name the database knows", Server(9), "nntp", "tcp", true, 119, refused},
      {"unknown service", Server(9), "nosuchservice", "tcp", true, 0,
       "\tCan't get [nosuchservice] service entry"},
      {"a number beyond 65535 as the service", Server(9), "99999", "tcp", true, 0,
       "\tCan't get [99999] service entry"},
      {"unknown host", "bad..name", "21", "tcp", true, 21, "\tCan't get [bad..name] host entry"},
      {"unknown protocol", Server(9), "21", "xyz", true, 21, "\tCan't get [xyz] protocol entry"},
      {"a port in the site takes the service's place", Server(9) + ":2121", "ftp", "tcp", true,
       2121, refused},
      {"an IPv6 address in brackets with a port", "[::1]:9", "ftp", "tcp", true, 9, refused},
      {"an IPv6 address in brackets", "[::1]", "ftp", "tcp", true, 21, refused},
      {"a bare IPv6 literal", "::1", "ftp", "tcp", true, 21, refused},
      {"brackets left open", "[::1", "ftp", "tcp", true, 0, "\tCan't get [[::1] host entry"},
      {"a port that is not a number", Server(9) + ":ftp", "ftp", "tcp", true, 0,
       "\tCan't get [" + Server(9) + ":ftp] host entry"},
      {"a port beyond 65535", Server(9) + ":70000", "ftp", "tcp", true, 0,
       "\tCan't get [" + Server(9) + ":70000] host entry"},
  };
  for (const Case &c : cases) {
    // The switch outlasts the call, so every row sets it and the end of the test turns it on again
    // for the tests that follow.
    SockUseServiceDatabase(c.serviceDatabase);
    SockAddress remote{};
    EXPECT_EQ(ConnectService(c.host.c_str(), c.service, c.protocol, &remote), kNoSocket) << c.name;
    EXPECT_EQ(remote.port, c.port) << c.name;
    if (c.logLine.empty()) {
      // 111 is ECONNREFUSED on Linux. The line after it names the host as the caller wrote it,
      // with any brackets and port.
      EXPECT_TRUE(Logged("\tError: Connect failed - Return code 111")) << c.name;
      EXPECT_EQ(LogLines().back(), "\t" + c.host + ": Connection refused") << c.name;
    } else {
      EXPECT_EQ(LogLines().back(), c.logLine) << c.name;
    }
    // Each row starts with an empty log, so a line from an earlier row cannot satisfy its checks.
    // The log is closed too, because an open handle would go on writing to the removed file.
    std::filesystem::remove(szLogFile);
    CloseLogFile();
  }
  SockUseServiceDatabase(true);
}

TEST_F(SocketCalls, ADottedAddressConnectsAndLocalhostResolves) {
  // With an empty script and PeerEnd::Close the peer accepts the connection and closes it without
  // a word.
  ScriptedPeer peer({}, {.end = PeerEnd::Close});
  SocketHandle s = ConnectService(peer.Address().c_str(), "ftp", "tcp");
  EXPECT_NE(s, kNoSocket);
  EXPECT_TRUE(Logged("\tConnected to " + peer.Address() + " Port 21"));
  ReleaseSocket(s);
  // Only the address logged counts here, as it depends on the machine whether anything listens on
  // port 21 of localhost.
  ConnectService("localhost", "ftp", "tcp");
  EXPECT_TRUE(Logged("\tConnecting to 127.0.0.1"));
}

TEST_F(SocketCalls, CommandsGoOutWithCarriageReturnAndLineFeedAndPasswordsStayOutOfTheLog) {
  // A turn sends before it reads, so the reply to a command stands in the row below it: "230 In"
  // answers "PASS secret".
  ScriptedPeer peer({
      // server            client
      {"",                 "PASS secret\r\n"},
      {"230 In\r\n",       "pass lower\r\n"},
      {"500 What?\r\n",    "NOOP\r\n"},
      {"200 Fine\r\n",     ""},
  });
  Conversation conv;
  ASSERT_TRUE(ConnectConversation(&conv, peer.Address().c_str(), "21", ReplyRule::Numbered));
  Conversation *s = &conv;
  // The result is the first digit of the reply, 2 for 230 and 5 for 500. A command that is refused
  // before sending gives 0.
  EXPECT_EQ(SendCommand(s, "PASS %s", "secret"), 2);
  EXPECT_EQ(SendCommand(s, "pass %s", "lower"), 5);
  // A name with a line break would smuggle in a second command.
  EXPECT_EQ(SendCommand(s, "RETR %s", "a.zip\r\nDELE b.zip"), 0);
  // A lone line feed is refused like the pair. Refused commands use up no turn of the script, so
  // NOOP below still gets its 200.
  EXPECT_EQ(SendCommand(s, "RETR %s", "a.zip\nDELE b.zip"), 0);
  // Cut at the send buffer, it would be another command.
  EXPECT_EQ(SendCommand(s, "RETR %s", std::string(600, 'x').c_str()), 0);
  EXPECT_EQ(SendCommand(s, "NOOP"), 2);
  // The peer keeps the connection open until the client closes it, so this has to come before
  // ClientLines, which waits for the script to end.
  CloseConversation(s);
  EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
  EXPECT_TRUE(Logged("\t\tPassword sent"));
  // Only the upper-case PASS is hidden; the lower-case form is logged as typed.
  EXPECT_TRUE(Logged("\t\tpass lower"));
  EXPECT_EQ(Log().find("secret"), std::string::npos);
  EXPECT_EQ(CountLogged("\tLine break inside a command, not sent"), 2);
  EXPECT_TRUE(Logged("\tCommand longer than 499 characters, not sent"));
}

TEST_F(SocketCalls, ASecondCommandWhileAReplyIsReadIsRefused) {
  // The 300 ms pause before the reply gives the 50 ms timer time to fire while NOOP is still
  // waiting.
  ScriptedPeer peer({{"", "NOOP\r\n"}, {"200 Late\r\n", ""}}, {.delayMs = 300});
  Conversation conv;
  ASSERT_TRUE(ConnectConversation(&conv, peer.Address().c_str(), "21", ReplyRule::Numbered));
  // Neither a reply digit nor a refusal gives -1, so the 0 checked below proves that the timer ran
  // and its command was refused.
  int nested = -1;
  proc.testTimer = [&](int) { nested = SendCommand(&conv, "QUIT"); };
  WithMainWindow([&](UiWindow *dlg) {
    StartTimer(dlg, 21, 50);
    EXPECT_EQ(SendCommand(&conv, "NOOP"), 2);
  });
  EXPECT_EQ(nested, 0);
  EXPECT_TRUE(Logged("\tCommand in progress, ignored"));
  CloseConversation(&conv);
  // QUIT must be missing from what the peer read, and the outer NOOP must still have got its own
  // reply.
  EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
}

TEST_F(SocketCalls, ReleaseGivesBackNoneAndCancelsAWaitingCall) {
  // Releasing no socket is allowed, and the result is kNoSocket again, so callers can assign it
  // straight back to their handle.
  EXPECT_EQ(ReleaseSocket(kNoSocket), kNoSocket);
  // An empty script that waits sends nothing, so GetReply below can end only through the timer's
  // release.
  ScriptedPeer peer({});
  Conversation conv;
  ASSERT_TRUE(ConnectConversation(&conv, peer.Address().c_str(), "21", ReplyRule::Numbered));
  // The number is kept for the log check, because the timer overwrites conv.socket.
  SocketHandle held = conv.socket;
  // A kill closes the socket under the waiting read: the read ends at once.
  proc.testTimer = [&](int) { conv.socket = ReleaseSocket(conv.socket); };
  WithMainWindow([&](UiWindow *dlg) {
    StartTimer(dlg, 21, 100);
    EXPECT_EQ(GetReply(&conv), 0);
  });
  EXPECT_EQ(conv.socket, kNoSocket);
  EXPECT_TRUE(Logged("\t[" + std::to_string(held) + "] Cancelled blocking call"));
}

// A name server on a loopback address that takes queries and never answers,
// made the system's one for this test process alone (its own mount
// namespace, root only).
class SilentNameServer {
public:
  SilentNameServer(const std::string &address, const std::filesystem::path &dir) {
    // Making all mounts private keeps the bind mount below from spreading to the rest of the
    // system. Any failure on the way leaves active_ false.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return;
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    // The bound socket is never answered from, but it must exist: a query to a closed port could
    // be rejected at once instead of hanging.
    if (bind(fd_, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0)
      return;
    std::filesystem::path conf = dir / "resolv.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is mounted. The 30 second timeout leaves the resolver waiting long after the program's own
    // limit of 1 second.
    std::ofstream(conf) << "nameserver " << address << "\noptions timeout:30 attempts:1\n";
    active_ = mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
  }
  ~SilentNameServer() {
    if (active_)
      umount2("/etc/resolv.conf", MNT_DETACH);
    if (fd_ >= 0)
      close(fd_);
  }
  bool Active() const { return active_; }
  bool Asked() const {
    // The read does not block, and it takes the query off the queue, so it tells whether one was
    // still waiting.
    char query[512];
    return recv(fd_, query, sizeof query, MSG_DONTWAIT) > 0;
  }

private:
  int fd_ = -1;
  bool active_ = false;
};

TEST_F(SocketCalls, ANameTheResolverNeverAnswersFailsAtTheTimeOut) {
  SilentNameServer names(Server(53), dir.path());
  if (!names.Active())
    GTEST_SKIP() << "a name server of the test's own needs root";
  Options.nTimeout = 1;
  SocketHandle s = kNoSocket;
  WithMainWindow([&](UiWindow *) { s = ConnectService("silent.example", "ftp", "tcp"); });
  EXPECT_EQ(s, kNoSocket);
  // A query received shows that the look-up really went to the silent server and did not fail
  // earlier for another reason.
  EXPECT_TRUE(names.Asked());
  EXPECT_TRUE(Logged("\tName look-up of silent.example gave no answer in 1 seconds"));
  EXPECT_TRUE(Logged("\tCan't get [silent.example] host entry"));
}

} // namespace
