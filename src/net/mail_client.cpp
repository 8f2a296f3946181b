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
#include "platform/profile/file_names.h"
#include "platform/text/bounded_text.h"

#include <cstring>
#include <ctime>
#include <random>

namespace {

constexpr size_t SUBJECT_SIZE = 256;       // the subject's first line, at most 255 characters
constexpr size_t RECIPIENT_LINE_SIZE = 8192;
constexpr size_t SENDER_SIZE = sizeof Options.szUsername + sizeof Options.szMailHost + 1;
constexpr size_t TO_HEADER_SIZE = 8192;

// The refusal classes: 4 and 5 refuse, and 0 means no answer came at all,
// which is no more an acceptance than a refusal is.
bool Refused(int reply) { return reply == 0 || reply >= 4; }

// The conversation of the message being sent.
Conversation mailHost;

int Abandon() {
  CloseConversation(&mailHost);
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

// RCPT TO for every recipient line that names an address; the accepted
// addresses go into to, comma-separated on folded lines. -1 when the file
// does not open, else the number accepted.
int SendRecipients(const char *recipientFile, MemberAddressLookup lookup, const char *subject,
                   char *to, size_t toSize) {
  StdioFile file(fopen(recipientFile, "r"));
  if (!file)
    return -1;
  to[0] = '\0';
  int accepted = 0;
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
      NetLog(LOG_NORMAL, "\tMAIL: Could not perform RCPT TO at mail host [%d]", reply);
      continue;
    }
    NetLog(LOG_NORMAL, "\tRecipient %s mailed concerning %s", address, subject);
    ++accepted;
    // Past the header's room the message still reaches the others, unnamed.
    if (strlen(to) + strlen(address) + 4 < toSize) {
      if (to[0] != '\0')
        AppendText(to, toSize, ",\r\n ");
      AppendText(to, toSize, address);
    }
  }
  return accepted;
}

bool SendHeader(const char *host, const char *sender, const char *to,
                const char *subject) {
  char date[64], messageId[256], encoded[1024];
  FormatMailDate(date, sizeof date);
  FormatMessageId(host, messageId, sizeof messageId);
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
  if (Refused(reply)) {
    NetLog(LOG_NORMAL, "\tMAIL: Message refused by mail host [%d]", reply);
    return false;
  }
  return true;
}

void Quit() {
  if (Refused(LeaveConversation(&mailHost, "QUIT")))
    NetLog(LOG_NORMAL, "\tMAIL: Could not perform QUIT at mail host");
}

} // namespace

int SendMail(const char *host, const char *messageFile, MemberAddressLookup lookup) {
  char sender[SENDER_SIZE];
  FormatText(sender, "%s@%s", Options.szUsername, host);

  char subjectFile[MAX_PATH_TEXT], subject[SUBJECT_SIZE];
  SiblingFile(messageFile, ".sub", subjectFile, sizeof subjectFile);
  if (!ReadSubject(subjectFile, subject)) {
    NetLog(LOG_NORMAL, "\tMAIL: Unable to open subject file [%s]", subjectFile);
    return -1;
  }

  int greeting = OpenConversation(&mailHost, host, "MAIL", ReplyRule::Numbered, "MAIL");
  if (greeting < 0) {
    NetLog(LOG_NORMAL, "\tMAIL: Connection to [%s] failed", host);
    return -1;
  }
  // A mail host that refuses to talk says so in its greeting (554); the
  // message must not go out as if it had said yes.
  if (greeting != 2) {
    NetLog(LOG_NORMAL, "\tMAIL: mail host refused the connection - %s", mailHost.szReplyLine);
    LeaveConversation(&mailHost, "QUIT");
    return -1;
  }

  int reply = SendCommand(&mailHost, "HELO %s", host);
  if (Refused(reply)) {
    NetLog(LOG_NORMAL, "\tMAIL: Could not perform HELO at mail host [%d]", reply);
    return Abandon();
  }
  // Angle brackets: strict servers refuse a bare address.
  reply = SendCommand(&mailHost, "MAIL FROM:<%s>", sender);
  if (Refused(reply)) {
    NetLog(LOG_NORMAL, "\tMAIL: Could not perform MAIL FROM %s [%d]", sender, reply);
    return Abandon();
  }

  char recipientFile[MAX_PATH_TEXT];
  SiblingFile(messageFile, ".rec", recipientFile, sizeof recipientFile);
  static char to[TO_HEADER_SIZE];
  int accepted = SendRecipients(recipientFile, lookup, subject, to, sizeof to);
  if (accepted < 0) {
    NetLog(LOG_NORMAL, "\tMAIL: Unable to open recipient file [%s]", recipientFile);
    return Abandon();
  }
  if (accepted == 0) {
    NetLog(LOG_NORMAL, "\tMAIL: No valid Recipients found - aborting");
    return Abandon();
  }

  // 354 (class 3) is the server's go-ahead; nothing else lets the text in.
  reply = SendCommand(&mailHost, "DATA");
  if (reply != 3) {
    NetLog(LOG_NORMAL, "\tMAIL: Could not perform DATA at mail host [%d]", reply);
    return Abandon();
  }
  if (!SendHeader(host, sender, to, subject)) {
    NetLog(LOG_NORMAL, "\tMAIL: Could not perform SUBJECT at mail host [%s]", subject);
    return Abandon();
  }
  // Leaving without the end marker makes the server drop the message: a
  // message cut short is never delivered as if it were whole.
  StdioFile message(fopen(messageFile, "r"));
  if (!message) {
    NetLog(LOG_NORMAL, "\tMAIL: Unable to open message file [%s]", messageFile);
    return Abandon();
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
    return Abandon();
  }
  bool taken = MessageTaken();
  Quit();
  return taken ? 0 : -1;
}
