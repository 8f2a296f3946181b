// The news client of Usenet steps: one NNTP conversation per article,
// GROUP, POST, the article, QUIT, on the news host of the options.
#include "net/web_news.h"

#include "config/options_record.h"
#include "config/stdio_file.h"
#include "net/conversation.h"
#include "net/message_body.h"
#include "net/net_reports.h"
#include "net/passwords.h"
#include "net/site_address.h"
#include "platform/text/bounded_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

NewsAccount newsAccount;

namespace {

// The conversation of the article being posted.
Conversation newsHost;

// The news host, where it listens, and how the connection is protected.
struct NewsLink {
  SiteAddress address;
  char szHostText[SITE_HOST_SIZE + SITE_PORT_SIZE + 4]; // host[:port] as the log names it
  char szPort[ACCOUNT_PORT_SIZE];
  LinkSecurity security = LinkSecurity::None;
  bool bSecured = false;
  bool bLoggedIn = false;
  bool bLoginFailed = false; // said in the log already
};
NewsLink link;

// The server's reply for the log; a refusal that gives no reason says so.
const char *ReplyForLog(char *out, size_t size) {
  const char *reason = newsHost.szReplyLine + (strlen(newsHost.szReplyLine) >= 3 ? 3 : 0);
  while (*reason == ' ')
    ++reason;
  if (newsHost.nReplyCode != 0 && *reason == '\0')
    FormatText(out, size, "%d (no reason given)", newsHost.nReplyCode);
  else if (newsHost.szReplyLine[0] == '\0')
    CopyText(out, size, "(no reason given)");
  else
    CopyText(out, size, newsHost.szReplyLine);
  return out;
}

bool TryLogIn();

// AUTHINFO USER and PASS, over TLS only; true once the server said 281.
bool LogIn() {
  link.bLoginFailed = !TryLogIn();
  return !link.bLoginFailed;
}

bool TryLogIn() {
  char account[PASSWORD_KEY_SIZE], password[PASSWORD_SIZE];
  if (!AccountPassword("NNTP", "nntp", newsAccount.szUser, link.address.szHost, link.szPort, "119",
                       link.bSecured, account, sizeof account, password, sizeof password))
    return false;
  int reply = SendCommand(&newsHost, "AUTHINFO USER %s", newsAccount.szUser);
  if (reply == 3) {
    char line[PASSWORD_SIZE + 16];
    FormatText(line, "AUTHINFO PASS %s", password);
    reply = SendSecretCommand(&newsHost, "AUTHINFO PASS (hidden)", line);
    ForgetPassword(line, sizeof line);
  }
  ForgetPassword(password, sizeof password);
  link.bLoggedIn = reply == 2;
  char shown[REPLY_LINE_SIZE];
  if (!link.bLoggedIn)
    NetLog(LOG_NORMAL, "\tNNTP: Login as %s refused - %s", account,
           ReplyForLog(shown, sizeof shown));
  return link.bLoggedIn;
}

// A command that a server answering 480 (login first) gets once more after
// the login, when the settings name a user not yet logged in.
int SendWithLogin(const char *command, const char *argument) {
  int reply = argument != nullptr ? SendCommand(&newsHost, "%s %s", command, argument)
                                  : SendCommand(&newsHost, "%s", command);
  if (newsHost.nReplyCode != 480 || newsAccount.szUser[0] == '\0' || link.bLoggedIn)
    return reply;
  if (!LogIn())
    return 0;
  return argument != nullptr ? SendCommand(&newsHost, "%s %s", command, argument)
                             : SendCommand(&newsHost, "%s", command);
}

// The header lines the server adds nothing to but Date and Message-ID. A
// line break inside a field would start a header line of its own.
bool SendHeader(const char *newsgroup, const char *subject) {
  char header[1024];
  FormatText(header, sizeof header, "From: %s@%s\r\nNewsgroups: %s\r\nSubject: %s\r\n\r\n",
             Options.szUsername, Options.szLoginSite, newsgroup, subject);
  if (strpbrk(newsgroup, "\r\n") != nullptr || strpbrk(subject, "\r\n") != nullptr ||
      strpbrk(Options.szUsername, "\r\n") != nullptr ||
      strpbrk(Options.szLoginSite, "\r\n") != nullptr)
    return false;
  StartExchange(&newsHost);
  bool sent = SendBytes(&newsHost, header, static_cast<int>(strlen(header)));
  EndExchange(&newsHost);
  return sent;
}

// The article and its end marker; false (logged) when a read or a send
// failed, and then nothing ends the article.
bool SendArticle(FILE *file, const char *path, int *lines) {
  BodyResult body = SendMessageBody(&newsHost, file, lines);
  if (body == BodyResult::ReadFailed)
    NetLog(LOG_NORMAL, "\tFailed to read file %s: %s", path, strerror(errno));
  else if (body == BodyResult::SendFailed)
    NetLog(LOG_NORMAL, "\tNNTP: Could not perform data send at news host");
  return body == BodyResult::Sent;
}

// After the greeting: the article posted and its answer logged.
bool Post(const char *newsgroup, const char *subject, const char *path) {
  char shown[REPLY_LINE_SIZE];
  if (SendWithLogin("GROUP", newsgroup) != 2) {
    if (!link.bLoginFailed)
      NetLog(LOG_NORMAL, "\tNNTP: Unable to perform GROUP command - %s",
             ReplyForLog(shown, sizeof shown));
    return false;
  }
  if (SendWithLogin("POST", nullptr) != 3) {
    if (!link.bLoginFailed)
      NetLog(LOG_NORMAL, "\tNNTP: Unable to perform POST command - %s",
             ReplyForLog(shown, sizeof shown));
    return false;
  }
  if (!SendHeader(newsgroup, subject)) {
    NetLog(LOG_NORMAL, "\tNNTP: Unable to perform Usenet header command - %d",
           newsHost.nReplyCode);
    return false;
  }
  StdioFile file(fopen(path, "rb"));
  if (file == nullptr) {
    NetLog(LOG_NORMAL, "\tNNTP: Unable to open message file [%s]", path);
    return false;
  }
  int lines = 0;
  bool sent = SendArticle(file.get(), path, &lines);
  file.reset();
  if (!sent)
    return false;
  // The server's answer to the article says whether it was taken.
  StartExchange(&newsHost);
  GetReply(&newsHost);
  bool taken = newsHost.nReplyCode == 240;
  if (taken)
    NetLog(LOG_NORMAL, "\tNNTP: Post to %s re: %s completed (%d lines).", newsgroup, subject,
           lines);
  else
    NetLog(LOG_NORMAL, "\tNNTP: Post to %s refused - %s", newsgroup,
           ReplyForLog(shown, sizeof shown));
  if (LeaveConversation(&newsHost, "QUIT") != 2)
    NetLog(LOG_NORMAL, "\tNNTP: Could not perform QUIT at news host");
  return taken;
}

} // namespace

