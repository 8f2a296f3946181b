// Reading and writing the account settings of mail and news.
#include "config/accounts.h"

#include "config/settings_files.h"
#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"
#include "platform/text/text_compare.h"

#include <cstring>
#include <initializer_list>

namespace {

// Both callers pass a standard port as fallback. It is copied in below even when the entry exists
// but is empty, so an account never ends up with an empty port.
void ReadPort(const char *section, const char *fallback, char (&port)[ACCOUNT_PORT_SIZE]) {
  ReadProfileString(szIniFile, section, "Port", fallback, port, sizeof port);
  if (port[0] == '\0')
    CopyText(port, fallback);
}

LinkSecurity ReadSecurity(const char *section) {
  char name[16];
  // A missing entry reads as "", which SecurityFromName turns into ByPort, just as WriteCommon
  // stores ByPort as "".
  ReadProfileString(szIniFile, section, "Security", "", name, sizeof name);
  return SecurityFromName(name);
}

bool WriteCommon(const char *section, const char *port, LinkSecurity security, const char *user) {
  // The chain stops at the first write that fails, and the entries after it are then not
  // attempted.
  return WriteProfileString(szIniFile, section, "Port", port) &&
         WriteProfileString(szIniFile, section, "Security", SecurityName(security)) &&
         WriteProfileString(szIniFile, section, "User", user);
}

} // namespace

void ReadMailAccount(MailAccount *account) {
  *account = MailAccount{};
  ReadProfileString(szIniFile, "Mail", "Sender", "", account->szSender, sizeof account->szSender);
  ReadPort("Mail", "25", account->szPort);
  account->security = ReadSecurity("Mail");
  ReadProfileString(szIniFile, "Mail", "User", "", account->szUser, sizeof account->szUser);
}

bool WriteMailAccount(const MailAccount &account) {
  return WriteProfileString(szIniFile, "Mail", "Sender", account.szSender) &&
         WriteCommon("Mail", account.szPort, account.security, account.szUser);
}

void ReadNewsAccount(NewsAccount *account) {
  *account = NewsAccount{};
  ReadPort("News", "119", account->szPort);
  account->security = ReadSecurity("News");
  ReadProfileString(szIniFile, "News", "User", "", account->szUser, sizeof account->szUser);
}

bool WriteNewsAccount(const NewsAccount &account) {
  return WriteCommon("News", account.szPort, account.security, account.szUser);
}

const char *SecurityName(LinkSecurity security) {
  switch (security) {
  case LinkSecurity::None:
    return "None";
  case LinkSecurity::StartTls:
    return "STARTTLS";
  case LinkSecurity::Tls:
    return "TLS";
  default:
    return "";
  }
}

LinkSecurity SecurityFromName(const char *name) {
  // ByPort is left out of the list, so an empty or unknown name falls through to it, while
  // "starttls" matches in any letter case.
  for (LinkSecurity security : {LinkSecurity::None, LinkSecurity::StartTls, LinkSecurity::Tls})
    if (EqualNoCase(name, SecurityName(security)))
      return security;
  return LinkSecurity::ByPort;
}

LinkSecurity MailSecurity(LinkSecurity chosen, long port) {
  if (chosen != LinkSecurity::ByPort)
    return chosen;
  // The port counts only for ByPort: there 465 gives Tls and 25 gives None, but a chosen None
  // stays None even on 465.
  return port == 587 ? LinkSecurity::StartTls : port == 465 ? LinkSecurity::Tls : LinkSecurity::None;
}

LinkSecurity NewsSecurity(LinkSecurity chosen, long port) {
  if (chosen != LinkSecurity::ByPort)
    return chosen;
  return port == 563 ? LinkSecurity::Tls : LinkSecurity::None;
}

void FormatPasswordKey(const char *scheme, const char *user, const char *host, const char *port,
                       char *buffer, size_t size) {
  // Only an IPv6 literal has a colon in the host. The brackets keep its colons apart from the
  // port's: host "::1" with port "563" ends the key in "@[::1]:563".
  bool literal6 = strchr(host, ':') != nullptr;
  FormatText(buffer, size, literal6 ? "%s://%s@[%s]" : "%s://%s@%s", scheme, user, host);
  // The empty string KeyPort returns for a standard port leaves the suffix out, as a null port
  // does.
  if (port != nullptr && port[0] != '\0') {
    AppendText(buffer, size, ":");
    AppendText(buffer, size, port);
  }
}

const char *KeyPort(const char *port, const char *standard) {
  // The comparison is on text, not on numbers: "25" against "25" gives "", but "025" stays in the
  // key. Otherwise the result is the caller's own pointer and lives no longer than port does.
  return strcmp(port, standard) == 0 ? "" : port;
}
