// A WWW step fetches a page while every answer it gets comes from the
// input: the header lines and decoded body pieces libcurl would hand over,
// the waits that time out, a kill, and how each transfer ends. Whatever
// comes, the step ends; the page is replaced only when the log says it was
// retrieved, and then holds exactly the body the last answer gave; no
// temporary page file is left anywhere; every request names an http or
// https address without a blank or control character in it, and none goes
// from https back to http.
//
// The answers are played through the web client's fetch function (the
// platform's libcurl transfer in the program), so an input costs no
// socket and no wait; redirect targets are resolved by the real resolver.
//
// An input is one script per request, each ended by a backslash and
// another character (a backslash of its own doubled; see
// fuzz/make-seeds.sh): a head as libcurl reports it (status line, header
// lines, the empty line; interim heads before the final one) and the body,
// or a body alone (an answer without a status line). The settings come
// from the input's last bytes: the trace, the time-out, the body's piece
// sizes, then for each request how it ends, which of its waits time out
// and where a kill comes.
#include "config/options_record.h"
#include "config/settings_files.h"
#include "fuzz_support.h"
#include "net/net_reports.h"
#include "net/socket_calls.h"
#include "net/web_client.h"
#include "net/web_news.h"
#include "platform/text/bounded_text.h"

#include <cctype>
#include <dirent.h>
#include <fcntl.h>
#include <cstdarg>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// The first request and at most five redirects, each perhaps asked again
// for its body as sent.
constexpr int MOST_REQUESTS = 12;
const char kOlderPage[] = "the older copy of the page";

// One input's settings and what became of its requests.
struct Play {
  FuzzedDataProvider *input = nullptr;
  size_t inputSize = 0;
  std::vector<size_t> pieces; // the body's piece sizes, used in turn
  size_t nextPiece = 0;
  int requests = 0;
  bool lastSecure = false;
  bool killed = false;
  std::vector<std::string> log;
  // The last request's answer: its final head's status (-1: no head
  // came), the body it handed over, and its end.
  int finalStatus = -1;
  std::string body;
  HttpEnd end = HttpEnd::Failed;
  long long announced = -1; // the length that frames its body (-1: none)
};

Play play;

void KeepLine(int16_t, const char *format, va_list args) {
  char line[8192];
  FormatTextV(line, sizeof line, format, args);
  // A server's words reach the log only inside the program's own lines:
  // never as a line of their own.
  FUZZ_CHECK(strpbrk(line, "\r\n") == nullptr);
  play.log.emplace_back(line);
}

void Ignore(int64_t) {}
void IgnoreProgress(int64_t, double) {}
void IgnoreEnd() {}
bool Killed() { return play.killed; }

bool Plain(const std::string &text) {
  for (unsigned char c : text)
    if (c <= ' ' || c == 0x7F)
      return false;
  return !text.empty();
}

// What a request asks for, whatever answers came before.
void CheckRequest(const HttpRequest &request) {
  FUZZ_CHECK(!play.killed);
  FUZZ_CHECK(++play.requests <= MOST_REQUESTS);
  bool secure = request.url.starts_with("https://");
  FUZZ_CHECK(secure || request.url.starts_with("http://"));
  FUZZ_CHECK(Plain(request.url) && Plain(request.host));
  FUZZ_CHECK(secure || !play.lastSecure);
  play.lastSecure = secure;
}

// How one request's transfer goes, from the input's tail.
struct Course {
  HttpEnd end;
  int timeoutEvery; // every n-th wait runs out its limit (0: none)
  int killAt;       // the wait before which Kill is pressed (0: never)
};

Course NextCourse() {
  static const HttpEnd kEnds[] = {HttpEnd::Done, HttpEnd::Failed, HttpEnd::Stopped,
                                  HttpEnd::NotConnected, HttpEnd::HandshakeFailed,
                                  HttpEnd::NotTrusted};
  Course course;
  course.end = play.input->PickValueInArray(kEnds);
  course.timeoutEvery = play.input->ConsumeIntegralInRange(0, 15);
  course.killAt = play.input->ConsumeIntegralInRange(0, 63);
  return course;
}

// A line of a head as libcurl hands it over: up to and with its line feed.
// Empty when the head was cut short: libcurl gives no line without its end.
std::string_view NextLine(std::string_view &rest) {
  size_t end = rest.find('\n');
  if (end == std::string_view::npos) {
    rest = {};
    return {};
  }
  std::string_view line = rest.substr(0, end + 1);
  rest.remove_prefix(end + 1);
  return line;
}

