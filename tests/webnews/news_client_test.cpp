// Usenet steps against INN on NET.3 (groups local.test and local.other,
// local.members for a user who logs in; tests/servers/news-server.sh). Posted articles are read back from the
// server's spool.
#include "net/net_fixture.h"
#include "net/scripted_peer.h"
#include "net/web_news.h"

#include <regex>

#include <filesystem>

namespace {

// Drives PostArticle from end to end: the fixture points the global news options at a server, Post
// writes the article to a file and hands it over, and the test then judges the log lines and what
// the server stored. Stored finds an article in the spool and Body cuts out the part to compare.
// Cases that need unusual replies put a ScriptedPeer's address into the same options before they
// post.
const std::string kNet = TVL_WEB_NET;
const std::string kSpool = std::string(TVL_WEB_DIR) + "/news/spool/articles/local/test";

class NewsClient : public NetTest {
protected:
  void SetUp() override {
    NetTest::SetUp();
    Options.nTimeout = 2;
    CopyText(Options.szNewsHost, (kNet + ".3").c_str());
    newsAccount = NewsAccount{};
  }
  void Post(const std::string &group, const std::string &subject, const std::string &article) {
    std::string path = dir / "Use00000.Txt";
    WriteFile(path, article);
    PostArticle(group.c_str(), subject.c_str(), path.c_str());
  }
  // The stored article whose Subject line is subject, in wire format.
  static std::string Stored(const std::string &subject) {
    // directory_iterator throws on a missing directory, so a spool without this group's directory
    // counts as holding no such article.
    if (!std::filesystem::exists(kSpool))
      return "";
    for (const auto &entry : std::filesystem::directory_iterator(kSpool)) {
      std::string text = ReadFile(entry.path().string());
      // The line ends on both sides make this a match of the whole header line: "Twelve" would not
      // find "Twelve lines". The first match wins, so an article must have a subject of its own to
      // be found reliably.
      if (text.find("\r\nSubject: " + subject + "\r\n") != std::string::npos)
        return text;
    }
    return "";
  }
  // The body as the spool keeps it: wire format without its end marker.
  static std::string Body(const std::string &article) {
    size_t start = article.find("\r\n\r\n");
    // The 4 is the blank line's \r\n\r\n and the 3 the end marker's stop and line end. Without the
    // size check, the unsigned subtraction below would wrap round on a shorter text.
    if (start == std::string::npos || article.size() < start + 4 + 3)
      return "";
    return article.substr(start + 4, article.size() - start - 4 - 3);
  }
};

TEST_F(NewsClient, AnArticleOfTwelveLinesIsPostedWithItsHeaders) {
  std::string article;
  for (int line = 1; line <= 12; ++line)
    article += "Line " + std::to_string(line) + "\n";
  Post("local.test", "Twelve lines", article);
  EXPECT_TRUE(Logged("\tNNTP: Post to local.test re: Twelve lines completed (12 lines)."));
  EXPECT_TRUE(LoggedMatching(R"(\tNNTP using socket \d+ from 127\.\d+\.\d+\.\d+ port \d+)"));
  std::string stored = Stored("Twelve lines");
  ASSERT_FALSE(stored.empty());
  EXPECT_NE(stored.find("\r\nFrom: tester@example.org\r\n"), std::string::npos);
  EXPECT_NE(stored.find("\r\nNewsgroups: local.test\r\n"), std::string::npos);
  std::string wire;
  for (int line = 1; line <= 12; ++line)
    wire += "Line " + std::to_string(line) + "\r\n";
  // The end marker follows the last line end, as it does for mail.
  EXPECT_EQ(Body(stored), wire + "\r\n");
  EXPECT_EQ(CountLogged("\tNNTP: Could not perform QUIT at news host"), 0);
  EXPECT_EQ(nCommandBusy, 0);
}

TEST_F(NewsClient, LinesStartingWithAStopAndLineEndsArriveIntact) {
  // Four lines with mixed ends: \r\n after the first, \n after the next two, none after the last.
  // The stored body therefore ends in a single \r\n, where the twelve lines above, whose text
  // closes with a line end, keep one more.
  Post("local.test", "Stops", ".starts with a stop\r\n..two stops\n.\nlast line without end");
  EXPECT_TRUE(Logged("\tNNTP: Post to local.test re: Stops completed (4 lines)."));
  // The spool keeps the wire form: every leading stop doubled again.
  EXPECT_EQ(Body(Stored("Stops")),
            "..starts with a stop\r\n...two stops\r\n..\r\nlast line without end\r\n");
}

TEST_F(NewsClient, AnUnknownGroupStopsBeforePost) {
  Post("nosuch.group", "Nowhere", "text\n");
  EXPECT_TRUE(LoggedMatching("\tNNTP: Unable to perform GROUP command - 411 .+"));
  EXPECT_FALSE(Logged("\t\tPOST"));
  EXPECT_EQ(Log().find("Nowhere"), std::string::npos);
}

TEST_F(NewsClient, AnArticleTheServerRefusesIsLoggedAsRefused) {
  // The client sends the empty subject as it is; the refusal is the server's 441, which in NNTP
  // comes after the article's text.
  Post("local.test", "", "no subject\n");
  EXPECT_TRUE(LoggedMatching("\tNNTP: Post to local\\.test refused - 441 .*Subject.*"));
  EXPECT_EQ(Log().find("completed"), std::string::npos);
}

TEST_F(NewsClient, AMissingArticleFileIsReported) {
  std::string path = dir / "Use00042.Txt";
  // Post would create the file first, so this test calls PostArticle itself with a path nobody has
  // written.
  PostArticle("local.test", "Lost", path.c_str());
  EXPECT_TRUE(Logged("\tNNTP: Unable to open message file [" + path + "]"));
  EXPECT_EQ(Stored("Lost"), "");
}

// What INN here is not set up to do: ask for a login, refuse STARTTLS,
// refuse an article without a word.
TEST_F(NewsClient, LoginsAndRefusalsSayWhatHappened) {
  struct Case {
    const char *name;
    const char *user;
    LinkSecurity security;
    // Each pair holds what the peer says and a word for what the client sends next; the pairs with
    // an empty first half take in the article line by line.
    std::vector<Exchange> script;
    std::string line; // PEER: the peer's address
  } cases[] = {
      {"a server wanting a login from a user who has none", "", LinkSecurity::ByPort,
       {{"200 Ready\r\n", "GROUP"}, {"480 Authentication required\r\n", "QUIT"}, {"205 Bye\r\n", ""}},
       "\tNNTP: Unable to perform GROUP command - 480 Authentication required"},
      {"a password is never sent in the clear", "ann", LinkSecurity::None,
       {{"200 Ready\r\n", "QUIT"}, {"205 Bye\r\n", ""}},
       "\tNNTP: Refusing to send the password for nntp://ann@PEER without encryption"},
      {"STARTTLS refused: nothing more is said but goodbye", "ann", LinkSecurity::StartTls,
       {{"200 Ready\r\n", "STARTTLS"}, {"502 Not here\r\n", "QUIT"}, {"205 Bye\r\n", ""}},
       "\tNNTP: STARTTLS refused - 502 Not here"},
      {"an article refused without a reason", "", LinkSecurity::ByPort,
       {{"200 Ready\r\n", "GROUP"},
        {"211 1 1 1 local.test\r\n", "POST"},
        {"340 Send it\r\n", "From"},
        {"", "Newsgroups"}, {"", "Subject"}, {"", "empty"}, {"", "text"}, {"", "end"},
        {"441\r\n", "QUIT"},
        {"205 Bye\r\n", ""}},
       "\tNNTP: Post to local.test refused - 441 (no reason given)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer(c.script, {PeerEnd::Wait, 0, 0, 0, 0, 119});
    CopyText(Options.szNewsHost, peer.Address().c_str());
    CopyText(newsAccount.szUser, c.user);
    newsAccount.security = c.security;
    Post("local.test", "Scripted", "text\n");
    // The peer's address is known only once it runs, so PEER in the expected line is filled in
    // here.
    EXPECT_TRUE(Logged(std::regex_replace(c.line, std::regex("PEER"), peer.Address()))) << Log();
    // The numbers of lines must agree, so a client that went on after a refusal, for instance with
    // a login after the 502 to STARTTLS, would fail here.
    EXPECT_EQ(peer.ClientLines().size(), peer.ExpectedClientLines().size());
    // The log starts anew for the next case, so a line from this one cannot satisfy its checks.
    CloseLogFile();
    std::filesystem::remove(szLogFile);
  }
}

// local.members takes articles only from the user member, logged in with
// AUTHINFO after STARTTLS; the password comes from .netrc and is never
// logged.
TEST_F(NewsClient, AGroupForMembersTakesTheArticleAfterTheLogin) {
  // The login cases use STARTTLS, so the news server's authority goes into the certs directory
  // beside szModulePath.
  CopyText(szModulePath, (dir / "tavrolin").c_str());
  std::filesystem::create_directory(dir / "certs");
  std::filesystem::copy_file(std::string(TVL_WEB_DIR) + "/news/tls/ca.crt", dir / "certs/ca.pem");
  std::string netrc = dir / "netrc";
  setenv("NETRC", netrc.c_str(), 1);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string members = std::string(TVL_WEB_DIR) + "/news/spool/articles/local/members";
  struct Case {
    const char *name;
    const char *user;
    const char *password;
    bool posted;
    std::string line;
  } cases[] = {
      {"no login: the group is not even shown", "", "", false,
       "\tNNTP: Unable to perform GROUP command - 480 .*"},
      {"a wrong password", "member", "wrong", false,
       "\tNNTP: Login as nntp://member@" + kNet + ".3 refused - 481 .*"},
      {"the member", "member", "news-Pw-4711", true, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(netrc, "machine " + kNet + ".3 login member password " + c.password + "\n");
    std::filesystem::permissions(netrc, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::owner_write);
    CopyText(newsAccount.szUser, c.user);
    newsAccount.security = c.user[0] != '\0' ? LinkSecurity::StartTls : LinkSecurity::ByPort;
    // Given an error_code, directory_iterator returns the end iterator for a missing directory, so
    // the count is 0 instead of an exception.
    auto count = [&members] {
      std::error_code none;
      auto files = std::filesystem::directory_iterator(members, none);
      return std::distance(files, std::filesystem::directory_iterator());
    };
    auto before = count();
    Post("local.members", "Members only", "for members\n");
    auto after = count();
    // Comparing counts before and after leaves articles from earlier runs out of the result: the
    // two failed logins must add 0 and the member's post 1.
    EXPECT_EQ(after, before + (c.posted ? 1 : 0)) << Log();
    if (!c.line.empty()) {
      EXPECT_TRUE(LoggedMatching(c.line)) << Log();
    }
    EXPECT_EQ(Log().find("news-Pw-4711"), std::string::npos);
    CloseLogFile();
    std::filesystem::remove(szLogFile);
  }
  // The environment outlives the test, and NETRC would go on naming a file in this test's own
  // directory.
  unsetenv("NETRC");
}

TEST_F(NewsClient, AnUnreachableNewsHostFailsAtOnce) {
  CopyText(Options.szNewsHost, (kNet + ".9").c_str());
  Post("local.test", "Unsent", "text\n");
  EXPECT_TRUE(Logged("\tNNTP: Connection to [" + kNet + ".9] failed"));
}

} // namespace
