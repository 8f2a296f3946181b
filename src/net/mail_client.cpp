// The mail sender: one SMTP conversation per message, connect to quit, and
// the special-service requests that are sent through it. The subject and
// recipients come from the ".sub" and ".rec" files the mail dialog writes
// beside the message file.
#include "net/mail_client.h"

#include "config/mail_lists.h"
#include "config/options_record.h"
#include "config/settings_files.h"
#include "config/stdio_file.h"
#include "net/reply_reader.h"
#include "net/socket_calls.h"
#include "platform/profile/file_names.h"
#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"
#include "session/session_log.h"

#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>

namespace {

constexpr size_t SUBJECT_SIZE = 256;       // the subject's first line, at most 255 characters
constexpr size_t RECIPIENT_LINE_SIZE = 8192;
constexpr size_t SENDER_SIZE = sizeof Options.szUsername + sizeof Options.szMailHost + 1;
constexpr size_t TO_HEADER_SIZE = 8192;
constexpr size_t BODY_BLOCK = 4096;

// The refusal classes: 4 and 5 refuse, and 0 means no answer came at all,
// which is no more an acceptance than a refusal is.
bool Refused(int reply) { return reply == 0 || reply >= 4; }

int Abandon(SocketHandle s) {
  ReleaseSocket(s);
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
int SendRecipients(SocketHandle s, const char *recipientFile, const char *subject, char *to,
                   size_t toSize) {
  StdioFile file(fopen(recipientFile, "r"));
  if (!file)
    return -1;
  to[0] = '\0';
  int accepted = 0;
  static char name[RECIPIENT_LINE_SIZE];
  while (fgets(name, sizeof name, file.get()) != nullptr) {
    CutLineEnd(name);
    char address[MEMBER_TEXT_SIZE];
    GetMemberAddress(name, address);
    // A typed address, or a service's, is used as it is.
    if (address[0] == '\0' && strchr(name, '@') != nullptr)
      CopyText(address, name);
    if (address[0] == '\0') {
      LogMessage(LOG_NORMAL, "\tMAIL: Unable to find mail address for [%s]", name);
      continue;
    }
    int reply = SendCommand(s, "RCPT TO:<%s>", address);
    if (Refused(reply)) {
      LogMessage(LOG_NORMAL, "\tMAIL: Could not perform RCPT TO at mail host [%d]", reply);
      continue;
    }
    LogMessage(LOG_NORMAL, "\tRecipient %s mailed concerning %s", address, subject);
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

bool SendHeader(SocketHandle s, const char *host, const char *sender, const char *to,
                const char *subject) {
  char date[64], messageId[256], encoded[1024];
  FormatMailDate(date, sizeof date);
  FormatMessageId(host, messageId, sizeof messageId);
  EncodeHeaderText(subject, encoded, sizeof encoded);
  static char header[TO_HEADER_SIZE + 2048];
  FormatText(header, "From: %s\r\nTo: %s\r\nSubject: %s\r\nDate: %s\r\nMessage-ID: %s\r\n\r\n",
             sender, to, encoded, date, messageId);
  StartReplyDeadline();
  int length = static_cast<int>(strlen(header));
  return SendData(s, header, length) == length;
}

// Carries the body's lines to the wire: every line end (line feed, CR LF,
// or a lone carriage return) as CR LF, and a full stop that starts a line
// doubled, so that no line of the text can end the message early.
class BodyEncoder {
public:
  // Encodes length bytes into out (room for 2 * length bytes); returns the
  // encoded length.
  int Encode(const char *in, size_t length, char *out) {
    int used = 0;
    for (size_t at = 0; at < length; ++at) {
      char c = in[at];
      bool afterCarriageReturn = afterCarriageReturn_;
      afterCarriageReturn_ = false;
      if (c == '\n' && afterCarriageReturn)
        continue;
      if (c == '\r' || c == '\n') {
        out[used++] = '\r';
        out[used++] = '\n';
        atLineStart_ = true;
        afterCarriageReturn_ = c == '\r';
        continue;
      }
      if (atLineStart_ && c == '.')
        out[used++] = '.';
      out[used++] = c;
      atLineStart_ = false;
    }
    return used;
  }

private:
  bool atLineStart_ = true;
  bool afterCarriageReturn_ = false;
};

enum class BodyResult { Sent, SendFailed, ReadFailed };

// Each block has the user's time-out as its own limit: a long message on a
// slow link is not cut short, a link that stops moving is.
BodyResult SendBody(SocketHandle s, FILE *file) {
  static char block[BODY_BLOCK], wire[2 * BODY_BLOCK];
  BodyEncoder encoder;
  for (;;) {
    size_t read = fread(block, 1, sizeof block, file);
    if (read > 0) {
      int length = encoder.Encode(block, read, wire);
      StartReplyDeadline();
      if (SendData(s, wire, length) != length)
        return BodyResult::SendFailed;
    }
    if (read < sizeof block)
      return ferror(file) != 0 ? BodyResult::ReadFailed : BodyResult::Sent;
  }
}

// The end marker, then the server's verdict on the message, which is the
// only word that it was taken.
bool EndMessage(SocketHandle s) {
  static const char marker[] = "\r\n.\r\n";
  StartReplyDeadline();
  int length = static_cast<int>(strlen(marker));
  int reply = SendData(s, marker, length) == length ? GetReply(s) : 0;
  if (Refused(reply)) {
    LogMessage(LOG_NORMAL, "\tMAIL: Message refused by mail host [%d]", reply);
    return false;
  }
  return true;
}

void Quit(SocketHandle s) {
  BeginFarewell();
  int reply = SendCommand(s, "QUIT");
  EndFarewell();
  if (Refused(reply))
    LogMessage(LOG_NORMAL, "\tMAIL: Could not perform QUIT at mail host");
}

// The service's text with "%User%" as the user's mail address, so that a
// service's answer comes back to the user; in the message, "\n" starts a
// new line, as a request of several commands needs and one profile value
// cannot hold.
std::string PrepareServiceText(const char *text, bool lines) {
  char user[sizeof Options.szUsername + sizeof Options.szLoginSite + 1];
  FormatText(user, "%s@%s", Options.szUsername, Options.szLoginSite);
  std::string prepared;
  for (const char *c = text; *c != '\0';) {
    if (strncmp(c, "%User%", 6) == 0) {
      prepared += user;
      c += 6;
    } else if (lines && c[0] == '\\' && c[1] == 'n') {
      prepared += '\n';
      c += 2;
    } else {
      prepared += *c++;
    }
  }
  return prepared;
}

// Writes the text and a line end into the request file of that name in the
// Mail directory, replacing it; the path goes into path.
bool WriteServiceFile(const char *name, const std::string &text, char *path, size_t size) {
  char built[MAX_PATH_TEXT];
  FormatText(built, "%s/%s", szMailDir, name);
  ResolveFileCase(built, path, size);
  StdioFile file(fopen(path, "w"));
  if (!file)
    return false;
  bool written = fputs(text.c_str(), file.get()) >= 0 && fputc('\n', file.get()) != EOF;
  return fclose(file.release()) == 0 && written;
}

} // namespace

int SendMail(const char *host, const char *messageFile) {
  char sender[SENDER_SIZE];
  FormatText(sender, "%s@%s", Options.szUsername, host);

  char subjectFile[MAX_PATH_TEXT], subject[SUBJECT_SIZE];
  SiblingFile(messageFile, ".sub", subjectFile, sizeof subjectFile);
  if (!ReadSubject(subjectFile, subject)) {
    LogMessage(LOG_NORMAL, "\tMAIL: Unable to open subject file [%s]", subjectFile);
    return -1;
  }

  SocketHandle s = ConnectService(host, "MAIL", "TCP");
  if (s == kNoSocket) {
    LogMessage(LOG_NORMAL, "\tMAIL: Connection to [%s] failed", host);
    return -1;
  }
  if (SockLocalAddress(s, &saLocal) < 0) {
    LogSocketError("getsockname", SockLastError());
    return Abandon(s);
  }
  char dotted[16];
  SockFormatAddress(saLocal.address, dotted, sizeof dotted);
  LogMessage(LOG_NORMAL, "\tMAIL using socket %u from %s port %u", s, dotted, saLocal.port);

  // A server may announce a delay with 1xx replies before its greeting;
  // they share the greeting's one deadline. HELO tells whether it talks.
  StartReplyDeadline();
  int reply = GetReply(s);
  while (reply == 1 && bCancelled == 0)
    reply = GetReply(s);

  reply = SendCommand(s, "HELO %s", host);
  if (Refused(reply)) {
    LogMessage(LOG_NORMAL, "\tMAIL: Could not perform HELO at mail host [%d]", reply);
    return Abandon(s);
  }
  // Angle brackets: strict servers refuse a bare address.
  reply = SendCommand(s, "MAIL FROM:<%s>", sender);
  if (Refused(reply)) {
    LogMessage(LOG_NORMAL, "\tMAIL: Could not perform MAIL FROM %s [%d]", sender, reply);
    return Abandon(s);
  }

  char recipientFile[MAX_PATH_TEXT];
  SiblingFile(messageFile, ".rec", recipientFile, sizeof recipientFile);
  static char to[TO_HEADER_SIZE];
  int accepted = SendRecipients(s, recipientFile, subject, to, sizeof to);
  if (accepted < 0) {
    LogMessage(LOG_NORMAL, "\tMAIL: Unable to open recipient file [%s]", recipientFile);
    return Abandon(s);
  }
  if (accepted == 0) {
    LogMessage(LOG_NORMAL, "\tMAIL: No valid Recipients found - aborting");
    return Abandon(s);
  }

  // 354 (class 3) is the server's go-ahead; nothing else lets the text in.
  reply = SendCommand(s, "DATA");
  if (reply != 3) {
    LogMessage(LOG_NORMAL, "\tMAIL: Could not perform DATA at mail host [%d]", reply);
    return Abandon(s);
  }
  if (!SendHeader(s, host, sender, to, subject)) {
    LogMessage(LOG_NORMAL, "\tMAIL: Could not perform SUBJECT at mail host [%s]", subject);
    return Abandon(s);
  }
  // Leaving without the end marker makes the server drop the message: a
  // message cut short is never delivered as if it were whole.
  StdioFile message(fopen(messageFile, "r"));
  if (!message) {
    LogMessage(LOG_NORMAL, "\tMAIL: Unable to open message file [%s]", messageFile);
    return Abandon(s);
  }
  BodyResult body = SendBody(s, message.get());
  message.reset();
  if (body == BodyResult::SendFailed) {
    LogMessage(LOG_NORMAL, "\tMAIL: Could not perform data send at mail host");
    return Abandon(s);
  }
  if (body == BodyResult::ReadFailed) {
    LogMessage(LOG_NORMAL, "\tMAIL: Unable to read message file [%s]", messageFile);
    return Abandon(s);
  }
  bool taken = EndMessage(s);
  Quit(s);
  ReleaseSocket(s);
  return taken ? 0 : -1;
}

bool RequestService(const char *service) {
  char address[MEMBER_TEXT_SIZE], subject[SUBJECT_SIZE];
  static char message[8192];
  ReadProfileString(szServicesFile, service, "Address", "", address, sizeof address);
  ReadProfileString(szServicesFile, service, "Subject", "", subject, sizeof subject);
  ReadProfileString(szServicesFile, service, "Message", "", message, sizeof message);
  // Without an address the request could reach nobody.
  if (address[0] == '\0') {
    LogMessage(LOG_NORMAL, "\tMAIL: No address for service [%s]", service);
    return false;
  }
  std::error_code ignored;
  std::filesystem::create_directory(szMailDir, ignored);
  char recipients[MAX_PATH_TEXT], subjects[MAX_PATH_TEXT], text[MAX_PATH_TEXT];
  const char *failed = nullptr;
  if (!WriteServiceFile("Service.Rec", PrepareServiceText(address, false), recipients,
                        sizeof recipients))
    failed = recipients;
  else if (!WriteServiceFile("Service.Sub", PrepareServiceText(subject, false), subjects,
                             sizeof subjects))
    failed = subjects;
  else if (!WriteServiceFile("Service.Txt", PrepareServiceText(message, true), text, sizeof text))
    failed = text;
  if (failed != nullptr) {
    LogMessage(LOG_NORMAL, "\tMAIL: Unable to write request file [%s]", failed);
    return false;
  }
  return SendMail(Options.szMailHost, text) == 0;
}
