// The .netrc reader over texts: which entry gives the password of a user
// on a host.
#include "config/netrc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Netrc, FindsThePasswordOfTheUserOnTheHost) {
  struct Case {
    const char *name;
    const char *text;
    const char *host, *user;
    const char *password; // nullptr: none found
  } cases[] = {
      {"a machine entry for host and user", "machine files.test login ann password pw1\n",
       "files.test", "ann", "pw1"},
      {"host names match without regard to case", "machine Files.TEST login ann password pw1",
       "files.test", "ann", "pw1"},
      {"another user's entry does not fit", "machine files.test login bob password pw1",
       "files.test", "ann", nullptr},
      {"an entry naming no login fits any user", "machine files.test password pw2",
       "files.test", "ann", "pw2"},
      {"the first fitting entry wins",
       "machine files.test login ann password first\nmachine files.test login ann password second",
       "files.test", "ann", "first"},
      {"default comes last wherever it stands",
       "default login ann password fallback\nmachine files.test login ann password own",
       "files.test", "ann", "own"},
      {"default serves a host without an entry",
       "machine other.test login ann password own\ndefault login ann password fallback",
       "files.test", "ann", "fallback"},
      {"a macro's body is skipped up to its empty line",
       "macdef init\nmachine files.test login ann password macro\n\n"
       "machine files.test login ann password real\n",
       "files.test", "ann", "real"},
      {"quoted tokens keep blanks, quotes and backslashes",
       "machine files.test login \"ann b\" password \"p w\\\"q\\\\\"", "files.test", "ann b",
       "p w\"q\\"},
      {"tokens may share one line or spread over many; account is read past",
       "machine\tfiles.test\n  login ann\n  account x\n  password pw3", "files.test", "ann", "pw3"},
      {"an entry without a password gives none", "machine files.test login ann", "files.test",
       "ann", nullptr},
      {"a text cut after a keyword gives none", "machine files.test login ann password",
       "files.test", "ann", nullptr},
      {"an empty text gives none", "", "files.test", "ann", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with an old value, so a search that finds nothing must be seen to empty the buffer,
    // not just to return false.
    char password[64] = "stale";
    bool found = FindNetrcPassword(c.text, c.host, c.user, password, sizeof password);
    EXPECT_EQ(found, c.password != nullptr);
    EXPECT_EQ(std::string(password), c.password != nullptr ? c.password : "");
  }
}

// The password takes 7 bytes with its terminating null and the buffer has 4. Finding none is the
// required answer: a cut password, "lon", would look like a real one and only be refused at the
// login.
TEST(Netrc, APasswordTooLongForTheBufferIsNotCut) {
  char password[4];
  EXPECT_FALSE(FindNetrcPassword("machine h login ann password longer", "h", "ann", password,
                                 sizeof password));
  // The buffer was not set beforehand, so the empty string has to come from the call itself, even
  // though it fails.
  EXPECT_STREQ(password, "");
}

} // namespace
