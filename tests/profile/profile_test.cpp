/*
 * Runs the settings-file functions on real files in a temporary directory: reads and key lists
 * first, then writes, deletions, changes made by others, failing writes, damaged input and the
 * replacing of a whole section. A test usually puts a text on disk, calls the function and
 * compares either the complete file text or what a fresh lookup returns. Lookups go through two
 * helpers that own the buffers the functions fill. Comparing the complete text is what shows that
 * lines nobody asked to change stay as they were.
 */
#include "platform/profile/profile.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// "(default)" stands for a key that was not found, so a test can tell that from an empty value.
// The size includes the closing zero: 256 holds values of up to 255 characters, and a longer one
// needs a larger size from the caller.
std::string Read(const std::string &file, const char *section, const char *key,
                 size_t size = 256) {
  std::vector<char> buffer(size);
  ReadProfileString(file.c_str(), section, key, "(default)", buffer.data(), size);
  return buffer.data();
}

// Splits the list of names the library packs into one buffer. The buffer starts full of 'x', so a
// zero found at its end was put there by the call and not left over from the allocation.
std::vector<std::string> Keys(const std::string &file, const char *section,
                              size_t size = 256) {
  std::vector<char> buffer(size, 'x');
  size_t used = ListProfileKeys(file.c_str(), section, buffer.data(), size);
  EXPECT_LT(used, size);
  EXPECT_EQ(buffer[used], '\0');
  std::vector<std::string> keys;
  // Each step skips a name and its zero. For "Agenda0", "AGENDA0" and "Agenda1" the names start at
  // 0, 8 and 16, and the loop ends at 24, which is the returned length without the final zero.
  for (size_t at = 0; at < used; at += keys.back().size() + 1)
    keys.emplace_back(buffer.data() + at);
  return keys;
}

// Mixes what the parser must cope with: LF and CR LF endings, blanks around names and values, a
// key and a section repeated in another case, and a line without "=". Two tests spell out the
// complete text after a change, so an edit here has to be made in their expected texts too.
const char *kSample = "; settings\n"
                      "[General]\n"
                      "Last Agenda = Daily run \n"
                      "last ftp=ftp.example.org\n"
                      "\n"
                      "[ Agendas ]\r\n"
                      "Agenda0=Daily run\r\n"
                      "AGENDA0=shadowed\r\n"
                      "not a key line\r\n"
                      "Agenda1=Weekly\r\n"
                      "[general]\n"
                      "Last Agenda=second section\n";

struct ReadCase {
  const char *what, *section, *key, *expected;
};

TEST(ProfileRead, FindsValuesAsTheFileHoldsThem) {
  TempDir dir;
  std::string file = dir / "a.ini";
  WriteFile(file, kSample);
  const ReadCase cases[] = {
      {"blanks around the value are dropped", "General", "Last Agenda", "Daily run"},
      {"names match whatever their case", "GENERAL", "LAST FTP", "ftp.example.org"},
      {"blanks around a section name are dropped", "agendas", "agenda1", "Weekly"},
      {"CR LF lines read like LF lines", "Agendas", "Agenda1", "Weekly"},
      {"the first matching key wins", "Agendas", "agenda0", "Daily run"},
      {"the first matching section wins", "general", "Last Agenda", "Daily run"},
      {"a missing key gives the default", "General", "Nothing", "(default)"},
      {"a missing section gives the default", "Nowhere", "Agenda0", "(default)"},
  };
  for (const ReadCase &c : cases)
    EXPECT_EQ(Read(file, c.section, c.key), c.expected) << c.what;
  EXPECT_EQ(Read(dir / "missing.ini", "General", "Last Agenda"), "(default)");
}

TEST(ProfileRead, CutsTheValueToTheBufferSizeMinusOne) {
  TempDir dir;
  std::string file = dir / "a.ini";
  WriteFile(file, "[General]\nLast FTP=" + std::string(100, 'h') + "\n");
  char buffer[64];
  // The returned length leaves out the closing zero: of 100 letters, 63 fit into 64 bytes.
  EXPECT_EQ(ReadProfileString(file.c_str(), "General", "Last FTP", "", buffer, sizeof buffer), 63u);
  EXPECT_EQ(std::string(buffer), std::string(63, 'h'));
}

