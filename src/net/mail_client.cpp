// The mail sender: one SMTP conversation per message, connect to quit, and
// the special-service requests that are sent through it. The subject and
// recipients come from the ".sub" and ".rec" files the mail dialog writes
// beside the message file.
#include "net/mail_client.h"

#include "config/mail_lists.h"
#include "config/options_record.h"
#include "config/settings_files.h"
#include "config/stdio_file.h"
#include "net/conversation.h"
#include "net/message_body.h"
#include "net/net_reports.h"
#include "net/passwords.h"
#include "net/site_address.h"
#include "platform/profile/file_names.h"
#include "platform/sockets/sockets.h"
#include "platform/text/bounded_text.h"
#include "platform/text/text_compare.h"

#include <cstring>
#include <ctime>
#include <random>

MailAccount mailAccount;

namespace {

constexpr size_t SUBJECT_SIZE = 256;       // the subject's first line, at most 255 characters
constexpr size_t RECIPIENT_LINE_SIZE = 8192;
constexpr size_t SENDER_SIZE = sizeof MailAccount::szSender + sizeof Options.szLoginSite + 16;
constexpr size_t ACCEPTED_SIZE = 65536;
constexpr size_t TO_HEADER_SIZE = 8192;

// The refusal classes: 4 and 5 refuse, and 0 means no answer came at all,
// which is no more an acceptance than a refusal is.
bool Refused(int reply) { return reply == 0 || reply >= 4; }

// The conversation of the message being sent.
Conversation mailHost;

// What the mail host offered in its answer to EHLO.
struct HostFeatures {
  bool bStartTls = false;
  bool bAuthPlain = false;
  bool bAuthLogin = false;
};
HostFeatures features;

// The mail host, where it listens, and how the connection is protected.
struct MailLink {
  SiteAddress address;
  char szHostText[SITE_HOST_SIZE + SITE_PORT_SIZE + 4]; // host[:port] as the log names it
  char szPort[ACCOUNT_PORT_SIZE];                        // the port in use
  LinkSecurity security = LinkSecurity::None;
  bool bSecured = false; // TLS runs on the connection
};

// Whatever went wrong, the server hears QUIT (within the short farewell
// wait) unless the conversation lost its step.
int Abandon() {
  LeaveConversation(&mailHost, "QUIT");
  return -1;
}

// The file beside the message with the same base name and another
// extension, found without regard to letter case.
void SiblingFile(const char *messageFile, const char *extension, char *buffer, size_t size) {
  char built[MAX_PATH_TEXT];
  BuildBackupName(messageFile, extension, built, sizeof built);
  ResolveFileCase(built, buffer, size);
}

// Removes the line end (a line feed, with a carriage return before it from
// a file written elsewhere).
void CutLineEnd(char *line) {
  char *end = strrchr(line, '\n');
  if (end != nullptr)
    *end = '\0';
  size_t length = strlen(line);
  if (length > 0 && line[length - 1] == '\r')
    line[length - 1] = '\0';
}

bool ReadSubject(const char *path, char (&subject)[SUBJECT_SIZE]) {
  StdioFile file(fopen(path, "r"));
  if (!file)
    return false;
  subject[0] = '\0';
  if (fgets(subject, sizeof subject, file.get()) == nullptr)
    subject[0] = '\0';
  CutLineEnd(subject);
  // A header value never carries a line break of its own.
  for (char *c = subject; *c != '\0'; ++c)
    if (*c == '\r' || *c == '\n')
      *c = ' ';
  return true;
}

void AppendBase64(char *out, size_t size, const unsigned char *data, size_t length) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t at = 0; at < length; at += 3) {
    unsigned value = static_cast<unsigned>(data[at]) << 16;
    if (at + 1 < length)
      value |= static_cast<unsigned>(data[at + 1]) << 8;
    if (at + 2 < length)
      value |= data[at + 2];
    char group[5] = {digits[(value >> 18) & 63], digits[(value >> 12) & 63],
                     at + 1 < length ? digits[(value >> 6) & 63] : '=',
                     at + 2 < length ? digits[value & 63] : '=', '\0'};
    AppendText(out, size, group);
  }
}

