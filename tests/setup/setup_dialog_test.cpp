/*
 * Runs the whole setup with scripted answers. A test fills the directory dist, registers handlers
 * for SETUPDLG and OPTIONSDLG, and calls RunSetup, which opens the dialogs and so runs the
 * handlers. Afterwards it checks the message boxes, the installed files and gSoundsHeard. The
 * sounds trace the course: WANTME at the start, QUACK after every second file, BEBACK once the
 * options are accepted, and THUNDER at the end even after a cancel.
 */
#include "config/options_check.h"
#include "config/settings_files.h"
#include "platform/profile/file_names.h"
#include "setup_fixture.h"
#include "szdd_files.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Compared with the box as a whole, so the line breaks count too.
const char kNotice[] = "If your Windows sound capabilities\nare on, you will hear a series of\n"
                       "QUACKs while we copy the install files";



// Handlers must be registered before RunSetup, since they run while it does.
TEST_F(SetupTest, OpensWithTheHomeDestinationAndAnimatesUntilOk) {
  driver.OnDialog("SETUPDLG", [&](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Tavrolin Setup");
    EXPECT_EQ(d.Text(105), home / "TAVROLIN");
    EXPECT_FALSE(d.IsDefault(321));
    EXPECT_FALSE(d.IsDefault(322));
    EXPECT_TRUE(d.TimerRunning(701));
    // Every tick shows the next of the 37 frames, the first after the last.
    // The real 50 ms clock runs too, so a tick of its own may come between.
    auto frameShown = [&] {
      std::string icon = d.Icon(703);
      EXPECT_EQ(icon.substr(0, 6), "TVLICO");
      // The frame number follows the six letters of the icon's name.
      return std::atoi(icon.c_str() + 6);
    };
    d.FireTimer(701); // the first tick shows the first frame, as the template does
    int previous = frameShown();
    bool wrapped = false;
    // With 37 frames and at least one step a tick, 80 ticks pass the end at least twice.
    for (int tick = 0; tick < 80; ++tick) {
      d.FireTimer(701);
      int frame = frameShown();
      ASSERT_GE(frame, 1);
      ASSERT_LE(frame, 37);
      // Counts the distance around the circle: from 37 to 1 is 1, from 36 to 1 is 2. A frame that
      // did not change gives 0 and fails; up to 3 leaves room for two ticks of the real clock.
      int step = (frame - previous + 37) % 37;
      EXPECT_TRUE(step >= 1 && step <= 3) << previous << " then " << frame;
      wrapped = wrapped || frame < previous;
      previous = frame;
    }
    EXPECT_TRUE(wrapped);
    d.Type(103, "JoeUser");
    EXPECT_EQ(d.Text(103), "joeuser") << "the user name is kept in lower case";
    d.Type(105, "/tmp/MixedCase");
    EXPECT_EQ(d.Text(105), "/tmp/MixedCase") << "a path keeps its letter case";
    d.Press(322);
  });
  RunSetup();
  EXPECT_EQ(gSoundsHeard, (Sounds{"WANTME", "THUNDER"}));
  // The read-me is opened even when nothing was installed.
  EXPECT_EQ(driver.Documents(), std::vector<std::string>{dist / "README.NOW"});
  EXPECT_TRUE(driver.Boxes().empty()) << "Cancel installs nothing";
}

// The directory the destination is made in must exist; the message names
// it, the dialog stays open and the animation stays still.
TEST_F(SetupTest, AMissingParentDirectoryKeepsTheDialogOpen) {
  // A trailing slash is dropped before the parent is taken, so "no/TAVROLIN/" needs "no" and not
  // "no/TAVROLIN". An empty destination has an empty parent and is refused as well.
  const std::pair<std::string, std::string> cases[] = {
      {home / "no/such/TAVROLIN", home / "no/such"},
      {home / "no/TAVROLIN/", home / "no"},
      {"", ""},
  };
  driver.OnDialog("SETUPDLG", [&](DialogDriver &d) {
    // All cases go through the same open dialog, which shows that a refused destination can be
    // corrected and tried again.
    for (const auto &[destination, parent] : cases) {
      d.Type(105, destination);
      d.Press(321);
      EXPECT_TRUE(d.IsOpen());
      EXPECT_FALSE(d.TimerRunning(701));
      ASSERT_FALSE(driver.Boxes().empty());
      EXPECT_EQ(driver.Boxes().back().caption, "Error");
      EXPECT_EQ(driver.Boxes().back().kind, BoxKind::Error);
      EXPECT_EQ(driver.Boxes().back().text, "Could not find drive " + parent);
    }
    d.Press(322);
  });
  RunSetup();
  // One box for each refusal and no other: the sound notice must not appear before the destination
  // is accepted.
  EXPECT_EQ(driver.Boxes().size(), 3u);
  EXPECT_FALSE(fs::exists(home / "no"));
}

