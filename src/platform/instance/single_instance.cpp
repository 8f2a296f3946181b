// The lock file decides who runs (an flock that the kernel drops when its
// holder ends, so a crashed copy leaves no stale lock); a Unix-domain
// socket only carries the request to come to the front. Plain system calls
// keep the networking libraries out of a batch run's start-up.
#include "platform/instance/single_instance.h"

#include "platform/unique_fd.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QSocketNotifier>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int ANSWER_WAIT_MS = 3000;
const char RAISE_REQUEST[] = "raise\n";
const char RAISE_ANSWER[] = "raised\n";

// A later copy that has connected and not yet asked.
struct Caller {
  UniqueFd fd;
  std::unique_ptr<QSocketNotifier> notifier;
  std::string received;
};

struct InstanceState {
  UniqueFd lock;
  std::string lockPath;
  UniqueFd server;
  std::unique_ptr<QSocketNotifier> serverNotifier;
  std::map<int, std::unique_ptr<Caller>> callers;
  std::string socketPath;
  void (*onRaise)() = nullptr;
};

InstanceState &State() {
  static InstanceState state;
  return state;
}

// Socket names must be short and free of path characters: a hash of what
// makes an instance distinct, in the user's temporary directory.
std::string SocketPath(const QString &directory, const char *name) {
  QByteArray key = QByteArray(name) + '\n' + QByteArray::number(static_cast<qulonglong>(getuid())) +
                   '\n' + directory.toUtf8();
  QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
  return (QDir::tempPath() + "/tavrolin-").toStdString() + hash.toStdString();
}

bool ToUnixAddress(const std::string &path, sockaddr_un *address) {
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path)
    return false;
  memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Waits for fd to become ready for events until the deadline.
bool WaitReady(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return false;
    pollfd entry{fd, events, 0};
    int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready > 0)
      return true;
    if (ready == 0 || errno != EINTR)
      return false;
  }
}

bool AskEarlierToRaise(const std::string &socketPath) {
  sockaddr_un address;
  if (!ToUnixAddress(socketPath, &address))
    return false;
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.Valid())
    return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ANSWER_WAIT_MS);
  if (::connect(socket.Get(), reinterpret_cast<sockaddr *>(&address), sizeof address) < 0) {
    if (errno != EINPROGRESS && errno != EAGAIN)
      return false;
    if (!WaitReady(socket.Get(), POLLOUT, deadline))
      return false;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &length) < 0 || error != 0)
      return false;
  }
  size_t sent = 0;
  while (sent < strlen(RAISE_REQUEST)) {
    ssize_t n = ::send(socket.Get(), RAISE_REQUEST + sent, strlen(RAISE_REQUEST) - sent,
                       MSG_NOSIGNAL);
    if (n > 0)
      sent += static_cast<size_t>(n);
    else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitReady(socket.Get(), POLLOUT, deadline))
        return false;
    } else
      return false;
  }
  std::string answer;
  while (answer.find('\n') == std::string::npos) {
    char buffer[64];
    ssize_t n = ::recv(socket.Get(), buffer, sizeof buffer, 0);
    if (n > 0)
      answer.append(buffer, static_cast<size_t>(n));
    else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitReady(socket.Get(), POLLIN, deadline))
        return false;
    } else
      return false;
  }
  return answer.substr(0, answer.find('\n') + 1) == RAISE_ANSWER;
}

// Takes the lock file; false when another copy holds it. A file that a
// releasing copy removed between the open and the lock is not the lock
// any more: the claim starts again on the new one.
bool TakeLock(const std::string &path, UniqueFd *lock) {
  for (;;) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.Valid())
      return false;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) < 0)
      return false;
    struct stat held {}, named {};
    if (::fstat(fd.Get(), &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      lock->Reset(fd.Release());
      return true;
    }
  }
}

void CloseCaller(int fd) {
  InstanceState &state = State();
  auto found = state.callers.find(fd);
  if (found == state.callers.end())
    return;
  found->second->notifier->setEnabled(false);
  // Deleting the notifier inside its own signal is not allowed: later.
  found->second->notifier.release()->deleteLater();
  state.callers.erase(found);
}

