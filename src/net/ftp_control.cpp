// Opening and logging in the FTP control connection, one handler per
// reply of the conversation.
#include "net/ftp_control.h"

#include "config/options_record.h"
#include "net/ftp_data.h"
#include "net/reply_reader.h"
#include "net/socket_calls.h"
#include "platform/text/bounded_text.h"
#include "platform/text/text_compare.h"
#include "session/session_log.h"

SocketHandle ctrl_skt = kNoSocket;
int16_t bConnected = 0;

namespace {

// What FEAT told of the current connection's server.
enum class Features { Unknown, Asked, WithMlst };
Features serverFeatures = Features::Unknown;

// A feature line is a blank and the feature's name, then its parameters
// (" MLST type*;size*;modify*;").
void NoteFeatureLine(const char *line) {
  if (line[0] != ' ')
    return;
  char name[8];
  CopyTextN(name, sizeof name, line + 1, 4);
  if (EqualNoCase(name, "MLST") && (line[5] == '\0' || line[5] == ' '))
    serverFeatures = Features::WithMlst;
}

// Anything but 2 in the end leaves the connection unusable.
bool GreetingAccepted(SocketHandle s) {
  StartReplyDeadline();
  int reply = GetReply(s);
  // A server may announce a delay with 120 (or any 1xx) before its 220:
  // wait through them, unless the step is being stopped. They share the
  // greeting's one deadline, so a server that only ever delays times out.
  while (reply == 1 && bCancelled == 0)
    reply = GetReply(s);
  if (reply == 2)
    return true;
  LogMessage(LOG_NORMAL, "\tUnknown open msg [%s] %u", szReplyLine, nReplyCode);
  return false;
}

// Urgent data (a server's answer to ABOR) then arrives in order with the
// rest instead of being lost. Not essential: a failure is only logged.
void ReceiveUrgentDataInline(SocketHandle s) {
  int16_t on = 1;
  if (SockSetOption(s, SOCK_LEVEL_SOCKET, SOCK_OPTION_OOBINLINE, &on, sizeof on) < 0)
    LogSocketError("setsockopt", SockLastError());
}

// "ftps://host[:port]": the site wants explicit TLS, on the standard FTP
// port unless it names another. The host part, or null for a plain site.
const char *SecureHost(const char *site) {
  constexpr char kScheme[] = "ftps://";
  constexpr size_t kSchemeLength = sizeof kScheme - 1;
  char scheme[kSchemeLength + 1];
  CopyTextN(scheme, sizeof scheme, site, kSchemeLength);
  return EqualNoCase(scheme, kScheme) ? site + kSchemeLength : nullptr;
}

// AUTH TLS and the handshake, before the user name goes out. A server that
// refuses is left: an ftps site never logs in unprotected.
bool SecureControlConnection(SocketHandle s, const char *host) {
  int reply = SendCommand(s, "AUTH TLS");
  // 234 is the answer; 334 is the older one some servers still give.
  if (reply != 2 && nReplyCode != 334) {
    LogMessage(LOG_NORMAL, "\tAUTH TLS refused by %s [%s] %u", host, szReplyLine, nReplyCode);
    return false;
  }
  return StartTlsSession(s, host);
}

// PBSZ 0 and PROT P: every data connection protected as well, or none made.
// After the login, which some servers want first.
bool ProtectData(SocketHandle s) {
  if (SendCommand(s, "PBSZ 0") == 2 && SendCommand(s, "PROT P") == 2)
    return true;
  LogMessage(LOG_NORMAL, "\tData protection refused [%s] %u", szReplyLine, nReplyCode);
  return false;
}

int LogIn(SocketHandle s) {
  int reply = SendCommand(s, "USER %s", "anonymous");
  // 230 at once: a server that wants no password gets none.
  if (reply == 3)
    reply = SendCommand(s, "PASS %s@%s", Options.szUsername, Options.szLoginSite);
  return reply;
}

} // namespace

SocketHandle FtpOpen(const char *site) {
  if (bConnected != 0) {
    LogMessage(LOG_NORMAL, "\tAlready connected!");
    return kNoSocket;
  }
  const char *secureHost = SecureHost(site);
  const char *host = secureHost != nullptr ? secureHost : site;
  ++nCommandBusy;
  SocketHandle s = ConnectService(host, "ftp", "tcp");
  if (s == kNoSocket) {
    LogMessage(LOG_NORMAL, "\tConnection to %s failed", site);
    EndCommandBusy();
    return kNoSocket;
  }
  if (SockLocalAddress(s, &saLocal) < 0) {
    LogSocketError("getsockname", SockLastError());
    EndCommandBusy();
    return ReleaseSocket(s);
  }
  char numeric[SOCK_ADDRESS_TEXT];
  SockFormatNumeric(saLocal, numeric, sizeof numeric);
  LogMessage(LOG_DETAIL, "\t\tSocket [%u] from %s Port %u", s, numeric, saLocal.port);
  if (!GreetingAccepted(s)) {
    EndCommandBusy();
    return ReleaseSocket(s);
  }
  ReceiveUrgentDataInline(s);
  EndCommandBusy();
  if (secureHost != nullptr && !SecureControlConnection(s, host))
    return ReleaseSocket(s);
  int reply = LogIn(s);
  if (reply == 2 && (secureHost == nullptr || ProtectData(s))) {
    bConnected = 1;
    cTransferType = '\0'; // a new server starts in its default type
    ForgetDataMethod();
    serverFeatures = Features::Unknown;
    ReadTransferMode();
    return s;
  }
  if (reply != 2)
    LogMessage(LOG_NORMAL, "\tLogon rejected");
  bConnected = 0;
  return ReleaseSocket(s);
}

int FtpChangeDir(SocketHandle s, const char *directory) {
  // 500: a server of the old RFC 775 kind that knows only XCWD; a 550 is a
  // real refusal and is not tried again.
  if (SendCommand(s, "CWD %s", directory) == 5 && nReplyCode == 500)
    SendCommand(s, "XCWD %s", directory);
  return nReplyCode / 100;
}

bool FtpHasMachineListing(SocketHandle s) {
  if (serverFeatures == Features::Unknown) {
    serverFeatures = Features::Asked;
    pfnReplyLineRead = NoteFeatureLine;
    int reply = SendCommand(s, "FEAT");
    pfnReplyLineRead = nullptr;
    // Only a feature list that was granted counts.
    if (reply != 2)
      serverFeatures = Features::Asked;
  }
  return serverFeatures == Features::WithMlst;
}
