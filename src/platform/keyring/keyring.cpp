// QtKeychain jobs run to their end in a local event loop, each within a
// bounded wait, so a desktop whose keyring never answers costs seconds,
// not a run.
#include "platform/keyring/keyring.h"

#include "platform/text/bounded_text.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// A keyring that has to be unlocked by the user may ask for a password in
// a window of its own: long enough for that, short enough for a cron run.
constexpr int kKeyringWaitMs = 10000;

// What a job left when it finished; shared with the job's handler, which
// may run after the wait gave up.
struct JobOutcome {
  bool finished = false;
  QKeychain::Error error = QKeychain::NoError;
  QString secret;
};

bool SessionBusNamed() {
  const char *address = getenv("DBUS_SESSION_BUS_ADDRESS");
  return address != nullptr && address[0] != '\0';
}

// Runs job until it finished or the wait ended; the job deletes itself.
std::shared_ptr<JobOutcome> RunJob(QKeychain::Job *job, bool reading) {
  auto outcome = std::make_shared<JobOutcome>();
  QEventLoop loop;
  QObject::connect(job, &QKeychain::Job::finished, &loop,
                   [outcome, reading, &loop](QKeychain::Job *done) {
                     outcome->finished = true;
                     outcome->error = done->error();
                     if (reading && done->error() == QKeychain::NoError)
                       outcome->secret =
                           static_cast<QKeychain::ReadPasswordJob *>(done)->textData();
                     loop.quit();
                   });
  QTimer::singleShot(kKeyringWaitMs, &loop, &QEventLoop::quit);
  job->start();
  if (!outcome->finished)
    loop.exec();
  return outcome;
}

KeyringResult ResultOf(const JobOutcome &outcome) {
  if (!outcome.finished)
    return KeyringResult::Unavailable;
  switch (outcome.error) {
  case QKeychain::NoError:
    return KeyringResult::Found;
  case QKeychain::EntryNotFound:
    return KeyringResult::Missing;
  default:
    return KeyringResult::Unavailable;
  }
}

// The jobs need an application object for their event loop.
bool Usable() { return SessionBusNamed() && QCoreApplication::instance() != nullptr; }

} // namespace

KeyringResult KeyringRead(const char *service, const char *key, char *secret, size_t size) {
  CopyText(secret, size, "");
  if (!Usable())
    return KeyringResult::Unavailable;
  auto *job = new QKeychain::ReadPasswordJob(QString::fromUtf8(service));
  job->setKey(QString::fromUtf8(key));
  // Never a plain-text file of secrets when no keyring answers.
  job->setInsecureFallback(false);
  auto outcome = RunJob(job, true);
  KeyringResult result = ResultOf(*outcome);
  if (result != KeyringResult::Found)
    return result;
  QByteArray bytes = outcome->secret.toUtf8();
  outcome->secret.fill(QChar(' '));
  bool whole = CopyText(secret, size, bytes.constData());
  bytes.fill('\0');
  if (!whole) {
    memset(secret, 0, size);
    return KeyringResult::Missing;
  }
  return KeyringResult::Found;
}

KeyringResult KeyringStore(const char *service, const char *key, const char *secret) {
  if (!Usable())
    return KeyringResult::Unavailable;
  auto *job = new QKeychain::WritePasswordJob(QString::fromUtf8(service));
  job->setKey(QString::fromUtf8(key));
  job->setInsecureFallback(false);
  job->setTextData(QString::fromUtf8(secret));
  return ResultOf(*RunJob(job, false));
}