// Plain ASCII as it is; anything else as UTF-8 encoded words of at most 75
// characters each (45 bytes, never splitting a character), one per folded
// header line, which is how a reader's mail program expects it.
void EncodeHeaderText(const char *text, char *out, size_t size) {
  bool plain = true;
  for (const char *c = text; *c != '\0'; ++c)
    if (static_cast<unsigned char>(*c) >= 0x80)
      plain = false;
  if (plain) {
    CopyText(out, size, text);
    return;
  }
  out[0] = '\0';
  const auto *bytes = reinterpret_cast<const unsigned char *>(text);
  size_t length = strlen(text);
  for (size_t at = 0; at < length;) {
    size_t chunk = length - at < 45 ? length - at : 45;
    while (chunk > 1 && at + chunk < length && (bytes[at + chunk] & 0xC0) == 0x80)
      --chunk;
    if (at > 0)
      AppendText(out, size, "\r\n ");
    AppendText(out, size, "=?UTF-8?B?");
    AppendBase64(out, size, bytes + at, chunk);
    AppendText(out, size, "?=");
    at += chunk;
  }
}

// The date as mail headers write it, with the local zone's offset; day and
// month names in English whatever the user's language.
void FormatMailDate(char *out, size_t size) {
  static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time_t clock = time(nullptr);
  tm local = *localtime(&clock);
  char zone[8];
  if (strftime(zone, sizeof zone, "%z", &local) == 0)
    CopyText(zone, "+0000");
  FormatText(out, size, "%s, %d %s %d %02d:%02d:%02d %s", days[local.tm_wday], local.tm_mday,
             months[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
             local.tm_sec, zone);
}

// Unique per message: the time, a count of this run's messages and a
// random number, so two runs in one second differ too.
void FormatMessageId(const char *host, char *out, size_t size) {
  static unsigned counter = 0;
  static std::random_device random;
  FormatText(out, size, "<%lld.%u.%08x.tavrolin@%s>", static_cast<long long>(time(nullptr)),
             ++counter, static_cast<unsigned>(random()), host);
}

// Refused is also what a time-out reads as (421); these say what really
// happened when no true answer came: false when one did.
bool LogSilence(bool afterMessage) {
  if (mailHost.bTimedOut) {
    NetLog(LOG_NORMAL, afterMessage ? "\tMAIL: No answer from mail host after the message"
                                    : "\tMAIL: No answer from mail host");
    return true;
  }
  if (mailHost.nReplyCode == 0 && mailHost.bOutOfStep) {
    NetLog(LOG_NORMAL, "\tMAIL: Connection to mail host lost");
    return true;
  }
  return false;
}

// A numeric host in an address is written as an address literal:
// "[127.0.0.1]", "[IPv6:::1]".
void FormatMailDomain(const char *host, char *out, size_t size) {
  SockAddress numeric;
  if (!SockParseNumeric(host, &numeric))
    CopyText(out, size, host);
  else if (numeric.family == SOCK_FAMILY_IPV6)
    FormatText(out, size, "[IPv6:%s]", host);
  else
    FormatText(out, size, "[%s]", host);
}

// The "Sender" setting, or the user's name at the login site.
void BuildSender(char (&sender)[SENDER_SIZE]) {
  if (mailAccount.szSender[0] != '\0') {
    CopyText(sender, mailAccount.szSender);
    return;
  }
  char domain[sizeof Options.szLoginSite + 16];
  FormatMailDomain(Options.szLoginSite, domain, sizeof domain);
  FormatText(sender, "%s@%s", Options.szUsername, domain);
}

// The name EHLO gives: the machine's own, or when it has no usable one, the
// connection's own address as a literal.
void BuildGreetingName(char *out, size_t size) {
  char name[256];
  SockMachineName(name, sizeof name);
  bool plain = name[0] != '\0';
  for (const char *c = name; *c != '\0'; ++c)
    if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
          *c == '-' || *c == '.'))
      plain = false;
  if (plain) {
    CopyText(out, size, name);
    return;
  }
  char numeric[SOCK_ADDRESS_TEXT];
  SockFormatNumeric(mailHost.saLocal, numeric, sizeof numeric);
  FormatMailDomain(numeric, out, size);
}

// One line of the answer to EHLO: "250-STARTTLS", "250 AUTH PLAIN LOGIN".
void NoteEhloLine(const char *line) {
  if (strlen(line) < 4)
    return;
  char words[REPLY_LINE_SIZE];
  CopyText(words, line + 4);
  char *save = nullptr;
  char *word = strtok_r(words, " =", &save);
  if (word == nullptr)
    return;
  if (EqualNoCase(word, "STARTTLS")) {
    features.bStartTls = true;
  } else if (EqualNoCase(word, "AUTH")) {
    while ((word = strtok_r(nullptr, " ", &save)) != nullptr) {
      if (EqualNoCase(word, "PLAIN"))
        features.bAuthPlain = true;
      else if (EqualNoCase(word, "LOGIN"))
        features.bAuthLogin = true;
    }
  }
}