// libcurl ends a head at a line that begins with a carriage return or a
// line feed, whatever follows on it.
bool EndsHead(std::string_view line) { return line[0] == '\r' || line[0] == '\n'; }

bool NamedNoCase(std::string_view line, std::string_view name) {
  if (line.size() < name.size())
    return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (tolower(static_cast<unsigned char>(line[i])) != name[i])
      return false;
  return true;
}

// A coding named in a header line after its name: anything but identity.
bool Codes(std::string_view line, size_t nameLength) {
  std::string_view value = line.substr(nameLength);
  value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
  return !value.empty() && value[0] != '\r' && value[0] != '\n' &&
         !NamedNoCase(value, "identity");
}

// What the final head says of the body's framing: libcurl hands over no
// more of a body than its announced length, unless a transfer coding
// frames it or a content coding it undoes changes its length.
struct Framing {
  long long length = -1;
  bool coded = false;

  void Note(std::string_view line, bool decoding) {
    if (NamedNoCase(line, "content-length:")) {
      std::string value(line.substr(15));
      const char *digits = value.c_str() + strspn(value.c_str(), " \t");
      if (length < 0 && *digits >= '0' && *digits <= '9')
        length = strtoll(digits, nullptr, 10);
    } else if (NamedNoCase(line, "transfer-encoding:")) {
      coded = coded || Codes(line, 18);
    } else if (decoding && NamedNoCase(line, "content-encoding:")) {
      coded = coded || Codes(line, 17);
    }
  }

  bool Holds() const { return !coded && length >= 0; }

  size_t Cut(size_t size) const {
    return Holds() && static_cast<size_t>(length) < size ? static_cast<size_t>(length) : size;
  }
};

int StatusOf(std::string_view head) {
  std::string_view line = head.substr(0, head.find('\n'));
  size_t blank = line.find(' ');
  return blank == std::string_view::npos ? 0 : atoi(std::string(line.substr(blank + 1)).c_str());
}

// One request answered from the input's next script.
HttpOutcome Answer(const HttpRequest &request, const HttpEvents &events) {
  CheckRequest(request);
  std::string script = play.input->ConsumeRandomLengthString(play.inputSize);
  Course course = NextCourse();
  play.finalStatus = -1;
  play.announced = -1;
  play.body.clear();
  play.end = course.end;
  HttpOutcome outcome;
  outcome.end = course.end;
  CopyText(outcome.reason, course.end == HttpEnd::Done ? "" : "the answer broke off");
  if (course.end == HttpEnd::NotConnected || course.end == HttpEnd::HandshakeFailed ||
      course.end == HttpEnd::NotTrusted)
    return outcome;
  HttpConnection connection;
  connection.socket = 7;
  connection.localAddress = "127.0.0.1";
  connection.localPort = 40000;
  connection.fresh = true;
  if (events.connected)
    events.connected(connection);

  int waits = 0;
  // Each event comes after a wait, which the transfer may end.
  auto waited = [&] {
    ++waits;
    FUZZ_CHECK(events.waitLimit() >= 0);
    if (waits == course.killAt)
      play.killed = true;
    bool timedOut = course.timeoutEvery > 0 && waits % course.timeoutEvery == 0;
    return events.keepGoing(timedOut);
  };
  auto stopped = [&] {
    play.end = outcome.end = HttpEnd::Stopped;
    return outcome;
  };
  std::string_view rest = script;
  Framing framing;
  // Heads come while the text starts with a status line: interim ones
  // (1xx) and the final one. After an interim head libcurl waits for
  // another; anything else there breaks the answer off, as does a head
  // cut short or holding a NUL byte.
  for (bool more = rest.starts_with("HTTP/"); more;) {
    framing = Framing{};
    // The head's first line is its status line; any later line is a
    // header, whatever it says.
    play.finalStatus = StatusOf(rest);
    for (bool ended = false; !ended;) {
      std::string_view line = NextLine(rest);
      if (line.empty())
        return outcome;
      if (line.find('\0') != std::string_view::npos) { // libcurl refuses such a head
        play.end = outcome.end = HttpEnd::Failed;
        CopyText(outcome.reason, "Nul byte in header");
        return outcome;
      }
      framing.Note(line, request.decode);
      ended = EndsHead(line);
      if (!waited() || !events.header(line.data(), line.size()))
        return stopped();
    }
    more = play.finalStatus / 100 == 1;
    if (more && !rest.starts_with("HTTP/")) {
      play.end = outcome.end = HttpEnd::Failed;
      return outcome;
    }
  }
  play.announced = framing.Holds() ? framing.length : -1;
  rest = rest.substr(0, framing.Cut(rest.size()));
  while (!rest.empty()) {
    size_t length = std::min(play.pieces[play.nextPiece++ % play.pieces.size()], rest.size());
    if (!waited() || !events.body(rest.data(), length))
      return stopped();
    play.body.append(rest.data(), length);
    rest.remove_prefix(length);
  }
  if (!waited())
    return stopped();
  return outcome;
}

