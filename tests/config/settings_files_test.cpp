/*
 * Checks how the names of the settings files are derived from the program's path.
 * DeriveSettingsNames sets the global names and the Build functions fill a buffer of the caller. A
 * file already present under another spelling is used as found, so files must exist before the
 * names are derived.
 */
#include "config/settings_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

TEST(SettingsFiles, NamesComeFromTheProgramPathWithTheirOwnCase) {
  TempDir dir;
  std::filesystem::create_directory(dir / "Mixed");
  DeriveSettingsNames((dir / "Mixed/TavRolin.bin").c_str());
  std::string d = dir / "Mixed/";
  EXPECT_EQ(szModulePath, d + "TavRolin.bin");
  EXPECT_EQ(szIniFile, d + "tavrolin.ini");
  EXPECT_EQ(szLogFile, d + "tavrolin.log");
  EXPECT_EQ(szServicesFile, d + "Services.Ini");
  // The options and RCF files keep the program name's own capitals, while the ini and log names
  // are in small letters.
  EXPECT_EQ(szOptionsFile, d + "TavRolin.cfg");
  EXPECT_EQ(szFileListTable, d + "tvldb");
  EXPECT_EQ(szMailListsFile, d + "MailLsts.Ini");
  EXPECT_EQ(szRecentFile, d + "TavRolin.RCF");
  EXPECT_EQ(szMailDir, d + "Mail");
  EXPECT_EQ(szWWWDir, d + "WWW");
  char file[MAX_PATH_TEXT];
  BuildWWWSitesFile(file, sizeof file);
  EXPECT_EQ(file, d + "WWWSites.Ini");
  BuildNewsGroupsFile(file, sizeof file);
  EXPECT_EQ(file, d + "NewsGrps.Ini");
}

TEST(SettingsFiles, ExistingFilesAreFoundWhateverTheirCase) {
  TempDir dir;
  WriteFile(dir / "TAVROLIN.CFG", "");
  WriteFile(dir / "services.ini", "");
  std::filesystem::create_directory(dir / "mail");
  DeriveSettingsNames((dir / "tavrolin").c_str());
  EXPECT_EQ(szOptionsFile, dir / "TAVROLIN.CFG");
  EXPECT_EQ(szServicesFile, dir / "services.ini");
  EXPECT_EQ(szMailDir, dir / "mail");
  // No such file exists here, so the usual spelling is used.
  EXPECT_EQ(szIniFile, dir / "tavrolin.ini");
}

TEST(SettingsFiles, BackupNamesReplaceTheExtension) {
  char name[MAX_PATH_TEXT];
  // Only a dot after the last slash starts an extension. In the last case the dot belongs to the
  // directory "t.v"; cutting there would give "/opt/t.in0".
  const char *cases[][3] = {{"/opt/tvl/tavrolin.ini", ".in0", "/opt/tvl/tavrolin.in0"},
                            {"/opt/tvl/TAVROLIN.CFG", ".cf0", "/opt/tvl/TAVROLIN.cf0"},
                            {"/opt/t.v/MailLsts", ".in0", "/opt/t.v/MailLsts.in0"}};
  for (const auto &c : cases) {
    BuildBackupName(c[0], c[1], name, sizeof name);
    EXPECT_STREQ(name, c[2]);
  }
}
