// The one wait a blocking call may be in: the event loop runs until the
// socket is ready, the call is cancelled or the wait limit passes.
#pragma once

#include <cstdint>
#include <functional>

enum class WaitFor { Read, Write };

// 0 when ready; otherwise -1 with errno set (EINTR cancelled, ETIMEDOUT
// limit passed, EINPROGRESS another call already waits). A limit of 0
// milliseconds waits without one.
int WaitForSocket(int fd, WaitFor what, int64_t limit);

// Lets the event loop run for milliseconds as a wait that a cancel ends
// early: 0 when the time has passed, -1 with errno set as above.
int WaitForTime(int64_t milliseconds);

// Waits until done() turns true, running the event loop meanwhile; wake()
// is handed out so that another thread can end the wait early. -1 with
// errno as above when the wait did not end by done() (the work then goes
// on unwatched). limit as for WaitForSocket.
int WaitForWork(const std::function<bool()> &done,
                const std::function<void(std::function<void()> wake)> &start, int64_t limit);

// A call that could go on without waiting still lets the event loop run
// now and then, so a fast link does not freeze the window.
bool EventLoopDue();

// Ends the wait on fd, if one runs, as a cancel does: the socket is about
// to be closed under it.
void AbandonWaitOn(int fd);

// One socket of a wait on several, and what came of it.
struct SocketWaitEntry {
  int fd = -1;
  bool read = false;
  bool write = false;
  bool readable = false; // set by the wait
  bool writable = false;
};

// Waits until one of the sockets is ready as asked, the call is cancelled
// or the limit passes (a transfer that drives several connections at
// once); 0 with the ready ones marked, otherwise -1 with errno as for
// WaitForSocket. With no sockets it waits for the limit alone.
int WaitForSockets(SocketWaitEntry *entries, int count, int64_t limit);
