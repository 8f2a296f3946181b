/*
 * Plays the server's side of a written conversation on a thread of its own while the code under
 * test is the client. The constructor finds an address to listen on and starts the thread, which
 * takes one connection, or two with the again option, and goes through the script turn by turn. A
 * turn's text is sent as it stands unless it opens with a word such as DATA: or SINK:, which makes
 * the peer act instead, often on a data connection. The thread fills the received lines and the
 * byte count without a lock, so ClientLines and SunkBytes join it before they read. With
 * PeerEnd::Wait it runs until the client closes or falls silent for WAIT_MS, so a test closes its
 * side first.
 */
#include "net/scripted_peer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A test that goes wrong must not hang: every wait of the peer ends here.
constexpr int WAIT_MS = 20000;

// False after the time limit or an error. A closed connection counts as readable, and the recv
// that follows then reports the end.
bool WaitReadable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, WAIT_MS) > 0;
}

// A piece of 0 sends the text in one go; with a piece of 3, seven bytes leave as 3, 3 and 1.
void SendAll(int fd, const std::string &text, int piece) {
  size_t step = piece > 0 ? static_cast<size_t>(piece) : text.size();
  for (size_t at = 0; at < text.size(); at += step) {
    // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and end the test
    // program.
    if (send(fd, text.data() + at, std::min(step, text.size() - at), MSG_NOSIGNAL) < 0)
      return; // the client closed
    if (piece > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(20)); // one packet each
  }
}

// One line from the client with its end as sent; empty when it closed.
std::string ReadLine(int fd) {
  std::string line;
  char c;
  // Read byte by byte, so that nothing behind the line end is taken from the socket. A client
  // silent for WAIT_MS ends the line too, with whatever has come so far.
  while (WaitReadable(fd) && recv(fd, &c, 1, 0) == 1) {
    line += c;
    if (c == '\n')
      break;
  }
  return line;
}

} // namespace

ScriptedPeer::ScriptedPeer(std::vector<Exchange> script, PeerOptions options)
    : script_(std::move(script)), options_(options) {
  // Tests of two builds and two programs run at once: take the first
  // address nobody else listens on. Two peers may bind one address before
  // either listens (SO_REUSEADDR allows it); only one listen succeeds, and
  // the other moves on.
  for (int host = 1; host < 255; ++host) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    std::string net = TVL_FTP_NET; // "127.N.0": the peers take 127.N.1.x
    std::string address = net.substr(0, net.rfind('.')) + ".1." + std::to_string(host);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(options_.port));
    inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    if (bind(listener_, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0 &&
        listen(listener_, 1) == 0) {
      address_ = address;
      break;
    }
    close(listener_);
    // If every address is taken this stays -1. poll ignores a negative descriptor, so the thread
    // then gives up after WAIT_MS with nothing played.
    listener_ = -1;
  }
  // Started last, because the thread uses the listener and the address set above.
  thread_ = std::thread([this] { Play(); });
}

ScriptedPeer::~ScriptedPeer() {
  // The thread may still be using the sockets, so it has to end before they are closed. A passive
  // listener is left over when no data turn used it, a connection when the client closed before
  // the script was through.
  if (thread_.joinable())
    thread_.join();
  if (passive_ >= 0)
    close(passive_);
  if (connection_ >= 0)
    close(connection_);
  close(listener_);
}

void ScriptedPeer::Play() {
  for (int round = options_.again ? 2 : 1; round > 0; --round)
    if (!PlayConnection())
      return;
}

// False when no client comes or it closes where the script awaits a line; Play then leaves out the
// second round.
bool ScriptedPeer::PlayConnection() {
  if (!WaitReadable(listener_))
    return false;
  connection_ = accept(listener_, nullptr, nullptr);
  int on = 1;
  // Keeps the kernel from joining small pieces into one packet, which the piece option depends on.
  setsockopt(connection_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  for (const Exchange &turn : script_) {
    if (options_.delayMs > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(options_.delayMs));
    PlayTurn(turn.server);
    // The server speaks again in the next turn without waiting for the client.
    if (turn.client.empty())
      continue;
    std::string line = ReadLine(connection_);
    if (line.empty())
      return false;
    received_.push_back(line);
    // Kept for ConnectToPort, which a later data turn calls; a newer PORT replaces it.
    if (line.rfind("PORT ", 0) == 0)
      lastPort_ = line.substr(5);
  }
  // Lines that come after the script are read and dropped, so they do not appear in ClientLines.
  if (options_.end == PeerEnd::Wait)
    while (!ReadLine(connection_).empty()) {
    }
  close(connection_);
  connection_ = -1;
  return true;
}

void ScriptedPeer::PlayTurn(const std::string &server) {
  if (server.rfind("LATE:", 0) == 0) {
    // For "LATE:500:220 Ready" the second colon is at 8, so the wait is 500 ms and "220 Ready" is
    // played after it. The rest goes through PlayTurn again and may itself open with one of the
    // words below.
    size_t colon = server.find(':', 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(server.substr(5, colon - 5))));
    PlayTurn(server.substr(colon + 1));
  } else if (server.rfind("DATA:", 0) == 0)
    SendData(server.substr(5), false);
  else if (server.rfind("STALL:", 0) == 0)
    SendData(server.substr(6), true);
  else if (server == "SINK:")
    Sink();
  else if (server.rfind("FLOOD:", 0) == 0)
    Flood(server.substr(6));
  else if (server.rfind("PASV:", 0) == 0)
    OfferPassivePort(server.substr(5));
  else
    SendAll(connection_, server, options_.piece);
}