// EHLO, or HELO for a server that does not know it; what it offered is in
// features.
bool Greet() {
  char name[300];
  BuildGreetingName(name, sizeof name);
  features = HostFeatures{};
  mailHost.pfnLineRead = NoteEhloLine;
  int reply = SendCommand(&mailHost, "EHLO %s", name);
  mailHost.pfnLineRead = nullptr;
  if (reply == 5 || (reply == 4 && !mailHost.bTimedOut)) {
    features = HostFeatures{};
    reply = SendCommand(&mailHost, "HELO %s", name);
  }
  if (Refused(reply) && !LogSilence(false))
    NetLog(LOG_NORMAL, "\tMAIL: Could not perform HELO at mail host [%d]", reply);
  return !Refused(reply);
}

// STARTTLS, the handshake and a new EHLO, as what the server offered in the
// clear no longer counts. Nothing goes out in the clear when it is refused.
bool StartTls(MailLink *link) {
  if (!features.bStartTls) {
    NetLog(LOG_NORMAL, "\tMAIL: %s does not offer STARTTLS - message not sent", link->szHostText);
    return false;
  }
  int reply = SendCommand(&mailHost, "STARTTLS");
  if (reply != 2) {
    if (!LogSilence(false))
      NetLog(LOG_NORMAL, "\tMAIL: STARTTLS refused - %s", mailHost.szReplyLine);
    return false;
  }
  if (!SecureConversation(&mailHost, link->address.szHost))
    return false;
  link->bSecured = true;
  return Greet();
}

// The credentials in base64 for AUTH PLAIN: authorization identity empty,
// then the user and the password, each after a zero byte.
void PlainCredentials(const char *user, const char *password, char *out, size_t size) {
  unsigned char raw[ACCOUNT_USER_SIZE + PASSWORD_SIZE + 2];
  size_t userLength = strlen(user), passwordLength = strlen(password);
  raw[0] = '\0';
  memcpy(raw + 1, user, userLength);
  raw[1 + userLength] = '\0';
  memcpy(raw + 2 + userLength, password, passwordLength);
  out[0] = '\0';
  AppendBase64(out, size, raw, 2 + userLength + passwordLength);
  ForgetPassword(reinterpret_cast<char *>(raw), sizeof raw);
}

// AUTH PLAIN, else AUTH LOGIN; true once the server said 235.
bool Authenticate(const char *user, const char *password) {
  char secret[(ACCOUNT_USER_SIZE + PASSWORD_SIZE + 2) * 4 / 3 + 32];
  char line[sizeof secret + 16];
  int reply = 0;
  if (features.bAuthPlain) {
    PlainCredentials(user, password, secret, sizeof secret);
    FormatText(line, "AUTH PLAIN %s", secret);
    reply = SendSecretCommand(&mailHost, "AUTH PLAIN (credentials hidden)", line);
  } else {
    reply = SendCommand(&mailHost, "AUTH LOGIN");
    if (reply == 3) {
      secret[0] = '\0';
      AppendBase64(secret, sizeof secret, reinterpret_cast<const unsigned char *>(user),
                   strlen(user));
      reply = SendSecretCommand(&mailHost, "AUTH LOGIN (credentials hidden)", secret);
    }
    if (reply == 3) {
      secret[0] = '\0';
      AppendBase64(secret, sizeof secret, reinterpret_cast<const unsigned char *>(password),
                   strlen(password));
      reply = SendSecretCommand(&mailHost, "AUTH LOGIN (credentials hidden)", secret);
    }
  }
  ForgetPassword(secret, sizeof secret);
  ForgetPassword(line, sizeof line);
  return reply == 2;
}

// The login of the "User" setting, over TLS only.
bool LogIn(const MailLink &link) {
  char account[PASSWORD_KEY_SIZE], password[PASSWORD_SIZE];
  if (!AccountPassword("MAIL", "smtp", mailAccount.szUser, link.address.szHost, link.szPort, "25",
                       link.bSecured, account, sizeof account, password, sizeof password))
    return false;
  if (!features.bAuthPlain && !features.bAuthLogin) {
    NetLog(LOG_NORMAL, "\tMAIL: %s offers no login by AUTH PLAIN or LOGIN", link.szHostText);
    ForgetPassword(password, sizeof password);
    return false;
  }
  bool accepted = Authenticate(mailAccount.szUser, password);
  ForgetPassword(password, sizeof password);
  if (!accepted && !LogSilence(false))
    NetLog(LOG_NORMAL, "\tMAIL: Login as %s refused - %s", account, mailHost.szReplyLine);
  return accepted;
}

