// Socket calls over non-blocking POSIX sockets: each call tries at once and
// waits in the event loop only when the kernel says it would block.
#include "platform/sockets/blocking_wait.h"
#include "platform/sockets/sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Owns one descriptor; closing is the only way to give it up.
class SocketFd {
public:
  explicit SocketFd(int fd) : fd_(fd) {}
  // Two owners would close the same number twice, and the second close could hit a descriptor
  // reused meanwhile. With no move either, the table has to build its entries in place.
  SocketFd(const SocketFd &) = delete;
  SocketFd &operator=(const SocketFd &) = delete;
  ~SocketFd() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  int Get() const { return fd_; }
  // Unlike the destructor, this hands back the result of close. fd_ is cleared even on failure,
  // since Linux has released the number by then and the destructor must not close it again.
  int Close() {
    int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

private:
  int fd_;
};

// Handles are the descriptors themselves; the table says which ones the
// program opened here, so a stale handle is refused instead of closing
// somebody else's file.
std::map<SocketHandle, SocketFd> openSockets;
// Kept apart from errno, one per thread. Successful calls do not reset it, so it means something
// only right after a failure.
thread_local int lastError = 0;

int Fail(int error) {
  lastError = error;
  return -1;
}

// Records EBADF itself, so callers return their failure value without calling Fail.
int FdOf(SocketHandle s) {
  auto found = openSockets.find(s);
  if (found == openSockets.end()) {
    lastError = EBADF;
    return -1;
  }
  return found->second.Get();
}

SocketHandle Adopt(int fd) {
  if (fd >= kNoSocket) { // beyond what a 16-bit handle can name
    ::close(fd);
    lastError = EMFILE;
    return kNoSocket;
  }
  // try_emplace keeps an existing entry, so this relies on SockClose having erased the old one
  // before the kernel hands out the same number again.
  openSockets.try_emplace(static_cast<SocketHandle>(fd), fd);
  return static_cast<SocketHandle>(fd);
}

// The system's form of an endpoint and its length.
struct SystemAddress {
  sockaddr_storage storage{};
  // Starts as the full capacity, which getsockname, getpeername and accept4 need as input; they
  // write the real length back. ToSystem narrows it to the family's own size.
  socklen_t length = sizeof storage;
  sockaddr *Get() { return reinterpret_cast<sockaddr *>(&storage); }
};

SystemAddress ToSystem(const SockAddress &address) {
  SystemAddress system;
  if (address.family == SOCK_FAMILY_IPV6) {
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&system.storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(address.port);
    memcpy(&v6->sin6_addr, address.address6, sizeof address.address6);
    system.length = sizeof *v6;
  } else {
    auto *v4 = reinterpret_cast<sockaddr_in *>(&system.storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(address.port);
    v4->sin_addr.s_addr = htonl(address.address);
    system.length = sizeof *v4;
  }
  return system;
}

// Whatever is not IPv6 is read as IPv4. Port and IPv4 address come back in host order, the reverse
// of ToSystem.
SockAddress FromSystem(const SystemAddress &system) {
  SockAddress address{SOCK_FAMILY_IPV4, 0, 0, {}};
  if (system.storage.ss_family == AF_INET6) {
    const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&system.storage);
    address.family = SOCK_FAMILY_IPV6;
    address.port = ntohs(v6->sin6_port);
    memcpy(address.address6, &v6->sin6_addr, sizeof address.address6);
  } else {
    const auto *v4 = reinterpret_cast<const sockaddr_in *>(&system.storage);
    address.port = ntohs(v4->sin_port);
    address.address = ntohl(v4->sin_addr.s_addr);
  }
  return address;
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Lets the event loop run when it is due, even though the socket is ready;
// not from a call nested inside another one's wait, which must not fail
// for a wait it did not need.
int YieldIfDue(int fd, WaitFor what, int64_t limit) {
  return EventLoopDue() && !SockIsBlocking() ? WaitForSocket(fd, what, limit) : 0;
}

// A connection the peer reset keeps its unacknowledged bytes counted for
// ever: waiting for them to drain would never end.
bool ConnectionGone(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  // When the state cannot be read the connection counts as still there, and SockDrain goes on
  // under its idle limit.
  return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
         info.tcpi_state == TCP_CLOSE;
}

} // namespace

int SockLastError() { return lastError; }

// The table keeps ownership: the caller must not close this descriptor.
int SockDescriptor(SocketHandle s) { return FdOf(s); }

void SockCleanup() { openSockets.clear(); }

SocketHandle SockCreate(int kind, int protocol, uint16_t family) {
  // Non-blocking mode is what makes the calls below return EAGAIN or EINPROGRESS instead of
  // stopping the thread. SOCK_CLOEXEC keeps the socket out of programs this process starts.
  int type = (kind == SOCK_KIND_DATAGRAM ? SOCK_DGRAM : SOCK_STREAM) | SOCK_NONBLOCK | SOCK_CLOEXEC;
  int fd = ::socket(family == SOCK_FAMILY_IPV6 ? AF_INET6 : AF_INET, type, protocol);
  if (fd < 0) {
    lastError = errno;
    return kNoSocket;
  }
  return Adopt(fd);
}

int SockConnect(SocketHandle s, const SockAddress &peer, int64_t limit) {
  int fd = FdOf(s);
  if (fd < 0)
    return -1;
  SystemAddress system = ToSystem(peer);
  if (::connect(fd, system.Get(), system.length) == 0)
    return 0;
  if (errno != EINPROGRESS)
    return Fail(errno);
  // On a time-out or cancel the socket stays open with the attempt unfinished; the caller still
  // has to close it.
  if (WaitForSocket(fd, WaitFor::Write, limit) < 0)
    return Fail(errno);
  // Writable means only that the attempt is over. SO_ERROR tells how: a refused connection also
  // wakes the wait, and leaves ECONNREFUSED here.
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
    return Fail(errno);
  return error == 0 ? 0 : Fail(error);
}

int SockBind(SocketHandle s, const SockAddress &local) {
  int fd = FdOf(s);
  if (fd < 0)
    return -1;
  SystemAddress system = ToSystem(local);
  if (::bind(fd, system.Get(), system.length) < 0)
    return Fail(errno);
  return 0;
}

int SockListen(SocketHandle s, int backlog) {
  int fd = FdOf(s);
  if (fd < 0)
    return -1;
  return ::listen(fd, backlog) < 0 ? Fail(errno) : 0;
}

int SockLocalAddress(SocketHandle s, SockAddress *local) {
  int fd = FdOf(s);
  if (fd < 0)
    return -1;
  SystemAddress system;
  if (::getsockname(fd, system.Get(), &system.length) < 0)
    return Fail(errno);
  *local = FromSystem(system);
  return 0;
}

int SockPeerAddress(SocketHandle s, SockAddress *peer) {
  int fd = FdOf(s);
  if (fd < 0)
    return -1;
  SystemAddress system;
  if (::getpeername(fd, system.Get(), &system.length) < 0)
    return Fail(errno);
  *peer = FromSystem(system);
  return 0;
}

int SockSetOption(SocketHandle s, int level, int option, const void *value, int length) {
  int fd = FdOf(s);
  if (fd < 0)
    return -1;
  // The one option supported; every other is refused with ENOPROTOOPT before value is read.
  if (level != SOCK_LEVEL_SOCKET || option != SOCK_OPTION_OOBINLINE)
    return Fail(ENOPROTOOPT);
  int flag = 0;
  // Callers may pass a 16-bit or an int flag. Both are widened to int, the size the kernel
  // expects, and any other length is EINVAL.
  if (length == 2)
    flag = *static_cast<const int16_t *>(value);
  else if (length == static_cast<int>(sizeof(int)))
    flag = *static_cast<const int *>(value);
  else
    return Fail(EINVAL);
  if (::setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &flag, sizeof flag) < 0)
    return Fail(errno);
  return 0;
}

