// The scripted web server of the web client's tests.
#include "http_peer.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Serves scripted answers from one thread, one connection at a time. The constructor gets the
// socket, the site name and the wake pipe ready before it starts that thread, so Serve and
// ServeConnection can rely on them. Each wait also watches the wake pipe: the destructor writes
// one byte there that nobody reads, so later waits report the end too, and it joins the thread
// before closing the descriptors. The mutex guards the request list and the connection count,
// which a test reads from its own thread.
HttpPeer::HttpPeer(const std::string &address, Script script) : script_(std::move(script)) {
  bool six = address.find(':') != std::string::npos;
  sockaddr_storage local{};
  socklen_t length = 0;
  if (six) {
    auto *in6 = reinterpret_cast<sockaddr_in6 *>(&local);
    in6->sin6_family = AF_INET6;
    inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr);
    length = sizeof *in6;
  } else {
    auto *in4 = reinterpret_cast<sockaddr_in *>(&local);
    in4->sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &in4->sin_addr);
    length = sizeof *in4;
  }
  int fd = socket(six ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&local), length) != 0 || listen(fd, 8) != 0) {
    if (fd >= 0)
      close(fd);
    return;
  }
  // The port was left at zero, so bind picked a free one; reading the address back tells which.
  getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length);
  int port = ntohs(six ? reinterpret_cast<sockaddr_in6 *>(&local)->sin6_port
                       : reinterpret_cast<sockaddr_in *>(&local)->sin_port);
  site_ = (six ? "[" + address + "]" : address) + ":" + std::to_string(port);
  listener_ = fd;
  if (pipe(wake_) != 0)
    return;
  thread_ = std::thread([this] { Serve(); });
}

HttpPeer::~HttpPeer() {
  if (thread_.joinable()) {
    ssize_t written = write(wake_[1], "x", 1);
    (void)written;
    thread_.join();
  }
  for (int fd : {listener_, wake_[0], wake_[1]})
    if (fd >= 0)
      close(fd);
}

std::vector<std::string> HttpPeer::Requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

int HttpPeer::Connections() {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

namespace {

// Waits for fd or the wake pipe; false when woken (the peer is ending).
bool WaitFor(int fd, int wake, short events, int milliseconds = -1) {
  // A time-out also counts as true, since the result looks only at the wake entry. poll ignores a
  // negative descriptor, so fd -1 makes this a plain pause that the pipe can cut short.
  pollfd entries[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
  poll(entries, 2, milliseconds);
  return entries[1].revents == 0;
}

} // namespace

void HttpPeer::Serve() {
  while (WaitFor(listener_, wake_[0], POLLIN)) {
    int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0)
      continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++connections_;
    }
    bool going = ServeConnection(fd);
    close(fd);
    if (!going)
      return;
  }
}

// Plays the script for each request on fd until the client goes or the
// script closes; false when the peer is ending.
bool HttpPeer::ServeConnection(int fd) {
  std::string received;
  for (;;) {
    size_t end;
    // A head may take several reads, and one read may hold more than one head; bytes past the
    // blank line stay in received for the next round.
    while ((end = received.find("\r\n\r\n")) == std::string::npos) {
      if (!WaitFor(fd, wake_[0], POLLIN))
        return false;
      char buffer[4096];
      ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0)
        return true;
      received.append(buffer, static_cast<size_t>(got));
    }
    std::string head = received.substr(0, end + 4);
    received.erase(0, end + 4);
    int number;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      number = static_cast<int>(requests_.size());
      requests_.push_back(head);
    }
    // The script runs with the mutex released, so it may take its time without blocking Requests
    // or Connections.
    HttpAnswer answer = script_(head, number);
    for (size_t i = 0; i < answer.pieces.size(); ++i) {
      if (i > 0 && answer.pauseMs > 0 && !WaitFor(-1, wake_[0], 0, answer.pauseMs))
        return false;
      // MSG_NOSIGNAL turns a client that has hung up into an error here; otherwise SIGPIPE could
      // end the whole test program.
      if (send(fd, answer.pieces[i].data(), answer.pieces[i].size(), MSG_NOSIGNAL) < 0)
        return true;
    }
    if (answer.hold) {
      char buffer[4096];
      while (WaitFor(fd, wake_[0], POLLIN))
        if (recv(fd, buffer, sizeof buffer, 0) <= 0)
          return true;
      return false;
    }
    if (answer.close)
      return true;
  }
}

HttpPeer::Script Always(HttpAnswer answer) {
  return [answer](const std::string &, int) { return answer; };
}
