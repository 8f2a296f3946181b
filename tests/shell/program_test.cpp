// The program itself, started as a user or cron would start it, in a
// program directory of its own.
#include "config/options_record.h"
#include "platform/text/bounded_text.h"
#include "support/configured_options.h"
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
  EXPECT_EQ(run.exitCode, 2);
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
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Starting batch mode: Agenda [ Spaced  name x]",
                                                     "Error: Agenda [ Spaced  name x] not defined",
                                                     "\tExiting System"}));
}

// A complete configuration, so that a batch run gets as far as the Connect
// dialog.
void WriteConfiguration(const std::filesystem::path &programDir) {
  WriteOptionsFile(programDir / "tavrolin.cfg", ConfiguredOptions(programDir));
}

// The Connect dialog offers only the agendas of the list, so an agenda with
// steps of its own but missing from the list would leave it waiting for a
// choice nobody makes, or let it pick another agenda that begins alike.
TEST_F(ProgramTest, BatchRefusesAnAgendaThatIsNotInTheAgendaList) {
  WriteConfiguration(dir.path());
  const std::pair<const char *, const char *> lists[] = {
      {"no agenda listed", "[Agendas]\n"},
      {"a listed agenda begins with the name", "[Agendas]\nAgenda0=Daily Extra\n"}};
  for (const auto &[name, list] : lists) {
    std::filesystem::remove(dir / "tavrolin.log");
    WriteFile(dir / "tavrolin.ini", std::string(list) +
                                        "[Daily Extra]\nStep0=x,Wait,0\n"
                                        "[Daily]\nStep0=y,Wait,0\n");
    ProgramRun run = RunProgram({"Daily"}, Headless(), 10000);
    EXPECT_EQ(run.exitCode, 2) << name;
    EXPECT_EQ(LogMessages(),
              (std::vector<std::string>{"Starting batch mode: Agenda [Daily]",
                                        "Error: Agenda [Daily] not in the agenda list",
                                        "\tExiting System"}))
        << name;
  }
}

TEST_F(ProgramTest, BatchRunsAListedAgendaNamedInAnotherLetterCase) {
  WriteConfiguration(dir.path());
  WriteFile(dir / "tavrolin.ini", "[Agendas]\nAgenda0=Daily\n[Daily]\nStep0=y,Wait,0\n");
  ProgramRun run = RunProgram({"daily"}, Headless(), 10000);
  EXPECT_EQ(run.exitCode, 0);
  std::vector<std::string> log = LogMessages();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "Processing completed.");
}

TEST_F(ProgramTest, UnattendedBatchWithoutOptionsEndsInsteadOfWaiting) {
  WriteFile(dir / "tavrolin.ini", "[Agendas]\nAgenda0=Daily\n[Daily]\nStep0=127.0.0.1,Refresh,/\n");
  ProgramRun run = RunProgram({"Daily"});
  EXPECT_EQ(run.exitCode, 2);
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

// A batch run never runs beside another copy, whether that copy is an
// interactive one or does not answer at all, and never brings it to the
// front: with no time-out set it looks once, logs that it is busy and ends
// as a run that could not start.
TEST_F(ProgramTest, ABatchRunBesideARunningCopyEndsUnstarted) {
  QProcess first;
  QProcessEnvironment offscreen = Headless();
  offscreen.insert("QT_QPA_PLATFORM", "offscreen");
  Start(first, {}, offscreen);
  // A second copy started before the first took the lock would be the
  // running copy itself: wait for the lock (slow to come in a sanitizer
  // build), then give the first copy a moment to listen.
  for (int wait = 0; wait < 600 && !std::filesystem::exists(dir / ".tavrolin.lock"); ++wait)
    QThread::msleep(50);
  ASSERT_TRUE(std::filesystem::exists(dir / ".tavrolin.lock"));
  QThread::msleep(500);
  ProgramRun second = RunProgram({"Any agenda"});
  EXPECT_EQ(second.exitCode, 2);
  EXPECT_NE(second.err.find("Error: Tavrolin is busy - scheduled run of [Any agenda] not started"),
            std::string::npos);
  EXPECT_EQ(first.state(), QProcess::Running);
  first.kill();
  first.waitForFinished();
}

TEST_F(ProgramTest, ACopyThatDoesNotAnswerKeepsABatchRunOut) {
  QLockFile held(QString::fromStdString(dir / ".tavrolin.lock"));
  ASSERT_TRUE(held.tryLock(0));
  ProgramRun run = RunProgram({"Any agenda"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("Error: Tavrolin is busy - scheduled run of [Any agenda] not started"),
            std::string::npos);
}

} // namespace
