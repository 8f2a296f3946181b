// Whatever a step, a site or a redirect's Location names, an address read
// by ParseSiteAddress keeps its promises: a host of letters, digits,
// hyphens and dots or an IPv6 literal, a port from 1 to 65535, no line
// break in any part, every part inside its buffer, and parts that are the
// text itself, nothing cut or added: written back, they give the text again.
// FormatSiteHost stays inside any buffer, and what it writes reads as the
// same host and port.
//
// An input is the address; its last byte is the size of the buffer
// FormatSiteHost gets once more, to show it cuts short without overrunning.
#include "fuzz_support.h"
#include "net/site_address.h"
#include "platform/sockets/sockets.h"

#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <strings.h>

namespace {

template <size_t N> void CheckPart(const char (&part)[N]) {
  FUZZ_CHECK(memchr(part, '\0', N) != nullptr);
  FUZZ_CHECK(strpbrk(part, "\r\n") == nullptr);
}

bool NameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

void CheckHost(const char *host) {
  FUZZ_CHECK(host[0] != '\0');
  if (strchr(host, ':') != nullptr) {
    SockAddress numeric;
    FUZZ_CHECK(SockParseNumeric(host, &numeric) && numeric.family == SOCK_FAMILY_IPV6);
    FUZZ_CHECK(strspn(host, "0123456789abcdefABCDEF:.") == strlen(host));
    return;
  }
  for (const char *c = host; *c != '\0'; ++c)
    FUZZ_CHECK(NameCharacter(*c));
}

void CheckPort(const char *port) {
  if (port[0] == '\0')
    return;
  FUZZ_CHECK(strspn(port, "0123456789") == strlen(port));
  long number = atol(port);
  FUZZ_CHECK(number >= 1 && number <= 65535);
}

// The text the parts were read from, as FormatSiteHost writes the host;
// the scheme as lower case.
std::string WrittenBack(const SiteAddress &address, bool bareIPv6) {
  std::string text;
  if (address.szScheme[0] != '\0')
    text = std::string(address.szScheme) + "://";
  if (address.szUser[0] != '\0')
    text += std::string(address.szUser) + "@";
  char host[SITE_HOST_SIZE + SITE_PORT_SIZE + 4];
  FormatSiteHost(address, host, sizeof host);
  text += bareIPv6 ? address.szHost : host;
  return text + address.szPath;
}

bool SameText(const std::string &text, const SiteAddress &address, bool bareIPv6) {
  std::string back = WrittenBack(address, bareIPv6);
  size_t scheme = strlen(address.szScheme);
  return text.size() == back.size() && strncasecmp(text.c_str(), back.c_str(), scheme) == 0 &&
         text.compare(scheme, std::string::npos, back, scheme, std::string::npos) == 0;
}

void CheckHostWrittenBack(const SiteAddress &address, size_t cutSize) {
  char host[SITE_HOST_SIZE + SITE_PORT_SIZE + 4];
  FormatSiteHost(address, host, sizeof host);
  SiteAddress again;
  FUZZ_CHECK(ParseSiteAddress(host, &again));
  FUZZ_CHECK(strcmp(again.szHost, address.szHost) == 0);
  FUZZ_CHECK(strcmp(again.szPort, address.szPort) == 0);
  FUZZ_CHECK(again.szScheme[0] == '\0' && again.szUser[0] == '\0' && again.szPath[0] == '\0');
  // A short buffer gets the start of the same text, ended inside it.
  char cut[300];
  memset(cut, 'x', sizeof cut);
  FormatSiteHost(address, cut, cutSize);
  FUZZ_CHECK(memchr(cut, '\0', cutSize) != nullptr);
  FUZZ_CHECK(strncmp(cut, host, strlen(cut)) == 0);
  FUZZ_CHECK(cutSize == sizeof cut || cut[cutSize] == 'x');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider input(data, size);
  size_t cutSize = input.ConsumeIntegralInRange<size_t>(1, 300);
  std::string text = input.ConsumeRemainingBytesAsString();
  text.resize(strlen(text.c_str())); // the C text a caller would hand on
  SiteAddress address;
  memset(&address, 'x', sizeof address);
  bool read = ParseSiteAddress(text.c_str(), &address);
  if (!read)
    return 0;
  CheckPart(address.szScheme);
  CheckPart(address.szUser);
  CheckPart(address.szHost);
  CheckPart(address.szPort);
  CheckPart(address.szPath);
  CheckHost(address.szHost);
  CheckPort(address.szPort);
  FUZZ_CHECK(address.szPath[0] == '\0' || address.szPath[0] == '/');
  bool literal6 = strchr(address.szHost, ':') != nullptr;
  FUZZ_CHECK(SameText(text, address, false) || (literal6 && SameText(text, address, true)));
  CheckHostWrittenBack(address, cutSize);
  return 0;
}
