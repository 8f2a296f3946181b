/*
 * Checks how compressed files get their full name back and how they are expanded to disk. Szdd
 * builds the compressed input in memory, and each test writes it to a temporary directory before
 * calling ExpandedName or ExpandFile. Success is 0 for the name and the number of bytes written
 * for the file; failures have their own codes and must leave the target untouched.
 */
#include "platform/expand/expand.h"
#include "support/temp_dir.h"
#include "szdd_files.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

const std::string kText = "Tavrolin keeps your agendas.\nThey run while you sleep.\n";

TEST(ExpandedName, TheStoredCharacterTakesTheUnderscoresPlace) {
  TempDir dir;
  struct Case {
    const char *what, *file, *content, *expected;
  };
  // The character passed here is the one that replaces the underscore: with 'i', "Services.In_"
  // becomes "Services.Ini".
  const std::string stored = Szdd(kText, 'i');
  const std::string none = Szdd(kText, '\0');
  const Case cases[] = {
      {"stored character", "Services.In_", stored.c_str(), "Services.Ini"},
      {"no character stored: the underscore goes", "notes.txt_", none.c_str(), "notes.txt"},
      {"not compressed: the name stays", "plain.tx_", "just text", "plain.tx_"},
      {"compressed without an underscore", "renamed.dat", stored.c_str(), "renamed.dat"},
  };
  for (const Case &c : cases) {
    WriteFile(dir / c.file, c.content);
    char name[64];
    // The path goes in with its directory, but the name comes back without it. The file has to
    // exist, because the character is read from its content.
    EXPECT_EQ(ExpandedName((dir / c.file).c_str(), name, sizeof name), 0) << c.what;
    EXPECT_STREQ(name, c.expected) << c.what;
  }
  char name[64];
  EXPECT_EQ(ExpandedName((dir / "missing.tx_").c_str(), name, sizeof name), EXPAND_BAD_SOURCE);
  // An empty path is told apart from a file that is not there.
  EXPECT_EQ(ExpandedName("", name, sizeof name), EXPAND_BAD_ARGUMENT);
}

TEST(ExpandFile, WritesTheWholeContentAndReportsItsSize) {
  TempDir dir;
  WriteFile(dir / "notes.tx_", Szdd(kText, 't'));
  // An existing target is replaced on success: its 16 characters give way to the 55 of kText,
  // which is also the number returned.
  WriteFile(dir / "notes.txt", "an older version");
  EXPECT_EQ(ExpandFile((dir / "notes.tx_").c_str(), (dir / "notes.txt").c_str(), false),
            static_cast<long>(kText.size()));
  EXPECT_EQ(ReadFile(dir / "notes.txt"), kText);
  struct stat info;
  ASSERT_EQ(stat((dir / "notes.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & S_IXUSR, 0u) << "a data file is not executable";
}

TEST(ExpandFile, AProgramIsInstalledExecutable) {
  TempDir dir;
  WriteFile(dir / "tool.ex_", Szdd("#!/bin/sh\nexit 0\n", 'e'));
  // The last argument asks for the execute permission; the test above passes false and expects
  // none.
  ASSERT_GT(ExpandFile((dir / "tool.ex_").c_str(), (dir / "tool").c_str(), true), 0);
  struct stat info;
  ASSERT_EQ(stat((dir / "tool").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u);
}

// Each failure has its number, and none leaves a file behind: an existing
// target keeps its old content, and no temporary file remains.
TEST(ExpandFile, FailuresKeepTheTargetAsItWas) {
  TempDir dir;
  std::string whole = Szdd(kText, 't');
  struct Case {
    const char *what;
    std::string source;
    bool writeSource;
    std::string target;
    long expected;
  };
  // The cuts leave a file without its last 9 bytes and one of just 11 bytes, which ends inside the
  // header. Both are format errors, while an unknown method letter has a code of its own.
  const Case cases[] = {
      {"missing source", "", false, "out.txt", EXPAND_BAD_SOURCE},
      {"not compressed", "plain text, not compressed", true, "out.txt", EXPAND_BAD_FORMAT},
      {"cut short in its data", whole.substr(0, whole.size() - 9), true, "out.txt",
       EXPAND_BAD_FORMAT},
      {"cut short in its header", whole.substr(0, 11), true, "out.txt", EXPAND_BAD_FORMAT},
      {"another compression method", Szdd(kText, 't', 'B'), true, "out.txt",
       EXPAND_UNKNOWN_METHOD},
      {"target directory missing", whole, true, "nowhere/out.txt", EXPAND_BAD_TARGET},
  };
  for (const Case &c : cases) {
    // A fresh directory for each case keeps files of earlier cases out of the count below.
    TempDir case_dir;
    std::string source = case_dir / "in.tx_";
    if (c.writeSource)
      WriteFile(source, c.source);
    WriteFile(case_dir / "out.txt", "old");
    EXPECT_EQ(ExpandFile(source.c_str(), (case_dir / c.target).c_str(), false), c.expected)
        << c.what;
    EXPECT_EQ(ReadFile(case_dir / "out.txt"), "old") << c.what;
    int files = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(case_dir.path()))
      ++files;
    // The source and the old target make two; the case without a source has just the target.
    EXPECT_EQ(files, c.writeSource ? 2 : 1) << c.what << ": no temporary file is left";
  }
  EXPECT_EQ(ExpandFile("", (dir / "x").c_str(), false), EXPAND_BAD_ARGUMENT);
}

} // namespace
