// WWW steps against nginx on NET.2 (two sites by Host, redirects, 404s,
// TLS on ports 443, 8443 and 9443; tests/servers/web-server.sh) and against
// the scripted peer for replies no real server sends.
#include "net/net_fixture.h"
#include "net/scripted_peer.h"
#include "net/web_news.h"

#include <filesystem>
#include <set>

namespace {

const std::string kNet = TVL_WEB_NET;
const std::string kWeb = kNet + ".2";
// The same address in its short form: another site name for the server.
const std::string kWebShort = kNet.substr(0, kNet.rfind('.')) + ".2";
const std::string kServed = std::string(TVL_WEB_DIR) + "/web";

class WebClient : public NetTest {
protected:
  void SetUp() override {
    NetTest::SetUp();
    Options.nTimeout = 2;
    // The program directory is the test's own: its certs directory holds
    // the test authority, as a user would put it there.
    CopyText(szModulePath, (dir / "tavrolin").c_str());
    std::filesystem::create_directory(dir / "certs");
    std::filesystem::copy_file(kServed + "/tls/ca.crt", dir / "certs/Test Authority.pem");
  }
  std::string Fetch(const std::string &host, const std::string &document,
                    const std::string &name = "page.html") {
    std::string local = dir / name;
    GetWebPage(host.c_str(), document.c_str(), local.c_str());
    return local;
  }
  // No temporary file of a fetch is left beside the page.
  bool OnlyFilesIn(std::initializer_list<std::string> names) {
    std::set<std::string> found;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().filename() != "tavrolin.log" && entry.path().filename() != "tavrolin.ini" &&
          entry.path().filename() != "certs")
        found.insert(entry.path().filename().string());
    return found == std::set<std::string>(names);
  }
};

TEST_F(WebClient, APageIsSavedByteForByte) {
  std::string local = Fetch(kWeb, "/binary.bin", "binary.bin");
  EXPECT_EQ(ReadFile(local), ReadFile(kServed + "/main/binary.bin"));
  EXPECT_EQ(ReadFile(local).size(), 256u * 1200u);
  EXPECT_TRUE(Logged("\tWWW page retrieved to " + local));
  EXPECT_TRUE(LoggedMatching(R"(\tWWW using socket \d+ from 127\.\d+\.\d+\.\d+ port \d+)"));
  EXPECT_TRUE(LoggedMatching(R"(\tReceived 307200 bytes in \d+\.\d\d secs, \d+ cps, transfer completed)"));
  EXPECT_TRUE(Logged("\t\tGET /binary.bin HTTP/1.0"));
  EXPECT_TRUE(OnlyFilesIn({"binary.bin"}));
  EXPECT_EQ(nCommandBusy, 0);
}

TEST_F(WebClient, TwoSitesOnOneAddressGiveTheirOwnPages) {
  EXPECT_EQ(ReadFile(Fetch(kWeb, "/index.html", "main.html")),
            "<html><body>The main site.</body></html>\n");
  EXPECT_EQ(ReadFile(Fetch(kWebShort, "/index.html", "other.html")),
            "<html><body>The other site.</body></html>\n");
  // A path without its leading "/" and an explicit standard port.
  EXPECT_EQ(ReadFile(Fetch(kWebShort + ":80", "index.html", "again.html")),
            "<html><body>The other site.</body></html>\n");
}

TEST_F(WebClient, BlanksInTheDocumentPathAreSentEscaped) {
  EXPECT_EQ(ReadFile(Fetch(kWeb, "/two words.html")), "Two words.\n");
  EXPECT_TRUE(Logged("\t\tGET /two%20words.html HTTP/1.0"));
}

TEST_F(WebClient, ARefusedPageLeavesTheOlderFileAsItWas) {
  WriteFile(dir / "page.html", "older copy");
  Fetch(kWeb, "/missing.html");
  EXPECT_EQ(ReadFile(dir / "page.html"), "older copy");
  EXPECT_TRUE(Logged("\tWWW: server answered HTTP/1.1 404 Not Found"));
  EXPECT_EQ(CountLogged("\tWWW page retrieved to " + (dir / "page.html")), 0);
  EXPECT_TRUE(OnlyFilesIn({"page.html"}));
}

