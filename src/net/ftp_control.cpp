// Opening and logging in the FTP control connection, one handler per
// reply of the conversation.
#include "net/ftp_control.h"

#include "config/options_record.h"
#include "net/ftp_data.h"
#include "config/accounts.h"
#include "net/net_reports.h"
#include "net/passwords.h"
#include "net/site_address.h"
#include "net/socket_calls.h"
#include "platform/text/bounded_text.h"
#include "platform/text/text_compare.h"

#include <cstring>

Conversation ftpControl;
int16_t bConnected = 0;
bool bPasswordMissing = false;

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

// Anything but 2 in the end leaves the connection unusable; a server that
// said why it refuses is still in step and is told goodbye.
bool GreetingAccepted(Conversation *ctrl) {
  if (ReadGreeting(ctrl) == 2)
    return true;
  NetLog(LOG_NORMAL, "\tUnknown open msg [%s] %u", ctrl->szReplyLine, ctrl->nReplyCode);
  return false;
}

// Urgent data (a server's answer to ABOR) then arrives in order with the
// rest instead of being lost. Not essential: a failure is only logged.
void ReceiveUrgentDataInline(SocketHandle s) {
  int16_t on = 1;
  if (SockSetOption(s, SOCK_LEVEL_SOCKET, SOCK_OPTION_OOBINLINE, &on, sizeof on) < 0)
    LogSocketError("setsockopt", SockLastError());
}

// The text after "ftps://" or "ftp://", and whether it asks for TLS; the
// site read into address (the host alone is what the server's certificate
// must name).
const char *SiteHost(const char *site, bool *secure, SiteAddress *address) {
  *secure = false;
  if (!ParseSiteAddress(site, address)) {
    *address = SiteAddress{};
    return site;
  }
  if (address->szScheme[0] == '\0')
    return site;
  *secure = strcmp(address->szScheme, "ftps") == 0;
  return strstr(site, "://") + 3;
}

// AUTH TLS and the handshake, before the user name goes out. A server that
// refuses is left: an ftps site never logs in unprotected.
bool SecureControlConnection(Conversation *ctrl, const char *host) {
  int reply = SendCommand(ctrl, "AUTH TLS");
  // 234 is the answer; 334 is the older one some servers still give.
  if (reply != 2 && ctrl->nReplyCode != 334) {
    NetLog(LOG_NORMAL, "\tAUTH TLS refused by %s [%s] %u", host, ctrl->szReplyLine,
           ctrl->nReplyCode);
    return false;
  }
  return SecureConversation(ctrl, host);
}

// PBSZ 0 and PROT P: every data connection protected as well, or none made.
// After the login, which some servers want first.
bool ProtectData(Conversation *ctrl) {
  if (SendCommand(ctrl, "PBSZ 0") == 2 && SendCommand(ctrl, "PROT P") == 2)
    return true;
  NetLog(LOG_NORMAL, "\tData protection refused [%s] %u", ctrl->szReplyLine, ctrl->nReplyCode);
  return false;
}

// A site without a user logs in as anonymous with the user's mail address;
// one with a user with password, which the server gets only when it asks.
int LogIn(Conversation *ctrl, const char *user, const char *password) {
  if (user[0] == '\0') {
    int reply = SendCommand(ctrl, "USER %s", "anonymous");
    // 230 at once: a server that wants no password gets none.
    if (reply == 3)
      reply = SendCommand(ctrl, "PASS %s@%s", Options.szUsername, Options.szLoginSite);
    return reply;
  }
  int reply = SendCommand(ctrl, "USER %s", user);
  if (reply == 3) {
    char line[PASSWORD_SIZE + 8];
    FormatText(line, "PASS %s", password);
    reply = SendSecretCommand(ctrl, "Password sent", line);
    ForgetPassword(line, sizeof line);
  }
  return reply;
}

// Connected and greeted; false, logged, when not.
bool ReachServer(Conversation *ctrl, const char *site, const char *host) {
  ++nCommandBusy;
  if (!ConnectConversation(ctrl, host, "ftp", ReplyRule::Numbered)) {
    NetLog(LOG_NORMAL, "\tConnection to %s failed", site);
    EndCommandBusy();
    return false;
  }
  char numeric[SOCK_ADDRESS_TEXT];
  SockFormatNumeric(ctrl->saLocal, numeric, sizeof numeric);
  NetLog(LOG_DETAIL, "\t\tSocket [%u] from %s Port %u", ctrl->socket, numeric,
         ctrl->saLocal.port);
  bool greeted = GreetingAccepted(ctrl);
  EndCommandBusy();
  if (!greeted) {
    LeaveConversation(ctrl, "QUIT");
    return false;
  }
  ReceiveUrgentDataInline(ctrl->socket);
  return true;
}

} // namespace

bool FtpOpen(Conversation *ctrl, const char *site) {
  bPasswordMissing = false;
  if (bConnected != 0) {
    NetLog(LOG_NORMAL, "\tAlready connected!");
    return false;
  }
  // An sftp:// site speaks SSH: FTP on its host would be a stranger's
  // port, and its password would go out unprotected.
  if (IsSftpSite(site)) {
    NetLog(LOG_NORMAL, "\tCan't get [%s] host entry", site);
    return false;
  }
  bool secure = false;
  SiteAddress address;
  const char *host = SiteHost(site, &secure, &address);
  // Found before connecting: a site whose password is nowhere is not
  // bothered with a login that must fail.
  char password[PASSWORD_SIZE] = "";
  if (address.szUser[0] != '\0' &&
      !FindPassword(secure ? "ftps" : "ftp", address.szUser, address.szHost, address.szPort, site,
                    password, sizeof password)) {
    bPasswordMissing = true;
    return false;
  }
  bool open = ReachServer(ctrl, site, host) &&
              (!secure || SecureControlConnection(ctrl, address.szHost));
  int reply = open ? LogIn(ctrl, address.szUser, password) : 0;
  ForgetPassword(password, sizeof password);
  if (!open) {
    CloseConversation(ctrl);
    return false;
  }
  if (reply == 2 && (!secure || ProtectData(ctrl))) {
    bConnected = 1;
    cTransferType = '\0'; // a new server starts in its default type
    ForgetDataMethod();
    serverFeatures = Features::Unknown;
    return true;
  }
  if (reply != 2 && ctrl->nReplyCode >= 400 && !ctrl->bOutOfStep)
    NetLog(LOG_NORMAL, "\tLogin refused - %s", ctrl->szReplyLine);
  if (reply != 2)
    NetLog(LOG_NORMAL, "\tLogon rejected");
  bConnected = 0;
  LeaveConversation(ctrl, "QUIT");
  return false;
}

int FtpChangeDir(Conversation *ctrl, const char *directory) {
  // 500: a server of the old RFC 775 kind that knows only XCWD; a 550 is a
  // real refusal and is not tried again.
  if (SendCommand(ctrl, "CWD %s", directory) == 5 && ctrl->nReplyCode == 500)
    SendCommand(ctrl, "XCWD %s", directory);
  return ctrl->nReplyCode / 100;
}

bool FtpHasMachineListing(Conversation *ctrl) {
  if (serverFeatures == Features::Unknown) {
    serverFeatures = Features::Asked;
    ctrl->pfnLineRead = NoteFeatureLine;
    int reply = SendCommand(ctrl, "FEAT");
    ctrl->pfnLineRead = nullptr;
    // Only a feature list that was granted counts.
    if (reply != 2)
      serverFeatures = Features::Asked;
  }
  return serverFeatures == Features::WithMlst;
}
