// Connecting to a service, sending data, lines and commands, closing, and
// the reply time-out. The reply reader (reply_reader.cpp) shares the state.
#include "net/socket_calls.h"

#include "config/options_record.h"
#include "config/settings_files.h"
#include "net/reply_reader.h"
#include "platform/text/bounded_text.h"
#include "platform/text/text_compare.h"
#include "platform/tls/tls.h"
#include "platform/ui/event_loop.h"
#include "session/session_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>

int16_t bCancelled = 0;
int16_t bReplyTimedOut = 0;
int16_t bReplyLost = 0;
int32_t lExchangeLines = 0;
int16_t nCommandBusy = 0;
int16_t nReplyCode = 0;
char szReplyLine[REPLY_LINE_SIZE];
int16_t nReplyDepth = 0;
SockAddress saLocal;
SockAddress saRemote;

namespace {

// 64 KiB pieces keep a fast link busy with few calls; a slow link takes
// what it can per call either way.
constexpr int SEND_PIECE = 65536;
constexpr size_t COMMAND_SIZE = 500; // 499 characters and the terminator
constexpr size_t SITE_HOST_SIZE = 256;
constexpr size_t SITE_PORT_SIZE = 8;

// The running exchange's deadline on MillisecondClock; 0 while none runs,
// NO_DEADLINE while one runs without a time-out.
constexpr long long NO_DEADLINE = -1;
long long replyDeadline = 0;
bool bLeaving = false; // farewell deadlines
int lastNetError = 0;  // of the last failed NetSend or NetRecv

struct ServiceEntry {
  const char *name;
  uint16_t port;
};

// For systems whose service database lacks these names.
constexpr ServiceEntry kServiceTable[] = {
    {"FTP", 21}, {"MAIL", 25}, {"FINGER", 79}, {"NNTP", 119},
    {"TEST", 17}, {"GOPHER", 70}, {"WWW", 80},
};

uint16_t ServicePort(const char *service, const char *protocol) {
  uint16_t port = SockServicePort(service, protocol);
  if (port != 0)
    return port;
  long number = DecimalPrefix(service, static_cast<int>(strlen(service)));
  if (number > 65535)
    return 0;
  if (number != 0)
    return static_cast<uint16_t>(number);
  for (const ServiceEntry &entry : kServiceTable)
    if (EqualNoCase(entry.name, service))
      return entry.port;
  return 0;
}

// The parts of a site text: host, host:port, [IPv6 address], [IPv6
// address]:port, or a bare IPv6 literal (two colons or more, no brackets).
// port is empty when the site names none; false when the text is none of
// these.
bool SplitSite(const char *site, char (&host)[SITE_HOST_SIZE], char (&port)[SITE_PORT_SIZE]) {
  CopyText(port, "");
  const char *colon = strchr(site, ':');
  if (site[0] == '[') {
    const char *close = strchr(site, ']');
    if (close == nullptr)
      return false;
    CopyTextN(host, sizeof host, site + 1, static_cast<size_t>(close - site - 1));
    if (close[1] == '\0')
      return host[0] != '\0';
    if (close[1] != ':')
      return false;
    colon = close + 1;
  } else if (colon == nullptr || strchr(colon + 1, ':') != nullptr) {
    CopyText(host, site);
    return host[0] != '\0';
  } else {
    CopyTextN(host, sizeof host, site, static_cast<size_t>(colon - site));
  }
  const char *digits = colon + 1;
  size_t length = strlen(digits);
  if (length == 0 || length >= sizeof port || strspn(digits, "0123456789") != length ||
      atol(digits) < 1 || atol(digits) > 65535)
    return false;
  CopyText(port, digits);
  return host[0] != '\0';
}

// Every address of host, numeric ones without asking the resolver; 0 when
// there is none. A resolver that does not answer counts as the time-out's
// end: it would otherwise hold a batch run for as long as it likes.
int HostAddresses(const char *host, SockAddress (&addresses)[SOCK_MAX_ADDRESSES]) {
  if (SockParseNumeric(host, &addresses[0]))
    return 1;
  int count = SockResolveHostAll(host, addresses, SOCK_MAX_ADDRESSES, Options.nTimeout * 1000LL);
  if (count < 0) {
    LogMessage(LOG_NORMAL, "\tName look-up of %s gave no answer in %d seconds", host,
               Options.nTimeout);
    return 0;
  }
  return count;
}

// One attempt at one address; the socket, or kNoSocket after logging why.
SocketHandle ConnectAddress(const SockAddress &address, int kind, int protocolNumber) {
  SocketHandle s = SockCreate(kind, protocolNumber, address.family);
  if (s == kNoSocket) {
    LogSocketError("Create socket", SockLastError());
    return kNoSocket;
  }
  char numeric[SOCK_ADDRESS_TEXT];
  SockFormatNumeric(address, numeric, sizeof numeric);
  LogMessage(LOG_NORMAL, "\tConnecting to %s", numeric);
  // A host that never answers would otherwise hold the step for minutes.
  if (SockConnect(s, address, Options.nTimeout * 1000LL) < 0) {
    LogSocketError("Connect failed", SockLastError());
    SockClose(s);
    return kNoSocket;
  }
  LogMessage(LOG_NORMAL, "\tConnected to %s Port %u", numeric, address.port);
  return s;
}

// The certificates the user trusts besides the system's authorities.
void TrustDirectory(char *buffer, size_t size) {
  std::filesystem::path directory = std::filesystem::path(szModulePath).parent_path() / "certs";
  CopyText(buffer, size, directory.c_str());
}

} // namespace

