// WWW steps against nginx on NET.2 (two sites by Host, redirects, 404s,
// TLS and HTTP/2 on ports 443, 8443 and 9443; tests/servers/web-server.sh),
// against a scripted web server for answers no real server sends, and
// through tinyproxy.
#include "http_peer.h"
#include "net/net_fixture.h"
#include "net/scripted_peer.h"
#include "net/web_news.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Fetches pages with GetWebPage and judges each fetch by the file it saved, the lines it logged
// and the files left in the test's directory. The WebClient fixture resets the global options,
// clears the proxy variables and installs the test authority; WebProxy adds a tinyproxy process on
// top. Pages from nginx are compared with the files it serves, while malformed or slow answers
// come from an HttpPeer on its own thread. Many tests plant an older copy first, because a failed
// fetch has to leave it unchanged.
const std::string kNet = TVL_WEB_NET;
const std::string kWeb = kNet + ".2";
// The same address in its short form: another site name for the server.
const std::string kWebShort = kNet.substr(0, kNet.rfind('.')) + ".2";
const std::string kServed = std::string(TVL_WEB_DIR) + "/web";
// The scripted web servers' address; each takes a free port.
const std::string kPeerAddress = kNet + ".40";

class WebClient : public NetTest {
protected:
  void SetUp() override {
    NetTest::SetUp();
    Options.nTimeout = 2;
    // Only the proxy tests use a proxy.
    for (const char *name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"})
      unsetenv(name);
    // These globals outlive a test in the same process, so a proxy or limit set by one test would
    // otherwise reach the next.
    CopyText(szWebProxy, "");
    nWebTransferLimit = 0;
    // The program directory is the test's own: its certs directory holds
    // the test authority, as a user would put it there.
    CopyText(szModulePath, (dir / "tavrolin").c_str());
    std::filesystem::create_directory(dir / "certs");
    std::filesystem::copy_file(kServed + "/tls/ca.crt", dir / "certs/Test Authority.pem");
  }
  // The path comes back whether or not the fetch worked; a caller learns the outcome from the file
  // and the log.
  std::string Fetch(const std::string &host, const std::string &document,
                    const std::string &name = "page.html") {
    std::string local = dir / name;
    GetWebPage(host.c_str(), document.c_str(), local.c_str());
    return local;
  }
  // No temporary file of a fetch is left beside the page.
  bool OnlyFilesIn(std::initializer_list<std::string> names) {
    // Whole sets are compared, so a leftover temporary file and a missing expected page both fail.
    // The log, the ini file and the certs directory belong to the fixture and are left out.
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
  // 256 times 1200 is 307200, the number the Received line below must show too. The fixed size
  // also keeps two equally empty reads from passing as equal.
  EXPECT_EQ(ReadFile(local).size(), 256u * 1200u);
  EXPECT_TRUE(Logged("\tWWW page retrieved to " + local));
  EXPECT_TRUE(LoggedMatching(R"(\tWWW using socket \d+ from 127\.\d+\.\d+\.\d+ port \d+)"));
  EXPECT_TRUE(LoggedMatching(R"(\tReceived 307200 bytes in \d+\.\d\d secs, \d+ cps, transfer completed)"));
  EXPECT_TRUE(Logged("\t\tGET /binary.bin HTTP/1.1"));
  EXPECT_TRUE(OnlyFilesIn({"binary.bin"}));
  EXPECT_EQ(nCommandBusy, 0);
}

TEST_F(WebClient, TwoSitesOnOneAddressGiveTheirOwnPages) {
  EXPECT_EQ(ReadFile(Fetch(kWeb, "/index.html", "main.html")),
            "<html><body>The main site.</body></html>\n");
  // Both spellings lead to the same address, so it is the Host header, carrying the name as the
  // caller wrote it, that selects the other site.
  EXPECT_EQ(ReadFile(Fetch(kWebShort, "/index.html", "other.html")),
            "<html><body>The other site.</body></html>\n");
  // A path without its leading "/" and an explicit standard port.
  EXPECT_EQ(ReadFile(Fetch(kWebShort + ":80", "index.html", "again.html")),
            "<html><body>The other site.</body></html>\n");
}

TEST_F(WebClient, BlanksInTheDocumentPathAreSentEscaped) {
  EXPECT_EQ(ReadFile(Fetch(kWeb, "/two words.html")), "Two words.\n");
  // A raw blank would end the target early in the request line, so the path has to go out as %20
  // although the caller wrote a blank.
  EXPECT_TRUE(Logged("\t\tGET /two%20words.html HTTP/1.1"));
}

TEST_F(WebClient, ARefusedPageLeavesTheOlderFileAsItWas) {
  WriteFile(dir / "page.html", "older copy");
  // A 404 answer can bring a body of its own, which must not be taken for the page.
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
    // The log is removed at the start of a pass and not at its end, so the lines of the last case
    // survive the loop. The count of /loop redirects after it needs them, which is why the circle
    // has to stay the last case.
    CloseLogFile();
    std::filesystem::remove(szLogFile);
    WriteFile(dir / "page.html", "older copy");
    std::string local = Fetch(kWeb, c.document);
    EXPECT_EQ(ReadFile(local), c.saved != nullptr ? c.saved : "older copy");
    for (const std::string &line : c.logged)
      EXPECT_TRUE(Logged(line)) << line;
    EXPECT_EQ(CountLogged("\tWWW page retrieved to " + local), c.saved != nullptr ? 1 : 0);
  }
  // Six answers for five followed redirects: the first request and each of the five that follow
  // bring a 302, and the sixth is logged but no longer followed.
  EXPECT_EQ(CountLogged("\tWWW: redirected (302) to http://" + kWeb + "/loop"), 6);
  // Down from https to plain http the page would travel unprotected.
  WriteFile(dir / "page.html", "older copy");
  Fetch("https://" + kWeb, "/to-plain");
  EXPECT_TRUE(Logged("\tWWW: redirect from https to http refused (http://" + kWeb +
                     "/index.html)")) << Log();
  EXPECT_EQ(ReadFile(dir / "page.html"), "older copy");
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

TEST_F(WebClient, AnHttpsPageIsSavedByteForByte) {
  // The second form spells out the standard port and ends in a slash; joined with a document that
  // starts with one, it must still ask for /binary.bin.
  for (const std::string &host : {"https://" + kWeb, "https://" + kWeb + ":443/"}) {
    SCOPED_TRACE(host);
    std::string local = Fetch(host, "/binary.bin", "binary.bin");
    EXPECT_EQ(ReadFile(local), ReadFile(kServed + "/main/binary.bin"));
    EXPECT_TRUE(Logged("\tWWW page retrieved to " + local));
  }
  EXPECT_TRUE(LoggedMatching(R"(\t\tTLS: TLSv1\.[23], \S+)"));
  // The log is not cleared between the two passes, so both requests are counted here.
  EXPECT_EQ(CountLogged("\t\tGET /binary.bin HTTP/2"), 2); // nginx offers HTTP/2 over TLS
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
    // These are OpenSSL's own words for the verification errors, so the expected text depends on
    // the library.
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
    // The certificate is judged during the handshake, so a refused server must not even learn
    // which page was wanted.
    EXPECT_EQ(CountLogged("\t\tGET /index.html HTTP/2"), 0);
    EXPECT_TRUE(OnlyFilesIn({"page.html"}));
    EXPECT_EQ(nCommandBusy, 0);
  }
  // Without the test authority among the trusted ones, the good server is
  // refused as well; the user's certificate is what made it trusted.
  std::filesystem::remove_all(dir / "certs");
  // The log still holds the last case, but that one failed with an address mismatch, so the issuer
  // line checked next can only come from this fetch. Swapping the two cases would take that proof
  // away.
  Fetch("https://" + kWeb, "/index.html");
  EXPECT_TRUE(Logged("\tTLS: certificate of " + kWeb +
                     " not trusted - unable to get local issuer certificate"));
}

TEST_F(WebClient, TheServersOwnCertificateCanBeTrustedAlone) {
  // The first pair tries the file extension in capitals, the second a DER file saved under .crt.
  struct Case {
    const char *served; // the server's certificate as the user saved it
    const char *saved;
  } cases[] = {{"untrusted.crt", "server.CRT"}, {"untrusted.der", "router.crt"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.saved);
    // With the directory emptied, the test authority is gone as well, so the server's own
    // certificate is the one thing there that can make the fetch succeed.
    std::filesystem::remove_all(dir / "certs");
    std::filesystem::create_directory(dir / "certs");
    std::filesystem::copy_file(kServed + "/tls/" + c.served, dir / ("certs/" + std::string(c.saved)));
    // A page saved by the pass before would otherwise stand in for a failed fetch.
    std::filesystem::remove(dir / "page.html");
    EXPECT_EQ(ReadFile(Fetch("https://" + kWeb + ":9443", "/index.html")),
              "<html><body>The main site.</body></html>\n");
  }
  // A file of another kind in the directory is not read.
  std::filesystem::rename(dir / "certs/router.crt", dir / "certs/router.cer");
  std::filesystem::remove(dir / "page.html");
  // The file holds the same bytes that were trusted a moment ago; only its extension differs, so a
  // refusal now must come from the name.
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
  // The path stays the same and only the content changes, so a client that merely compared file
  // names would go on trusting the old authority.
  std::filesystem::copy_file(kServed + "/tls/untrusted.crt", trusted,
                             std::filesystem::copy_options::overwrite_existing);
  // The check below is whether the file exists, so the page of the first fetch has to go first.
  std::filesystem::remove(dir / "page.html");
  Fetch("https://" + kWeb, "/index.html");
  EXPECT_FALSE(std::filesystem::exists(dir / "page.html"));
  EXPECT_TRUE(Logged("\tTLS: certificate of " + kWeb +
                     " not trusted - unable to get local issuer certificate"));
  std::filesystem::copy_file(kServed + "/tls/ca.crt", trusted,
                             std::filesystem::copy_options::overwrite_existing);
  // Trust must come back in the same way: the refusal in between may not be remembered once the
  // authority is restored.
  EXPECT_EQ(ReadFile(Fetch("https://" + kWeb, "/index.html")), index);
}

// The next fetch from the same server goes out on the connection of the
// last one; a change to the trusted files starts afresh with a new
// connection and a full handshake.
TEST_F(WebClient, AFetchFromTheSameServerKeepsItsConnectionUntilTrustChanges) {
  // Collects, in log order, the lines that begin with start; rfind with position 0 looks at the
  // beginning of the line and nowhere else.
  auto matching = [this](const char *start) {
    std::vector<std::string> found;
    for (const std::string &line : LogLines())
      if (line.rfind(start, 0) == 0)
        found.push_back(line);
    return found;
  };
  Fetch("https://" + kWeb, "/index.html");
  Fetch("https://" + kWeb, "/index.html", "again.html");
  // The same certificate is written again, so what is trusted stays the same; rewriting the file
  // alone has to count as a change.
  std::filesystem::copy_file(kServed + "/tls/ca.crt", dir / "certs/Test Authority.pem",
                             std::filesystem::copy_options::overwrite_existing);
  Fetch("https://" + kWeb, "/index.html", "afresh.html");
  std::vector<std::string> handshakes = matching("\t\tTLS: ");
  std::vector<std::string> sockets = matching("\tWWW using socket ");
  // Three fetches but two handshakes: the second fetch reuses the first one's connection, and the
  // third has to shake hands again.
  ASSERT_EQ(handshakes.size(), 2u) << Log();
  ASSERT_EQ(sockets.size(), 3u) << Log();
  EXPECT_EQ(sockets[0], sockets[1]);
  // The comparison starts at " from " because the system may give a new socket the number of a
  // closed one. The local address and port after it tell the two connections apart.
  EXPECT_NE(sockets[1].substr(sockets[1].find(" from ")), sockets[2].substr(sockets[2].find(" from ")));
  EXPECT_EQ(ReadFile(dir / "again.html"), ReadFile(kServed + "/main/index.html"));
  EXPECT_EQ(ReadFile(dir / "afresh.html"), ReadFile(kServed + "/main/index.html"));
}

TEST_F(WebClient, AHandshakeThatNeverCompletesTimesOut) {
  Options.nTimeout = 1;
  WriteFile(dir / "page.html", "older copy");
  // With an empty script the peer never answers the handshake, so the one-second time-out has to
  // end the wait. The port is written out because https would otherwise go to 443.
  ScriptedPeer peer({}, PeerOptions{});
  Fetch("https://" + peer.Address() + ":21", "page.html");
  EXPECT_TRUE(Logged("\tTimer cancelled blocking call")) << Log();
  EXPECT_EQ(CountLogged("\t\tGET /page.html HTTP/1.1"), 0);
  EXPECT_EQ(ReadFile(dir / "page.html"), "older copy");
  EXPECT_EQ(peer.ClientLines(), std::vector<std::string>{});
}

TEST_F(WebClient, AKilledTlsDownloadKeepsTheOlderFile) {
  Options.nTimeout = 0; // only the kill ends the wait
  WriteFile(dir / "binary.bin", "older copy");
  // The flag goes up before the blocking call is cancelled, so whatever the cancel wakes already
  // finds it set.
  proc.testTimer = [](int) {
    bCancelled = 1;
    SockCancelBlockingCall();
  };
  WithMainWindow([&](UiWindow *window) {
    // The timer has to fire while Fetch is still waiting, so /slow/ must take longer than these
    // 500 ms to deliver the file; otherwise the page would be complete before the kill.
    StartTimer(window, KILL_TIMER, 500);
    Fetch("https://" + kWeb, "/slow/binary.bin", "binary.bin");
  });
  EXPECT_EQ(ReadFile(dir / "binary.bin"), "older copy");
  EXPECT_TRUE(LoggedMatching(R"(\tReceived \d+ bytes in \d+\.\d\d secs, \d+ cps, transfer failed)"));
  EXPECT_TRUE(OnlyFilesIn({"binary.bin"}));
  EXPECT_EQ(nCommandBusy, 0);
}

// head comes without its last line end: the four bytes added here close the last header and form
// the blank line. A head that already ended in \r\n would push an extra line end into the body.
std::string Answer(const std::string &head, const std::string &body) {
  return head + "\r\n\r\n" + body;
}

// The length is given because the data holds zero bytes, at which a plain C string would end. It
// must match the Content-Length of 32 in the answers that use it.
const std::string kGzipHello("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\xd7\x51\x48\xaf"
                             "\xca\x2c\xe0\x02\x00\x86\x1f\x82\xa4\x0c\x00\x00\x00",
                             32);
const std::string kDeflateHello("\x78\x9c\xcb\x48\xcd\xc9\xc9\xd7\x51\x48\x49\x4d\xcb\x49\x2c\x49"
                                "\xe5\x02\x00\x2b\xed\x05\x40",
                                23);

// Every answer either gives the whole page, decoded as announced, or
// fails the step and leaves the older copy and no temporary file.
TEST_F(WebClient, APageCountsOnlyWhenItsWholeBodyArrived) {
  // In the whole chunked answer, chunks of 5 and 6 bytes join to the 11 of "hello world". The cut
  // one announces 6 but brings the 3 bytes " wo" before the close, so it fails. A length of 5
  // keeps "whole" out of "whole and more", while a length of 100 with 9 bytes before the close
  // fails.
  struct Case {
    const char *name;
    // The values follow the order pieces, pauseMs, close, hold: {{}, 0, true} closes without a
    // word, and {{}, 0, false, true} stays silent but keeps the connection open.
    HttpAnswer answer;
    const char *saved; // nullptr: the older copy stays
    // An empty string means that the file and the count of retrieved lines decide the case alone.
    std::string logged;
  } cases[] = {
      {"chunked", {{Answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked",
                           "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n")}},
       "hello world", ""},
      {"chunked, cut inside a chunk",
       {{Answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", "5\r\nhello\r\n6\r\n wo")}, 0, true},
       nullptr, ""},
      {"chunked, a size that is no number",
       {{Answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", "5\r\nhello\r\nZZ\r\nworld\r\n0\r\n\r\n")}},
       nullptr, ""},
      {"gzip, though nobody asked for it",
       {{Answer("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 32", kGzipHello)}},
       "hello, gzip\n", ""},
      {"deflate", {{Answer("HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: 23",
                           kDeflateHello)}},
       "hello, deflate\n", ""},
      {"a range nobody asked for",
       {{Answer("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9/5000\r\nContent-Length: 10",
                "0123456789")}},
       nullptr, "\tWWW: server answered HTTP/1.1 206 Partial Content"},
      {"two lengths", {{Answer("HTTP/1.1 200 OK\r\nContent-Length: 20\r\nContent-Length: 5",
                               "hello")}, 0, true},
       nullptr, "\tWWW: server announced two different lengths"},
      {"closed before its length", {{Answer("HTTP/1.1 200 OK\r\nContent-Length: 100", "only part")}, 0, true},
       nullptr, ""},
      {"more than its length, cut to it",
       {{Answer("HTTP/1.1 200 OK\r\ncontent-length: 5", "whole and more")}}, "whole", ""},
      {"no length, ended by the close",
       {{Answer("HTTP/1.0 200 OK\r\nServer: old", "line one\nline two\n")}, 0, true},
       "line one\nline two\n", ""},
      {"a header further down that looks like a status line",
       {{Answer("HTTP/1.1 404 Not Found\r\nHTTP/1.1 200 OK: yes\r\nContent-Length: 5", "hello")}},
       nullptr, "\tWWW: server answered HTTP/1.1 404 Not Found"},
      {"chunked, with a length the chunks override",
       {{Answer("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked",
                "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n")}},
       "hello world", ""},
      {"100 Continue before the answer",
       {{"HTTP/1.1 100 Continue\r\n\r\n", Answer("HTTP/1.1 200 OK\r\nContent-Length: 5", "hello")}},
       "hello", ""},
      {"no status line: the answer is the page", {{"<html>bare</html>\n"}, 0, true},
       "<html>bare</html>\n", ""},
      {"closed without an answer", {{}, 0, true}, nullptr, "\tWWW: server closed without a reply"},
      {"nothing within the time-out", {{}, 0, false, true}, nullptr,
       "\tTimer cancelled blocking call"},
      {"a head that never ends", {{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"}, 0, false, true},
       nullptr, "\tTimer cancelled blocking call"},
  };
  // The two cases that hold the connection end by this time-out, so it is kept at one second.
  Options.nTimeout = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CloseLogFile();
    std::filesystem::remove(szLogFile);
    WriteFile(dir / "page.html", "older copy");
    // Each case gets its own peer, whose destructor stops its thread and closes the connection
    // before the next case begins.
    HttpPeer peer(kPeerAddress, Always(c.answer));
    std::string local = Fetch("http://" + peer.Site(), "/page.html");
    EXPECT_EQ(ReadFile(local), c.saved != nullptr ? c.saved : "older copy");
    EXPECT_EQ(CountLogged("\tWWW page retrieved to " + local), c.saved != nullptr ? 1 : 0);
    if (!c.logged.empty()) {
      EXPECT_TRUE(Logged(c.logged)) << Log();
    }
    EXPECT_TRUE(OnlyFilesIn({"page.html"}));
    EXPECT_EQ(nCommandBusy, 0);
  }
}

// The request offers the encodings, and a compressed file announced as
// encoded is asked for once more without them and kept as the server has it.
TEST_F(WebClient, ACompressedFileIsSavedAsSent) {
  HttpPeer peer(kPeerAddress, Always({{Answer("HTTP/1.1 200 OK\r\nContent-Type: application/gzip\r\n"
                                              "Content-Encoding: gzip\r\nContent-Length: 32",
                                              kGzipHello)}}));
  std::string local = Fetch("http://" + peer.Site(), "/hello.gz", "hello.gz");
  // The peer labels its second answer as gzip too, so the client must leave the body encoded the
  // second time. The table above fetches the same 32 bytes as page.html and expects them decoded;
  // here the document is hello.gz.
  EXPECT_EQ(ReadFile(local), kGzipHello);
  std::vector<std::string> requests = peer.Requests();
  // First the request with Accept-Encoding, then the same document without it; a third request
  // would mean that the repeat does not stop.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].find("Accept-Encoding: "), std::string::npos) << requests[0];
  EXPECT_EQ(requests[1].find("Accept-Encoding: "), std::string::npos) << requests[1];
  EXPECT_NE(requests[1].find("GET /hello.gz HTTP/1.1\r\n"), std::string::npos) << requests[1];
}

// A server that answers only HTTP/1.1 gets it; an IPv6 address works.
TEST_F(WebClient, TheRequestIsHttp11WithTheSitesHost) {
  // Any other version gets a 505 with an empty body, so a wrong request line shows up as a page
  // that is not "modern".
  auto onlyHttp11 = [](const std::string &head, int) {
    if (head.find(" HTTP/1.1\r\n") == std::string::npos)
      return HttpAnswer{{Answer("HTTP/1.1 505 Version Not Supported\r\nContent-Length: 0", "")}};
    return HttpAnswer{{Answer("HTTP/1.1 200 OK\r\nContent-Length: 6", "modern")}};
  };
  for (const std::string &address : {kPeerAddress, std::string("::1")}) {
    SCOPED_TRACE(address);
    HttpPeer peer(address, onlyHttp11);
    if (!peer.Listening())
      continue; // no IPv6 loopback on this machine
    std::filesystem::remove(dir / "page.html");
    EXPECT_EQ(ReadFile(Fetch("http://" + peer.Site(), "page.html")), "modern");
    // Exactly one request: the client may not try another version first and fall back after the
    // 505.
    ASSERT_EQ(peer.Requests().size(), 1u);
    // The Host header has to carry the free port and, for IPv6, the brackets, just as Site gives
    // them.
    EXPECT_NE(peer.Requests()[0].find("\r\nHost: " + peer.Site() + "\r\n"), std::string::npos)
        << peer.Requests()[0];
  }
}

TEST_F(WebClient, RedirectTargetsAreResolvedAgainstTheAddressThatSentThem) {
  // The base is /dir/page.html. "target.html" replaces its last part and gives /dir/target.html;
  // "../sub/../target.html" leaves /dir, enters /sub and leaves it again, which gives
  // /target.html.
  struct Case {
    const char *name;
    std::string location; // "PEER" stands for the peer's host:port
    const char *request;  // the request the redirect leads to; nullptr: not followed
    // Read in two ways: for a followed redirect it is the path logged after the site, for a
    // refused one the whole log line.
    std::string logged;
  } cases[] = {
      {"relative", "target.html", "GET /dir/target.html HTTP/1.1", "/dir/target.html"},
      {"with dot segments", "../sub/../target.html", "GET /target.html HTTP/1.1", "/target.html"},
      {"scheme-relative", "//PEER/other/target.html", "GET /other/target.html HTTP/1.1",
       "/other/target.html"},
      {"a bare CR after the host stays out of the request", "http://PEER\r", "GET / HTTP/1.1", "/"},
      {"another scheme", "ftp://PEER/file", nullptr, "\tWWW: ftp://PEER/file cannot be followed"},
      {"a host that is no host name", "http://bad name/x", nullptr,
       "\tWWW: http://bad name/x cannot be followed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CloseLogFile();
    std::filesystem::remove(szLogFile);
    // The script holds site by reference because the port is known only once the peer listens. No
    // request arrives before Fetch, so filling it in after the construction is early enough. Both
    // are declared before the peer and so outlive its thread.
    std::string site;
    auto script = [&](const std::string &, int number) {
      std::string location = c.location;
      if (location.find("PEER") != std::string::npos)
        location.replace(location.find("PEER"), 4, site);
      if (number == 0)
        return HttpAnswer{{Answer("HTTP/1.1 302 Found\r\nLocation: " + location +
                                  "\r\nContent-Length: 0", "")}};
      return HttpAnswer{{Answer("HTTP/1.1 200 OK\r\nContent-Length: 6", "target")}};
    };
    HttpPeer peer(kPeerAddress, script);
    site = peer.Site();
    std::filesystem::remove(dir / "page.html");
    Fetch("http://" + site, "/dir/page.html");
    std::vector<std::string> requests = peer.Requests();
    std::string logged = c.logged;
    if (logged.find("PEER") != std::string::npos)
      logged.replace(logged.find("PEER"), 4, site);
    if (c.request == nullptr) {
      EXPECT_EQ(requests.size(), 1u);
      EXPECT_FALSE(std::filesystem::exists(dir / "page.html"));
      EXPECT_TRUE(Logged(logged)) << Log();
      continue;
    }
    ASSERT_EQ(requests.size(), 2u);
    // The match starts at the first byte and runs through the Host line, so a stray CR from the
    // Location header in either line would break it.
    EXPECT_EQ(requests[1].rfind(std::string(c.request) + "\r\nHost: " + site + "\r\n", 0), 0u)
        << requests[1];
    EXPECT_TRUE(Logged("\tWWW: redirected (302) to http://" + site + logged)) << Log();
    EXPECT_EQ(ReadFile(dir / "page.html"), "target");
  }
}

// Bounds: a body that trickles ends at the whole-transfer limit even with
// DropOnLow off; a kill ends a fetch mid-body at once.
TEST_F(WebClient, ASlowBodyEndsAtTheTransferLimit) {
  // The bytes come one second apart, so the three-second time-out sees steady progress and does
  // not fire; the limit of 2 seconds for the whole transfer has to stop it. One or two bytes have
  // arrived by then, and the pattern below allows a third.
  Options.nTimeout = 3;
  Options.DropOnLow = 0;
  nWebTransferLimit = 2;
  WriteFile(dir / "page.html", "older copy");
  HttpAnswer trickle{{"HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\n"}, 1000};
  for (int i = 0; i < 30; ++i)
    trickle.pieces.push_back("x");
  // The test does not sit out the 30 seconds of pieces: the peer's destructor wakes the pause
  // between two of them.
  HttpPeer peer(kPeerAddress, Always(trickle));
  Fetch("http://" + peer.Site(), "/page.html");
  EXPECT_TRUE(Logged("\tWWW: transfer took longer than 2 seconds, stopped")) << Log();
  EXPECT_TRUE(LoggedMatching(R"(\tReceived [1-3] bytes in \d+\.\d\d secs, \d+ cps, transfer failed)"));
  EXPECT_EQ(ReadFile(dir / "page.html"), "older copy");
  EXPECT_TRUE(OnlyFilesIn({"page.html"}));
}

TEST_F(WebClient, AKilledTransferKeepsTheOlderFile) {
  Options.nTimeout = 0; // only the kill ends the wait
  WriteFile(dir / "page.html", "older copy");
  // The peer announces 100 bytes, sends 15 and then holds the connection, so neither a close nor
  // the length can end the fetch before the kill. The log line below must count those 15.
  HttpPeer peer(kPeerAddress,
                Always({{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nthe start of it"}, 0, false, true}));
  proc.testTimer = [](int) {
    bCancelled = 1;
    SockCancelBlockingCall();
  };
  WithMainWindow([&](UiWindow *window) {
    StartTimer(window, KILL_TIMER, 300);
    Fetch("http://" + peer.Site(), "page.html");
  });
  EXPECT_EQ(ReadFile(dir / "page.html"), "older copy");
  EXPECT_TRUE(LoggedMatching(R"(\tReceived 15 bytes in \d+\.\d\d secs, \d+ cps, transfer failed)"));
  EXPECT_TRUE(OnlyFilesIn({"page.html"}));
  EXPECT_EQ(nCommandBusy, 0);
}

// tinyproxy, started by each test on an address of its own (the tests of
// a folder run at once); its log names every request it carried.
class WebProxy : public WebClient {
protected:
  // host is the last number of the proxy's address. Tests that may run at once need different
  // numbers, since the directory with the configuration and the log is named after it too.
  void StartProxy(int host) {
    std::string address = kNet + "." + std::to_string(host);
    proxy = "http://" + address + ":8888";
    proxyDir = std::string(TVL_WEB_DIR) + "/proxy-" + std::to_string(host);
    std::filesystem::create_directories(proxyDir);
    // A log left by an earlier run would already contain "listening" and old requests, which would
    // end the wait below too soon and mislead Carried.
    std::filesystem::remove(proxyDir + "/tinyproxy.log");
    WriteFile(proxyDir + "/tinyproxy.conf",
              "Port 8888\nListen " + address + "\nTimeout 60\nLogFile \"" + proxyDir +
                  "/tinyproxy.log\"\nLogLevel Info\nMaxClients 10\nAllow 127.0.0.0/8\n"
                  "ConnectPort 443\nDisableViaHeader Yes\n");
    // With -d tinyproxy stays in the foreground, so pid is the proxy itself and TearDown can end
    // it. If execl fails, _exit leaves the child without running the test program's exit handlers
    // a second time.
    pid = fork();
    if (pid == 0) {
      execl("/usr/bin/tinyproxy", "tinyproxy", "-d", "-c", (proxyDir + "/tinyproxy.conf").c_str(),
            static_cast<char *>(nullptr));
      _exit(127);
    }
    // Waits up to 100 times 20 ms, about two seconds, for the proxy to report that it listens.
    // Running out of time raises no error here; the test's first fetch through the proxy would
    // show it.
    for (int i = 0; i < 100 && ReadFile(proxyDir + "/tinyproxy.log").find("listening") ==
                                   std::string::npos; ++i)
      usleep(20000);
  }
  void TearDown() override {
    // The check matters beyond tests that start no proxy: after a failed fork pid is -1, and kill
    // with -1 signals every process the user may signal.
    if (pid > 0) {
      kill(pid, SIGTERM);
      // Reaping the child makes sure that the proxy has ended and its port is free before the next
      // test.
      waitpid(pid, nullptr, 0);
    }
    WebClient::TearDown();
  }
  bool Carried(const std::string &url) {
    return ReadFile(proxyDir + "/tinyproxy.log").find(url) != std::string::npos;
  }
  std::string proxyDir, proxy;
  pid_t pid = -1;
};

TEST_F(WebProxy, TheEnvironmentsProxyCarriesTheFetchUnlessNoProxyNamesTheHost) {
  const std::string index = "<html><body>The main site.</body></html>\n";
  StartProxy(41);
  // StartProxy has to come first, because it fills in proxy. Nothing here unsets the variables;
  // the next SetUp clears them.
  setenv("http_proxy", proxy.c_str(), 1);
  EXPECT_EQ(ReadFile(Fetch(kWeb, "/index.html", "proxied.html")), index);
  EXPECT_TRUE(Carried("http://" + kWeb + "/index.html")) << ReadFile(proxyDir + "/tinyproxy.log");
  setenv("no_proxy", kWeb.c_str(), 1);
  // A different document is fetched this time, so the log line of the proxied page cannot be
  // mistaken for this one.
  EXPECT_EQ(ReadFile(Fetch(kWeb, "/two words.html", "direct.html")), "Two words.\n");
  EXPECT_FALSE(Carried("two%20words"));
}

TEST_F(WebProxy, TheProxySettingOverridesTheEnvironment) {
  StartProxy(42);
  // If the environment won over the setting, the fetch would go to this dead address and fail.
  setenv("http_proxy", ("http://" + kNet + ".9:8888").c_str(), 1); // nothing listens there
  CopyText(szWebProxy, proxy.c_str());
  EXPECT_EQ(ReadFile(Fetch(kWeb, "/index.html")), "<html><body>The main site.</body></html>\n");
  EXPECT_TRUE(Carried("http://" + kWeb + "/index.html"));
  // "none" has to switch off the environment's proxy too: http_proxy still names the dead address,
  // so the page can arrive only by a direct connection.
  CopyText(szWebProxy, "none");
  EXPECT_EQ(ReadFile(Fetch(kWeb, "/two words.html", "direct.html")), "Two words.\n");
  EXPECT_FALSE(Carried("two%20words"));
  // https goes through the proxy's tunnel, and the certificate is still checked.
  CopyText(szWebProxy, proxy.c_str());
  EXPECT_EQ(ReadFile(Fetch("https://" + kWeb, "/index.html", "tunnelled.html")),
            "<html><body>The main site.</body></html>\n");
  // Inside a tunnel the proxy sees a host and a port but no path, so the CONNECT line is what its
  // log can prove.
  EXPECT_TRUE(Carried("CONNECT " + kWeb + ":443")) << ReadFile(proxyDir + "/tinyproxy.log");
}

} // namespace