TEST_F(SetupTest, InstallsEveryShippedFileWithAQuackAfterEverySecond) {
  const char *names[] = {"a.tx_", "b.tx_", "c.tx_", "d.tx_", "e.tx_"};
  for (const char *name : names)
    WriteFile(dist / name, Szdd(std::string("content of ") + name, 't'));
  // Counts as the sixth file. Its stored 'e' would give "tavrolin.exe", but the program is
  // installed as "tavrolin".
  WriteFile(dist / "tavrolin.ex_", Szdd("#!/bin/sh\n", 'e'));
  // The look is left out of the quack count and goes to the user's data directory under another
  // name.
  WriteFile(dist / "CTL3DV2.DL_", Szdd("QPushButton {}", 'L'));
  // This file and the next have names that do not end in an underscore, so neither is installed.
  WriteFile(dist / "README.NOW", "read me");
  WriteFile(dist / "notes.txt", "not shipped");
  InstallTo(home / "TAVROLIN");
  driver.OnDialog("OPTIONSDLG", [&](DialogDriver &d) {
    EXPECT_EQ(gSoundsHeard, (Sounds{"WANTME", "QUACK", "QUACK", "QUACK"}))
        << "six files: quacks after the 2nd, 4th and 6th, before the options";
    d.Press(1);
  });
  RunSetup();
  EXPECT_EQ(gSoundsHeard, (Sounds{"WANTME", "QUACK", "QUACK", "QUACK", "BEBACK", "THUNDER"}));
  EXPECT_EQ(BoxesCaptioned("Tavrolin Entertainment"), std::vector<std::string>{kNotice});
  EXPECT_EQ(driver.Boxes().front().kind, BoxKind::Information);
  EXPECT_TRUE(BoxesCaptioned("Error").empty());
  for (const char *name : names) {
    // Turns "a.tx_" into "a.tx" and then "a.txt", as the stored 't' does in the setup.
    std::string expanded = std::string(name).substr(0, 4) + "t";
    EXPECT_EQ(ReadFile(home / ("TAVROLIN/" + expanded)), std::string("content of ") + name);
  }
  struct stat info;
  ASSERT_EQ(stat((home / "TAVROLIN/tavrolin").c_str(), &info), 0)
      << "the program is installed without its extension";
  EXPECT_NE(info.st_mode & S_IXUSR, 0u);
  EXPECT_FALSE(fs::exists(home / "TAVROLIN/CTL3DV2.DLL")) << "the look goes elsewhere";
  EXPECT_FALSE(fs::exists(home / "TAVROLIN/README.NOW"));
  EXPECT_FALSE(fs::exists(home / "TAVROLIN/notes.txt"));
  EXPECT_EQ(ReadFile(home / ".local/share/tavrolin/look3d.qss"), "QPushButton {}");
  EXPECT_TRUE(fs::exists(dist / "CTL3DV2.DL_")) << "the distribution stays whole";
}

// An odd number: the fifth file has no partner, so five files give two quacks and not three.
TEST_F(SetupTest, FiveShippedFilesQuackAfterTheSecondAndFourth) {
  for (const char *name : {"a.tx_", "b.tx_", "c.tx_", "d.tx_", "e.tx_"})
    WriteFile(dist / name, Szdd("x", 't'));
  InstallTo(home / "T");
  driver.OnDialog("OPTIONSDLG", [](DialogDriver &d) { d.Press(1); });
  RunSetup();
  EXPECT_EQ(gSoundsHeard, (Sounds{"WANTME", "QUACK", "QUACK", "BEBACK", "THUNDER"}));
}

TEST_F(SetupTest, ADamagedFileIsReportedAndTheOthersAreStillInstalled) {
  std::string whole = Szdd("a whole file", 't');
  WriteFile(dist / "a.tx_", whole);
  // Without its last 4 bytes the data ends too early, which is a format error; the next file has
  // an unknown method letter instead.
  WriteFile(dist / "b.tx_", whole.substr(0, whole.size() - 4));
  WriteFile(dist / "c.tx_", Szdd("other method", 't', 'C'));
  WriteFile(dist / "d.tx_", whole);
  InstallTo(home / "T");
  driver.OnDialog("OPTIONSDLG", [](DialogDriver &d) { d.Press(1); });
  RunSetup();
  // The boxes come in the order of the files, b before c, one for each failure.
  EXPECT_EQ(BoxesCaptioned("Error"),
            (std::vector<std::string>{
                "The source file format was not valid.",
                "The source file was compressed with an unrecognized compression algorithm."}));
  EXPECT_EQ(ReadFile(home / "T/a.txt"), "a whole file");
  // A failed file leaves nothing behind, not even the part that could be expanded.
  EXPECT_FALSE(fs::exists(home / "T/b.txt"));
  EXPECT_FALSE(fs::exists(home / "T/c.txt"));
  EXPECT_EQ(ReadFile(home / "T/d.txt"), "a whole file");
  EXPECT_EQ(gSoundsHeard, (Sounds{"WANTME", "QUACK", "QUACK", "BEBACK", "THUNDER"}))
      << "failed files keep the rhythm";
}