// RCPT TO for every recipient line that names an address; the accepted
// addresses go into to, comma-separated on folded lines, and one a line
// into accepted. -1 when the file does not open, else the number accepted.
int SendRecipients(const char *recipientFile, MemberAddressLookup lookup, char *to,
                   size_t toSize, char *accepted, size_t acceptedSize) {
  StdioFile file(fopen(recipientFile, "r"));
  if (!file)
    return -1;
  to[0] = '\0';
  accepted[0] = '\0';
  int count = 0;
  static char name[RECIPIENT_LINE_SIZE];
  while (fgets(name, sizeof name, file.get()) != nullptr) {
    CutLineEnd(name);
    char address[MEMBER_TEXT_SIZE];
    lookup(name, address, sizeof address);
    // A typed address, or a service's, is used as it is.
    if (address[0] == '\0' && strchr(name, '@') != nullptr)
      CopyText(address, name);
    if (address[0] == '\0') {
      NetLog(LOG_NORMAL, "\tMAIL: Unable to find mail address for [%s]", name);
      continue;
    }
    int reply = SendCommand(&mailHost, "RCPT TO:<%s>", address);
    if (Refused(reply)) {
      // A lost connection takes every later recipient with it.
      if (LogSilence(false))
        return 0;
      NetLog(LOG_NORMAL, "\tMAIL: Recipient %s refused - %s", address,
             reply == 0 ? "not sent" : mailHost.szReplyLine);
      continue;
    }
    ++count;
    if (strlen(accepted) + strlen(address) + 2 < acceptedSize) {
      AppendText(accepted, acceptedSize, address);
      AppendText(accepted, acceptedSize, "\n");
    }
    // Past the header's room the message still reaches the others, unnamed.
    if (strlen(to) + strlen(address) + 4 < toSize) {
      if (to[0] != '\0')
        AppendText(to, toSize, ",\r\n ");
      AppendText(to, toSize, address);
    }
  }
  return count;
}

bool SendHeader(const char *sender, const char *to, const char *subject) {
  char date[64], messageId[256], encoded[1024];
  FormatMailDate(date, sizeof date);
  const char *domain = strrchr(sender, '@');
  FormatMessageId(domain != nullptr ? domain + 1 : "localhost", messageId, sizeof messageId);
  EncodeHeaderText(subject, encoded, sizeof encoded);
  static char header[TO_HEADER_SIZE + 2048];
  FormatText(header, "From: %s\r\nTo: %s\r\nSubject: %s\r\nDate: %s\r\nMessage-ID: %s\r\n\r\n",
             sender, to, encoded, date, messageId);
  StartExchange(&mailHost);
  bool sent = SendBytes(&mailHost, header, static_cast<int>(strlen(header)));
  EndExchange(&mailHost);
  return sent;
}

// The server's verdict on the message, which is the only word that it was
// taken.
bool MessageTaken() {
  StartExchange(&mailHost);
  int reply = GetReply(&mailHost);
  if (!Refused(reply))
    return true;
  if (!LogSilence(true))
    NetLog(LOG_NORMAL, "\tMAIL: Message refused by mail host [%d]", reply);
  return false;
}

// Each recipient once the message is theirs.
void LogRecipientsMailed(const char *accepted, const char *subject) {
  const char *line = accepted;
  while (*line != '\0') {
    const char *end = strchr(line, '\n');
    NetLog(LOG_NORMAL, "\tRecipient %.*s mailed concerning %s", static_cast<int>(end - line), line,
           subject);
    line = end + 1;
  }
}

void Quit() {
  if (Refused(LeaveConversation(&mailHost, "QUIT")))
    NetLog(LOG_NORMAL, "\tMAIL: Could not perform QUIT at mail host");
}

// Where the mail host listens and how: a port written with the host wins
// over the "Port" setting, and the port decides the protection unless the
// "Security" setting names one.
bool ReadMailLink(const char *host, MailLink *link) {
  if (!ParseSiteAddress(host, &link->address) || link->address.szUser[0] != '\0' ||
      link->address.szScheme[0] != '\0' || link->address.szPath[0] != '\0') {
    NetLog(LOG_NORMAL, "\tMAIL: Connection to [%s] failed", host);
    return false;
  }
  FormatSiteHost(link->address, link->szHostText, sizeof link->szHostText);
  CopyText(link->szPort,
           link->address.szPort[0] != '\0' ? link->address.szPort : mailAccount.szPort);
  link->security = MailSecurity(mailAccount.security, atol(link->szPort));
  return true;
}