namespace {

// Where the news host listens and how: a port written with the host wins
// over the "Port" setting, and the port decides the protection unless the
// "Security" setting names one.
bool ReadNewsLink(const char *host) {
  link = NewsLink{};
  if (!ParseSiteAddress(host, &link.address) || link.address.szUser[0] != '\0' ||
      link.address.szScheme[0] != '\0' || link.address.szPath[0] != '\0')
    return false;
  FormatSiteHost(link.address, link.szHostText, sizeof link.szHostText);
  CopyText(link.szPort,
           link.address.szPort[0] != '\0' ? link.address.szPort : newsAccount.szPort);
  link.security = NewsSecurity(newsAccount.security, atol(link.szPort));
  return true;
}

// STARTTLS (382: go ahead) and the handshake, before anything else.
bool StartTls() {
  if (SendCommand(&newsHost, "STARTTLS") != 3 || newsHost.nReplyCode != 382) {
    char shown[REPLY_LINE_SIZE];
    NetLog(LOG_NORMAL, "\tNNTP: STARTTLS refused - %s", ReplyForLog(shown, sizeof shown));
    return false;
  }
  link.bSecured = SecureConversation(&newsHost, link.address.szHost);
  return link.bSecured;
}

// Connected, protected as asked, greeted and logged in; false, logged,
// with the conversation left, when not.
bool OpenNewsLink() {
  const char *host = Options.szNewsHost;
  if (!ReadNewsLink(host) ||
      !ConnectConversation(&newsHost, link.szHostText, link.szPort, ReplyRule::StatusLine)) {
    NetLog(LOG_NORMAL, "\tNNTP: Connection to [%s] failed", host);
    return false;
  }
  LogSocketUse(newsHost, "NNTP");
  if (link.security == LinkSecurity::Tls) {
    link.bSecured = SecureConversation(&newsHost, link.address.szHost);
    if (!link.bSecured) {
      CloseConversation(&newsHost);
      return false;
    }
  }
  // 200 and 201 (no posting) both open the conversation; a server that
  // refuses readers says so with 400 or 502.
  if (ReadGreeting(&newsHost) != 2) {
    NetLog(LOG_NORMAL, "\tNNTP: news host refused the connection - %s", newsHost.szReplyLine);
    LeaveConversation(&newsHost, "QUIT");
    return false;
  }
  bool ready = (link.security != LinkSecurity::StartTls || StartTls()) &&
               (newsAccount.szUser[0] == '\0' || LogIn());
  if (!ready)
    LeaveConversation(&newsHost, "QUIT");
  return ready;
}

} // namespace

bool PostArticle(const char *newsgroup, const char *subject, const char *messageFile) {
  if (!OpenNewsLink())
    return false;
  bool posted = Post(newsgroup, subject, messageFile);
  // A refusal leaves the server in step: it hears QUIT.
  LeaveConversation(&newsHost, "QUIT");
  return posted;
}
