// Reading site and page addresses.
#include "net/site_address.h"

#include "platform/sockets/sockets.h"
#include "platform/text/bounded_text.h"
#include "platform/text/text_compare.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char *kSchemes[] = {"ftp", "ftps", "sftp", "http", "https"};

// The scheme before "://", lower-cased into address; the rest of the text
// after it. Null for a scheme the program does not speak.
const char *TakeScheme(const char *text, SiteAddress *address) {
  const char *separator = strstr(text, "://");
  const char *slash = strchr(text, '/');
  if (separator == nullptr || (slash != nullptr && slash < separator)) {
    CopyText(address->szScheme, "");
    return text;
  }
  char scheme[SITE_SCHEME_SIZE];
  size_t length = static_cast<size_t>(separator - text);
  if (length >= sizeof scheme)
    return nullptr;
  CopyTextN(scheme, sizeof scheme, text, length);
  for (const char *known : kSchemes)
    if (EqualNoCase(scheme, known)) {
      CopyText(address->szScheme, known);
      return separator + 3;
    }
  return nullptr;
}

// A host is a name of letters, digits, hyphens and dots, or a numeric
// address: nothing else can reach a request line, a header or the log
// from a site, a step or a redirect.
bool PlainHost(const char *host) {
  if (host[0] == '\0')
    return false;
  if (strchr(host, ':') != nullptr) {
    SockAddress numeric;
    return SockParseNumeric(host, &numeric) && numeric.family == SOCK_FAMILY_IPV6;
  }
  for (const char *c = host; *c != '\0'; ++c)
    if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
          *c == '-' || *c == '.'))
      return false;
  return true;
}

// The host, of length characters at text; false when it does not fit:
// cut, it would name another host.
bool TakeHost(const char *text, size_t length, SiteAddress *address) {
  return CopyTextN(address->szHost, sizeof address->szHost, text, length);
}

// host[:port] of the authority text.
bool SplitHostPort(const char *authority, SiteAddress *address) {
  const char *colon = strchr(authority, ':');
  if (authority[0] == '[') {
    const char *close = strchr(authority, ']');
    if (close == nullptr ||
        !TakeHost(authority + 1, static_cast<size_t>(close - authority - 1), address))
      return false;
    if (strchr(address->szHost, ':') == nullptr)
      return false;
    if (close[1] == '\0')
      return PlainHost(address->szHost);
    if (close[1] != ':')
      return false;
    colon = close + 1;
  } else if (colon == nullptr || strchr(colon + 1, ':') != nullptr) {
    // A host alone; with two colons or more, a bare IPv6 literal, which
    // can carry no port.
    return TakeHost(authority, strlen(authority), address) && PlainHost(address->szHost);
  } else if (!TakeHost(authority, static_cast<size_t>(colon - authority), address)) {
    return false;
  }
  if (!ValidPortText(colon + 1))
    return false;
  CopyText(address->szPort, colon + 1);
  return PlainHost(address->szHost);
}

} // namespace

bool ParseSiteAddress(const char *text, SiteAddress *address) {
  *address = SiteAddress{};
  // An address is one line: a line break in its user or path would reach
  // a command, a request or the log as a line of its own.
  if (strpbrk(text, "\r\n") != nullptr)
    return false;
  const char *rest = TakeScheme(text, address);
  if (rest == nullptr)
    return false;
  const char *slash = strchr(rest, '/');
  size_t authorityLength = slash != nullptr ? static_cast<size_t>(slash - rest) : strlen(rest);
  char authority[SITE_USER_SIZE + SITE_HOST_SIZE + SITE_PORT_SIZE + 4];
  if (authorityLength >= sizeof authority)
    return false;
  CopyTextN(authority, sizeof authority, rest, authorityLength);
  // Cut, a path would name another page.
  if (slash != nullptr && !CopyText(address->szPath, slash))
    return false;
  // The last "@": a user name may itself be a mail address.
  const char *host = authority;
  char *at = strrchr(authority, '@');
  if (at != nullptr) {
    *at = '\0';
    if (authority[0] == '\0' || strlen(authority) >= sizeof address->szUser)
      return false;
    CopyText(address->szUser, authority);
    host = at + 1;
  }
  return SplitHostPort(host, address);
}

void FormatSiteHost(const SiteAddress &address, char *buffer, size_t size) {
  bool literal6 = strchr(address.szHost, ':') != nullptr;
  FormatText(buffer, size, literal6 ? "[%s]" : "%s", address.szHost);
  if (address.szPort[0] != '\0') {
    AppendText(buffer, size, ":");
    AppendText(buffer, size, address.szPort);
  }
}

bool ValidPortText(const char *digits) {
  size_t length = strlen(digits);
  if (length == 0 || length >= SITE_PORT_SIZE || strspn(digits, "0123456789") != length)
    return false;
  long port = atol(digits);
  return port >= 1 && port <= 65535;
}

bool IsSftpSite(const char *site) {
  SiteAddress address;
  return ParseSiteAddress(site, &address) && strcmp(address.szScheme, "sftp") == 0;
}
