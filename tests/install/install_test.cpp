// `make install` as a packager runs it (DESTDIR into a staging directory):
// what lands where, that the desktop and the manual accept what is there,
// and that the installed program keeps each user's files in the user's
// data directory.
#include "support/log_messages.h"
#include "support/temp_dir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// The -1 stands for a command that has no exit code of its own, so a comparison with an expected
// code fails.
struct Ran {
  int exitCode = -1;
  std::string out, err;
};

// Blocks until the command ends. One that cannot start, or is not done after 120000 ms (two
// minutes), gives the untouched Ran: -1 and no output. The QProcess destructor then kills whatever
// is still running.
Ran RunCommand(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(program, arguments);
  Ran ran;
  if (!process.waitForFinished(120000))
    return ran;
  // After a crash QProcess's exitCode() means nothing, so a crash is turned into -1 as well.
  ran.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  ran.out = process.readAllStandardOutput().toStdString();
  ran.err = process.readAllStandardError().toStdString();
  return ran;
}

// Installs afresh for each test into a temporary directory, so a test may run the installed
// program without affecting another test or the real system.
class Install : public ::testing::Test {
protected:
  void SetUp() override {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DESTDIR", QString::fromStdString(staging));
    // CMake puts DESTDIR in front of the prefix: bin/tavrolin lands in staging/usr/bin/tavrolin,
    // which is the path Installed() builds. A failed install ends the test here, with the
    // command's output shown.
    Ran installed = RunCommand("cmake", {"--install", TVL_BUILD_DIR, "--prefix", "/usr"}, env);
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
  }
  std::string Installed(const std::string &path) const { return staging + "/usr/" + path; }

  TempDir dir;
  // Has to stay below dir: members are initialised in the order of declaration, and this one is
  // computed from dir.
  std::string staging = dir / "staging";
};

TEST_F(Install, PutsEveryFileWhereTheDesktopLooksForIt) {
  for (const char *path : {"bin/tavrolin", "share/applications/tavrolin.desktop",
                           "share/icons/hicolor/scalable/apps/tavrolin.svg",
                           "share/doc/tavrolin/tavrolin.html", "share/man/man1/tavrolin.1",
                           "share/tavrolin/samples"})
    EXPECT_TRUE(std::filesystem::exists(Installed(path))) << path;
  Ran desktop = RunCommand("desktop-file-validate", {QString::fromStdString(
                                                 Installed("share/applications/tavrolin.desktop"))});
  EXPECT_EQ(desktop.exitCode, 0) << desktop.out << desktop.err;
  // The validator can print warnings and still exit with 0, so its silence is checked separately.
  EXPECT_EQ(desktop.out + desktop.err, "");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // A fixed width keeps the rendered text, and with it the search for the synopsis below,
  // independent of the terminal the test runs in.
  env.insert("MANWIDTH", "80");
  Ran manual = RunCommand("man", {"--warnings", "-l", QString::fromStdString(
                                                  Installed("share/man/man1/tavrolin.1"))},
                   env);
  EXPECT_EQ(manual.exitCode, 0);
  EXPECT_EQ(manual.err, "") << "the manual page renders without warnings";
  EXPECT_NE(manual.out.find("tavrolin AGENDA"), std::string::npos);
}

TEST_F(Install, TheInstalledProgramKeepsItsFilesInTheUsersDataDirectory) {
  std::string home = dir / "home";
  std::filesystem::create_directory(home);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Without the first three the program gets no display from the caller's session. XDG_DATA_HOME
  // would take precedence over the directory below HOME, and the program would write into the data
  // of whoever runs the test.
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_DATA_HOME"})
    env.remove(name);
  env.insert("HOME", QString::fromStdString(home));
  Ran ran = RunCommand(QString::fromStdString(Installed("bin/tavrolin")), {"Nightly"}, env);
  EXPECT_EQ(ran.exitCode, 2) << ran.err; // Nightly is not defined
  // The default place for user data when XDG_DATA_HOME is not set.
  std::string data = home + "/.local/share/tavrolin";
  EXPECT_EQ(LogMessagesIn(data + "/tavrolin.log"),
            (std::vector<std::string>{"Starting batch mode: Agenda [Nightly]",
                                      "Error: Agenda [Nightly] not defined", "\tExiting System"}));
  EXPECT_FALSE(std::filesystem::exists(Installed("bin/tavrolin.log")))
      << "nothing is written beside the installed program";
  // Goes by what was installed rather than by a list of names, so a sample added later is covered
  // too.
  for (const auto &sample : std::filesystem::directory_iterator(Installed("share/tavrolin/samples")))
    EXPECT_TRUE(std::filesystem::exists(data + "/" + sample.path().filename().string()))
        << sample.path();
}

// What `make run` does: the built program, with its data where the user
// keeps it rather than in the build directory.
TEST(DataDirectory, TavrolinDataNamesWhereTheProgramKeepsItsFiles) {
  TempDir dir;
  std::string built = std::string(TVL_BUILD_DIR) + "/src/shell";
  // A log left in the build directory by an earlier run would make the last check fail. Removing a
  // file that is not there is no error.
  std::filesystem::remove(built + "/tavrolin.log");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env.remove(name);
  // The test does not create this directory, so finding the log and the samples in it shows that
  // the program did.
  env.insert("TAVROLIN_DATA", QString::fromStdString(dir / "data"));
  Ran ran = RunCommand(QString::fromStdString(built + "/tavrolin"), {"Nightly"}, env);
  EXPECT_EQ(ran.exitCode, 2) << ran.err;
  // Only the first line is compared; the exit code already tells that the agenda was not found.
  EXPECT_EQ(LogMessagesIn(dir / "data/tavrolin.log").front(),
            "Starting batch mode: Agenda [Nightly]");
  for (const char *sample : {"Services.Ini", "WWWSites.Ini", "NewsGrps.Ini"})
    EXPECT_TRUE(std::filesystem::exists(dir / (std::string("data/") + sample))) << sample;
  EXPECT_FALSE(std::filesystem::exists(built + "/tavrolin.log"))
      << "nothing is written beside the built program";
}

} // namespace
