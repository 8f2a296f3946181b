// The one reading of the site and page addresses users write: a host with
// an optional port, scheme, user and path, for every client.
#pragma once

#include <cstddef>

constexpr size_t SITE_SCHEME_SIZE = 8;
constexpr size_t SITE_USER_SIZE = 128;
constexpr size_t SITE_HOST_SIZE = 256;
constexpr size_t SITE_PORT_SIZE = 8;
constexpr size_t SITE_PATH_SIZE = 2048;

struct SiteAddress {
  char szScheme[SITE_SCHEME_SIZE]; // "ftp", "ftps", "sftp", "http" or "https"; "" when none written
  char szUser[SITE_USER_SIZE];     // the part before "@"; "" when none
  char szHost[SITE_HOST_SIZE];     // a name or a numeric address, IPv6 without brackets
  char szPort[SITE_PORT_SIZE];     // decimal 1 to 65535; "" when none written
  char szPath[SITE_PATH_SIZE];     // from the first "/" after the host on; "" when none
};

// Reads [scheme://][user@]host[:port][/path], where host is a name, a
// dotted address, an IPv6 address in brackets, or (with neither port nor
// path) a bare IPv6 literal. False when the text is none of these: a line
// break anywhere, an unknown scheme, an empty host, brackets left open, a
// port that is not a number from 1 to 65535, a host that is neither a name
// of letters, digits, hyphens and dots nor a numeric address, or a part
// too long for its field.
bool ParseSiteAddress(const char *text, SiteAddress *address);

// Whether digits is a port: a decimal number from 1 to 65535.
bool ValidPortText(const char *digits);

// host[:port] as a request or log names it again: an IPv6 host in
// brackets, the port only when one was written.
void FormatSiteHost(const SiteAddress &address, char *buffer, size_t size);

// Whether site is written sftp://[user@]host[:port]: a site the SSH file
// transfer client serves, not the FTP one.
bool IsSftpSite(const char *site);
