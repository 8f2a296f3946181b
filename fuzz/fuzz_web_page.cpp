// A WWW step fetches a page from a web server that answers whatever the
// input says, in whatever pieces it chooses, on every connection the step
// makes (redirects included). Whatever comes, the step ends, the page is
// replaced only when the log says it was retrieved and then holds a body
// the server sent, and no temporary file is left in the page's directory
// or anywhere else.
//
// The server is a listener on 127.0.0.1 served from a zero-interval timer,
// which runs while the client waits in the event loop, as the program's
// windows do. Every connect of this process reaches it and every name
// look-up fails, so an address a redirect names never leaves loopback.
#include "config/options_record.h"
#include "config/settings_files.h"
#include "fuzz_support.h"
#include "net/socket_calls.h"
#include "net/web_news.h"
#include "session/network_reports.h"
#include "platform/text/bounded_text.h"
#include "session/session_log.h"

#include <QCoreApplication>
#include <QTimer>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <netdb.h>
#include <netinet/in.h>
#include <set>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// The first request and at most five redirects.
constexpr int MOST_CONNECTIONS = 6;
const char kOlderPage[] = "the older copy of the page";

uint16_t peerPort = 0; // network order
int lastClient = -1;   // the descriptor of the latest connect
int connects = 0;      // made by the step under test

} // namespace

// Every connection reaches the peer, whatever address the client chose.
extern "C" int connect(int fd, const sockaddr *, socklen_t) {
  int domain = AF_INET;
  socklen_t domainLength = sizeof domain;
  getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &domainLength);
  lastClient = fd;
  ++connects;
  if (domain == AF_INET6) {
    sockaddr_in6 peer{};
    peer.sin6_family = AF_INET6;
    peer.sin6_port = peerPort;
    inet_pton(AF_INET6, "::ffff:127.0.0.1", &peer.sin6_addr);
    return static_cast<int>(syscall(SYS_connect, fd, &peer, sizeof peer));
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = peerPort;
  peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return static_cast<int>(syscall(SYS_connect, fd, &peer, sizeof peer));
}

// No name is known: the resolver would ask the network. A numeric address
// (which the web transfers look up too) is read without asking anyone.
extern "C" int getaddrinfo(const char *node, const char *service, const addrinfo *hints,
                           addrinfo **results) {
  *results = nullptr;
  using Lookup = int (*)(const char *, const char *, const addrinfo *, addrinfo **);
  static Lookup real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
  if (real == nullptr || node == nullptr)
    return EAI_NONAME;
  addrinfo numeric = hints != nullptr ? *hints : addrinfo{};
  numeric.ai_flags |= AI_NUMERICHOST;
  return real(node, service, &numeric, results);
}

namespace {

int Waiting(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 ? count : 0;
}

size_t HeadEnd(const std::string &reply) {
  size_t bare = reply.find("\n\n"), crlf = reply.find("\n\r\n");
  size_t end = std::min(bare == std::string::npos ? bare : bare + 2,
                        crlf == std::string::npos ? crlf : crlf + 3);
  return end == std::string::npos ? 0 : end;
}

// The web server: connection n gets replies[n] (nothing once they are
// used up), sent in the chosen pieces, each once the client has taken all
// before it; then its sending side is shut and it is closed when the client
// has gone. The pieces matter while the head arrives; after the first empty
// line the rest goes at once, so a long body does not cost an event loop
// round per byte.
struct Peer {
  int listener = -1;
  std::vector<std::string> replies;
  std::vector<size_t> pieces;
  size_t piece = 0;
  int server = -1, client = -1;
  std::string bytes; // the reply of the current connection
  size_t headEnd = 0; // after its first empty line; 0 without one
  size_t sent = 0;
  bool shut = false;
  int connections = 0;

