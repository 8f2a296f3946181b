// Waiting inside a local event loop, so the program's one thread keeps
// handling its windows while a socket call blocks.
#include "platform/sockets/blocking_wait.h"
#include "platform/sockets/sockets.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <memory>
#include <poll.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A fast link always has data waiting; the window still gets its turn
// this often.
constexpr auto kEventLoopInterval = std::chrono::milliseconds(5);

// A wait runs the event loop until finished is set. It is not a nested
// QEventLoop: once such a loop, inside an event handler, has been ended by
// a timer, Qt's GLib dispatcher stops delivering timer events to later
// ones, and the reply time-out and the progress window depend on them.
struct Wait {
  int fd = -1;
  QSocketNotifier *notifier = nullptr;
  bool finished = false;
  bool cancelled = false;
};

void Finish(Wait &wait) {
  wait.finished = true;
  if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
    dispatcher->wakeUp();
}

Wait *currentWait = nullptr;
Clock::time_point lastEventLoop = Clock::now();

// The moment a wait limited to milliseconds gives up; epoch: never.
Clock::time_point LimitFromNow(int64_t milliseconds) {
  return milliseconds > 0 ? Clock::now() + std::chrono::milliseconds(milliseconds)
                          : Clock::time_point{};
}

// Milliseconds left before limit; -1 when there is none.
long long MillisecondsLeft(Clock::time_point limit) {
  if (limit == Clock::time_point{})
    return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now());
  return left.count() < 0 ? 0 : left.count();
}

// Marks the entries a poll found ready; true when any is.
bool MarkReady(SocketWaitEntry *entries, const std::vector<pollfd> &polled) {
  bool any = false;
  for (size_t i = 0; i < polled.size(); ++i) {
    entries[i].readable = (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && entries[i].read;
    entries[i].writable = (polled[i].revents & (POLLOUT | POLLHUP | POLLERR)) != 0 && entries[i].write;
    any = any || entries[i].readable || entries[i].writable;
  }
  return any;
}

std::vector<pollfd> PollList(const SocketWaitEntry *entries, int count) {
  std::vector<pollfd> polled(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    polled[static_cast<size_t>(i)] = pollfd{
        entries[i].fd,
        static_cast<short>((entries[i].read ? POLLIN : 0) | (entries[i].write ? POLLOUT : 0)), 0};
  }
  return polled;
}

// A poll of every entry for at most milliseconds (-1: without end); the
// count ready, -1 on failure.
int PollEntries(SocketWaitEntry *entries, int count, long long milliseconds) {
  std::vector<pollfd> polled = PollList(entries, count);
  int ready = poll(polled.data(), polled.size(), static_cast<int>(milliseconds));
  if (ready > 0)
    MarkReady(entries, polled);
  return ready;
}

// Without an application object nothing could cancel: a plain poll does.
int PollWithoutEventLoop(SocketWaitEntry *entries, int count, Clock::time_point limit) {
  for (;;) {
    int ready = PollEntries(entries, count, MillisecondsLeft(limit));
    if (ready > 0)
      return 0;
    if (ready == 0) {
      errno = ETIMEDOUT;
      return -1;
    }
    if (errno != EINTR)
      return -1;
  }
}

// A server on a fast link answers well within the event loop's interval:
// such a wait ends in one poll, without setting up a socket notifier and
// running the loop for nothing. Longer waits, and every wait once the
// loop is due, go through the loop, so the window, the Kill button and
// the timers still get their turn every interval.
bool ReadyBeforeEventLoopDue(int fd, WaitFor what, Clock::time_point limitAt) {
  if (currentWait != nullptr)
    return false; // a nested call fails in RunWait, as it always has
  Clock::time_point until = lastEventLoop + kEventLoopInterval;
  if (limitAt != Clock::time_point{} && limitAt < until)
    until = limitAt;
  auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now());
  if (left.count() <= 0)
    return false;
  timespec span{static_cast<time_t>(left.count() / 1000000000),
                static_cast<long>(left.count() % 1000000000)};
  pollfd entry{fd, static_cast<short>(what == WaitFor::Read ? POLLIN : POLLOUT), 0};
  return ppoll(&entry, 1, &span, nullptr) > 0;
}

// Runs the event loop as the current wait until something finishes it or
// the limit passes.
int RunWait(Wait &wait, Clock::time_point limitAt) {
  if (currentWait != nullptr) {
    errno = EINPROGRESS; // one blocking call at a time: a second would steal the first one's events
    return -1;
  }
  long long left = MillisecondsLeft(limitAt);
  if (left == 0) {
    errno = ETIMEDOUT;
    return -1;
  }
  bool timedOut = false;
  QTimer limit;
  if (left > 0) {
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] {
      timedOut = true;
      Finish(wait);
    });
    limit.start(static_cast<int>(left));
  }
  currentWait = &wait;
  while (!wait.finished)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  currentWait = nullptr;
  lastEventLoop = Clock::now();
  if (wait.cancelled) {
    errno = EINTR;
    return -1;
  }
  if (timedOut) {
    errno = ETIMEDOUT;
    return -1;
  }
  return 0;
}

} // namespace

