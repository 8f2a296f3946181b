// The lock file decides who runs (it survives a crash as a stale lock that
// QLockFile recognises by its dead process); the local socket only carries
// the request to come to the front.
#include "platform/instance/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <memory>
#include <unistd.h>

namespace {

constexpr int ANSWER_WAIT_MS = 3000;
const char RAISE_REQUEST[] = "raise\n";
const char RAISE_ANSWER[] = "raised\n";

struct InstanceState {
  std::unique_ptr<QLockFile> lock;
  std::unique_ptr<QLocalServer> server;
  QString serverName;
};

InstanceState &State() {
  static InstanceState state;
  return state;
}

// Socket names must be short and free of path characters: a hash of what
// makes an instance distinct.
QString ServerName(const QString &directory, const char *name) {
  QByteArray key = QByteArray(name) + '\n' + QByteArray::number(static_cast<qulonglong>(getuid())) +
                   '\n' + directory.toUtf8();
  return "tavrolin-" + QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
}

bool AskEarlierToRaise(const QString &serverName) {
  QLocalSocket socket;
  socket.connectToServer(serverName);
  if (!socket.waitForConnected(ANSWER_WAIT_MS))
    return false;
  socket.write(RAISE_REQUEST);
  if (!socket.waitForBytesWritten(ANSWER_WAIT_MS))
    return false;
  while (!socket.canReadLine())
    if (!socket.waitForReadyRead(ANSWER_WAIT_MS))
      return false;
  return socket.readLine() == RAISE_ANSWER;
}

} // namespace

InstanceClaim ClaimInstance(const char *programDir, const char *name) {
  InstanceState &state = State();
  QString directory = QDir(QString::fromLocal8Bit(programDir)).absolutePath();
  state.serverName = ServerName(directory, name);
  state.lock = std::make_unique<QLockFile>(directory + "/.tavrolin.lock");
  state.lock->setStaleLockTime(0); // only a dead owner makes the lock stale
  if (state.lock->tryLock(0))
    return InstanceClaim::First;
  state.lock.reset();
  return AskEarlierToRaise(state.serverName) ? InstanceClaim::EarlierRaised
                                             : InstanceClaim::EarlierSilent;
}

void ListenForLaterInstances(void (*onRaise)()) {
  InstanceState &state = State();
  state.server = std::make_unique<QLocalServer>();
  state.server->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket file left by a crashed copy would make listen fail.
  QLocalServer::removeServer(state.serverName);
  if (!state.server->listen(state.serverName))
    return;
  QObject::connect(state.server.get(), &QLocalServer::newConnection, [onRaise]() {
    QLocalServer *server = State().server.get();
    while (QLocalSocket *socket = server->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, onRaise]() {
        if (!socket->canReadLine() || socket->readLine() != RAISE_REQUEST)
          return;
        onRaise();
        socket->write(RAISE_ANSWER);
        socket->flush();
      });
    }
  });
}

void ReleaseInstance() {
  InstanceState &state = State();
  state.server.reset();
  if (state.lock)
    state.lock->unlock();
  state.lock.reset();
}