struct Setting {
  std::string directory = ScratchDir() + "/www";
  std::string page = directory + "/page.html";

  Setting() {
    CopyText(szModulePath, (ScratchDir() + "/tavrolin").c_str());
    RegisterNetReports(NetReports{KeepLine, Ignore, IgnoreProgress, IgnoreEnd, Killed, Ignore,
                                  nullptr});
    pfnWebFetch = Answer;
    FUZZ_CHECK(mkdir(directory.c_str(), 0700) == 0);
  }
};

// The files of every input are read and written without the C library's
// stream and directory buffers: the sanitizer keeps freed memory out of use
// for a while, so each input's buffers would cost fresh pages.
std::string ReadWhole(const std::string &path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  char block[16384];
  for (ssize_t got; (got = read(fd, block, sizeof block)) > 0;)
    text.append(block, static_cast<size_t>(got));
  close(fd);
  return text;
}

void WritePage(const std::string &path, const char *text, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size));
  close(fd);
}

std::set<std::string> Names(const std::string &directory) {
  std::set<std::string> names;
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  alignas(8) char block[4096];
  for (long got; (got = syscall(SYS_getdents64, fd, block, sizeof block)) > 0;) {
    for (long at = 0; at < got;) {
      const auto *entry = reinterpret_cast<const dirent64 *>(block + at);
      std::string_view name = entry->d_name;
      if (name != "." && name != "..")
        names.emplace(name);
      at += entry->d_reclen;
    }
  }
  close(fd);
  return names;
}

bool Logged(const std::string &message, bool prefix = false) {
  for (const std::string &line : play.log)
    if (prefix ? line.starts_with(message) : line == message)
      return true;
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
  play = Play{};
  play.input = &input;
  play.inputSize = size;
  Options = OptionsRecord{};
  Options.Verbose = input.ConsumeBool() ? 1 : 0;
  Options.nTimeout = input.ConsumeBool() ? 1 : 0;
  play.pieces.resize(input.ConsumeIntegralInRange<size_t>(1, 8));
  for (size_t &piece : play.pieces)
    piece = input.ConsumeIntegralInRange<size_t>(1, 65536);

  WritePage(setting.page, kOlderPage, sizeof kOlderPage - 1);
  ino_t older = Inode(setting.page);
  nCommandBusy = 0;
  bool said = GetWebPage("127.0.0.1", "/index.html", setting.page.c_str());

  FUZZ_CHECK(nCommandBusy == 0);
  FUZZ_CHECK(play.requests > 0);
  // The page's directory holds the page and nothing else; nothing else
  // appeared beside the program either.
  FUZZ_CHECK(Names(setting.directory) == std::set<std::string>{"page.html"});
  FUZZ_CHECK(Names(ScratchDir()) == std::set<std::string>{"www"});
  if (getenv("TVL_FUZZ_LOG") != nullptr) // what the step said, when an input is replayed
    for (const std::string &line : play.log)
      fprintf(stderr, "%s\n", line.c_str());
  std::string page = ReadWhole(setting.page);
  bool retrieved = Logged("\tWWW page retrieved to " + setting.page);
  FUZZ_CHECK(said == retrieved);
  FUZZ_CHECK(retrieved == (Inode(setting.page) != older));
  if (!retrieved) {
    FUZZ_CHECK(page == kOlderPage);
    return 0;
  }
  // Only a whole 2xx answer that is no part of a file (or an answer
  // without a status line) is a page.
  FUZZ_CHECK(!play.killed && play.end == HttpEnd::Done);
  FUZZ_CHECK(play.finalStatus == -1 ||
             (play.finalStatus >= 200 && play.finalStatus <= 299 && play.finalStatus != 206));
  FUZZ_CHECK(page == play.body);
  // A body short of its announced length is no page.
  FUZZ_CHECK(play.announced < 0 || page.size() == static_cast<size_t>(play.announced));
  FUZZ_CHECK(Logged("\tReceived " + std::to_string(page.size()) + " bytes in ", true));
  return 0;
}