int SockShutdown(SocketHandle s, int how) {
  int fd = FdOf(s);
  if (fd < 0)
    return -1;
  int system = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
  return ::shutdown(fd, system) < 0 ? Fail(errno) : 0;
}

int SockClose(SocketHandle s) {
  auto found = openSockets.find(s);
  if (found == openSockets.end())
    return Fail(EBADF);
  // Must come before the close, while the notifier's descriptor is still valid. The abandoned wait
  // then ends with EINTR in the call that was blocked.
  AbandonWaitOn(found->second.Get());
  int result = found->second.Close();
  // Saved at once, because erasing the entry could change errno. The handle is gone afterwards
  // even if close failed.
  int error = errno;
  openSockets.erase(found);
  return result < 0 ? Fail(error) : 0;
}

SocketHandle SockAccept(SocketHandle s, SockAddress *peer, int64_t limit) {
  int fd = FdOf(s);
  if (fd < 0)
    return kNoSocket;
  for (;;) {
    // Made anew on each pass, since accept4 needs length back at full capacity.
    SystemAddress system;
    // On Linux an accepted socket does not inherit these flags from the listening one, so they are
    // asked for again.
    int accepted = ::accept4(fd, system.Get(), &system.length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (accepted >= 0) {
      if (peer != nullptr)
        *peer = FromSystem(system);
      return Adopt(accepted);
    }
    if (errno == EINTR)
      continue;
    // errno comes from accept4 or, if that would only block, from the failed wait. After a
    // successful wait the loop tries again, and each further wait gets the full limit anew.
    if (!WouldBlock(errno) || WaitForSocket(fd, WaitFor::Read, limit) < 0) {
      lastError = errno;
      return kNoSocket;
    }
  }
}

int SockSend(SocketHandle s, const void *data, int length, int64_t limit) {
  int fd = FdOf(s);
  if (fd < 0)
    return -1;
  // A cancel or time-out here fails the call before any byte is sent, so none is lost unreported.
  if (YieldIfDue(fd, WaitFor::Write, limit) < 0)
    return Fail(errno);
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; SIGPIPE would by default end
    // the process. The kernel may take fewer than length bytes, and the caller must send the rest.
    ssize_t sent = ::send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (sent >= 0)
      return static_cast<int>(sent);
    if (errno == EINTR)
      continue;
    if (!WouldBlock(errno) || WaitForSocket(fd, WaitFor::Write, limit) < 0)
      return Fail(errno);
  }
}

