// The program itself, copied into a program directory of its own and started
// as a user or cron would start it. A test target that includes this defines
// TAVROLIN_BINARY, the program file of its own build.
#pragma once

#include "support/temp_dir.h"
#include "support/log_messages.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

struct ProgramRun {
  int exitCode = -1;
  std::string out, err;
};

class ProgramProcessTest : public ::testing::Test {
protected:
  ProgramProcessTest() { std::filesystem::copy_file(TAVROLIN_BINARY, dir / "tavrolin"); }

  // No display at all, as from cron.
  static QProcessEnvironment Headless() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      env.remove(name);
    return env;
  }

  void Start(QProcess &process, const QStringList &arguments, const QProcessEnvironment &env) {
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QString::fromStdString(dir.path()));
    process.start(QString::fromStdString(dir / "tavrolin"), arguments);
    ASSERT_TRUE(process.waitForStarted());
  }

  ProgramRun RunProgram(const QStringList &arguments, const QProcessEnvironment &env = Headless(),
                        int milliseconds = 30000) {
    QProcess process;
    Start(process, arguments, env);
    EXPECT_TRUE(process.waitForFinished(milliseconds));
    ProgramRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
  }

  std::vector<std::string> LogMessages() { return LogMessagesIn(dir / "tavrolin.log"); }

  TempDir dir;
};