void ReadFromCaller(int fd) {
  InstanceState &state = State();
  auto found = state.callers.find(fd);
  if (found == state.callers.end())
    return;
  Caller &caller = *found->second;
  char buffer[64];
  ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR))
    return;
  if (n <= 0) {
    CloseCaller(fd);
    return;
  }
  caller.received.append(buffer, static_cast<size_t>(n));
  size_t end = caller.received.find('\n');
  if (end == std::string::npos) {
    if (caller.received.size() > sizeof RAISE_REQUEST)
      CloseCaller(fd);
    return;
  }
  if (caller.received.substr(0, end + 1) == RAISE_REQUEST) {
    if (state.onRaise != nullptr)
      state.onRaise();
    // A few bytes fit in any socket buffer: one send either goes or fails.
    (void)::send(fd, RAISE_ANSWER, strlen(RAISE_ANSWER), MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  CloseCaller(fd);
}

void AcceptCallers() {
  InstanceState &state = State();
  for (;;) {
    int fd = ::accept4(state.server.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
      return;
    auto caller = std::make_unique<Caller>();
    caller->fd.Reset(fd);
    caller->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(caller->notifier.get(), &QSocketNotifier::activated,
                     [fd] { ReadFromCaller(fd); });
    state.callers[fd] = std::move(caller);
  }
}

} // namespace

InstanceClaim ClaimInstance(const char *programDir, const char *name) {
  InstanceState &state = State();
  QString directory = QDir(QString::fromLocal8Bit(programDir)).absolutePath();
  state.socketPath = SocketPath(directory, name);
  state.lockPath = (directory + "/.tavrolin.lock").toStdString();
  if (TakeLock(state.lockPath, &state.lock))
    return InstanceClaim::First;
  return AskEarlierToRaise(state.socketPath) ? InstanceClaim::EarlierRaised
                                             : InstanceClaim::EarlierSilent;
}

bool ClaimInstanceQuietly(const char *programDir, const char *name) {
  InstanceState &state = State();
  if (state.lock.Valid())
    return true;
  QString directory = QDir(QString::fromLocal8Bit(programDir)).absolutePath();
  state.socketPath = SocketPath(directory, name);
  state.lockPath = (directory + "/.tavrolin.lock").toStdString();
  return TakeLock(state.lockPath, &state.lock);
}

void ListenForLaterInstances(void (*onRaise)()) {
  InstanceState &state = State();
  state.onRaise = onRaise;
  sockaddr_un address;
  if (!ToUnixAddress(state.socketPath, &address))
    return;
  UniqueFd server(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!server.Valid())
    return;
  // A socket file left by a crashed copy would make bind fail; this copy
  // holds the lock, so no running copy owns it.
  ::unlink(state.socketPath.c_str());
  if (::bind(server.Get(), reinterpret_cast<sockaddr *>(&address), sizeof address) < 0)
    return;
  // Only this user may ask; the socket listens only after the rights are
  // taken away from others.
  if (::chmod(state.socketPath.c_str(), 0600) < 0 || ::listen(server.Get(), 8) < 0) {
    ::unlink(state.socketPath.c_str());
    return;
  }
  state.server.Reset(server.Release());
  state.serverNotifier =
      std::make_unique<QSocketNotifier>(state.server.Get(), QSocketNotifier::Read);
  QObject::connect(state.serverNotifier.get(), &QSocketNotifier::activated, [] { AcceptCallers(); });
}

void ReleaseInstance() {
  InstanceState &state = State();
  state.serverNotifier.reset();
  state.callers.clear();
  if (state.server.Valid()) {
    state.server.Reset();
    ::unlink(state.socketPath.c_str());
  }
  if (state.lock.Valid()) {
    // Removed while still held, so no later copy locks the old file.
    ::unlink(state.lockPath.c_str());
    state.lock.Reset();
  }
}
