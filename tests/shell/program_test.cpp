// The program itself, started as a user or cron would start it, in a
// program directory of its own.
#include "support/program_process.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using ProgramTest = ProgramProcessTest;

TEST_F(ProgramTest, BatchRefusesAnAgendaWithoutStepsAndRemembersIt) {
  WriteFile(dir / "tavrolin.ini", "[Empty Agenda]\nNote=no steps\n");
  ProgramRun run = RunProgram({"Empty", "Agenda"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Starting batch mode: Agenda [Empty Agenda]",
                                                     "Error: Agenda [Empty Agenda] not defined",
                                                     "\tExiting System"}));
  EXPECT_EQ(run.out, ReadFile(dir / "tavrolin.log")) << "batch lines also go to standard output";
  EXPECT_NE(ReadFile(dir / "tavrolin.ini").find("Last Agenda=Empty Agenda"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Mail"));
  EXPECT_TRUE(std::filesystem::exists(dir / "tvldb.db"));
}

TEST_F(ProgramTest, BatchTakesTheAgendaNameAsTypedAndRefusesAMissingOne) {
  ProgramRun run = RunProgram({" Spaced  name", "x"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Starting batch mode: Agenda [ Spaced  name x]",
                                                     "Error: Agenda [ Spaced  name x] not defined",
                                                     "\tExiting System"}));
}

TEST_F(ProgramTest, UnattendedBatchWithoutOptionsEndsInsteadOfWaiting) {
  WriteFile(dir / "tavrolin.ini", "[Daily]\nStep0=127.0.0.1,Refresh,/\n");
  ProgramRun run = RunProgram({"Daily"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.err.find("The system needs to be configured."), std::string::npos);
  EXPECT_NE(run.err.find("Do you want to configure the system now?"), std::string::npos);
  std::vector<std::string> log = LogMessages();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "Starting batch mode: Agenda [Daily]");
  EXPECT_EQ(log[1].rfind("The system needs to be configured.", 0), 0u);
}

TEST_F(ProgramTest, WithoutADisplayTheWindowCannotOpen) {
  ProgramRun run = RunProgram({});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.err.find("tavrolin AGENDA"), std::string::npos);
}

TEST_F(ProgramTest, ASecondCopyRaisesTheFirstAndEnds) {
  QProcess first;
  QProcessEnvironment offscreen = Headless();
  offscreen.insert("QT_QPA_PLATFORM", "offscreen");
  Start(first, {}, offscreen);
  // A second copy started before the first took the lock would be the
  // running copy itself: wait for the lock (slow to come in a sanitizer
  // build), then for the first copy to listen, a moment after it.
  for (int wait = 0; wait < 600 && !std::filesystem::exists(dir / ".tavrolin.lock"); ++wait)
    QThread::msleep(50);
  ASSERT_TRUE(std::filesystem::exists(dir / ".tavrolin.lock"));
  ProgramRun second;
  for (int attempt = 0; attempt < 100 && second.exitCode != 1; ++attempt) {
    QThread::msleep(100);
    second = RunProgram({"Any agenda"});
  }
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_EQ(first.state(), QProcess::Running);
  first.kill();
  first.waitForFinished();
}

TEST_F(ProgramTest, ACopyThatDoesNotAnswerIsReported) {
  QLockFile held(QString::fromStdString(dir / ".tavrolin.lock"));
  ASSERT_TRUE(held.tryLock(0));
  ProgramRun run = RunProgram({"Any agenda"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.err.find("Tavrolin is already running!"), std::string::npos);
}

} // namespace