TEST(ProfileKeys, ListsNamesInFileOrderEachEndedByZero) {
  TempDir dir;
  std::string file = dir / "a.ini";
  WriteFile(file, kSample);
  // Unlike a lookup, which stops at the first match, the list keeps both spellings of the repeated
  // key, as the file writes them. The line without "=" is no key and is left out.
  EXPECT_EQ(Keys(file, "agendas"), (std::vector<std::string>{"Agenda0", "AGENDA0", "Agenda1"}));
  EXPECT_TRUE(Keys(file, "Nowhere").empty());
  EXPECT_TRUE(Keys(dir / "missing.ini", "General").empty());
  // Cut at the buffer size, still ended by two zero bytes.
  EXPECT_EQ(Keys(file, "Agendas", 12), (std::vector<std::string>{"Agenda0", "AG"}));
  // Of 12 bytes, eight go to "Agenda0" and its zero, two to "AG" and two to the closing zeros.
  // With 2 bytes the zeros take everything and no name is left.
  EXPECT_EQ(Keys(file, "Agendas", 2), std::vector<std::string>{});
}

TEST(ProfileWrite, CreatesFileSectionAndKey) {
  TempDir dir;
  std::string file = dir / "new.ini";
  ASSERT_TRUE(WriteProfileString(file.c_str(), "General", "Last Agenda", "Daily"));
  ASSERT_TRUE(WriteProfileString(file.c_str(), "General", "Last FTP", "ftp.example.org"));
  ASSERT_TRUE(WriteProfileString(file.c_str(), "Agendas", "Agenda0", "Daily"));
  // A new section goes to the end after an empty line, except in an empty file, where it starts at
  // the top. A new key follows the ones its section already has.
  EXPECT_EQ(ReadFile(file), "[General]\nLast Agenda=Daily\nLast FTP=ftp.example.org\n"
                            "\n[Agendas]\nAgenda0=Daily\n");
  EXPECT_EQ(Read(file, "agendas", "AGENDA0"), "Daily");
}

TEST(ProfileWrite, ReplacesInPlaceAndKeepsEveryOtherLine) {
  TempDir dir;
  std::string file = dir / "a.ini";
  WriteFile(file, kSample);
  ASSERT_TRUE(WriteProfileString(file.c_str(), "AGENDAS", "agenda1", "Monthly"));
  ASSERT_TRUE(WriteProfileString(file.c_str(), "General", "New Key", "x"));
  // The replaced line keeps the key as the file spells it, not as the caller did, and now ends in
  // LF while its neighbours keep CR LF. The new key lands in the first of the two matching
  // sections, before the empty line that closes it, because a lookup would never reach the second.
  EXPECT_EQ(ReadFile(file), "; settings\n"
                            "[General]\n"
                            "Last Agenda = Daily run \n"
                            "last ftp=ftp.example.org\n"
                            "New Key=x\n"
                            "\n"
                            "[ Agendas ]\r\n"
                            "Agenda0=Daily run\r\n"
                            "AGENDA0=shadowed\r\n"
                            "not a key line\r\n"
                            "Agenda1=Monthly\n"
                            "[general]\n"
                            "Last Agenda=second section\n");
}

TEST(ProfileWrite, RefusesTextsThatWouldChangeTheFileStructure) {
  TempDir dir;
  std::string file = dir / "a.ini";
  WriteFile(file, "[General]\nLast FTP=a\n");
  // Each row would read back as something else: a line break starts a new line, "=" ends the key
  // early, "[" opens a header, "]" closes one too soon, and an empty key cannot be looked up.
  const char *bad[][3] = {{"General", "Last FTP", "b\n[Evil]"},
                          {"General", "Last FTP", "b\rc"},
                          {"General", "Key=1", "b"},
                          {"General", "[Evil]", "b"},
                          {"Gen]eral", "Key", "b"},
                          {"General\n", "Key", "b"},
                          {"General", "", "b"}};
  for (const auto &row : bad)
    EXPECT_FALSE(WriteProfileString(file.c_str(), row[0], row[1], row[2])) << row[1] << row[2];
  EXPECT_EQ(ReadFile(file), "[General]\nLast FTP=a\n");
}