long DecimalPrefix(const char *text, int count) {
  // Beyond this a number from a server can only be out of range: it stays
  // there instead of overflowing.
  constexpr long kOutOfRange = 1000000000L;
  int at = 0;
  while (at < count && (text[at] == ' ' || text[at] == '\t'))
    ++at;
  long value = 0;
  for (; at < count && text[at] >= '0' && text[at] <= '9'; ++at)
    value = value >= kOutOfRange ? kOutOfRange : value * 10 + (text[at] - '0');
  return value;
}

void LogSocketError(const char *operation, int error) {
  char text[256];
  FormatText(text, "\tError: %s - Return code %d", operation, error);
  LogMessage(LOG_NORMAL, "%s", text);
}

SocketHandle ConnectService(const char *site, const char *service, const char *protocol) {
  saRemote = SockAddress{SOCK_FAMILY_IPV4, 0, 0, {}};
  char host[SITE_HOST_SIZE];
  char port[SITE_PORT_SIZE];
  if (!SplitSite(site, host, port)) {
    LogMessage(LOG_NORMAL, "\tCan't get [%s] host entry", site);
    return kNoSocket;
  }
  // A port written in the site is the one the user means for it.
  saRemote.port = ServicePort(port[0] != '\0' ? port : service, protocol);
  if (saRemote.port == 0) {
    LogMessage(LOG_NORMAL, "\tCan't get [%s] service entry", service);
    return kNoSocket;
  }
  SockAddress addresses[SOCK_MAX_ADDRESSES];
  int count = HostAddresses(host, addresses);
  if (count == 0) {
    LogMessage(LOG_NORMAL, "\tCan't get [%s] host entry", site);
    return kNoSocket;
  }
  int protocolNumber = SockProtocolNumber(protocol);
  if (protocolNumber < 0 && EqualNoCase(protocol, "TCP"))
    protocolNumber = 6;
  if (protocolNumber < 0) {
    LogMessage(LOG_NORMAL, "\tCan't get [%s] protocol entry", protocol);
    return kNoSocket;
  }
  int kind = strcmp(protocol, "udp") == 0 ? SOCK_KIND_DATAGRAM : SOCK_KIND_STREAM;
  // A name with several addresses (IPv6 and IPv4, or several hosts) is
  // reached at the first that answers.
  for (int i = 0; i < count && bCancelled == 0; ++i) {
    addresses[i].port = saRemote.port;
    SocketHandle s = ConnectAddress(addresses[i], kind, protocolNumber);
    if (s != kNoSocket) {
      saRemote = addresses[i];
      return s;
    }
  }
  return kNoSocket;
}

int SendData(SocketHandle s, const char *buffer, int length) {
  int offset = 0;
  while (offset < length) {
    int remaining = length - offset;
    int64_t limit = ReplyWaitLimit();
    if (limit < 0)
      return -1;
    int sent = NetSend(s, buffer + offset, remaining < SEND_PIECE ? remaining : SEND_PIECE, limit);
    LogMessage(LOG_DETAIL, "\t\tSocket[%u] ToSend %d Sent %d", s, remaining, sent);
    if (sent <= 0) {
      if (NetLastError() == ETIMEDOUT)
        NoteReplyTimeOut();
      else
        LogSocketError("Send", NetLastError());
      bReplyLost = 1;
      return sent;
    }
    offset += sent;
  }
  return length;
}

int SendLine(SocketHandle s, const char *text) {
  if (s == kNoSocket)
    return -1;
  if (nCommandBusy != 0) {
    LogMessage(LOG_NORMAL, "\tCommand in progress, ignored");
    return -1;
  }
  // A name taken from a listing or a settings file could carry a line
  // break and with it a second command of its own: such a line never goes
  // out. The text itself is not logged, as it may be a password.
  if (strpbrk(text, "\r\n") != nullptr) {
    LogMessage(LOG_NORMAL, "\tLine break inside a command, not sent");
    return -1;
  }
  ++nCommandBusy;
  // Servers want carriage return and line feed; some ignore a line that
  // ends with a bare line feed.
  char line[COMMAND_SIZE + 2];
  FormatText(line, "%s\r\n", text);
  int result = SendData(s, line, static_cast<int>(strlen(line)));
  EndCommandBusy();
  return result;
}

