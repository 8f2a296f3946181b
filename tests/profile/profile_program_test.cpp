// The program itself reports a settings file it could not write: one line
// in the session log for each write that failed.
#include "support/program_process.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using ProfileProgramTest = ProgramProcessTest;

// The main settings file is a link to a pipe: the "Last Agenda" and "Last
// FTP" a batch run remembers at its end must neither replace the pipe nor
// go unreported, and each of the two writes is one line.
TEST_F(ProfileProgramTest, ASettingsFileThatCannotBeWrittenGetsOneLogLine) {
  ASSERT_EQ(mkfifo((dir / "settings.pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink("settings.pipe", (dir / "tavrolin.ini").c_str()), 0);
  ProgramRun run = RunProgram({"Daily"});
  EXPECT_EQ(run.exitCode, 2); // no agenda can be read from the pipe
  std::string programDir = std::filesystem::canonical(dir.path()).string();
  std::string expected = "\tSettings file " + programDir + "/tavrolin.ini not written: " +
                         programDir + "/settings.pipe is not a regular file";
  std::vector<std::string> log = LogMessages();
  EXPECT_EQ(std::count(log.begin(), log.end(), expected), 2) << run.out;
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "tavrolin.ini"));
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "settings.pipe"));
}

} // namespace