TEST_F(WebClient, RedirectsAreFollowedUpToFiveTimes) {
  struct Case {
    const char *name;
    const char *document;
    std::vector<std::string> logged;
    const char *saved; // nullptr: the older copy stays
  } cases[] = {
      {"to a path on the same site", "/moved",
       {"\tWWW: redirected (301) to http://" + kWeb + "/index.html"},
       "<html><body>The main site.</body></html>\n"},
      {"to another site", "/elsewhere",
       {"\tWWW: redirected (302) to http://" + kWebShort + "/index.html"},
       "<html><body>The other site.</body></html>\n"},
      {"to an https address", "/secure",
       {"\tWWW: redirected (301) to https://" + kWeb + "/index.html"},
       "<html><body>The main site.</body></html>\n"},
      {"round in a circle", "/loop", {"\tWWW: more than 5 redirects, not followed"}, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CloseLogFile();
    std::filesystem::remove(szLogFile);
    WriteFile(dir / "page.html", "older copy");
    std::string local = Fetch(kWeb, c.document);
    EXPECT_EQ(ReadFile(local), c.saved != nullptr ? c.saved : "older copy");
    for (const std::string &line : c.logged)
      EXPECT_TRUE(Logged(line)) << line;
    EXPECT_EQ(CountLogged("\tWWW page retrieved to " + local), c.saved != nullptr ? 1 : 0);
  }
  EXPECT_EQ(CountLogged("\tWWW: redirected (302) to http://" + kWeb + "/loop"), 6);
}

TEST_F(WebClient, AFileThatCannotBeCreatedGetsTheOpeningFailure) {
  std::string local = dir / "no-such-dir/page.html";
  GetWebPage(kWeb.c_str(), "/index.html", local.c_str());
  EXPECT_TRUE(Logged("\tWWW failure - opening " + local + " file"));
  EXPECT_EQ(CountLogged("\tWWW page retrieved to " + local), 0);
  EXPECT_FALSE(std::filesystem::exists(local));
}

TEST_F(WebClient, AnUnreachableSiteFailsAtOnce) {
  std::string host = kNet + ".9";
  Fetch(host, "/index.html");
  EXPECT_TRUE(Logged("\tWWW: Connection to [" + host + "] failed"));
  EXPECT_FALSE(std::filesystem::exists(dir / "page.html"));
}

// The scripted peer listens on port 21: the address carries the port.
std::vector<Exchange> RequestThen(const std::string &reply) {
  return {{"", "GET /page.html HTTP/1.0\r\n"},
          {"", "Host: (the peer's address)\r\n"},
          {"", "User-Agent: Tavrolin/1.4\r\n"},
          {"", "Connection: close\r\n"},
          {"", "\r\n"},
          {reply, ""}};
}

TEST_F(WebClient, AReplyCountsOnlyWhenItArrivedWhole) {
  struct Case {
    const char *name;
    std::string reply;
    PeerEnd end;
    const char *saved; // nullptr: the older copy stays
  } cases[] = {
      {"closed before Content-Length was reached",
       "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly part", PeerEnd::Close, nullptr},
      {"more than Content-Length, cut to it",
       "HTTP/1.0 200 OK\r\ncontent-length: 5\r\n\r\nwhole and more", PeerEnd::Wait, "whole"},
      {"no length, ended by the close", "HTTP/1.0 200 OK\nServer: old\n\nline one\nline two\n",
       PeerEnd::Close, "line one\nline two\n"},
      {"no status line: the reply is the page", "<html>bare</html>\n", PeerEnd::Close,
       "<html>bare</html>\n"},
      {"nothing within the time-out", "HTTP/1.0 200 OK\r\n\r\nstart", PeerEnd::Wait, nullptr},
      {"a closed connection without a reply", "", PeerEnd::Close, nullptr},
  };
  Options.nTimeout = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "page.html", "older copy");
    PeerOptions options;
    options.end = c.end;
    ScriptedPeer peer(RequestThen(c.reply), options);
    std::string host = peer.Address() + ":21";
    std::string local = Fetch(host, "page.html");
    EXPECT_EQ(ReadFile(local), c.saved != nullptr ? c.saved : "older copy");
    std::vector<std::string> expected = peer.ExpectedClientLines();
    expected[1] = "Host: " + host + "\r\n"; // the peer's address is known only now
    EXPECT_EQ(peer.ClientLines(), expected);
    EXPECT_TRUE(OnlyFilesIn({"page.html"}));
    EXPECT_EQ(nCommandBusy, 0);
  }
  EXPECT_TRUE(Logged("\tWWW: server closed without a reply"));
  EXPECT_TRUE(Logged("\tNo data for 1 seconds, transfer stopped"));
}

