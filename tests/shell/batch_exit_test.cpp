// Batch runs of the program itself, as a script or cron runs them: the exit
// code, the counts line at the end of the log, and what standard error says.
#include "support/configured_options.h"
#include "support/program_process.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/file.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Lines = std::vector<std::string>;

// The messages of standard output or error: lines of the log without their
// time stamps, and message box texts as they are.
Lines Messages(const std::string &text) {
  Lines messages;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    bool stamped = line.size() > 22 && line[2] == '/' && line.compare(19, 3, " - ") == 0;
    messages.push_back(stamped ? line.substr(22) : line);
  }
  return messages;
}

bool Holds(const Lines &lines, const std::string &line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A loopback TCP socket of the test's own, bound to a port the system chose.
// Listening, it completes connections that nobody ever answers; closed, its
// port is one where nothing listens.
class LoopbackPort {
public:
  explicit LoopbackPort(bool listening) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (listening) {
      EXPECT_EQ(listen(fd_, 8), 0);
    }
  }
  ~LoopbackPort() { close(fd_); }
  std::string Site() const { return "127.0.0.1:" + std::to_string(port_); }

private:
  int fd_ = -1;
  int port_ = 0;
};

class BatchExitTest : public ProgramProcessTest {
protected:
  void Configure(int16_t timeout) {
    OptionsRecord options = ConfiguredOptions(dir.path());
    options.nRetry = 0;
    options.nTimeout = timeout;
    WriteOptionsFile(dir / "tavrolin.cfg", options);
  }

  void WriteAgenda(const Lines &steps) {
    std::string ini = "[Agendas]\nAgenda0=Daily\n[Daily]\n";
    for (size_t s = 0; s < steps.size(); ++s)
      ini += "Step" + std::to_string(s) + "=" + steps[s] + "\n";
    WriteFile(dir / "tavrolin.ini", ini);
  }
};

TEST_F(BatchExitTest, TheExitCodeTellsWhatTheStepsCameTo) {
  LoopbackPort closed(false);
  const std::string site = closed.Site();
  struct Case {
    const char *name;
    Lines steps;
    int exitCode;
    const char *counts;
    Lines onStderr; // among the lines of standard error; none when empty
  };
  const Case cases[] = {
      {"every step done", {"x,Wait,0", "y,Wait,1"}, 0, "\t2 steps done, 0 failed, 0 skipped", {}},
      {"an unreachable site fails its step and skips the next one for it",
       {site + ",Refresh,/", site + ",Download,/,a.txt", "x,Wait,0"},
       1,
       "\t1 steps done, 1 failed, 1 skipped",
       {"Begin:\tConnecting to " + site, "End:\tHammer site [" + site + "] failed at 1 attempts",
        "\tSite [" + site + "] not available - command Download skipped"}},
  };
  Configure(20);
  for (const Case &c : cases) {
    std::filesystem::remove(dir / "tavrolin.log");
    WriteAgenda(c.steps);
    ProgramRun run = RunProgram({"Daily"});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
    Lines log = LogMessages();
    ASSERT_GE(log.size(), 2u) << c.name;
    EXPECT_EQ(log[log.size() - 2], "Processing completed.") << c.name;
    EXPECT_EQ(log.back(), c.counts) << c.name;
    Lines err = Messages(run.err);
    for (const std::string &line : c.onStderr)
      EXPECT_TRUE(Holds(err, line)) << c.name << ": " << line << "\nstderr:\n" << run.err;
    // A run whose steps were all done puts no line of its log on standard
    // error (Qt may put a warning of its own there).
    for (const std::string &line : err) {
      if (c.onStderr.empty()) {
        EXPECT_FALSE(Holds(log, line)) << c.name << ": " << line;
      }
    }
    EXPECT_FALSE(Holds(err, "Processing completed.")) << c.name;
    EXPECT_FALSE(Holds(err, "Starting processing")) << c.name;
    EXPECT_FALSE(Holds(err, c.counts)) << c.name;
  }
}

TEST_F(BatchExitTest, AnAgendaThatCannotRunEndsWithTwoAndSaysWhyOnStandardError) {
  struct Case {
    const char *name;
    bool configured;
    std::string ini;
    QStringList arguments;
    Lines onStderr;
  };
  const std::string daily = "[Daily]\nStep0=x,Wait,0\n";
  const Case cases[] = {
      {"no such agenda",
       true,
       "[Agendas]\nAgenda0=Daily\n" + daily,
       {"No", "Such", "Agenda"},
       {"Error: Agenda [No Such Agenda] not defined", "\tExiting System"}},
      {"an agenda not in the agenda list",
       true,
       "[Agendas]\n" + daily,
       {"Daily"},
       {"Error: Agenda [Daily] not in the agenda list", "\tExiting System"}},
      {"incomplete options",
       false,
       "[Agendas]\nAgenda0=Daily\n" + daily,
       {"Daily"},
       {"The system needs to be configured.", "\tExiting System"}},
  };
  for (const Case &c : cases) {
    std::filesystem::remove(dir / "tavrolin.log");
    std::filesystem::remove(dir / "tavrolin.cfg");
    if (c.configured)
      Configure(20);
    WriteFile(dir / "tavrolin.ini", c.ini);
    ProgramRun run = RunProgram(c.arguments);
    EXPECT_EQ(run.exitCode, 2) << c.name;
    Lines err = Messages(run.err);
    for (const std::string &line : c.onStderr)
      EXPECT_TRUE(Holds(err, line)) << c.name << ": " << line << "\nstderr:\n" << run.err;
    EXPECT_FALSE(Holds(LogMessages(), "Starting processing")) << c.name;
  }
}