int SendCommand(SocketHandle s, const char *format, ...) {
  char command[COMMAND_SIZE];
  va_list args;
  va_start(args, format);
  FormatTextV(command, sizeof command, format, args);
  va_end(args);
  nReplyCode = 0;
  StartReplyDeadline();
  if (Options.Verbose != 0) {
    if (strncmp(command, "PASS ", 5) == 0)
      LogMessage(LOG_DETAIL, "\t\tPassword sent");
    else
      LogMessage(LOG_DETAIL, "\t\t%s", command);
  }
  if (s == kNoSocket || SendLine(s, command) == -1) {
    EndReplyDeadline();
    return 0;
  }
  return GetReply(s);
}

SocketHandle ReleaseSocket(SocketHandle s) {
  if (s == kNoSocket)
    return kNoSocket;
  if (SockIsBlocking()) {
    LogMessage(LOG_NORMAL, "\t[%u] Cancelled blocking call", s);
    SockCancelBlockingCall();
  }
  TlsEnd(s);
  if (SockClose(s) < 0 && Options.Verbose != 0) {
    LogSocketError("closesocket", SockLastError());
    LogMessage(LOG_NORMAL, "\t[%u] Failed to close socket.", s);
  }
  return kNoSocket;
}

int NetSend(SocketHandle s, const void *data, int length, int64_t limit) {
  bool secure = TlsActive(s);
  int sent = secure ? TlsSend(s, data, length, limit) : SockSend(s, data, length, limit);
  if (sent < 0)
    lastNetError = secure ? TlsLastError() : SockLastError();
  return sent;
}

int NetRecv(SocketHandle s, void *buffer, int length, int flags, int64_t limit) {
  int received = 0;
  if (!TlsActive(s)) {
    received = SockRecv(s, buffer, length, flags, limit);
    if (received < 0)
      lastNetError = SockLastError();
    return received;
  }
  received = (flags & SOCK_PEEK) != 0 ? TlsPeek(s, buffer, length, limit)
                                      : TlsRecv(s, buffer, length, limit);
  if (received < 0)
    lastNetError = TlsLastError();
  return received;
}

int NetLastError() { return lastNetError; }

bool StartTlsSession(SocketHandle s, const char *site, SocketHandle resumeFrom) {
  char host[SITE_HOST_SIZE];
  char port[SITE_PORT_SIZE];
  if (!SplitSite(site, host, port))
    CopyText(host, site);
  char trust[MAX_PATH_TEXT];
  TrustDirectory(trust, sizeof trust);
  char reason[256];
  StartReplyDeadline();
  int64_t limit = ReplyWaitLimit();
  TlsResult result = TlsResult::Failed;
  if (limit >= 0 && resumeFrom != kNoSocket)
    result = TlsResume(s, resumeFrom, limit, reason, sizeof reason);
  else if (limit >= 0)
    result = TlsStart(s, host, trust, limit, reason, sizeof reason);
  EndReplyDeadline();
  if (result == TlsResult::NotTrusted) {
    LogMessage(LOG_NORMAL, "\tTLS: certificate of %s not trusted - %s", host, reason);
    return false;
  }
  if (result == TlsResult::Failed) {
    if (limit >= 0 && TlsLastError() == ETIMEDOUT)
      NoteReplyTimeOut();
    else if (limit >= 0 && bCancelled == 0 && reason[0] != '\0')
      LogMessage(LOG_NORMAL, "\tTLS: handshake with %s failed - %s", host, reason);
    else if (limit >= 0 && bCancelled == 0)
      LogSocketError("TLS handshake", TlsLastError());
    return false;
  }
  // Once per connection: a data connection only repeats what its control
  // connection said.
  if (Options.Verbose != 0 && resumeFrom == kNoSocket) {
    char description[128];
    TlsDescribe(s, description, sizeof description);
    LogMessage(LOG_DETAIL, "\t\tTLS: %s", description);
  }
  return true;
}

void StartReplyDeadline() {
  bReplyTimedOut = 0;
  bReplyLost = 0;
  lExchangeLines = 0;
  if (bLeaving)
    replyDeadline = MillisecondClock() + FAREWELL_MILLISECONDS;
  else if (Options.nTimeout > 0)
    replyDeadline = MillisecondClock() + Options.nTimeout * 1000LL;
  else
    replyDeadline = NO_DEADLINE;
}

void BeginFarewell() { bLeaving = true; }

void EndFarewell() { bLeaving = false; }

void ContinueReplyDeadline() {
  if (replyDeadline == 0)
    StartReplyDeadline();
}

void EndReplyDeadline() { replyDeadline = 0; }

int64_t ReplyWaitLimit() {
  if (bReplyTimedOut != 0)
    return -1;
  if (replyDeadline == 0 || replyDeadline == NO_DEADLINE)
    return 0;
  long long left = replyDeadline - MillisecondClock();
  if (left <= 0) {
    NoteReplyTimeOut();
    return -1;
  }
  return left;
}

void NoteReplyTimeOut() {
  if (bReplyTimedOut != 0)
    return;
  LogMessage(LOG_NORMAL, "\tTimer cancelled blocking call");
  bReplyTimedOut = 1;
  bReplyLost = 1;
}