TEST(ProfileWrite, NamesWithBlanksAroundThemAreStoredAndFoundWithout) {
  // The file drops the blanks around a name when it is read, so every
  // operation drops them too: a name written with them is found again, in
  // this run and after the file is read afresh.
  TempDir dir;
  std::string file = dir / "a.ini";
  ASSERT_TRUE(WriteProfileString(file.c_str(), " Daily run\t", "\tStep0 ", "a,Refresh,/pub"));
  ASSERT_TRUE(WriteProfileString(file.c_str(), "Daily run", "Step0", "b,Refresh,/pub"));
  const char *keys[] = {" Agenda0", "Agenda1 "};
  const char *values[] = {"Daily run", "Weekly"};
  ASSERT_TRUE(ReplaceProfileSection(file.c_str(), " Agendas ", keys, values, 2));
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(Read(file, " Daily run ", " Step0"), "b,Refresh,/pub") << pass;
    EXPECT_EQ(Keys(file, "Daily run"), std::vector<std::string>{"Step0"}) << pass;
    EXPECT_EQ(Keys(file, "Agendas "), (std::vector<std::string>{"Agenda0", "Agenda1"})) << pass;
    // Written anew under another inode: the next read parses the file again.
    std::string text = ReadFile(file);
    std::filesystem::remove(file);
    WriteFile(file, text);
  }
  // Step0 appears once although it was written twice: the second write met the first under the
  // same trimmed names and replaced its value.
  EXPECT_EQ(ReadFile(file), "[Daily run]\nStep0=b,Refresh,/pub\n\n[Agendas]\nAgenda0=Daily "
                            "run\nAgenda1=Weekly\n");
  ASSERT_TRUE(DeleteProfileKey(file.c_str(), "Daily run", " step0 "));
  ASSERT_TRUE(DeleteProfileSection(file.c_str(), " agendas"));
  // Deleting the last key leaves the section header. The empty line stays as well, since it
  // belongs to the section above it and not to the one deleted.
  EXPECT_EQ(ReadFile(file), "[Daily run]\n\n");
  // A name of blanks alone would be stored as no name at all.
  EXPECT_FALSE(WriteProfileString(file.c_str(), "Daily run", " \t", "x"));
  EXPECT_FALSE(WriteProfileString(file.c_str(), "  ", "Key", "x"));
  EXPECT_EQ(ReadFile(file), "[Daily run]\n\n");
}

