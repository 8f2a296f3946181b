// The mail sender against a real mail host (aiosmtpd on NET.2, storing
// each message; tests/servers/smtp-server.sh) and against the scripted
// peer for what a real server will not do. Each test mails recipients of
// its own, so tests running at once never read each other's messages.
#include "config/mail_lists.h"
#include "mail/mail_test_support.h"
#include "net/mail_client.h"
#include "net/net_fixture.h"
#include "net/scripted_peer.h"
#include "session/service_requests.h"

#include <regex>

namespace {

using Lines = std::vector<std::string>;

// The name expected after EHLO, asked of the system at run time since it differs between machines.
std::string MachineName() {
  char name[256];
  SockMachineName(name, sizeof name);
  return name;
}

// Gives each test its own settings, member list and log, and two helpers: Send() runs one mail
// step from files to result, and Story() reduces the log to the lines about recipients and the
// message. Tests combine these with what the host stored or what the scripted peer received.
class MailClient : public NetTest {
protected:
  void SetUp() override {
    NetTest::SetUp();
    DeriveSettingsNames((dir / "tavrolin").c_str());
    Options.nTimeout = 2;
    // Names in a recipient file are looked up here through GetMemberAddress. A test needing
    // addresses of its own overwrites the file before it sends.
    WriteFile(szMailListsFile, "[Members]\n"
                               "Ann=ann@one.test\n"
                               "Bob=bob@two.test\n"
                               "Carl=carl@three.test\n"
                               "Refused=nobody@refused.test\n");
  }

  static std::string Host() { return std::string(TVL_SMTP_NET) + ".2"; }
  static std::string Stored() { return std::string(TVL_SMTP_DIR) + "/messages"; }

  // Message files in the Mail directory, then SendMail as a step runs it.
  int Send(const std::string &body, const std::string &subject, const std::string &recipients,
           const std::string &host = Host()) {
    std::string message = WriteMessageFiles(dir / "Mail", "Mail0000", body, subject, recipients);
    // Neither of the results the tests expect, 0 and -1, so a SendMail that was never called
    // cannot pass for either.
    int result = -2;
    WithMainWindow([&](UiWindow *) { result = SendMail(host.c_str(), message.c_str(), GetMemberAddress); });
    // Checked after each send, so a failure path that leaves the program marked as busy is caught
    // too.
    EXPECT_EQ(nCommandBusy, 0);
    return result;
  }

  // The log lines that tell the conversation's story, in order.
  Lines Story() {
    // The number of tabs is part of the match: one before MAIL and Recipient, two before the RCPT
    // and DATA commands. Other lines, such as the greeting, are dropped, and the rest of the "MAIL
    // using" line is blanked because it is not what these tests compare.
    Lines story;
    for (const std::string &line : LogLines())
      if (line.rfind("\tMAIL", 0) == 0 || line.rfind("\tRecipient", 0) == 0 ||
          line.rfind("\t\tRCPT", 0) == 0 || line.rfind("\t\tDATA", 0) == 0)
        story.push_back(line.rfind("\tMAIL using", 0) == 0 ? "\tMAIL using ..." : line);
    return story;
  }
};

TEST_F(MailClient, SendsToTheKnownRecipientsAndLogsTheUnknownOne) {
  // A unique address per test: the mail host keeps every message of the run.
  WriteFile(szMailListsFile, "[Members]\nAnn=ann@three.one.test\nBob=bob@three.two.test\n");
  // One unknown name among three does not make the step fail; it is logged and passed over.
  EXPECT_EQ(Send("Hello.\n", "Three of them\n", "Ann\nNobody\nBob\n"), 0);
  // A recipient counts as mailed once the message was taken, not before.
  EXPECT_EQ(Story(), (Lines{"\tMAIL using ...",
                            "\t\tRCPT TO:<ann@three.one.test>",
                            "\tMAIL: Unable to find mail address for [Nobody]",
                            "\t\tRCPT TO:<bob@three.two.test>",
                            "\t\tDATA",
                            "\tRecipient ann@three.one.test mailed concerning Three of them",
                            "\tRecipient bob@three.two.test mailed concerning Three of them"}));
  // Looking up one recipient is enough: the envelope below shows that both addresses went out with
  // a single message, not one message each.
  auto messages = MessagesFor(Stored(), "ann@three.one.test");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].envelope, (Lines{"MAIL FROM:<tester@example.org>",
                                         "RCPT TO:<ann@three.one.test>",
                                         "RCPT TO:<bob@three.two.test>"}));
}