// Connected, protected as asked, greeted, logged in; false, logged, and the
// conversation left, when not.
bool OpenMailLink(MailLink *link) {
  if (!ConnectConversation(&mailHost, link->szHostText, link->szPort, ReplyRule::Numbered)) {
    NetLog(LOG_NORMAL, "\tMAIL: Connection to [%s] failed", link->szHostText);
    return false;
  }
  LogSocketUse(mailHost, "MAIL");
  if (link->security == LinkSecurity::Tls) {
    if (!SecureConversation(&mailHost, link->address.szHost)) {
      CloseConversation(&mailHost);
      return false;
    }
    link->bSecured = true;
  }
  // A mail host that refuses to talk says so in its greeting (554); the
  // message must not go out as if it had said yes.
  int greeting = ReadGreeting(&mailHost);
  if (greeting != 2) {
    if (!LogSilence(false))
      NetLog(LOG_NORMAL, "\tMAIL: Mail host %s refused the connection - %s", link->szHostText,
             mailHost.szReplyLine);
    Abandon();
    return false;
  }
  bool ready = Greet() && (link->security != LinkSecurity::StartTls || StartTls(link)) &&
               (mailAccount.szUser[0] == '\0' || LogIn(*link));
  if (!ready)
    Abandon();
  return ready;
}

} // namespace

int SendMail(const char *host, const char *messageFile, MemberAddressLookup lookup) {
  char sender[SENDER_SIZE];
  BuildSender(sender);

  char subjectFile[MAX_PATH_TEXT], subject[SUBJECT_SIZE];
  SiblingFile(messageFile, ".sub", subjectFile, sizeof subjectFile);
  if (!ReadSubject(subjectFile, subject)) {
    NetLog(LOG_NORMAL, "\tMAIL: Unable to open subject file [%s]", subjectFile);
    return -1;
  }

  static MailLink link;
  link = MailLink{};
  if (!ReadMailLink(host, &link) || !OpenMailLink(&link))
    return -1;

  // Angle brackets: strict servers refuse a bare address.
  int reply = SendCommand(&mailHost, "MAIL FROM:<%s>", sender);
  if (Refused(reply)) {
    if (!LogSilence(false))
      NetLog(LOG_NORMAL, "\tMAIL: Could not perform MAIL FROM %s [%d]", sender, reply);
    return Abandon();
  }

  char recipientFile[MAX_PATH_TEXT];
  SiblingFile(messageFile, ".rec", recipientFile, sizeof recipientFile);
  static char to[TO_HEADER_SIZE], accepted[ACCEPTED_SIZE];
  int count = SendRecipients(recipientFile, lookup, to, sizeof to, accepted, sizeof accepted);
  if (count < 0) {
    NetLog(LOG_NORMAL, "\tMAIL: Unable to open recipient file [%s]", recipientFile);
    return Abandon();
  }
  if (count == 0) {
    NetLog(LOG_NORMAL, "\tMAIL: No valid Recipients found - aborting");
    return Abandon();
  }

  // 354 (class 3) is the server's go-ahead; nothing else lets the text in.
  reply = SendCommand(&mailHost, "DATA");
  if (reply != 3) {
    if (!LogSilence(false))
      NetLog(LOG_NORMAL, "\tMAIL: Could not perform DATA at mail host [%d]", reply);
    return Abandon();
  }
  if (!SendHeader(sender, to, subject)) {
    NetLog(LOG_NORMAL, "\tMAIL: Could not perform SUBJECT at mail host [%s]", subject);
    return Abandon();
  }
  // Leaving without the end marker makes the server drop the message: a
  // message cut short is never delivered as if it were whole.
  StdioFile message(fopen(messageFile, "r"));
  if (!message) {
    NetLog(LOG_NORMAL, "\tMAIL: Unable to open message file [%s]", messageFile);
    CloseConversation(&mailHost);
    return -1;
  }
  int lines = 0;
  BodyResult body = SendMessageBody(&mailHost, message.get(), &lines);
  message.reset();
  if (body == BodyResult::SendFailed) {
    NetLog(LOG_NORMAL, "\tMAIL: Could not perform data send at mail host");
    return Abandon();
  }
  if (body == BodyResult::ReadFailed) {
    NetLog(LOG_NORMAL, "\tMAIL: Unable to read message file [%s]", messageFile);
    CloseConversation(&mailHost);
    return -1;
  }
  bool taken = MessageTaken();
  if (taken)
    LogRecipientsMailed(accepted, subject);
  if (taken)
    Quit();
  else
    Abandon();
  return taken ? 0 : -1;
}