// SIGTERM kills the run as the progress window's Kill button does, also
// while the step waits for a server that never answers within the run's
// time-out, which is far longer than the test waits.
TEST_F(BatchExitTest, SigtermKillsTheRunAndEndsWithThree) {
  LoopbackPort silent(true);
  struct Case {
    const char *name;
    std::string step;
    std::string underWay; // the line on standard output once the step waits
  };
  const Case cases[] = {
      {"a pause", "x,Wait,3", "Starting processing"},
      {"a server that never greets", silent.Site() + ",Refresh,/",
       "Begin:\tConnecting to " + silent.Site()},
  };
  Configure(600);
  for (const Case &c : cases) {
    std::filesystem::remove(dir / "tavrolin.log");
    WriteAgenda({c.step, "y,Wait,0"});
    QProcess process;
    Start(process, {"Daily"}, Headless());
    std::string out;
    QElapsedTimer clock;
    clock.start();
    while (!Holds(Messages(out), c.underWay) && clock.elapsed() < 20000) {
      process.waitForReadyRead(100);
      out += process.readAllStandardOutput().toStdString();
    }
    ASSERT_TRUE(Holds(Messages(out), c.underWay)) << c.name << "\n" << out;
    QThread::msleep(300);
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(20000)) << c.name;
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.name;
    EXPECT_EQ(process.exitCode(), 3) << c.name;
    Lines log = LogMessages();
    ASSERT_GE(log.size(), 3u) << c.name;
    EXPECT_EQ(Lines(log.end() - 3, log.end()),
              (Lines{"Begin:\tKilling session", "End:\tSession killed",
                     "\t0 steps done, 0 failed, 0 skipped"}))
        << c.name;
    EXPECT_FALSE(Holds(log, "Processing completed.")) << c.name;
  }
}

} // namespace

// Two runs never overlap. A batch run that finds the program directory held
// by another copy waits for it, up to the options' time-out, and starts its
// agenda as soon as the other copy is gone; a copy that stays past the
// time-out leaves the run unstarted.
TEST_F(BatchExitTest, ABatchRunWaitsForARunningCopyAndGivesUpAfterTheTimeOut) {
  struct Case {
    const char *name;
    int holdMilliseconds; // how long the other copy runs; -1 for the whole test
    int exitCode;
    int atLeastMilliseconds; // the run waited at least this long
  };
  const Case cases[] = {
      {"the other copy ends within the time-out", 1500, 0, 1000},
      {"the other copy outlasts the time-out", -1, 2, 2500},
  };
  Configure(3);
  WriteAgenda({"x,Wait,0"});
  for (const Case &c : cases) {
    std::filesystem::remove(dir / "tavrolin.log");
    int lock = open((dir / ".tavrolin.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    Start(process, {"Daily"}, Headless());
    if (c.holdMilliseconds >= 0) {
      process.waitForFinished(c.holdMilliseconds);
      EXPECT_EQ(process.state(), QProcess::Running) << c.name;
      close(lock);
      lock = -1;
    }
    ASSERT_TRUE(process.waitForFinished(30000)) << c.name;
    if (lock >= 0)
      close(lock);
    EXPECT_GE(clock.elapsed(), c.atLeastMilliseconds) << c.name;
    EXPECT_EQ(process.exitCode(), c.exitCode) << c.name;
    Lines log = LogMessages();
    Lines err = Messages(process.readAllStandardError().toStdString());
    const std::string busy = "Error: Tavrolin is busy - scheduled run of [Daily] not started";
    if (c.exitCode == 2) {
      EXPECT_EQ(log, Lines{busy}) << c.name;
      EXPECT_TRUE(Holds(err, busy)) << c.name;
    } else {
      ASSERT_FALSE(log.empty()) << c.name;
      EXPECT_EQ(log.front(), "Starting batch mode: Agenda [Daily]") << c.name;
      EXPECT_EQ(log.back(), "\t1 steps done, 0 failed, 0 skipped") << c.name;
    }
  }
}