TEST_F(MailClient, NoKnownRecipientMeansNoMessage) {
  EXPECT_EQ(Send("Hello.\n", "Nobody\n", "Nobody\nNone either\n"), -1);
  // Story() would include any RCPT or DATA command, so this exact list also proves that neither
  // was logged.
  EXPECT_EQ(Story(), (Lines{"\tMAIL using ...",
                            "\tMAIL: Unable to find mail address for [Nobody]",
                            "\tMAIL: Unable to find mail address for [None either]",
                            "\tMAIL: No valid Recipients found - aborting"}));
}

TEST_F(MailClient, TheStoredMessageIsTheFileWithItsHeaders) {
  // The body is cut at its line ends and every piece, even an empty last one, goes out with CR LF.
  // "Line one\nLine two\n" has three pieces, the third empty, and so ends in an empty line; an
  // empty file is one empty piece, a single CR LF. In "a\r\nb\rc\n" the CR LF counts as one line
  // end, which gives a, b, c and an empty piece. The "e" of the last subject is a separate literal
  // because it would otherwise be read as another digit of the hex escape.
  struct Case {
    const char *name;
    std::string body, subject, recipient;
    std::string wireSubject, wireBody;
  } cases[] = {
      {"a line starting with a full stop arrives intact; the last line has no line end",
       "First line\n.hidden\n..two\n.\nlast line", "Dots\n", "dots@bytes.test",
       "Dots", "First line\r\n.hidden\r\n..two\r\n.\r\nlast line\r\n"},
      {"a last line end is followed by an empty line; a subject without line end is whole",
       "Line one\nLine two\n", "No end", "ends@bytes.test",
       "No end", "Line one\r\nLine two\r\n\r\n"},
      {"line ends of another system are line ends; an empty file is an empty body",
       "", "Empty\r\n", "empty@bytes.test", "Empty", "\r\n"},
      {"CR LF and lone CR line ends", "a\r\nb\rc\n", "Ends", "crlf@bytes.test",
       "Ends", "a\r\nb\r\nc\r\n\r\n"},
      {"a subject of other letters is a UTF-8 encoded word", "Body",
       "Gr\xc3\xbc\xc3\x9f" "e", "utf8@bytes.test", "=?UTF-8?B?R3LDvMOfZQ==?=", "Body\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Send(c.body, c.subject, c.recipient + "\n"), 0);
    auto messages = MessagesFor(Stored(), c.recipient);
    // Each case has its own recipient, so exactly one message shows that this case sent it and
    // sent it once.
    ASSERT_EQ(messages.size(), 1u);
    std::string expected = "From: tester@example.org\r\nTo: " + c.recipient +
                           "\r\nSubject: " + c.wireSubject + "\r\n" +
                           "Date: DATE\r\nMessage-ID: <ID@example.org>\r\n\r\n" + c.wireBody;
    // Date and Message-ID change with every run. The patterns also check their form: a header that
    // does not fit stays as it is, and the comparison below fails.
    std::string data = std::regex_replace(
        messages[0].data,
        std::regex(R"(Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d{1,2} [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d [+-]\d{4}\r\n)"),
        "Date: DATE\r\n");
    // Only the part before the @ is replaced, so the domain, taken from the sender's address, is
    // still compared literally.
    data = std::regex_replace(data, std::regex(R"(Message-ID: <\d+\.\d+\.[0-9a-f]{8}\.tavrolin@)"),
                              "Message-ID: <ID@");
    EXPECT_EQ(data, expected);
  }
}

TEST_F(MailClient, ARefusedRecipientIsSkippedAndTheOthersGetTheMessage) {
  WriteFile(szMailListsFile, "[Members]\nAnn=ann@refusal.test\nRefused=nobody@refused.test\n");
  // One refusal does not turn the result into a failure as long as other recipients were accepted.
  EXPECT_EQ(Send("Hello.\n", "Refusal\n", "Refused\nAnn\ncarl@typed.refusal.test\n"), 0);
  EXPECT_TRUE(Logged("\tMAIL: Recipient nobody@refused.test refused - 550 5.1.1 No such user here"));
  EXPECT_FALSE(Logged("\tRecipient nobody@refused.test mailed concerning Refusal"));
  EXPECT_TRUE(Logged("\tRecipient carl@typed.refusal.test mailed concerning Refusal"))
      << "a typed address is used as it is";
  auto messages = MessagesFor(Stored(), "ann@refusal.test");
  ASSERT_EQ(messages.size(), 1u);
  // The sender and the two accepted recipients; the refused one is not counted.
  EXPECT_EQ(messages[0].envelope.size(), 3u);
  // The To header names just the accepted recipients. The list is folded after the comma, and the
  // continuation line starts with a space as mail headers require.
  EXPECT_NE(messages[0].data.find("To: ann@refusal.test,\r\n carl@typed.refusal.test\r\n"),
            std::string::npos);
}

TEST_F(MailClient, AMessageTheHostRefusesIsAFailure) {
  // The host refuses this message for its text, after it has accepted the sender and the
  // recipient.
  EXPECT_EQ(Send("REFUSE-THIS-MESSAGE\n", "Refuse me\n", "refuse@message.test\n"), -1);
  EXPECT_TRUE(Logged("\tMAIL: Message refused by mail host [5]"));
  // Accepting the address was not enough: the line that a recipient was mailed depends on the
  // verdict on the message.
  EXPECT_FALSE(Logged("\tRecipient refuse@message.test mailed concerning Refuse me"));
  EXPECT_TRUE(MessagesFor(Stored(), "refuse@message.test").empty());
}

TEST_F(MailClient, FailuresBeforeTheConversation) {
  std::string unreachable = std::string(TVL_SMTP_NET) + ".9";
  EXPECT_EQ(Send("Hello.\n", "Nowhere\n", "Ann\n", unreachable), -1);
  EXPECT_TRUE(Logged("\tMAIL: Connection to [" + unreachable + "] failed"));

  std::string message = dir / "Mail/Alone.Txt";
  WriteFile(message, "Hello.\n");
  // Called directly because Send() would write the subject and recipient files whose absence is
  // tested. The log then names the first file that could not be opened.
  EXPECT_EQ(SendMail(Host().c_str(), message.c_str(), GetMemberAddress), -1);
  EXPECT_TRUE(Logged("\tMAIL: Unable to open subject file [" + dir / "Mail/Alone.sub]"));

  // The request files of a service: found whatever their letter case.
  WriteFile(dir / "Mail/Alone.SUB", "Alone\n");
  // The subject file is now found although its extension is in capitals, so the failure moves on
  // to the recipient file.
  EXPECT_EQ(SendMail(Host().c_str(), message.c_str(), GetMemberAddress), -1);
  EXPECT_TRUE(Logged("\tMAIL: Unable to open recipient file [" + dir / "Mail/Alone.rec]"));
}

// The whole conversation as the wire carries it: every line ended by CR
// LF, the body's full stop doubled, the verdict read before QUIT.
TEST_F(MailClient, TheConversationOnTheWire) {
  // Each pair holds what the peer says and then a label for the client line it waits for. An empty
  // text means that it reads on without answering, as a mail host does between its 354 and the
  // final full stop.
  ScriptedPeer peer({{"220 Ready\r\n", "EHLO"},
                     {"250 Hello\r\n", "MAIL FROM"},
                     {"250 OK\r\n", "RCPT TO"},
                     {"250 OK\r\n", "DATA"},
                     {"354 Go ahead\r\n", "From"},
                     {"", "To"}, {"", "Subject"}, {"", "Date"}, {"", "Message-ID"}, {"", "empty"},
                     {"", "a"}, {"", ".b"}, {"", "end"},
                     {"250 Taken\r\n", "QUIT"},
                     {"221 Bye\r\n", ""}},
                    {PeerEnd::Wait, 0, 0, 0, 0, 25});
  const std::string host = peer.Address();
  // The body "a\n.b" becomes the lines "a" and "..b", and the lone full stop after them ends the
  // message.
  EXPECT_EQ(Send("a\n.b", "S\n", "x@y.test\n", host), 0);
  Lines sent = peer.ClientLines();
  // These two values differ on every run, so only their presence and place in the order are
  // compared.
  for (std::string &line : sent) {
    if (line.rfind("Date: ", 0) == 0)
      line = "Date: ...";
    if (line.rfind("Message-ID: ", 0) == 0)
      line = "Message-ID: ...";
  }
  // The greeting names this machine, never the mail host; the sender is
  // the user's own address.
  EXPECT_EQ(sent, (Lines{"EHLO " + MachineName() + "\r\n", "MAIL FROM:<tester@example.org>\r\n",
                         "RCPT TO:<x@y.test>\r\n", "DATA\r\n", "From: tester@example.org\r\n",
                         "To: x@y.test\r\n", "Subject: S\r\n", "Date: ...", "Message-ID: ...",
                         "\r\n", "a\r\n", "..b\r\n", ".\r\n", "QUIT\r\n"}));
}

TEST_F(MailClient, TheGreetingDecidesWhetherTheConversationGoesOn) {
  // In the second case one packet of text holds two replies: 120 is passed over and 220 counts as
  // the greeting. The 502 to EHLO leads to HELO, and the 550 to that ends the attempt; the [5] in
  // the log is the reply's first digit.
  struct Case {
    const char *name;
    std::vector<Exchange> script;
    int result;
    Lines story;
  } cases[] = {
      {"a refusing greeting: no message, a goodbye",
       {{"554 No service here\r\n", "QUIT"}, {"221 Bye\r\n", ""}},
       -1,
       {"\tMAIL using ...", "\tMAIL: Mail host PEER refused the connection - 554 No service here"}},
      {"a delay announced before the greeting is waited through; HELO when EHLO is unknown",
       {{"120 Wait\r\n220 Ready\r\n", "EHLO"},
        {"502 Unknown\r\n", "HELO"},
        {"550 Not you\r\n", "QUIT"},
        {"221 Bye\r\n", ""}},
       -1,
       {"\tMAIL using ...", "\tMAIL: Could not perform HELO at mail host [5]"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer(c.script, {PeerEnd::Wait, 0, 0, 0, 0, 25});
    EXPECT_EQ(Send("Hello.\n", "Greeting\n", "x@y.test\n", peer.Address()), c.result);
    Lines story = c.story;
    // The peer's address is known only once it is running, so the expected lines carry a
    // placeholder until now.
    for (std::string &line : story)
      line = std::regex_replace(line, std::regex("PEER"), peer.Address());
    EXPECT_EQ(Story(), story);
    // A client that skipped its goodbye, or went on after the refusal, would have sent a different
    // number of lines.
    EXPECT_EQ(peer.ClientLines().size(), peer.ExpectedClientLines().size());
    // Story() reads the whole log, so without a fresh one the second case would also see the lines
    // of the first.
    std::filesystem::remove(szLogFile);
    CloseLogFile();
  }
}

TEST_F(MailClient, AServerThatClosesAfterMailFrom) {
  // The peer reads MAIL FROM and closes without a reply, so the client meets the end of the
  // connection while it waits for an answer.
  ScriptedPeer peer({{"220 Ready\r\n", "EHLO"}, {"250 Hello\r\n", "MAIL FROM"}},
                    {PeerEnd::Close, 0, 0, 0, 0, 25});
  const std::string host = peer.Address();
  EXPECT_EQ(Send("Hello.\n", "Closed\n", "x@y.test\n", host), -1);
  EXPECT_EQ(Story(), (Lines{"\tMAIL using ...", "\tMAIL: Connection to mail host lost"}));
  // Nothing follows MAIL FROM: no recipient is tried and no QUIT is sent into the lost connection.
  EXPECT_EQ(peer.ClientLines(),
            (Lines{"EHLO " + MachineName() + "\r\n", "MAIL FROM:<tester@example.org>\r\n"}));
}

TEST_F(MailClient, AVerdictThatNeverComesIsAFailure) {
  // The peer takes the complete message and then keeps the connection open in silence, so only the
  // client's own timer can end the wait.
  ScriptedPeer peer({{"220 Ready\r\n", "EHLO"},
                     {"250 Hello\r\n", "MAIL FROM"},
                     {"250 OK\r\n", "RCPT TO"},
                     {"250 OK\r\n", "DATA"},
                     {"354 Go ahead\r\n", "From"},
                     {"", "To"}, {"", "Subject"}, {"", "Date"}, {"", "Message-ID"}, {"", "empty"},
                     {"", "body"}, {"", "end"}},
                    {PeerEnd::Wait, 0, 0, 0, 0, 25});
  Options.nTimeout = 1;
  EXPECT_EQ(Send("body", "Silence\n", "x@y.test\n", peer.Address()), -1);
  EXPECT_TRUE(Logged("\tTimer cancelled blocking call"));
  EXPECT_TRUE(Logged("\tMAIL: No answer from mail host after the message"));
  // Silence must not be logged as a refusal, since the host never gave a verdict.
  EXPECT_FALSE(Logged("\tMAIL: Message refused by mail host [4]"));
  EXPECT_FALSE(Logged("\tRecipient x@y.test mailed concerning Silence"));
  // The full stop was the last thing sent, so the message had gone out whole when the wait began.
  EXPECT_EQ(peer.ClientLines().back(), ".\r\n");
}

TEST_F(MailClient, ASpecialServiceRequestArrivesAtTheServiceAddress) {
  // RequestService is given only the service's name, so the host has to come from the options.
  CopyText(Options.szMailHost, Host().c_str());
  // The doubled backslash puts a backslash and an n into the file, which the request turns into a
  // line break. %User% is replaced by the user's address in the subject as well as in the message.
  WriteFile(szServicesFile, "; Services for the tests\n"
                            "[Echo]\n"
                            "Address=echo@service.test\n"
                            "Subject=Echo for %User%\n"
                            "Message=reply-to %User%\\nsend help\n");
  WithMainWindow([&](UiWindow *) { RequestService("Echo"); });
  auto messages = MessagesFor(Stored(), "echo@service.test");
  ASSERT_EQ(messages.size(), 1u);
  const std::string &data = messages[0].data;
  EXPECT_NE(data.find("\r\nSubject: Echo for tester@example.org\r\n"), std::string::npos) << data;
  // The first empty line separates headers from body, and the 4 skips its two CR LF pairs. The
  // empty line at the end shows that the message file itself ended in a line end.
  EXPECT_EQ(data.substr(data.find("\r\n\r\n") + 4),
            "reply-to tester@example.org\r\nsend help\r\n\r\n");
  EXPECT_EQ(ReadFile(dir / "Mail/Service.Rec"), "echo@service.test\n");

  // A name without a section in the services file is logged as having no address.
  RequestService("Missing");
  EXPECT_TRUE(Logged("\tMAIL: No address for service [Missing]"));
}

} // namespace