void ScriptedPeer::OfferPassivePort(std::string text) {
  if (passive_ >= 0)
    close(passive_);
  // The port is left at 0, so the kernel picks a free one and getsockname tells which. The socket
  // listens before the reply is sent, as the client may connect as soon as it has read the port.
  passive_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, address_.c_str(), &local.sin_addr);
  socklen_t length = sizeof local;
  bind(passive_, reinterpret_cast<sockaddr *>(&local), sizeof local);
  listen(passive_, 1);
  getsockname(passive_, reinterpret_cast<sockaddr *>(&local), &length);
  unsigned port = ntohs(local.sin_port);
  // Port 50001 is written as "195,81" for %p, since 195 * 256 + 81 = 50001, and as "50001" for %e.
  for (size_t at; (at = text.find("%p")) != std::string::npos;)
    text.replace(at, 2, std::to_string(port / 256) + "," + std::to_string(port % 256));
  for (size_t at; (at = text.find("%e")) != std::string::npos;)
    text.replace(at, 2, std::to_string(port));
  SendAll(connection_, text, options_.piece);
}

// The data connection: the one the client made to the offered passive
// port, or one to the address of the client's last PORT command; -1 when
// there is none.
int ScriptedPeer::ConnectToPort() {
  if (passive_ >= 0) {
    int fd = WaitReadable(passive_) ? accept(passive_, nullptr, nullptr) : -1;
    // An offered port serves one data connection; the next needs a new PASV: turn or falls back to
    // the last PORT.
    close(passive_);
    passive_ = -1;
    return fd;
  }
  unsigned h1, h2, h3, h4, p1, p2;
  if (sscanf(lastPort_.c_str(), "%u,%u,%u,%u,%u,%u", &h1, &h2, &h3, &h4, &p1, &p2) != 6)
    return -1;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<uint16_t>(p1 * 256 + p2));
  peer.sin_addr.s_addr = htonl(h1 << 24 | h2 << 16 | h3 << 8 | h4);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr *>(&peer), sizeof peer) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void ScriptedPeer::SendData(const std::string &data, bool stall) {
  int fd = ConnectToPort();
  // Without a data connection the turn does nothing and the script goes on.
  if (fd < 0)
    return;
  SendAll(fd, data, options_.dataPiece);
  // Closing the connection tells the client that the data is complete. A stalled one stays open,
  // silent, until the client closes it or WAIT_MS passes.
  if (stall) {
    char c;
    while (WaitReadable(fd) && recv(fd, &c, 1, 0) > 0) {
    }
  }
  close(fd);
}

void ScriptedPeer::Sink() {
  int fd = ConnectToPort();
  if (fd < 0)
    return;
  // Small reads, paced: the client's data piles up in the kernel's buffers.
  char buffer[16384];
  auto start = std::chrono::steady_clock::now();
  while (WaitReadable(fd)) {
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0)
      break;
    sunk_ += got;
    // The pause is reckoned from the start and not from the last read, so delays do not add up: at
    // 8192 bytes a second, 16384 bytes are due after 2000 ms.
    if (options_.sinkRate > 0)
      std::this_thread::sleep_until(start + std::chrono::milliseconds(sunk_ * 1000 / options_.sinkRate));
  }
  close(fd);
}

void ScriptedPeer::Flood(const std::string &text) {
  // A client that stops reading would block send for good once the buffers are full; this ends it
  // after 20 seconds.
  timeval limit{WAIT_MS / 1000, 0};
  setsockopt(connection_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (options_.piece > 0) {
    // One line a packet, every 20 ms.
    while (send(connection_, text.data(), text.size(), MSG_NOSIGNAL) > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return;
  }
  // Whole copies of the text up to at least 16384 bytes, so the text must not be empty.
  std::string block;
  while (block.size() < 16384)
    block += text;
  while (send(connection_, block.data(), block.size(), MSG_NOSIGNAL) > 0) {
  }
}

long ScriptedPeer::SunkBytes() {
  if (thread_.joinable())
    thread_.join();
  return sunk_;
}

std::vector<std::string> ScriptedPeer::ClientLines() {
  if (thread_.joinable())
    thread_.join();
  // The port of a PORT command differs each time: it reads as "*".
  std::vector<std::string> lines = received_;
  for (std::string &line : lines) {
    // Stays 0 for any line but a PORT command, which then remains as received. For a PORT command
    // it ends at the fourth comma: "PORT 127,0,0,1,195,81" becomes "PORT 127,0,0,1,*".
    size_t comma = 0;
    for (int count = 0; line.rfind("PORT ", 0) == 0 && count < 4; ++count)
      comma = line.find(',', comma + 1);
    if (comma != 0 && comma != std::string::npos)
      line = line.substr(0, comma + 1) + "*\r\n";
  }
  return lines;
}

// The lines come straight from the script, so a PORT command has to be written there with the "*"
// that ClientLines puts in.
std::vector<std::string> ScriptedPeer::ExpectedClientLines() const {
  std::vector<std::string> lines;
  for (int round = options_.again ? 2 : 1; round > 0; --round)
    for (const Exchange &turn : script_)
      if (!turn.client.empty())
        lines.push_back(turn.client);
  return lines;
}
