// Logins against real servers (tests/servers): the FTP account on
// FTP NET.10 (pyftpdlib, no anonymous login), the mail submission servers
// on SMTP NET.3:587 (STARTTLS and login required), NET.3:465 (TLS from the
// first byte) and NET.4:587 (no STARTTLS), with passwords from .netrc. No
// D-Bus session: the keyring is not there, as in a run from cron.
#include "net/net_fixture.h"

#include "config/mail_lists.h"
#include "mail/mail_test_support.h"
#include "net/mail_client.h"

#include <cstdlib>
#include <filesystem>

namespace {

using Lines = std::vector<std::string>;

constexpr const char *FTP_PASSWORD = "ftp-Pw-4711";
constexpr const char *MAIL_PASSWORD = "mail-Pw-4711";
// AUTH PLAIN's credentials for ann as they would cross the wire.
constexpr const char *MAIL_PLAIN = "AGFubgBtYWlsLVB3LTQ3MTE=";

// Fixture for logins with passwords from .netrc. SetUp points NETRC at a file in the test's
// directory, which the tests fill through WriteNetrc. ForgetLog after each case lets the next
// one's checks see its own lines alone.
class Accounts : public NetTest {
protected:
  void SetUp() override {
    NetTest::SetUp();
    DeriveSettingsNames((dir / "tavrolin").c_str());
    CopyText(szLogFile, (dir / "tavrolin.log").c_str());
    // One retry makes two attempts in all, and the wrong-password case below counts on it: its log
    // shows the refusal twice.
    Options.nRetry = 1;
    Options.nRetryDelay = 0;
    Options.nTimeout = 10;
    netrc = dir / "netrc";
    setenv("NETRC", netrc.c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    CopyText(szCurrentSite, "");
    CopyText(szCurrentDir, "");
  }
  // Disconnects first, so that whatever the end of the connection logs is searched too. The search
  // covers the log since the last ForgetLog.
  void TearDown() override {
    DisconnectSite();
    EXPECT_EQ(Log().find(FTP_PASSWORD), std::string::npos) << "a password in the log";
    EXPECT_EQ(Log().find(MAIL_PASSWORD), std::string::npos) << "a password in the log";
    EXPECT_EQ(Log().find(MAIL_PLAIN), std::string::npos) << "credentials in the log";
    NetTest::TearDown();
  }

  // Sets the mode after writing, so the file ends with exactly these permissions whatever the
  // umask is. Both modes in use keep the owner's write bit, which lets the next case write the
  // same file again.
  void WriteNetrc(const std::string &text, std::filesystem::perms mode) {
    WriteFile(netrc, text);
    std::filesystem::permissions(netrc, mode);
  }
  // Closes the log before removing it: a file still open would go on taking lines after its name
  // is gone.
  void ForgetLog() {
    CloseLogFile();
    std::filesystem::remove(szLogFile);
  }

  static std::string FtpHost() { return std::string(TVL_FTP_NET) + ".10"; }

  std::string netrc;
};

constexpr auto OWNER_ONLY = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
constexpr auto READABLE_BY_ALL = OWNER_ONLY | std::filesystem::perms::group_read |
                                 std::filesystem::perms::others_read;

TEST_F(Accounts, AnFtpSiteWithAUserLogsInWithItsPasswordFromNetrc) {
  WriteNetrc("machine " + FtpHost() + " login ann password " + FTP_PASSWORD + "\n", OWNER_ONLY);
  // Both spellings have to find the same entry, which names the bare host: the scheme and port 21
  // are no part of the machine name.
  for (const std::string &site : {"ann@" + FtpHost(), "ftp://ann@" + FtpHost() + ":21"}) {
    SCOPED_TRACE(site);
    EXPECT_EQ(ConnectSite(site.c_str(), "/"), 1);
    EXPECT_TRUE(Logged("\t\tUSER ann"));
    EXPECT_TRUE(Logged("\t\tPassword sent"));
    EXPECT_TRUE(Logged("End:\tConnected to " + site));
    DisconnectSite();
    ForgetLog();
  }
}

TEST_F(Accounts, AnFtpLoginThatCannotSucceed) {
  struct Case {
    const char *name;
    std::string netrcText;
    std::filesystem::perms mode;
    Lines lines;  // logged, in this order among the lines that start with a tab
    bool tried;   // whether the server was reached at all
  } cases[] = {
      {"a wrong password is refused by the server, at each attempt",
       "machine " + FtpHost() + " login ann password wrong\n", OWNER_ONLY,
       {"\tLogin refused - 530 Authentication failed.", "\tLogon rejected",
        "\tLogin refused - 530 Authentication failed.", "\tLogon rejected"}, true},
      {"a .netrc others can read is not used, and without a password nothing is tried",
       "machine " + FtpHost() + " login ann password " + FTP_PASSWORD + "\n", READABLE_BY_ALL,
       {"\tPassword file " + std::string(dir / "netrc") + " not used: others can read or write it",
        "\tNo password for ann@" + FtpHost() + " - store it in the keyring or in .netrc"},
       false},
      {"another user's entry is not this user's",
       "machine " + FtpHost() + " login bob password " + FTP_PASSWORD + "\n", OWNER_ONLY,
       {"\tNo password for ann@" + FtpHost() + " - store it in the keyring or in .netrc"}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteNetrc(c.netrcText, c.mode);
    std::string site = "ann@" + FtpHost();
    CopyText(szCurrentSite, "");
    EXPECT_EQ(ConnectSite(site.c_str(), "/"), 0);
    Lines tabbed;
    // Keeps the log lines that equal one of the expected ones and passes over the rest. Number and
    // order both count: with one retry the wrong password gives refused, rejected, refused,
    // rejected, and a third attempt would add two more and fail the comparison.
    for (const std::string &line : LogLines())
      if (std::find(c.lines.begin(), c.lines.end(), line) != c.lines.end())
        tabbed.push_back(line);
    EXPECT_EQ(tabbed, c.lines);
    EXPECT_EQ(Logged("\t\tUSER ann"), c.tried);
    // A password found nowhere will not be found by trying again.
    EXPECT_EQ(Logged("\tRetrying " + site), c.tried);
    EXPECT_TRUE(LoggedMatching("End:\tHammer site \\[" + site + "\\] failed at \\d attempts"));
    ForgetLog();
  }
}

// Adds to Accounts what a mail login needs: a certificate authority, .netrc entries for hosts 3
// and 4, and the account ann. SetUp resets the global mailAccount, so a port or security setting
// does not pass from one test to the next.
class MailAccounts : public Accounts {
protected:
  void SetUp() override {
    Accounts::SetUp();
    std::filesystem::create_directory(dir / "certs");
    std::filesystem::copy_file(std::string(TVL_SMTP_DIR) + "/tls/ca.crt",
                               dir / "certs/Test Authority.pem");
    WriteFile(szMailListsFile, "[Members]\n");
    // The entries name hosts without ports, so one entry serves host 3 on 587 and on 465 alike.
    WriteNetrc("machine " + Mail(3) + " login ann password " + MAIL_PASSWORD + "\nmachine " +
                   Mail(4) + " login ann password " + MAIL_PASSWORD + "\n",
               OWNER_ONLY);
    mailAccount = MailAccount{};
    CopyText(mailAccount.szUser, "ann");
    CopyText(mailAccount.szSender, "ann@own.test");
  }

  static std::string Mail(int host) { return std::string(TVL_SMTP_NET) + "." + std::to_string(host); }
  static std::string Stored() { return std::string(TVL_SMTP_DIR) + "/messages"; }

  // Writes the message files under the same name at each call. The result starts at -2, which is
  // neither 0 (sent) nor -1 (failed), so a callback that did not run cannot pass for either.
  int Send(const std::string &host, const std::string &recipient) {
    std::string message = WriteMessageFiles(dir / "Mail", "Mail0000", "Hello.\n", "Account\n",
                                            recipient + "\n");
    int result = -2;
    WithMainWindow([&](UiWindow *) {
      result = SendMail(host.c_str(), message.c_str(), GetMemberAddress);
    });
    return result;
  }
  // The commands the client sent, as the verbose log shows them.
  Lines Commands() {
    Lines commands;
    // The word starts after the two tabs and ends before a blank or colon: in a MAIL FROM line the
    // blank is at 6, and 6 - 2 gives the four letters of MAIL. DATA has no such end mark, and
    // substr then stops at the end of the line.
    for (const std::string &line : LogLines())
      for (const char *command : {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL FROM", "RCPT", "DATA",
                                  "QUIT"})
        if (line.rfind(std::string("\t\t") + command, 0) == 0)
          commands.push_back(line.substr(2, line.find_first_of(" :", 2) - 2));
    return commands;
  }
};

// AUTH LOGIN sends the command, the user and the password as separate lines, each logged as AUTH,
// so host 4 shows AUTH three times where AUTH PLAIN shows it once. A port named with the host wins
// over the setting: host 4 is reached on 465 although Port says 25.
TEST_F(MailAccounts, MailThroughASubmissionServer) {
  struct Case {
    const char *name;
    std::string host;
    const char *port; // the "Port" setting
    Lines commands;
    const char *login; // the login's line in the log
  } cases[] = {
      {"port 587: STARTTLS, a new EHLO, then the login", Mail(3) + ":587", "25",
       {"EHLO", "STARTTLS", "EHLO", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"},
       "\t\tAUTH PLAIN (credentials hidden)"},
      {"port 465 from the settings: TLS from the first byte", Mail(3), "465",
       {"EHLO", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"}, "\t\tAUTH PLAIN (credentials hidden)"},
      {"a server that takes AUTH LOGIN only", Mail(4) + ":465", "25",
       {"EHLO", "AUTH", "AUTH", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"},
       "\t\tAUTH LOGIN (credentials hidden)"},
  };
  int count = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A recipient for each case (submitted1, submitted2 and so on) lets MessagesFor tell this
    // case's message from others in the store.
    std::string recipient = "submitted" + std::to_string(++count) + "@account.test";
    CopyText(mailAccount.szPort, c.port);
    EXPECT_EQ(Send(c.host, recipient), 0);
    EXPECT_EQ(Commands(), c.commands);
    EXPECT_TRUE(Logged(c.login)) << Log();
    // ForgetLog removes this case's log below, before TearDown could search it.
    EXPECT_EQ(Log().find(MAIL_PASSWORD), std::string::npos);
    EXPECT_TRUE(Logged("\tRecipient " + recipient + " mailed concerning Account"));
    auto messages = MessagesFor(Stored(), recipient);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].envelope[0], "MAIL FROM:<ann@own.test>");
    EXPECT_EQ(messages[0].data.rfind("From: ann@own.test\r\n", 0), 0u);
    ForgetLog();
  }
}

// Each case must end with QUIT, a result of -1 and no stored message. The commands show how far it
// came: without TLS nothing but QUIT follows EHLO, a wrong password stops at AUTH, and a missing
// one stops before AUTH, after the second EHLO.
TEST_F(MailAccounts, NothingGoesOutInTheClearAndEveryFailureSaysGoodbye) {
  struct Case {
    const char *name;
    std::string host;
    LinkSecurity security;
    std::string netrcPassword;
    std::string line;
    Lines commands;
  } cases[] = {
      {"a server without STARTTLS gets no message", Mail(4) + ":587", LinkSecurity::ByPort,
       MAIL_PASSWORD,
       "\tMAIL: " + Mail(4) + ":587 does not offer STARTTLS - message not sent",
       {"EHLO", "QUIT"}},
      {"no password over a connection without TLS", Mail(4) + ":587", LinkSecurity::None,
       MAIL_PASSWORD,
       "\tMAIL: Refusing to send the password for smtp://ann@" + Mail(4) +
           ":587 without encryption",
       {"EHLO", "QUIT"}},
      {"a wrong password", Mail(3) + ":587", LinkSecurity::ByPort, "wrong",
       "\tMAIL: Login as smtp://ann@" + Mail(3) +
           ":587 refused - 535 5.7.8 Authentication credentials invalid",
       {"EHLO", "STARTTLS", "EHLO", "AUTH", "QUIT"}},
      {"no password at all", Mail(3) + ":587", LinkSecurity::ByPort, "",
       "\tNo password for smtp://ann@" + Mail(3) +
           ":587 - store it in the keyring or in .netrc",
       {"EHLO", "STARTTLS", "EHLO", "QUIT"}},
  };
  int count = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // An empty password here means no fitting entry: the file is there and readable, but names
    // another machine.
    WriteNetrc(c.netrcPassword.empty()
                   ? std::string("machine elsewhere.test login ann password x\n")
                   : "machine " + Mail(3) + " login ann password " + c.netrcPassword + "\n" +
                         "machine " + Mail(4) + " login ann password " + c.netrcPassword + "\n",
               OWNER_ONLY);
    mailAccount.security = c.security;
    std::string recipient = "clear" + std::to_string(++count) + "@account.test";
    EXPECT_EQ(Send(c.host, recipient), -1);
    EXPECT_TRUE(Logged(c.line));
    EXPECT_EQ(Commands(), c.commands);
    EXPECT_TRUE(MessagesFor(Stored(), recipient).empty());
    ForgetLog();
  }
}

TEST_F(MailAccounts, TheDefaultSenderIsTheUserAtTheLoginSiteWithAnAddressInBrackets) {
  // Drops the user and the sender that SetUp gave, so the sender has to be made up from the user
  // name and the login site.
  mailAccount = MailAccount{};
  CopyText(Options.szLoginSite, "127.0.0.1");
  EXPECT_EQ(Send(Mail(2), "literal@account.test"), 0);
  auto messages = MessagesFor(Stored(), "literal@account.test");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].envelope[0], "MAIL FROM:<tester@[127.0.0.1]>");
}

} // namespace
