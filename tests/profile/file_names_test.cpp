/*
 * Checks that a file is found when the name asked for differs from the stored one only in case,
 * first through both forms of ResolveFileCase, then through profile calls that must read and
 * rewrite the existing file.
 */
#include "platform/profile/file_names.h"
#include "platform/profile/profile.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

TEST(FileNames, FindsAFileWhoseNameDiffersOnlyInCase) {
  TempDir dir;
  WriteFile(dir / "TAVROLIN.CFG", "x");
  WriteFile(dir / "Services.Ini", "[Mail]\nKey=found\n");
  EXPECT_EQ(ResolveFileCase(dir / "tavrolin.cfg"), dir / "TAVROLIN.CFG");
  EXPECT_EQ(ResolveFileCase(dir / "Services.Ini"), dir / "Services.Ini");
  // A name without a match comes back as given, even when its directory does not exist.
  EXPECT_EQ(ResolveFileCase(dir / "tavrolin.ini"), dir / "tavrolin.ini");
  EXPECT_EQ(ResolveFileCase(dir / "none/tavrolin.ini"), dir / "none/tavrolin.ini");

  char buffer[512];
  ASSERT_TRUE(ResolveFileCase((dir / "SERVICES.INI").c_str(), buffer, sizeof buffer));
  EXPECT_EQ(std::string(buffer), dir / "Services.Ini");
  // The resolved path cannot fit in eight bytes, so the call must fail.
  char small[8];
  EXPECT_FALSE(ResolveFileCase((dir / "SERVICES.INI").c_str(), small, sizeof small));
}

TEST(FileNames, ProfileOperationsUseTheExistingSpelling) {
  TempDir dir;
  WriteFile(dir / "TAVROLIN.INI", "[General]\nLast FTP=kept\n");
  char value[64];
  ReadProfileString((dir / "tavrolin.ini").c_str(), "General", "Last FTP", "", value, sizeof value);
  EXPECT_STREQ(value, "kept");
  ASSERT_TRUE(WriteProfileString((dir / "tavrolin.ini").c_str(), "General", "Last FTP", "new"));
  // A second file in lower case would split the settings between two spellings.
  EXPECT_FALSE(std::filesystem::exists(dir / "tavrolin.ini"));
  EXPECT_EQ(ReadFile(dir / "TAVROLIN.INI"), "[General]\nLast FTP=new\n");
}