  Peer() {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(listener >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FUZZ_CHECK(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    FUZZ_CHECK(listen(listener, 8) == 0);
    socklen_t length = sizeof address;
    FUZZ_CHECK(getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0);
    peerPort = address.sin_port;
  }

  void Start(std::vector<std::string> newReplies, std::vector<size_t> newPieces) {
    replies = std::move(newReplies);
    pieces = std::move(newPieces);
    piece = 0;
    connections = 0;
  }

  void Close() {
    if (server >= 0)
      close(server);
    server = -1;
  }

  // Reads what the client sent (the request); false once it has gone.
  bool Drain() {
    char block[4096];
    for (;;) {
      ssize_t got = recv(server, block, sizeof block, MSG_DONTWAIT);
      if (got > 0)
        continue;
      return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }

  void Serve() {
    if (server >= 0 && !Drain())
      Close();
    if (server < 0) {
      server = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (server < 0)
        return;
      client = lastClient;
      bytes = static_cast<size_t>(connections) < replies.size() ? replies[connections] : "";
      ++connections;
      headEnd = HeadEnd(bytes);
      sent = 0;
      shut = false;
    }
    if (shut || Waiting(client) > 0)
      return;
    if (sent == bytes.size()) {
      shutdown(server, SHUT_WR);
      shut = true;
      return;
    }
    size_t length = headEnd > 0 && sent >= headEnd
                        ? bytes.size() - sent
                        : std::min(pieces[piece++ % pieces.size()], bytes.size() - sent);
    ssize_t put = send(server, bytes.data() + sent, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put > 0)
      sent += static_cast<size_t>(put);
    else if (errno != EAGAIN && errno != EWOULDBLOCK)
      shut = true; // the client has gone
  }

  // Nothing of this input is left for the next one.
  void Finish() {
    Close();
    for (int s; (s = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
      close(s);
  }
};

struct Setting {
  std::string directory = ScratchDir() + "/www";
  std::string page = directory + "/page.html";
  std::string log = ScratchDir() + "/tavrolin.log";
  Peer peer;

  Setting() {
    static int argc = 1;
    static char name[] = "fuzz_web_page";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv); // waits run its event loop, as in the program
    // No authority can vouch for the peer's bytes, so none is loaded: the
    // system's list would be parsed again for every https connection.
    setenv("SSL_CERT_FILE", (ScratchDir() + "/no-authorities.pem").c_str(), 1);
    setenv("SSL_CERT_DIR", (ScratchDir() + "/no-authorities").c_str(), 1);
    CopyText(szModulePath, (ScratchDir() + "/tavrolin").c_str());
    CopyText(szLogFile, log.c_str());
    UseSessionReports();
    FUZZ_CHECK(mkdir(directory.c_str(), 0700) == 0);
  }
};

std::string ReadWhole(const std::string &path) {
  std::string text;
  if (FILE *in = fopen(path.c_str(), "rb")) {
    char block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, in)) > 0)
      text.append(block, got);
    fclose(in);
  }
  return text;
}

std::set<std::string> Names(const std::string &directory) {
  std::set<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

// A body is what follows a reply's head, or the whole reply: it begins at
// the start or after a line feed, and is as sent.
bool IsBodyOf(const std::string &body, const std::string &reply) {
  for (size_t at = 0; at + body.size() <= reply.size(); ++at) {
    if (at > 0 && reply[at - 1] != '\n')
      continue;
    if (reply.compare(at, body.size(), body) == 0)
      return true;
  }
  return false;
}

// Whether the reply's head announces a coding of its body: the page then
// holds the body decoded (the web client's tests check those pages byte for
// byte), not as sent.
bool BodyCoded(const std::string &reply) {
  size_t end = reply.find("\n\r\n");
  if (end == std::string::npos)
    end = reply.find("\n\n");
  std::string head = reply.substr(0, end);
  for (char &c : head)
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return head.find("transfer-encoding:") != std::string::npos ||
         head.find("content-encoding:") != std::string::npos;
}

// Whether a line of the log says message (or, with prefix, begins with it).
// Lines are "MM/DD/YYYY HH:MM:SS - message"; a reply's text is logged only
// inside other messages, so it cannot pass for one of its own.
bool Logged(const std::string &log, const std::string &message, bool prefix = false) {
  constexpr size_t STAMP = 22;
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos)
      end = log.size();
    if (end - at >= STAMP) {
      std::string_view line(log.data() + at + STAMP, end - at - STAMP);
      if (prefix ? line.starts_with(message) : line == message)
        return true;
    }
    at = end + 1;
  }
  return false;
}

ino_t Inode(const std::string &path) {
  struct stat status {};
  FUZZ_CHECK(stat(path.c_str(), &status) == 0);
  return status.st_ino;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Setting setting;
  FuzzedDataProvider input(data, size);
  Options = OptionsRecord{};
  Options.nTimeout = 1;
  Options.Verbose = input.ConsumeBool() ? 1 : 0;
  nLogThreshold = Options.Verbose != 0 ? 0 : LOG_NORMAL;
  std::vector<size_t> pieces(input.ConsumeIntegralInRange<size_t>(1, 8));
  for (size_t &piece : pieces)
    piece = input.ConsumeIntegralInRange<size_t>(1, 1024);
  // Replies but the last end at a backslash and another character; a
  // backslash of their own is doubled.
  std::vector<std::string> replies;
  while (input.remaining_bytes() > 0 && replies.size() + 1 < MOST_CONNECTIONS)
    replies.push_back(input.ConsumeRandomLengthString(size));
  if (input.remaining_bytes() > 0)
    replies.push_back(input.ConsumeRemainingBytesAsString());

  WriteWholeFile(setting.page, kOlderPage, sizeof kOlderPage - 1);
  ino_t older = Inode(setting.page);
  FUZZ_CHECK(truncate(setting.log.c_str(), 0) == 0 || errno == ENOENT);
  setting.peer.Start(replies, pieces);
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [] { setting.peer.Serve(); });
  timer.start(0);
  bCancelled = 0;
  nCommandBusy = 0;
  connects = 0;

  GetWebPage("127.0.0.1", "/index.html", setting.page.c_str());

  timer.stop();
  Peer &peer = setting.peer;
  peer.Finish();
  FUZZ_CHECK(nCommandBusy == 0);
  FUZZ_CHECK(connects <= MOST_CONNECTIONS);
  // The page's directory holds the page and nothing else; nothing else
  // appeared beside the program either.
  FUZZ_CHECK(Names(setting.directory) == std::set<std::string>{"page.html"});
  FUZZ_CHECK(Names(ScratchDir()) == (std::set<std::string>{"www", "tavrolin.log"}));
  std::string log = ReadWhole(setting.log);
  if (getenv("TVL_FUZZ_LOG") != nullptr) // what the step said, when an input is replayed
    fputs(log.c_str(), stderr);
  std::string page = ReadWhole(setting.page);
  bool retrieved = Logged(log, "\tWWW page retrieved to " + setting.page);
  FUZZ_CHECK(retrieved == (Inode(setting.page) != older));
  if (!retrieved) {
    FUZZ_CHECK(page == kOlderPage);
    return 0;
  }
  FUZZ_CHECK(peer.connections > 0);
  std::string last = static_cast<size_t>(peer.connections) <= replies.size()
                         ? replies[static_cast<size_t>(peer.connections) - 1]
                         : "";
  FUZZ_CHECK(BodyCoded(last) || IsBodyOf(page, last));
  FUZZ_CHECK(Logged(log, "\tReceived " + std::to_string(page.size()) + " bytes in ", true));
  return 0;
}