TEST_F(SetupTest, AnEmptyDistributionSaysSoAndStillAsksForTheOptions) {
  InstallTo(home / "T");
  // Without this flag the test could not tell a dialog that was skipped from one that was
  // answered.
  bool asked = false;
  driver.OnDialog("OPTIONSDLG", [&](DialogDriver &d) {
    asked = true;
    d.Press(1);
  });
  RunSetup();
  EXPECT_TRUE(asked);
  EXPECT_EQ(BoxesCaptioned("Error"), std::vector<std::string>{"No files found to install!"});
  EXPECT_EQ(driver.Boxes().back().kind, BoxKind::Error);
  // The destination directory is made and the configuration written even when no file was copied.
  EXPECT_TRUE(fs::exists(home / "T/TAVROLIN.CFG"));
}

TEST_F(SetupTest, CancelInTheOptionsWritesNoConfiguration) {
  InstallTo(home / "T");
  driver.OnDialog("OPTIONSDLG", [](DialogDriver &d) {
    d.Type(139, "provider.example");
    d.Press(2);
  });
  RunSetup();
  EXPECT_FALSE(fs::exists(home / "T/TAVROLIN.CFG"));
  // BEBACK is missing because the options were not accepted; the distribution is empty, so there
  // is no quack either.
  EXPECT_EQ(gSoundsHeard, (Sounds{"WANTME", "THUNDER"}));
  EXPECT_EQ(driver.Documents(), std::vector<std::string>{dist / "README.NOW"});
}

// With or without a trailing slash the files land in the directory itself,
// and the download directory and configuration path are built without it.
TEST_F(SetupTest, TheConfigurationHoldsTheOfferedValuesIn532Bytes) {
  for (const std::string &typed : {home / "TAVROLIN", home / "TAVROLIN/"}) {
    SCOPED_TRACE(typed);
    // Each pass starts without the directory, so the second cannot pass on files left by the
    // first.
    fs::remove_all(home / "TAVROLIN");
    WriteFile(dist / "a.tx_", Szdd("a", 't'));
    driver.OnDialog("SETUPDLG", [&](DialogDriver &d) {
      d.Type(103, "JoeUser");
      d.Type(105, typed);
      d.Press(321);
    });
    driver.OnDialog("OPTIONSDLG", [&](DialogDriver &d) {
      EXPECT_EQ(d.Caption(), "Tavrolin - Options");
      // The name typed as "JoeUser" in the first dialog arrives here in lower case.
      EXPECT_EQ(d.Text(185), "joeuser");
      // Both passes expect the same text, so the slash has to be gone before the options are
      // offered.
      EXPECT_EQ(d.Text(123), home / "TAVROLIN");
      EXPECT_EQ(d.Text(125), "200");
      EXPECT_EQ(d.Text(126), "90");
      EXPECT_EQ(d.Text(157), "3");
      EXPECT_EQ(d.Text(187), "2");
      EXPECT_EQ(d.Text(181), "65");
      for (int empty : {139, 149, 150})
        EXPECT_EQ(d.Text(empty), "");
      for (int box : {124, 186, 110})
        EXPECT_FALSE(d.Checked(box));
      EXPECT_TRUE(d.IsDefault(1));
      d.Press(702);
      EXPECT_TRUE(d.IsOpen()) << "Help does nothing";
      d.Press(1);
    });
    RunSetup();
    EXPECT_EQ(ReadFile(home / "TAVROLIN/a.txt"), "a");
    std::string stored = ReadFile(home / "TAVROLIN/TAVROLIN.CFG");
    ASSERT_EQ(stored.size(), 532u);
    OptionsRecord record;
    // Decoded from the raw bytes, so the values are checked as stored and not as the dialog held
    // them.
    DecodeOptions(reinterpret_cast<const unsigned char *>(stored.data()), record);
    EXPECT_STREQ(record.szUsername, "joeuser");
    EXPECT_STREQ(record.szDownload, (home / "TAVROLIN").c_str());
    EXPECT_STREQ(record.szLoginSite, "");
    EXPECT_EQ(record.nDropCPS, 200);
    EXPECT_EQ(record.nDropSeconds, 90);
    EXPECT_EQ(record.nRetry, 3);
    EXPECT_EQ(record.nRetryDelay, 2);
    EXPECT_EQ(record.nTimeout, 65);
    // A zero sum checks the three flags at once.
    EXPECT_EQ(record.DropOnLow + record.Verbose + record.Backup, 0);
    int files = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(home / "TAVROLIN"))
      ++files;
    // The two are a.txt and TAVROLIN.CFG.
    EXPECT_EQ(files, 2) << "no temporary file is left beside the configuration";
  }
}

