// The local names downloads get: 8.3 names that never overwrite a file.
#include "session/ftp_steps.h"

#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// base.0 to base.9 and the like: "ab.%d" over 0 to 9 gives ab.0 ... ab.9.
Names Numbered(const char *format, int first, int last) {
  Names names;
  for (int number = first; number <= last; ++number) {
    char name[64];
    snprintf(name, sizeof name, format, number);
    names.push_back(name);
  }
  return names;
}

// The first list is taken by value, so the caller's own stays as it was and calls can be nested.
Names Plus(Names names, const Names &more) {
  names.insert(names.end(), more.begin(), more.end());
  return names;
}

// The taken names build up from case to case to reach each later round. For ab.x the last
// character gives way to one digit (ab.0 to ab.9), then two digits follow a 9 (ab.910 to ab.999),
// then the counter starts at ab.100. For readme.txt the two-digit round overwrites the end of the
// extension instead: readme.t10.
TEST(DownloadNames, TheFirstFreeEightDotThreeName) {
  struct Case {
    const char *what;
    const char *remote;
    Names present;
    const char *local;
  } cases[] = {
      {"a name that fits is kept", "readme.txt", {}, "readme.txt"},
      {"letter case is kept", "README.TXT", {"readme.txt"}, "README.TXT"},
      {"a taken name gets a digit for the extension's last character",
       "readme.txt",
       {"readme.txt"},
       "readme.tx0"},
      {"the digits are tried in turn", "readme.txt", {"readme.txt", "readme.tx0"}, "readme.tx1"},
      {"two digits keep the dot and one character", "readme.txt",
       Plus({"readme.txt"}, Numbered("readme.tx%d", 0, 9)), "readme.t10"},
      {"two digits follow the digit of a short extension", "ab.x",
       Plus({"ab.x"}, Numbered("ab.%d", 0, 9)), "ab.910"},
      {"then a counter from 100", "ab.x",
       Plus(Plus({"ab.x"}, Numbered("ab.%d", 0, 9)), Numbered("ab.9%02d", 10, 99)), "ab.100"},
      {"leading dots go, a missing extension leaves no dot", ".profile", {}, "profile"},
      {"without an extension the digit takes the dot's place", ".profile", {"profile"}, "profile0"},
      {"blanks and brackets are dropped, the extension ends at the next dot",
       "my file[1].tar.gz",
       {},
       "myfile1.tar"},
      {"the base is cut at eight, the extension still found", "verylongname.c", {}, "verylong.c"},
      {"the extension is cut at three", "index.html", {}, "index.htm"},
      {"punctuation of the 8.3 set is kept", "a~!@#$%^&()-_+=.t=x", {}, "a~!@#$%^.t=x"},
      {"slashes are dropped: the name stays in the directory", "pub/etc/passwd", {}, "pubetcpa"},
      {"a name with nothing to keep is never the directory itself", "[]", {}, "0"},
      {"non-ASCII bytes are dropped", "caf\xc3\xa9.txt", {}, "caf.txt"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case, so that names taken in one case are free in the next.
    TempDir dir;
    // The marker text shows afterwards whether a present file was overwritten.
    for (const std::string &name : c.present)
      WriteFile(dir / name, "old");
    char path[DOWNLOAD_PATH_SIZE];
    char local[DOWNLOAD_NAME_SIZE];
    ASSERT_TRUE(BuildDownloadPath(dir.path().c_str(), c.remote, path, local));
    EXPECT_STREQ(local, c.local);
    // The path must be the directory joined with the very name returned in local.
    EXPECT_EQ(path, dir / c.local);
    for (const std::string &name : c.present)
      EXPECT_EQ(ReadFile(dir / name), "old") << name;
  }
}

TEST(DownloadNames, ADanglingLinkIsATakenName) {
  TempDir dir;
  // A check that follows links would call this name free, and writing to it would then create the
  // file the link points to. The name counts as taken because the link itself exists.
  std::filesystem::create_symlink(dir / "nowhere", dir / "readme.txt");
  char path[DOWNLOAD_PATH_SIZE];
  char local[DOWNLOAD_NAME_SIZE];
  ASSERT_TRUE(BuildDownloadPath(dir.path().c_str(), "readme.txt", path, local));
  EXPECT_STREQ(local, "readme.tx0");
}

TEST(DownloadNames, NoNameIsLeftWhenEveryOneUpTo999IsTaken) {
  TempDir dir;
  // The single-digit names, ab.100 to ab.999 and ab.x itself make 911 different names; ab.910 to
  // ab.999 appear in two of the lists and are simply written twice.
  Names taken = Plus(Plus(Plus({"ab.x"}, Numbered("ab.%d", 0, 9)), Numbered("ab.9%02d", 10, 99)),
                     Numbered("ab.%d", 100, 999));
  for (const std::string &name : taken)
    WriteFile(dir / name, "");
  char path[DOWNLOAD_PATH_SIZE];
  char local[DOWNLOAD_NAME_SIZE];
  EXPECT_FALSE(BuildDownloadPath(dir.path().c_str(), "ab.x", path, local));
  // A failed call leaves an empty path, not the last candidate it tried.
  EXPECT_STREQ(path, "");
  // Freeing the highest name shows that the search goes right up to 999 and does not stop one
  // short.
  std::filesystem::remove(dir / "ab.999");
  ASSERT_TRUE(BuildDownloadPath(dir.path().c_str(), "ab.x", path, local));
  EXPECT_STREQ(local, "ab.999");
}

} // namespace
