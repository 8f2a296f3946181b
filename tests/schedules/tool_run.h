// Running the system's own tools (systemd-analyze, systemd-escape, crontab,
// sh) from the schedule tests, and a user of the tests' own for crontab.
#pragma once

#include "config/scheduler.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <string>
#include <unistd.h>

struct ToolRun {
  int exitCode = -1; // -1: the tool is not there or did not end
  std::string out, err;
};

inline ToolRun RunTool(const QString &program, const QStringList &arguments,
                       const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                       const std::string &input = "") {
  ToolRun run;
  if (QStandardPaths::findExecutable(program).isEmpty())
    return run;
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(program, arguments);
  if (!process.waitForStarted(10000))
    return run;
  process.write(input.data(), static_cast<qint64>(input.size()));
  process.closeWriteChannel();
  if (!process.waitForFinished(60000))
    return run;
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput().toStdString();
  run.err = process.readAllStandardError().toStdString();
  return run;
}

// An unprivileged user whose crontab the tests may change: made when
// missing. Empty when it cannot be had (not root, no useradd).
inline std::string CrontabTestUser() {
  const char *name = "tvlcrontest";
  if (RunTool("id", {"-u", name}).exitCode == 0)
    return name;
  if (geteuid() != 0)
    return "";
  ToolRun made = RunTool("useradd", {"--system", "--no-create-home", "--shell",
                                     "/usr/sbin/nologin", name});
  return made.exitCode == 0 ? name : "";
}

inline std::string CurrentCrontab(const std::string &user) {
  return RunTool("crontab", {"-u", QString::fromStdString(user), "-l"}).out;
}

inline void SetCrontab(const std::string &user, const std::string &text) {
  if (text.empty())
    RunTool("crontab", {"-u", QString::fromStdString(user), "-r"});
  else
    RunTool("crontab", {"-u", QString::fromStdString(user), "-"},
            QProcessEnvironment::systemEnvironment(), text);
}

// The scheduler as a test leaves it: the test user's crontab as it found
// it, and the scheduler looking for its kind again.
inline void RestoreScheduler(const std::string &user, const std::string &crontab) {
  if (!user.empty())
    SetCrontab(user, crontab);
  nSchedulerKind = SCHEDULER_FIND;
  szCrontabUser[0] = '\0';
  szScheduledProgram[0] = '\0';
}
