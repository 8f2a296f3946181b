// ftps:// sites: explicit TLS against vsftpd on NET.7 (TLS required for the
// login and the data, the session reused on every data connection) and
// NET.8 (the same, slow), tests/servers; the scripted peer for servers
// that refuse TLS or never finish the handshake.
#include "net/net_fixture.h"
#include "net/scripted_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

namespace {

constexpr int PLAIN_VSFTPD = 2;
constexpr int TLS_VSFTPD = 7;
constexpr int SLOW_TLS_VSFTPD = 8;

class Ftps : public NetTest {
protected:
  void SetUp() override {
    NetTest::SetUp();
    // The program directory is the test's own: its certs directory holds
    // the test authority, as a user would put it there.
    CopyText(szModulePath, (dir / "tavrolin").c_str());
    std::filesystem::create_directory(dir / "certs");
    std::filesystem::copy_file(std::string(TVL_FTP_ROOT) + "/tls/ca.crt",
                               dir / "certs/Test Authority.pem");
  }
  SocketHandle Open(int host) {
    OpenFtp(("ftps://" + Server(host)).c_str());
    return ftpControl.socket;
  }
  void Disconnect() {
    SendCommand(&ftpControl, "QUIT");
    CloseConversation(&ftpControl);
    bConnected = 0;
  }
  static std::string Served(const std::string &name) {
    return std::string(TVL_FTP_ROOT) + "/root/" + name;
  }
};

TEST_F(Ftps, DownloadsUploadsAndListsInBothModes) {
  std::string content(300000, '\0');
  for (size_t at = 0; at < content.size(); ++at)
    content[at] = static_cast<char>(at * 7 % 251);
  std::string upload = dir / "report.dat";
  WriteFile(upload, content);
  for (const char *mode : {"Passive", "Active"}) {
    SCOPED_TRACE(mode);
    SetTransferMode(mode);
    ASSERT_NE(Open(TLS_VSFTPD), kNoSocket);
    // Several data connections on one control connection: each resumes
    // its session, or vsftpd refuses it.
    for (const char *name : {"empty.bin", "one.bin", "five-mb.bin"}) {
      SCOPED_TRACE(name);
      std::string local = dir / name;
      EXPECT_EQ(FtpGet(&ftpControl, (std::string("RETR ") + name).c_str(), local.c_str(), 'I'), 2) << Log();
      EXPECT_EQ(ReadFile(local), ReadFile(Served(name)));
    }
    std::string remote = std::string("upload/report-") + mode + ".dat";
    std::filesystem::remove(Served(remote)); // vsftpd refuses to overwrite
    EXPECT_EQ(FtpPut(&ftpControl, ("STOR " + remote).c_str(), upload.c_str(), 'I'), 2);
    EXPECT_EQ(ReadFile(Served(remote)), content);
    EXPECT_EQ(FtpChangeDir(&ftpControl, "docs"), 2);
    std::string listing = dir / "listing.txt";
    EXPECT_EQ(FtpGet(&ftpControl, "LIST", listing.c_str(), 'A'), 2);
    EXPECT_NE(ReadFile(listing).find("readme.txt"), std::string::npos);
    EXPECT_EQ(data_skt, kNoSocket);
    EXPECT_EQ(listen_skt, kNoSocket);
    Disconnect();
  }
  EXPECT_TRUE(Logged("\t\tEPSV"));
  EXPECT_TRUE(LoggedMatching(R"(\t\tPORT \d+,\d+,\d+,\d+,\d+,\d+)"));
  // The protocol trace names the protection once per control connection;
  // the second login resumes the first one's session.
  std::vector<std::string> described;
  for (const std::string &line : LogLines())
    if (std::regex_match(line, std::regex(R"(\t\tTLS: TLSv1\.[23], \S+(, resumed)?)")))
      described.push_back(line);
  ASSERT_EQ(described.size(), 2u);
  EXPECT_EQ(described[0].find("resumed"), std::string::npos);
  EXPECT_NE(described[1].find(", resumed"), std::string::npos);
  EXPECT_EQ(CountLogged("\t\tPROT P"), 2);
  EXPECT_EQ(Log().find("tester@example.org"), std::string::npos);
}

// vsftpd on [::1] at a port of its own, its certificate for that address:
// the site is written with the address in brackets and the port, and the
// data goes by EPSV or EPRT.
TEST_F(Ftps, AnIPv6SiteWithAPortOfItsOwnTransfersInBothModes) {
  std::string net = TVL_FTP_NET;
  std::string port = std::to_string(3000 + std::stoi(net.substr(4, net.rfind('.') - 4)));
  for (const char *mode : {"Passive", "Active"}) {
    SCOPED_TRACE(mode);
    SetTransferMode(mode);
    OpenFtp(("ftps://[::1]:" + port).c_str());
    ASSERT_NE(ftpControl.socket, kNoSocket) << Log();
    std::string local = dir / "one.bin";
    EXPECT_EQ(FtpGet(&ftpControl, "RETR one.bin", local.c_str(), 'I'), 2);
    EXPECT_EQ(ReadFile(local), "x");
    Disconnect();
  }
}

// An ftps site never logs in unprotected: a server that refuses AUTH TLS,
// or whose certificate is not trusted, never sees the user name.
TEST_F(Ftps, NoLoginWithoutProtection) {
  struct Case {
    const char *name;
    int host;           // a real server, or 0 for the scripted peer
    bool trusted;       // the test authority is in certs
    const char *logged; // HOST standing for the server's address
  } cases[] = {
      {"plain vsftpd refuses AUTH TLS", PLAIN_VSFTPD, true,
       "\tAUTH TLS refused by HOST [530 Please login with USER and PASS.] 530"},
      {"a server that knows no AUTH", 0, true,
       "\tAUTH TLS refused by HOST [500 AUTH not understood] 500"},
      {"a certificate from an authority nobody trusts", TLS_VSFTPD, false,
       "\tTLS: certificate of HOST not trusted - unable to get local issuer certificate"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CloseLogFile();
    std::filesystem::remove(szLogFile);
    if (!c.trusted)
      std::filesystem::remove_all(dir / "certs");
    // The peer's script ends where the client must stop: after AUTH TLS.
    std::optional<ScriptedPeer> peer;
    if (c.host == 0)
      peer.emplace(std::vector<Exchange>{{"220 Ready\r\n", "AUTH TLS\r\n"},
                                         {"500 AUTH not understood\r\n", ""}},
                   PeerOptions{PeerEnd::Close});
    std::string host = c.host != 0 ? Server(c.host) : peer->Address();
    EXPECT_EQ(OpenFtp(("ftps://" + host).c_str()), kNoSocket);
    std::string logged = c.logged;
    logged.replace(logged.find("HOST"), 4, host);
    EXPECT_TRUE(Logged(logged)) << Log();
    EXPECT_FALSE(LoggedMatching("\t\tUSER .*"));
    EXPECT_EQ(bConnected, 0);
    EXPECT_EQ(nCommandBusy, 0);
    if (peer) {
      EXPECT_EQ(peer->ClientLines(), peer->ExpectedClientLines());
    }
  }
}

TEST_F(Ftps, AHandshakeThatNeverEndsIsEndedByTheTimeOutOrAKill) {
  struct Case {
    const char *name;
    int16_t timeout;
    bool kill;
  } cases[] = {{"the time-out", 1, false}, {"a kill, without a time-out", 0, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Options.nTimeout = c.timeout;
    bCancelled = 0;
    CloseLogFile();
    std::filesystem::remove(szLogFile);
    // 234, and then not a byte of the handshake.
    ScriptedPeer peer({{"220 Ready\r\n", "AUTH TLS\r\n"}, {"234 Go ahead\r\n", ""}});
    WithMainWindow([&](UiWindow *dlg) {
      if (c.kill)
        StartTimer(dlg, KILL_TIMER, 300);
      EXPECT_EQ(OpenFtp(("ftps://" + peer.Address()).c_str()), kNoSocket);
    });
    EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
    EXPECT_EQ(Logged("\tTimer cancelled blocking call"), !c.kill);
    EXPECT_FALSE(LoggedMatching("\t\tUSER .*"));
    EXPECT_EQ(bConnected, 0);
    EXPECT_EQ(nCommandBusy, 0);
  }
}

// One connection's server that sends its data and its closing alert
// together and then waits for the client's alert, as vsftpd ends a
// download; on an address of the test net, with that address's certificate.
class ClosingTlsPeer {
public:
  ClosingTlsPeer(const std::string &address, const std::string &data) {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    socklen_t size = sizeof at;
    timeval wait{5, 0}; // a client that never comes ends the test, not hangs it
    setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (bind(listener, reinterpret_cast<sockaddr *>(&at), size) == 0 && listen(listener, 1) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr *>(&at), &size) == 0)
      port = ntohs(at.sin_port);
    std::string key = std::string(TVL_FTP_ROOT) + "/tls/ftp-" + address;
    server = std::thread([this, key, data] { Serve(key, data); });
  }
  ~ClosingTlsPeer() {
    Join();
    close(listener);
  }
  // The connection is over: the client's alert came or the wait for it
  // ended.
  void Join() {
    if (server.joinable())
      server.join();
  }
  uint16_t port = 0;
  std::atomic<bool> clientAlertSeen{false};

private:
  void Serve(const std::string &key, const std::string &data) {
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0)
      return;
    timeval wait{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    SSL_CTX *context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(context, (key + ".crt").c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(context, (key + ".key").c_str(), SSL_FILETYPE_PEM);
    SSL *ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1 && SSL_write(ssl, data.data(), static_cast<int>(data.size())) > 0 &&
        SSL_shutdown(ssl) == 0)
      clientAlertSeen = SSL_shutdown(ssl) == 1;
    SSL_free(ssl);
    SSL_CTX_free(context);
    close(fd);
  }
  int listener = -1;
  std::thread server;
};

// The data and the closing alert arrive in one read: the read that follows
// the data reports the end at once, also when it first lets the window's
// events run; waiting on the socket would last until the time-out, as the
// peer sends nothing before our own alert.
TEST_F(Ftps, TheEndReadWithTheDataIsReportedWithoutWaiting) {
  using namespace std::chrono_literals;
  std::string address = Server(TLS_VSFTPD);
  ClosingTlsPeer peer(address, "x");
  ASSERT_NE(peer.port, 0);
  WithMainWindow([&](UiWindow *) {
    SocketHandle s = SockCreate(SOCK_KIND_STREAM, 6, SOCK_FAMILY_IPV4);
    SockAddress at{};
    ASSERT_TRUE(SockParseNumeric(address.c_str(), &at));
    at.port = peer.port;
    ASSERT_EQ(SockConnect(s, at, 5000), 0);
    bool timedOut = false;
    ASSERT_TRUE(StartTlsSession(s, address.c_str(), 5000, &timedOut)) << Log();
    std::this_thread::sleep_for(200ms); // both records are in
    char buffer[64];
    EXPECT_EQ(NetRecv(s, buffer, sizeof buffer, 0, 3000), 1);
    std::this_thread::sleep_for(20ms); // the window's events are due
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(NetRecv(s, buffer, sizeof buffer, 0, 3000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    ReleaseSocket(s);
  });
  peer.Join();
  EXPECT_TRUE(peer.clientAlertSeen);
}

TEST_F(Ftps, AKillDuringADownloadEndsIt) {
  std::string local = dir / "five-mb.bin";
  int result = -1;
  WithMainWindow([&](UiWindow *dlg) {
    ASSERT_NE(Open(SLOW_TLS_VSFTPD), kNoSocket);
    StartTimer(dlg, KILL_TIMER, 500);
    result = FtpGet(&ftpControl, "RETR five-mb.bin", local.c_str(), 'I');
  });
  EXPECT_EQ(result, 4); // the control connection is gone: the reply reads as 421
  EXPECT_LT(std::filesystem::file_size(local), 5000000u);
  EXPECT_TRUE(
      LoggedMatching(R"(\tReceived [1-9]\d* bytes in \d+\.\d\d secs, \d+ cps, transfer failed)"));
  EXPECT_EQ(data_skt, kNoSocket);
  EXPECT_EQ(ftpControl.socket, kNoSocket);
  EXPECT_EQ(nCommandBusy, 0);
}

} // namespace