TEST(ProfileDelete, RemovesSectionsAndKeys) {
  TempDir dir;
  std::string file = dir / "a.ini";
  WriteFile(file, kSample);
  // Both Agenda0 and AGENDA0 must go. If only the first were removed, the next lookup would bring
  // up the value "shadowed".
  ASSERT_TRUE(DeleteProfileKey(file.c_str(), "agendas", "agenda0"));
  EXPECT_EQ(Keys(file, "Agendas"), std::vector<std::string>{"Agenda1"});
  // Both "[General]" sections go, so nothing of the old list comes back.
  ASSERT_TRUE(DeleteProfileSection(file.c_str(), "GENERAL"));
  EXPECT_EQ(Read(file, "General", "Last Agenda"), "(default)");
  EXPECT_EQ(ReadFile(file), "; settings\n[ Agendas ]\r\nnot a key line\r\nAgenda1=Weekly\r\n");
  // Deleting what is not there counts as success, and it must not create the file on the way.
  EXPECT_TRUE(DeleteProfileSection(file.c_str(), "Nowhere"));
  EXPECT_TRUE(DeleteProfileKey((dir / "missing.ini").c_str(), "General", "Key"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.ini"));
}

TEST(ProfileCache, SeesChangesMadeBehindItsBack) {
  TempDir dir;
  std::string file = dir / "a.ini";
  WriteFile(file, "[General]\nLast FTP=first\n");
  EXPECT_EQ(Read(file, "General", "Last FTP"), "first");
  WriteFile(file, "[General]\nLast FTP=other\n"); // same size
  // "first" and "other" have equal length, so the size gives nothing away. Setting the
  // modification time to a fixed old value makes the change visible even when both writes fall
  // within one tick of the file clock; the access time is left alone.
  timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
  utimensat(AT_FDCWD, file.c_str(), times, 0);
  EXPECT_EQ(Read(file, "General", "Last FTP"), "other");
  std::filesystem::remove(file);
  EXPECT_EQ(Read(file, "General", "Last FTP"), "(default)");
}

// An unchanged number means the path still leads to the same file, so the value was written in
// place; a different one means another file has taken its place.
ino_t InodeOf(const std::string &file) {
  struct stat info {};
  stat(file.c_str(), &info);
  return info.st_ino;
}

// A run writes its position at every step: a value of the same width goes
// into the file where it stands (the file keeps its inode), anything else
// rewrites the file, and the text is the same either way.
TEST(ProfileWrite, AValueOfTheSameWidthIsWrittenWhereItStands) {
  TempDir dir;
  std::string file = dir / "a.ini";
  WriteFile(file, "[Agendas]\nAgenda0=Daily\n");
  ASSERT_TRUE(WriteProfileString(file.c_str(), "Session", "ProcessStepIndex", "8"));
  struct Case {
    const char *value;
    bool inPlace;
  };
  // Every case starts from the value the one before it left, so their order matters. From "8", "9"
  // fits in place, "10" grows, "11" fits, "7" shrinks, and the second "7" fits again.
  const Case cases[] = {{"9", true}, {"10", false}, {"11", true}, {"7", false}, {"7", true}};
  for (const Case &c : cases) {
    ino_t before = InodeOf(file);
    ASSERT_TRUE(WriteProfileString(file.c_str(), "Session", "ProcessStepIndex", c.value));
    EXPECT_EQ(ReadFile(file), std::string("[Agendas]\nAgenda0=Daily\n\n[Session]\n"
                                          "ProcessStepIndex=") + c.value + "\n")
        << c.value;
    EXPECT_EQ(InodeOf(file) == before, c.inPlace) << c.value;
    EXPECT_EQ(Read(file, "Session", "ProcessStepIndex"), c.value);
  }
}

// A change someone else made since the program wrote the file, of the
// same size, survives the next write of a value of the same width.
TEST(ProfileWrite, AChangeMadeBehindItsBackSurvivesTheNextWrite) {
  TempDir dir;
  std::string file = dir / "a.ini";
  // The library writes the file itself first, so that it has its own picture of the contents
  // before they change behind it.
  ASSERT_TRUE(WriteProfileString(file.c_str(), "Session", "Index", "1"));
  ASSERT_TRUE(WriteProfileString(file.c_str(), "General", "Key", "old"));
  WriteFile(file, "[Session]\nIndex=1\n\n[General]\nKey=new\n"); // same size
  timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
  utimensat(AT_FDCWD, file.c_str(), times, 0);
  // "1" to "2" keeps the width, the case that may go straight into the file. Working from the
  // remembered text would bring "old" back.
  ASSERT_TRUE(WriteProfileString(file.c_str(), "Session", "Index", "2"));
  EXPECT_EQ(ReadFile(file), "[Session]\nIndex=2\n\n[General]\nKey=new\n");
}

TEST(ProfileWrite, AFailedWriteChangesNothingAndLeavesNoTemporaryFile) {
  TempDir dir;
  std::string missingDir = dir / "no/such/dir/a.ini";
  EXPECT_FALSE(WriteProfileString(missingDir.c_str(), "General", "Key", "v"));
  // The target is a directory: no rename may replace it.
  std::filesystem::create_directory(dir / "taken.ini");
  EXPECT_FALSE(WriteProfileString((dir / "taken.ini").c_str(), "General", "Key", "v"));
  // The one entry is the directory taken.ini; a temporary file left behind would make it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(ProfileWrite, RefusesAnUnwritableDirectory) {
  if (geteuid() == 0)
    GTEST_SKIP() << "root writes into read-only directories";
  TempDir dir;
  std::string file = dir / "a.ini";
  WriteFile(file, "[General]\nKey=old\n");
  chmod(dir.path().c_str(), 0555);
  // Only the directory is read-only, the mode of the file is untouched. The write is refused even
  // though "old" and "new" have the same width.
  EXPECT_FALSE(WriteProfileString(file.c_str(), "General", "Key", "new"));
  // Write permission has to come back before the test ends, or the files in the directory could
  // not be removed.
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(ReadFile(file), "[General]\nKey=old\n");
}

TEST(ProfileWrite, KeepsTheFileModeAndWritesThroughASymbolicLink) {
  TempDir dir;
  std::string target = dir / "real.ini", link = dir / "link.ini";
  WriteFile(target, "[General]\n");
  // 0600 is narrower than the mode new files usually get, so a rewrite that failed to carry the
  // mode over would show.
  chmod(target.c_str(), 0600);
  std::filesystem::create_symlink(target, link);
  ASSERT_TRUE(WriteProfileString(link.c_str(), "General", "Key", "v"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(target), "[General]\nKey=v\n");
  struct stat info;
  stat(target.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ProfileBadInput, JunkHugeLinesAndOpenHeadersReadSensibly) {
  TempDir dir;
  std::string junk;
  // 7919 is odd, so the bytes run through all 256 values, zeros and line breaks included, before
  // they repeat. The largest product, 199999 * 7919 = 1583792081, still fits an int; a much higher
  // count would not.
  for (int i = 0; i < 200000; ++i)
    junk += static_cast<char>((i * 7919) % 256);
  WriteFile(dir / "junk.ini", junk + "\n[General]\nKey=after junk\n");
  EXPECT_EQ(Read(dir / "junk.ini", "General", "Key"), "after junk");

  std::string longLine(100000, 'v');
  // The text ends inside a header that has neither a "]" nor a line break, so the parser has to
  // stop at the end of the file.
  WriteFile(dir / "long.ini", "[General]\nLong=" + longLine + "\nKey=ok\n[" + longLine);
  EXPECT_EQ(Read(dir / "long.ini", "General", "Long", 100001), longLine);
  EXPECT_EQ(Read(dir / "long.ini", "General", "Key"), "ok");

  WriteFile(dir / "open.ini", "[Open\nKey=in open section\n");
  // A header without its "]" still names a section, and the write below leaves that line as it is.
  EXPECT_EQ(Read(dir / "open.ini", "open", "Key"), "in open section");
  ASSERT_TRUE(WriteProfileString((dir / "open.ini").c_str(), "Open", "Key", "x"));
  EXPECT_EQ(ReadFile(dir / "open.ini"), "[Open\nKey=x\n");

  std::string big;
  // Gives about 49,000 sections. [Last] comes after all of them, so finding it takes the parser
  // through the whole text, and the look at S7 afterwards shows that the rewrite kept the early
  // part.
  for (int s = 0; big.size() < 10 * 1024 * 1024; ++s)
    big += "[S" + std::to_string(s) + "]\nKey=" + std::string(200, 'b') + "\n";
  WriteFile(dir / "big.ini", big + "[Last]\nKey=end\n");
  EXPECT_EQ(Read(dir / "big.ini", "Last", "Key"), "end");
  ASSERT_TRUE(WriteProfileString((dir / "big.ini").c_str(), "Last", "Key", "changed"));
  EXPECT_EQ(Read(dir / "big.ini", "last", "key"), "changed");
  EXPECT_EQ(Read(dir / "big.ini", "S7", "Key"), std::string(200, 'b'));
}

} // namespace

namespace {

TEST(ProfileReplaceSection, RewritesTheWholeListInOneGo) {
  TempDir dir;
  std::string file = dir / "a.ini";
  WriteFile(file, "[Agendas]\nAgenda0=a\nAgenda1=b\nAgenda2=c\n[General]\nKey=v\n");
  const char *keys[] = {"Agenda0", "Agenda1"};
  const char *values[] = {"a", "c"};
  ASSERT_TRUE(ReplaceProfileSection(file.c_str(), "agendas", keys, values, 2));
  // The old section is taken out and the new one added at the end, under the name as the caller
  // spelled it. Agenda2 is gone because the new list is shorter.
  EXPECT_EQ(ReadFile(file), "[General]\nKey=v\n\n[agendas]\nAgenda0=a\nAgenda1=c\n");
  // An empty list leaves an empty section; a bad value writes nothing.
  const char *bad[] = {"a", "b\nc"};
  EXPECT_FALSE(ReplaceProfileSection(file.c_str(), "Agendas", keys, bad, 2));
  ASSERT_TRUE(ReplaceProfileSection(file.c_str(), "Agendas", keys, values, 0));
  EXPECT_TRUE(Keys(file, "Agendas").empty());
}

} // namespace
