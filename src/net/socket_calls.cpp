// Connecting to a service, sending and receiving through TLS when a socket
// has it, the TLS handshakes, and closing.
#include "net/socket_calls.h"

#include "config/options_record.h"
#include "config/settings_files.h"
#include "net/net_reports.h"
#include "net/site_address.h"
#include "platform/text/bounded_text.h"
#include "platform/text/text_compare.h"
#include "platform/tls/tls.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

int16_t nCommandBusy = 0;

namespace {

int lastNetError = 0; // of the last failed NetSend or NetRecv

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

// Every address of host, numeric ones without asking the resolver; 0 when
// there is none. A resolver that does not answer counts as the time-out's
// end: it would otherwise hold a batch run for as long as it likes.
int HostAddresses(const char *host, SockAddress (&addresses)[SOCK_MAX_ADDRESSES]) {
  if (SockParseNumeric(host, &addresses[0]))
    return 1;
  int count = SockResolveHostAll(host, addresses, SOCK_MAX_ADDRESSES, Options.nTimeout * 1000LL);
  if (count < 0) {
    NetLog(LOG_NORMAL, "\tName look-up of %s gave no answer in %d seconds", host,
           Options.nTimeout);
    return 0;
  }
  return count;
}

// One attempt at one address; the socket, or kNoSocket after logging why.
SocketHandle ConnectAddress(const char *site, const SockAddress &address, int kind,
                            int protocolNumber) {
  SocketHandle s = SockCreate(kind, protocolNumber, address.family);
  if (s == kNoSocket) {
    LogSocketError("Create socket", SockLastError());
    return kNoSocket;
  }
  char numeric[SOCK_ADDRESS_TEXT];
  SockFormatNumeric(address, numeric, sizeof numeric);
  NetLog(LOG_NORMAL, "\tConnecting to %s", numeric);
  // A host that never answers would otherwise hold the step for minutes.
  if (SockConnect(s, address, Options.nTimeout * 1000LL) < 0) {
    int error = SockLastError();
    LogSocketError("Connect failed", error);
    // The number alone tells a person nothing.
    NetLog(LOG_NORMAL, "\t%s: %s", site, strerror(error));
    SockClose(s);
    return kNoSocket;
  }
  NetLog(LOG_NORMAL, "\tConnected to %s Port %u", numeric, address.port);
  return s;
}

// The end of a handshake: its failure logged, unless the limit or a kill
// ended it.
bool HandshakeEnded(TlsResult result, const char *host, const char *reason, bool *timedOut) {
  *timedOut = false;
  if (result == TlsResult::NotTrusted) {
    NetLog(LOG_NORMAL, "\tTLS: certificate of %s not trusted - %s", host, reason);
    return false;
  }
  if (result != TlsResult::Failed)
    return true;
  if (TlsLastError() == ETIMEDOUT)
    *timedOut = true;
  else if (!NetKilled() && reason[0] != '\0')
    NetLog(LOG_NORMAL, "\tTLS: handshake with %s failed - %s", host, reason);
  else if (!NetKilled())
    LogSocketError("TLS handshake", TlsLastError());
  return false;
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

long long NetClock() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void LogSocketError(const char *operation, int error) {
  NetLog(LOG_NORMAL, "\tError: %s - Return code %d", operation, error);
}

SocketHandle ConnectService(const char *site, const char *service, const char *protocol,
                            SockAddress *remote) {
  SockAddress reached{SOCK_FAMILY_IPV4, 0, 0, {}};
  if (remote != nullptr)
    *remote = reached;
  SiteAddress address;
  if (!ParseSiteAddress(site, &address)) {
    NetLog(LOG_NORMAL, "\tCan't get [%s] host entry", site);
    return kNoSocket;
  }
  // A port written in the site is the one the user means for it.
  reached.port = ServicePort(address.szPort[0] != '\0' ? address.szPort : service, protocol);
  if (remote != nullptr)
    remote->port = reached.port;
  if (reached.port == 0) {
    NetLog(LOG_NORMAL, "\tCan't get [%s] service entry", service);
    return kNoSocket;
  }
  SockAddress addresses[SOCK_MAX_ADDRESSES];
  int count = HostAddresses(address.szHost, addresses);
  if (count == 0) {
    NetLog(LOG_NORMAL, "\tCan't get [%s] host entry", site);
    return kNoSocket;
  }
  int protocolNumber = SockProtocolNumber(protocol);
  if (protocolNumber < 0 && EqualNoCase(protocol, "TCP"))
    protocolNumber = 6;
  if (protocolNumber < 0) {
    NetLog(LOG_NORMAL, "\tCan't get [%s] protocol entry", protocol);
    return kNoSocket;
  }
  int kind = strcmp(protocol, "udp") == 0 ? SOCK_KIND_DATAGRAM : SOCK_KIND_STREAM;
  // A name with several addresses (IPv6 and IPv4, or several hosts) is
  // reached at the first that answers.
  for (int i = 0; i < count && !NetKilled(); ++i) {
    addresses[i].port = reached.port;
    SocketHandle s = ConnectAddress(site, addresses[i], kind, protocolNumber);
    if (s != kNoSocket) {
      if (remote != nullptr)
        *remote = addresses[i];
      return s;
    }
  }
  return kNoSocket;
}

SocketHandle ReleaseSocket(SocketHandle s) {
  if (s == kNoSocket)
    return kNoSocket;
  if (SockIsBlocking()) {
    NetLog(LOG_NORMAL, "\t[%u] Cancelled blocking call", s);
    SockCancelBlockingCall();
  }
  TlsEnd(s);
  if (SockClose(s) < 0 && Options.Verbose != 0) {
    LogSocketError("closesocket", SockLastError());
    NetLog(LOG_NORMAL, "\t[%u] Failed to close socket.", s);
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

void SetNetLastError(int error) { lastNetError = error; }

bool StartTlsSession(SocketHandle s, const char *host, int64_t limit, bool *timedOut) {
  char trust[MAX_PATH_TEXT];
  TrustDirectory(trust, sizeof trust);
  char reason[256] = "";
  TlsResult result = TlsStart(s, host, trust, limit, reason, sizeof reason);
  if (!HandshakeEnded(result, host, reason, timedOut))
    return false;
  if (Options.Verbose != 0) {
    char description[128];
    TlsDescribe(s, description, sizeof description);
    NetLog(LOG_DETAIL, "\t\tTLS: %s", description);
  }
  return true;
}

void TrustDirectory(char *buffer, size_t size) {
  std::filesystem::path directory = std::filesystem::path(szModulePath).parent_path() / "certs";
  CopyText(buffer, size, directory.c_str());
}

bool ResumeTlsSession(SocketHandle s, const char *peer, SocketHandle control, int64_t limit) {
  char reason[256] = "";
  // A data connection only repeats what its control connection said: no
  // description of its own.
  TlsResult result = TlsResume(s, control, limit, reason, sizeof reason);
  bool timedOut = false;
  bool started = HandshakeEnded(result, peer, reason, &timedOut);
  if (timedOut)
    NetLog(LOG_NORMAL, "\tTimer cancelled blocking call");
  return started;
}