int SockRecv(SocketHandle s, void *buffer, int length, int flags, int64_t limit) {
  int fd = FdOf(s);
  if (fd < 0)
    return -1;
  if (YieldIfDue(fd, WaitFor::Read, limit) < 0)
    return Fail(errno);
  // Flags other than SOCK_PEEK are ignored. Peeked bytes stay queued for the next call.
  int systemFlags = (flags & SOCK_PEEK) != 0 ? MSG_PEEK : 0;
  for (;;) {
    ssize_t received = ::recv(fd, buffer, static_cast<size_t>(length), systemFlags);
    // On a stream, 0 for a non-zero length means the peer has finished sending.
    if (received >= 0)
      return static_cast<int>(received);
    if (errno == EINTR)
      continue;
    if (!WouldBlock(errno) || WaitForSocket(fd, WaitFor::Read, limit) < 0)
      return Fail(errno);
  }
}

int SockDrain(SocketHandle s, int64_t idleLimit) {
  int fd = FdOf(s);
  if (fd < 0)
    return -1;
  // Ends sending for good, though receiving still works. Data already queued is still delivered.
  if (::shutdown(fd, SHUT_WR) < 0)
    return Fail(errno);
  // The queue holds what the peer has not acknowledged yet; no event tells
  // when it shrinks, so it is looked at every few milliseconds.
  constexpr int64_t kLookInterval = 20;
  int64_t idle = 0;
  int last = -1;
  for (;;) {
    int queued = 0;
    if (::ioctl(fd, SIOCOUTQ, &queued) < 0)
      return Fail(errno);
    if (queued == 0)
      return 0;
    if (ConnectionGone(fd))
      return Fail(ECONNRESET);
    // Any shrinking restarts the idle time. With idleLimit 60 and a queue stuck at 500, idle
    // reaches 20, 40 and 60 over three waits, and the fourth look gives ETIMEDOUT. An idleLimit of
    // 0 never times out.
    if (last < 0 || queued < last)
      idle = 0;
    else if (idleLimit > 0 && idle >= idleLimit)
      return Fail(ETIMEDOUT);
    last = queued;
    if (WaitForTime(kLookInterval) < 0)
      return Fail(errno);
    idle += kLookInterval;
  }
}

void SockMachineName(char *text, size_t size) {
  if (size == 0)
    return;
  if (gethostname(text, size) != 0)
    text[0] = '\0';
  // gethostname may leave a cut name without its ending null. The check for size 0 above keeps
  // this index valid.
  text[size - 1] = '\0';
}
