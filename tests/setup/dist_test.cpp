// From `make dist` to a running program: the setup installs the built
// distribution into a fresh home directory, and the installed program runs
// an agenda in batch mode with the configuration the setup wrote.
#include "setup_fixture.h"
#include "support/log_messages.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// The source directory is set after the base constructor and before SetUp, so the inherited
// helpers install from the built distribution.
class DistTest : public SetupTest {
protected:
  DistTest() { CopyText(szSourceDir, TVL_DIST_DIR); }
};

TEST_F(DistTest, TheDistributionInstallsAProgramThatRunsAnAgenda) {
  const std::string installed = home / "TAVROLIN";
  InstallTo(installed, "Tester");
  // The names and addresses are a reserved example domain and the loopback, so the configuration
  // points to no outside host.
  driver.OnDialog("OPTIONSDLG", [](DialogDriver &d) {
    d.Type(139, "provider.example");
    d.Type(149, "127.0.0.1");
    d.Type(150, "127.0.0.1");
    d.Press(1);
  });
  RunSetup();
  EXPECT_TRUE(BoxesCaptioned("Error").empty());
  EXPECT_EQ(gSoundsHeard,
            (Sounds{"WANTME", "QUACK", "QUACK", "QUACK", "BEBACK", "THUNDER"}))
      << "six shipped files besides the look";

  // Installed name and source file. Equal contents show that packing and expanding lose nothing;
  // these five and the program are the six files behind the three quacks.
  const std::pair<const char *, const char *> shipped[] = {
      {"tavrolin.htm", "resources/help/tavrolin.html"},
      {"tavrolin.svg", "resources/icons/icontvl0.svg"},
      {"Services.Ini", "resources/samples/Services.Ini"},
      {"WWWSites.Ini", "resources/samples/WWWSites.Ini"},
      {"NewsGrps.Ini", "resources/samples/NewsGrps.Ini"},
  };
  for (const auto &[name, source] : shipped)
    EXPECT_EQ(ReadFile(installed + "/" + name), ReadFile(std::string(TVL_SOURCE_DIR "/") + source))
        << name;
  EXPECT_EQ(ReadFile(home / ".local/share/tavrolin/look3d.qss"),
            ReadFile(TVL_SOURCE_DIR "/resources/setup/look3d.qss"));
  EXPECT_EQ(fs::file_size(installed + "/TAVROLIN.CFG"), 532u);
  struct stat info;
  ASSERT_EQ(stat((installed + "/tavrolin").c_str(), &info), 0);
  // Asserted, not just expected, because the rest of the test starts this file.
  ASSERT_NE(info.st_mode & S_IXUSR, 0u);

  // One agenda with one step, which the closing summary counts as "1 steps done".
  WriteFile(installed + "/tavrolin.ini", "[Agendas]\nAgenda0=Daily\n[Daily]\nStep0=x,Wait,0\n");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // A batch run must manage without a display, and a platform plugin chosen for the tests must not
  // help it.
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env.remove(name);
  // Keeps the program away from the home directory of whoever runs the tests.
  env.insert("HOME", QString::fromStdString(home.path()));
  QProcess program;
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(QString::fromStdString(home.path()));
  program.start(QString::fromStdString(installed + "/tavrolin"), {"Daily"});
  // Also false when the program could not be started, not just after 30 seconds.
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  std::vector<std::string> log = LogMessagesIn(installed + "/tavrolin.log");
  // Guards the index below: with fewer than two lines, size() - 2 would wrap around.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.front(), "Starting batch mode: Agenda [Daily]");
  EXPECT_EQ(log[log.size() - 2], "Processing completed.");
  EXPECT_EQ(log.back(), "\t1 steps done, 0 failed, 0 skipped");
}

} // namespace