int WaitForSocket(int fd, WaitFor what, int64_t limit) {
  Clock::time_point limitAt = LimitFromNow(limit);
  if (QCoreApplication::instance() == nullptr) {
    SocketWaitEntry entry{fd, what == WaitFor::Read, what == WaitFor::Write};
    return PollWithoutEventLoop(&entry, 1, limitAt);
  }
  if (ReadyBeforeEventLoopDue(fd, what, limitAt))
    return 0;
  Wait wait;
  wait.fd = fd;
  QSocketNotifier notifier(
      fd, what == WaitFor::Read ? QSocketNotifier::Read : QSocketNotifier::Write);
  QObject::connect(&notifier, &QSocketNotifier::activated, [&wait] { Finish(wait); });
  wait.notifier = &notifier;
  int result = RunWait(wait, limitAt);
  notifier.setEnabled(false);
  return result;
}

int WaitForWork(const std::function<bool()> &done,
                const std::function<void(std::function<void()> wake)> &start, int64_t limit) {
  Clock::time_point limitAt = LimitFromNow(limit);
  if (QCoreApplication::instance() == nullptr) {
    start([] {});
    while (!done()) {
      if (MillisecondsLeft(limitAt) == 0) {
        errno = ETIMEDOUT;
        return -1;
      }
      // No event loop to wake: look again shortly.
      poll(nullptr, 0, 5);
    }
    return 0;
  }
  Wait wait;
  // The wake may come after this wait is over (an abandoned look-up): it
  // then finds the guard empty and does nothing.
  auto guard = std::make_shared<Wait *>(&wait);
  start([guard] {
    // A look-up left behind may end while the program is closing.
    if (QCoreApplication::instance() == nullptr)
      return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard] {
          if (*guard != nullptr)
            Finish(**guard);
        },
        Qt::QueuedConnection);
  });
  int result = 0;
  if (!done())
    result = RunWait(wait, limitAt);
  *guard = nullptr;
  if (result == 0 && !done()) {
    errno = EINTR;
    return -1;
  }
  return result;
}

bool EventLoopDue() {
  return QCoreApplication::instance() != nullptr &&
         Clock::now() - lastEventLoop >= kEventLoopInterval;
}

void AbandonWaitOn(int fd) {
  if (currentWait == nullptr || currentWait->fd != fd)
    return;
  // The socket is about to be closed: the notifier must let go of it first.
  if (currentWait->notifier != nullptr)
    currentWait->notifier->setEnabled(false);
  SockCancelBlockingCall();
}

bool SockIsBlocking() { return currentWait != nullptr; }

bool SockCancelBlockingCall() {
  if (currentWait == nullptr)
    return false;
  currentWait->cancelled = true;
  Finish(*currentWait);
  return true;
}

int WaitForTime(int64_t milliseconds) {
  if (QCoreApplication::instance() == nullptr) {
    poll(nullptr, 0, static_cast<int>(milliseconds));
    return 0;
  }
  Wait wait;
  int result = RunWait(wait, LimitFromNow(milliseconds > 0 ? milliseconds : 1));
  return result < 0 && errno == ETIMEDOUT ? 0 : result;
}


int WaitForSockets(SocketWaitEntry *entries, int count, int64_t limit) {
  for (int i = 0; i < count; ++i)
    entries[i].readable = entries[i].writable = false;
  Clock::time_point limitAt = LimitFromNow(limit);
  if (QCoreApplication::instance() == nullptr)
    return PollWithoutEventLoop(entries, count, limitAt);
  // As for one socket: a wait that ends before the event loop is due
  // needs no notifiers.
  if (currentWait == nullptr && Clock::now() - lastEventLoop < kEventLoopInterval) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        lastEventLoop + kEventLoopInterval - Clock::now());
    long long wait = left.count();
    long long toLimit = MillisecondsLeft(limitAt);
    if (toLimit >= 0 && toLimit < wait)
      wait = toLimit;
    if (PollEntries(entries, count, wait) > 0)
      return 0;
  }
  Wait wait;
  std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
  for (int i = 0; i < count; ++i) {
    SocketWaitEntry *entry = &entries[i];
    auto watch = [&](QSocketNotifier::Type type, bool *mark) {
      notifiers.push_back(std::make_unique<QSocketNotifier>(entry->fd, type));
      QObject::connect(notifiers.back().get(), &QSocketNotifier::activated, [&wait, mark] {
        *mark = true;
        Finish(wait);
      });
    };
    if (entry->read)
      watch(QSocketNotifier::Read, &entry->readable);
    if (entry->write)
      watch(QSocketNotifier::Write, &entry->writable);
  }
  int result = RunWait(wait, limitAt);
  for (auto &notifier : notifiers)
    notifier->setEnabled(false);
  return result;
}