// The program named tavrolin finds TAVROLIN.CFG as its tavrolin.cfg, and a
// second setup replaces that same file whatever its letter case.
TEST_F(SetupTest, TheInstalledProgramReadsTheConfigurationAndPassesTheCheck) {
  fs::create_directory(home / "T");
  // An existing file in lower case, so that a setup which compared names by exact case would leave
  // two configurations.
  WriteFile(home / "T/tavrolin.cfg", "from an earlier install");
  InstallTo(home / "T");
  driver.OnDialog("OPTIONSDLG", [&](DialogDriver &d) {
    d.Type(185, "joe");
    d.Type(139, "provider.example");
    // The two addresses differ, so a mix-up of the fields would show in szMailHost below.
    d.Type(149, "127.0.0.1");
    d.Type(150, "127.0.0.2");
    // The boxes start unchecked, so each press turns one on. The third is left alone, which is why
    // Verbose stays 0.
    d.Press(124);
    d.Press(110);
    d.Press(1);
  });
  RunSetup();
  EXPECT_FALSE(fs::exists(home / "T/TAVROLIN.CFG")) << "the existing file was replaced";
  // Filled with 0xFF, so a value that ReadOptions fails to set cannot pass by chance.
  memset(&Options, 0xFF, sizeof Options);
  // Must come before the read, as it sets szOptionsFile from the path of the program.
  DeriveSettingsNames((home / "T/tavrolin").c_str());
  ReadOptions(szOptionsFile);
  EXPECT_STREQ(Options.szUsername, "joe");
  EXPECT_STREQ(Options.szMailHost, "127.0.0.1");
  EXPECT_EQ(Options.DropOnLow, 1);
  EXPECT_EQ(Options.Backup, 1);
  EXPECT_EQ(Options.Verbose, 0);
  EXPECT_EQ(Options.nTimeout, 65);
  // The setup has shown boxes of its own, so the count is taken here and just a new one fails the
  // test.
  size_t boxes = driver.Boxes().size();
  CheckOptions();
  EXPECT_EQ(bConfigured, 1);
  EXPECT_EQ(driver.Boxes().size(), boxes) << "nothing is missing";
}

TEST_F(SetupTest, TheCloseButtonEndsAsCancelDoes) {
  driver.OnDialog("SETUPDLG", [](DialogDriver &d) { d.Close(); });
  RunSetup();
  EXPECT_EQ(gSoundsHeard, (Sounds{"WANTME", "THUNDER"}));
  EXPECT_EQ(driver.Documents().size(), 1u);
}

TEST_F(SetupTest, Screenshots) {
  const char *target = std::getenv("TVL_SCREENSHOTS");
  if (target == nullptr)
    GTEST_SKIP() << "set TVL_SCREENSHOTS to a directory to take the pictures";
  // Four files give two quacks, enough for the hook below to catch the first.
  for (const char *name : {"Services.In_", "WWWSites.In_", "NewsGrps.In_", "tavrolin.ex_"})
    WriteFile(dist / name, Szdd("x", 'i'));
  driver.OnDialog("SETUPDLG", [&](DialogDriver &d) {
    d.Type(104, "Ann Example");
    d.Type(103, "ann");
    d.Type(102, "secret");
    d.Type(101, "555-0100");
    d.Type(105, "/home/ann/TAVROLIN");
    for (int tick = 0; tick < 5; ++tick)
      d.FireTimer(701);
    // The picture is taken during copying. At the first QUACK the list holds WANTME and QUACK, so
    // a size of 2 picks that one and the second does not match. The hook uses d, so it has to fire
    // while this handler is still in the Press below.
    gOnSound = [&](const std::string &sound) {
      if (sound == "QUACK" && gSoundsHeard.size() == 2) {
        d.Type(105, "/home/ann/TAVROLIN"); // not the test's temporary home
        EXPECT_TRUE(d.SaveScreenshot(std::string(target) + "/setup-dialog.png"));
      }
    };
    // The copy needs a real destination, so the test's own home replaces the example path until
    // the hook puts that back for the picture.
    d.Type(105, home / "TAVROLIN");
    d.Press(321);
  });
  driver.OnDialog("OPTIONSDLG", [&](DialogDriver &d) {
    d.Type(123, "/home/ann/TAVROLIN");
    d.Type(139, "provider.example");
    EXPECT_TRUE(d.SaveScreenshot(std::string(target) + "/setup-options-dialog.png"));
    // Cancelled, so the example values are never written to a configuration.
    d.Press(2);
  });
  RunSetup();
}

} // namespace