TEST_F(WebClient, AKilledTransferKeepsTheOlderFile) {
  Options.nTimeout = 0; // only the kill ends the wait
  WriteFile(dir / "page.html", "older copy");
  ScriptedPeer peer(RequestThen("HTTP/1.0 200 OK\r\n\r\nthe start of it"));
  std::string host = peer.Address() + ":21";
  proc.testTimer = [](int) {
    bCancelled = 1;
    SockCancelBlockingCall();
  };
  WithMainWindow([&](UiWindow *window) {
    StartTimer(window, KILL_TIMER, 300);
    Fetch(host, "page.html");
  });
  EXPECT_EQ(ReadFile(dir / "page.html"), "older copy");
  EXPECT_TRUE(LoggedMatching(R"(\tReceived 15 bytes in \d+\.\d\d secs, \d+ cps, transfer failed)"));
  EXPECT_TRUE(OnlyFilesIn({"page.html"}));
  EXPECT_EQ(nCommandBusy, 0);
}

TEST_F(WebClient, AnHttpsPageIsSavedByteForByte) {
  for (const std::string &host : {"https://" + kWeb, "https://" + kWeb + ":443/"}) {
    SCOPED_TRACE(host);
    std::string local = Fetch(host, "/binary.bin", "binary.bin");
    EXPECT_EQ(ReadFile(local), ReadFile(kServed + "/main/binary.bin"));
    EXPECT_TRUE(Logged("\tWWW page retrieved to " + local));
  }
  EXPECT_TRUE(LoggedMatching(R"(\t\tTLS: TLSv1\.[23], \S+)"));
  EXPECT_EQ(CountLogged("\t\tGET /binary.bin HTTP/1.0"), 2);
  // A scheme written in capitals and plain http written out.
  EXPECT_EQ(ReadFile(Fetch("HTTPS://" + kWeb, "/index.html")),
            "<html><body>The main site.</body></html>\n");
  EXPECT_EQ(ReadFile(Fetch("http://" + kWebShort, "/index.html", "other.html")),
            "<html><body>The other site.</body></html>\n");
  EXPECT_TRUE(OnlyFilesIn({"binary.bin", "page.html", "other.html"}));
  EXPECT_EQ(nCommandBusy, 0);
}

