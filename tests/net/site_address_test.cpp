// The one reading of site and page addresses, a row per form users write.
#include "net/site_address.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Every row holds a text, the verdict expected and the five parts it should split into. Rows with
// a false verdict leave their parts empty only to fill the columns, since nothing compares them.
TEST(SiteAddress, TheFormsOfASite) {
  struct Case {
    const char *text;
    bool valid;
    const char *scheme, *user, *host, *port, *path;
  } cases[] = {
      {"ftp.example.org", true, "", "", "ftp.example.org", "", ""},
      {"127.0.0.2:2121", true, "", "", "127.0.0.2", "2121", ""},
      {"[::1]", true, "", "", "::1", "", ""},
      {"[::1]:2121", true, "", "", "::1", "2121", ""},
      {"::1", true, "", "", "::1", "", ""},
      {"fe80::1:2", true, "", "", "fe80::1:2", "", ""},
      {"::ffff:127.0.0.1", true, "", "", "::ffff:127.0.0.1", "", ""},
      {"my-host.example.org", true, "", "", "my-host.example.org", "", ""},
      {"ftp://host", true, "ftp", "", "host", "", ""},
      {"FTPS://host:990", true, "ftps", "", "host", "990", ""},
      {"http://[::1]/", true, "http", "", "::1", "", "/"},
      {"https://[::1]:8443/a/b?c", true, "https", "", "::1", "8443", "/a/b?c"},
      {"http://host/", true, "http", "", "host", "", "/"},
      {"host/", true, "", "", "host", "", "/"},
      {"ftp://anna@host", true, "ftp", "anna", "host", "", ""},
      {"ftps://me@mail.org@[::1]:21", true, "ftps", "me@mail.org", "::1", "21", ""},
      {"anna@127.0.0.1", true, "", "anna", "127.0.0.1", "", ""},
      {"sftp://host", true, "sftp", "", "host", "", ""},
      {"SFTP://anna@host:2222", true, "sftp", "anna", "host", "2222", ""},
      {"sftp://anna@[::1]:2222", true, "sftp", "anna", "::1", "2222", ""},
      // Refused:
      {"", false, "", "", "", "", ""},
      {"[::1", false, "", "", "", "", ""},
      {"[host]", false, "", "", "", "", ""},
      {"[::1]x", false, "", "", "", "", ""},
      {"host:", false, "", "", "", "", ""},
      {"host:ftp", false, "", "", "", "", ""},
      {"host:0", false, "", "", "", "", ""},
      {"host:70000", false, "", "", "", "", ""},
      {"gopher://host", false, "", "", "", "", ""},
      {"http://", false, "", "", "", "", ""},
      {"@host", false, "", "", "", "", ""},
      {"http://:80/", false, "", "", "", "", ""},
      {"bad host", false, "", "", "", "", ""},
      {"host\r", false, "", "", "", "", ""},
      {"http://127.0.0.27\r/", false, "", "", "", "", ""},
      {"http://host/a\r\nX-Step: 1", false, "", "", "", "", ""},
      {"ftp://me\n@host", false, "", "", "", "", ""},
      {"host_name", false, "", "", "", "", ""},
      {"h\xc3\xb6st", false, "", "", "", "", ""},
      {"host;rm", false, "", "", "", "", ""},
      {"[127.0.0.1]", false, "", "", "", "", ""},
      {"1:2:3", false, "", "", "", "", ""},
  };
  for (const Case &c : cases) {
    // The trace adds the row's text to any failure below, which is why the checks carry no message
    // of their own.
    SCOPED_TRACE(c.text);
    // A fresh address for every row keeps a part left by one row from satisfying the check of the
    // next.
    SiteAddress address;
    // A wrong verdict ends the whole test here, because the parts mean nothing unless the parse
    // went as expected.
    ASSERT_EQ(ParseSiteAddress(c.text, &address), c.valid);
    if (!c.valid)
      continue;
    EXPECT_STREQ(address.szScheme, c.scheme);
    EXPECT_STREQ(address.szUser, c.user);
    // Brackets are dropped from the host. Without them the colons belong to the address, so
    // "fe80::1:2" is all host and has no port, while "[::1]:2121" splits into "::1" and "2121".
    EXPECT_STREQ(address.szHost, c.host);
    EXPECT_STREQ(address.szPort, c.port);
    EXPECT_STREQ(address.szPath, c.path);
  }
}

// Only host and port are written back; scheme and path are dropped. The brackets must return with
// an IPv6 host, or the port in "[::1]:8443" would read as one more group of the address.
TEST(SiteAddress, AHostIsWrittenBackWithBracketsAroundIPv6) {
  struct Case {
    const char *text, *shown;
  } cases[] = {
      {"http://host/x", "host"},
      {"host:8080", "host:8080"},
      {"https://[::1]:8443/", "[::1]:8443"},
      {"::1", "[::1]"},
  };
  for (const Case &c : cases) {
    SiteAddress address;
    ASSERT_TRUE(ParseSiteAddress(c.text, &address)) << c.text;
    char shown[300];
    FormatSiteHost(address, shown, sizeof shown);
    EXPECT_STREQ(shown, c.shown) << c.text;
  }
}

// Cut to its field, a host or a path would name another site or page.
TEST(SiteAddress, APartTooLongForItsFieldIsRefusedNotCut) {
  // One character less than the field size is the most that fits, as the terminating null takes
  // the last place.
  std::string longest = std::string(SITE_HOST_SIZE - 1, 'h');
  std::string tooLong = longest + "x";
  // With its slash this path is SITE_PATH_SIZE + 1 characters long. The substr row below cuts it
  // to SITE_PATH_SIZE - 1, the longest that fits.
  std::string longPath = "/" + std::string(SITE_PATH_SIZE, 'p');
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {longest, true},
      {tooLong, false},
      {tooLong + ":21", false},
      {"http://" + tooLong + "/", false},
      {"[::" + std::string(SITE_HOST_SIZE, '0') + "1]", false},
      {"host" + longPath.substr(0, SITE_PATH_SIZE - 1), true},
      {"host" + longPath, false},
  };
  for (const Case &c : cases) {
    SiteAddress address;
    // The message gives the length because the rows are mostly runs of one repeated character.
    EXPECT_EQ(ParseSiteAddress(c.text.c_str(), &address), c.valid) << c.text.size();
  }
}

} // namespace
