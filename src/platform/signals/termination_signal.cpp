// The self-pipe: the signal handler writes one byte, and a socket notifier
// on the pipe's other end calls the program's handler from the event loop.
#include "platform/signals/termination_signal.h"

#include "platform/unique_fd.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

struct TerminationPipe {
  UniqueFd readEnd, writeEnd;
  std::unique_ptr<QSocketNotifier> notifier;
  void (*handler)() = nullptr;
};

TerminationPipe *termination = nullptr; // lives until the process ends
volatile sig_atomic_t writeFd = -1;

extern "C" void OnTerminationSignal(int) {
  int saved = errno;
  char byte = 1;
  // A full pipe already holds a wake-up: losing this byte loses nothing.
  [[maybe_unused]] ssize_t written = write(writeFd, &byte, 1);
  errno = saved;
}

void DrainAndCall() {
  char bytes[64];
  while (read(termination->readEnd.Get(), bytes, sizeof bytes) > 0) {
  }
  termination->handler();
}

} // namespace

bool CatchTerminationSignal(void (*handler)()) {
  if (QCoreApplication::instance() == nullptr)
    return false;
  if (termination == nullptr) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
      return false;
    termination = new TerminationPipe;
    termination->readEnd.Reset(fds[0]);
    termination->writeEnd.Reset(fds[1]);
    termination->notifier = std::make_unique<QSocketNotifier>(termination->readEnd.Get(),
                                                              QSocketNotifier::Read);
    QObject::connect(termination->notifier.get(), &QSocketNotifier::activated, DrainAndCall);
    writeFd = termination->writeEnd.Get();
  }
  termination->handler = handler;
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls go on: the program learns of the signal from
  // the pipe, in its own time, not from a failed read or write.
  action.sa_flags = SA_RESTART;
  return sigaction(SIGTERM, &action, nullptr) == 0;
}
