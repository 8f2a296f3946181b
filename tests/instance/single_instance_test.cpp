/*
 * Checks the rule of one running copy per directory with real processes: the test claims a
 * directory itself and starts the probe program as the other copy, whose exit code is the claim it
 * got. A claim takes the lock, and only after ListenForLaterInstances can a later copy raise the
 * earlier one, which shows in the counter. The tests claim, listen, probe and release in that
 * order, since the claim belongs to the whole process and would otherwise reach into the next
 * test.
 */
#include "platform/instance/single_instance.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Not reset between tests, so the later ones compare with a value they read first.
int raised = 0;
void CountRaise() { ++raised; }

// Runs the probe while this process keeps its event loop going, as the
// running program does.
InstanceClaim Probe(const std::string &dir, const QString &mode = "") {
  QProcess probe;
  QStringList arguments = {QString::fromStdString(dir)};
  if (!mode.isEmpty())
    arguments << mode;
  probe.start(INSTANCE_PROBE, arguments);
  EXPECT_TRUE(probe.waitForStarted());
  // Waiting with waitForFinished would stop this process's event loop, and the probe's request to
  // be raised would go unanswered. Each turn waits for events no longer than 10 ms.
  while (probe.state() != QProcess::NotRunning)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return static_cast<InstanceClaim>(probe.exitCode());
}

TEST(SingleInstance, ALaterCopyRaisesTheFirstOrFindsItSilent) {
  // QCoreApplication keeps references to argc and argv, so both are declared before it and outlive
  // it.
  int argc = 1;
  char name[] = "single_instance_test";
  char *argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  TempDir dir, other;

  ASSERT_EQ(ClaimInstance(dir.path().c_str(), "Tavrolin 1.4"), InstanceClaim::First);
  // The lock is held but nobody answers yet, which a later copy must tell apart from a free
  // directory.
  EXPECT_EQ(Probe(dir.path()), InstanceClaim::EarlierSilent) << "not listening yet";
  ListenForLaterInstances(CountRaise);
  EXPECT_EQ(Probe(dir.path()), InstanceClaim::EarlierRaised);
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(Probe(other.path()), InstanceClaim::First) << "another program directory";
  ReleaseInstance();
  // Once released, the same directory can be claimed again, and the probe that gets it raises
  // nobody: the count stays at 1.
  EXPECT_EQ(Probe(dir.path()), InstanceClaim::First);
  EXPECT_EQ(raised, 1);
}

TEST(SingleInstance, ACopyKilledWhileRunningLeavesNothingThatStopsTheNext) {
  int argc = 1;
  char name[] = "single_instance_test";
  char *argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  TempDir dir;

  QProcess first;
  first.start(INSTANCE_PROBE, {QString::fromStdString(dir.path()), "hold"});
  // The probe prints only once it listens, so its first output means that it can be raised.
  // Claiming earlier could yield EarlierSilent.
  ASSERT_TRUE(first.waitForReadyRead(2000)) << "the first copy never ran";
  EXPECT_EQ(ClaimInstance(dir.path().c_str(), "Tavrolin 1.4"), InstanceClaim::EarlierRaised);
  first.kill(); // its lock file and socket file stay behind
  first.waitForFinished(2000);

  // The roles change here: this process now takes over the directory of the dead copy, and must be
  // able to listen there as well as lock it.
  ASSERT_EQ(ClaimInstance(dir.path().c_str(), "Tavrolin 1.4"), InstanceClaim::First);
  ListenForLaterInstances(CountRaise);
  int before = raised;
  EXPECT_EQ(Probe(dir.path()), InstanceClaim::EarlierRaised);
  EXPECT_EQ(raised, before + 1);
  ReleaseInstance();
}

// A batch run only tries the lock: the running copy is never asked to come
// to the front, however often the batch run looks.
TEST(SingleInstance, AQuietClaimLeavesTheRunningCopyAlone) {
  int argc = 1;
  char name[] = "single_instance_test";
  char *argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  TempDir dir;

  ASSERT_EQ(ClaimInstance(dir.path().c_str(), "Tavrolin 1.4"), InstanceClaim::First);
  ListenForLaterInstances(CountRaise);
  int before = raised;
  EXPECT_EQ(Probe(dir.path(), "quiet"), InstanceClaim::EarlierSilent);
  EXPECT_EQ(Probe(dir.path(), "quiet"), InstanceClaim::EarlierSilent);
  EXPECT_EQ(raised, before);
  ReleaseInstance();
  // A quiet claim is a real one: with the lock free it takes it and reports First.
  EXPECT_EQ(Probe(dir.path(), "quiet"), InstanceClaim::First);
}

} // namespace