TEST_F(WebClient, AnUntrustedCertificateIsRefusedBeforeTheRequest) {
  struct Case {
    const char *name;
    std::string host;
    std::string reason;
  } cases[] = {
      {"from an authority nobody trusts", "https://" + kWeb + ":9443",
       "unable to get local issuer certificate"},
      {"for another address", "https://" + kWeb + ":8443", "IP address mismatch"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CloseLogFile();
    std::filesystem::remove(szLogFile);
    WriteFile(dir / "page.html", "older copy");
    Fetch(c.host, "/index.html");
    EXPECT_EQ(ReadFile(dir / "page.html"), "older copy");
    EXPECT_TRUE(Logged("\tTLS: certificate of " + kWeb + " not trusted - " + c.reason))
        << Log();
    EXPECT_EQ(CountLogged("\t\tGET /index.html HTTP/1.0"), 0);
    EXPECT_TRUE(OnlyFilesIn({"page.html"}));
    EXPECT_EQ(nCommandBusy, 0);
  }
  // Without the test authority among the trusted ones, the good server is
  // refused as well; the user's certificate is what made it trusted.
  std::filesystem::remove_all(dir / "certs");
  Fetch("https://" + kWeb, "/index.html");
  EXPECT_TRUE(Logged("\tTLS: certificate of " + kWeb +
                     " not trusted - unable to get local issuer certificate"));
}

TEST_F(WebClient, TheServersOwnCertificateCanBeTrustedAlone) {
  struct Case {
    const char *served; // the server's certificate as the user saved it
    const char *saved;
  } cases[] = {{"untrusted.crt", "server.CRT"}, {"untrusted.der", "router.crt"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.saved);
    std::filesystem::remove_all(dir / "certs");
    std::filesystem::create_directory(dir / "certs");
    std::filesystem::copy_file(kServed + "/tls/" + c.served, dir / ("certs/" + std::string(c.saved)));
    std::filesystem::remove(dir / "page.html");
    EXPECT_EQ(ReadFile(Fetch("https://" + kWeb + ":9443", "/index.html")),
              "<html><body>The main site.</body></html>\n");
  }
  // A file of another kind in the directory is not read.
  std::filesystem::rename(dir / "certs/router.crt", dir / "certs/router.cer");
  std::filesystem::remove(dir / "page.html");
  Fetch("https://" + kWeb + ":9443", "/index.html");
  EXPECT_FALSE(std::filesystem::exists(dir / "page.html"));
}

// Fetches share what they trust until a trusted file changes: the same
// file, written over with another certificate between two fetches, is read
// again.
TEST_F(WebClient, AFetchTrustsTheCertificatesAsTheyAreNow) {
  const std::string trusted = dir / "certs/Test Authority.pem";
  const std::string index = "<html><body>The main site.</body></html>\n";
  EXPECT_EQ(ReadFile(Fetch("https://" + kWeb, "/index.html")), index);
  std::filesystem::copy_file(kServed + "/tls/untrusted.crt", trusted,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(dir / "page.html");
  Fetch("https://" + kWeb, "/index.html");
  EXPECT_FALSE(std::filesystem::exists(dir / "page.html"));
  EXPECT_TRUE(Logged("\tTLS: certificate of " + kWeb +
                     " not trusted - unable to get local issuer certificate"));
  std::filesystem::copy_file(kServed + "/tls/ca.crt", trusted,
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(ReadFile(Fetch("https://" + kWeb, "/index.html")), index);
}

// A fetch from the server of an earlier fetch resumes that session (a
// shorter handshake); a change to the trusted files starts afresh.
TEST_F(WebClient, AFetchResumesTheSessionOfTheLastFetchFromTheSameServer) {
  auto described = [this] {
    std::vector<std::string> found;
    for (const std::string &line : LogLines())
      if (line.rfind("\t\tTLS: ", 0) == 0)
        found.push_back(line);
    return found;
  };
  Fetch("https://" + kWeb, "/index.html");
  Fetch("https://" + kWeb, "/index.html", "again.html");
  std::filesystem::copy_file(kServed + "/tls/ca.crt", dir / "certs/Test Authority.pem",
                             std::filesystem::copy_options::overwrite_existing);
  Fetch("https://" + kWeb, "/index.html", "afresh.html");
  std::vector<std::string> lines = described();
  ASSERT_EQ(lines.size(), 3u) << Log();
  EXPECT_EQ(lines[0].find("resumed"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(", resumed"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2].find("resumed"), std::string::npos) << lines[2];
  EXPECT_EQ(ReadFile(dir / "again.html"), ReadFile(kServed + "/main/index.html"));
  EXPECT_EQ(ReadFile(dir / "afresh.html"), ReadFile(kServed + "/main/index.html"));
}

TEST_F(WebClient, AHandshakeThatNeverCompletesTimesOut) {
  Options.nTimeout = 1;
  WriteFile(dir / "page.html", "older copy");
  ScriptedPeer peer({}, PeerOptions{});
  Fetch("https://" + peer.Address() + ":21", "page.html");
  EXPECT_TRUE(Logged("\tTimer cancelled blocking call")) << Log();
  EXPECT_EQ(CountLogged("\t\tGET /page.html HTTP/1.0"), 0);
  EXPECT_EQ(ReadFile(dir / "page.html"), "older copy");
  EXPECT_EQ(peer.ClientLines(), std::vector<std::string>{});
}

TEST_F(WebClient, AKilledTlsDownloadKeepsTheOlderFile) {
  Options.nTimeout = 0; // only the kill ends the wait
  WriteFile(dir / "binary.bin", "older copy");
  proc.testTimer = [](int) {
    bCancelled = 1;
    SockCancelBlockingCall();
  };
  WithMainWindow([&](UiWindow *window) {
    StartTimer(window, KILL_TIMER, 500);
    Fetch("https://" + kWeb, "/slow/binary.bin", "binary.bin");
  });
  EXPECT_EQ(ReadFile(dir / "binary.bin"), "older copy");
  EXPECT_TRUE(LoggedMatching(R"(\tReceived \d+ bytes in \d+\.\d\d secs, \d+ cps, transfer failed)"));
  EXPECT_TRUE(OnlyFilesIn({"binary.bin"}));
  EXPECT_EQ(nCommandBusy, 0);
}

} // namespace
