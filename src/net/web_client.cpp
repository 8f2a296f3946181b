// The web client of WWW steps: one request per redirect hop, each hop's
// address checked as a site address, and the page written beside its
// target and put in its place only when its whole body arrived. The
// protocol itself (HTTP/1.1, HTTP/2, TLS, proxies, content decoding) is
// libcurl's, in platform/http.
#include "net/web_news.h"

#include "config/options_record.h"
#include "net/net_reports.h"
#include "net/site_address.h"
#include "net/socket_calls.h"
#include "net/stream_copy.h"
#include "net/transfer_meter.h"
#include "net/web_client.h"
#include "platform/http/http_transfer.h"
#include "platform/profile/temp_files.h"
#include "platform/text/bounded_text.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

char szWebProxy[WEB_PROXY_SIZE] = "";
int nWebTransferLimit = 0;
WebFetchFunction pfnWebFetch = HttpFetch;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int MAX_REDIRECTS = 5;
constexpr size_t ADDRESS_SIZE = 2300;
constexpr size_t PATH_SIZE = 2048;
constexpr size_t PAGE_PATH_SIZE = 4096;
// The name of a page on its way: the prefix and six characters.
constexpr char PAGE_FILE_PREFIX[] = ".tvlpage-";

enum class Fetch { Done, Failed, Redirected, AgainAsSent };

// What the head of the answer says, gathered line by line as it is read.
struct ReplyHead {
  bool hasStatus = false;       // a status line came
  bool complete = false;        // the empty line after the final answer's head came
  int status = 0;
  char statusLine[256] = "";
  long long contentLength = -1; // -1: none announced
  bool conflictingLengths = false;
  bool encoded = false;         // a Content-Encoding other than identity
  bool transferCoded = false;   // a Transfer-Encoding (chunked): it, not a length, frames the body
  char contentType[128] = "";
  char location[PATH_SIZE] = "";
};

// One request of a page and what became of it.
struct PageFetch {
  const char *path = "";        // for the request's log line
  const char *target = "";
  bool decode = true;
  ReplyHead head;
  bool requestLogged = false;
  // The next header line opens a head: only there is a status line one.
  // Further down a head, or in the trailer after the body, a line that
  // begins like one is an ordinary header and cannot change the answer.
  bool headStarts = true;
  bool againAsSent = false;     // a compressed type sent encoded: fetched again as sent
  bool openFailed = false;
  bool fileStarted = false;
  char temporary[PAGE_PATH_SIZE] = "";
  IncomingStream in;
  TransferMeter *meter = nullptr;
  Clock::time_point headDeadline;
  Clock::time_point transferDeadline;
  bool stopLogged = false;
};

bool StartsWithNoCase(const char *text, const char *prefix) {
  for (; *prefix != '\0'; ++text, ++prefix)
    if (*text == '\0' || (*text | 0x20) != (*prefix | 0x20))
      return false;
  return true;
}

// The value of a header line whose name is name (with its colon), blanks
// before it skipped; null for another header.
const char *HeaderValue(const char *line, const char *name) {
  if (!StartsWithNoCase(line, name))
    return nullptr;
  const char *value = line + strlen(name);
  while (*value == ' ' || *value == '\t')
    ++value;
  return value;
}

// Types whose bytes are a compressed file: a server that also announces
// them as content-encoded means the file, which is kept as sent.
bool CompressedType(const char *type) {
  static const char *const kTypes[] = {
      "application/gzip", "application/x-gzip", "application/zstd", "application/x-zstd",
      "application/x-bzip2", "application/x-xz", "application/zip", "application/x-compress",
      "application/x-brotli", "application/br"};
  for (const char *known : kTypes)
    if (StartsWithNoCase(type, known))
      return true;
  return false;
}

void NoteHeadLine(ReplyHead &head, const char *line) {
  if (const char *value = HeaderValue(line, "Content-Length:")) {
    long long length = *value >= '0' && *value <= '9' ? strtoll(value, nullptr, 10) : -1;
    if (head.contentLength >= 0 && length != head.contentLength)
      head.conflictingLengths = true;
    head.contentLength = length;
  } else if (const char *target = HeaderValue(line, "Location:")) {
    CopyText(head.location, target);
  } else if (const char *type = HeaderValue(line, "Content-Type:")) {
    CopyText(head.contentType, type);
  } else if (const char *coding = HeaderValue(line, "Content-Encoding:")) {
    head.encoded = head.encoded || (coding[0] != '\0' && !StartsWithNoCase(coding, "identity"));
  } else if (const char *framing = HeaderValue(line, "Transfer-Encoding:")) {
    head.transferCoded =
        head.transferCoded || (framing[0] != '\0' && !StartsWithNoCase(framing, "identity"));
  }
}

// The request's log line, with the protocol the answer came in.
void LogRequest(PageFetch &page, const char *protocol) {
  if (page.requestLogged)
    return;
  page.requestLogged = true;
  if (Options.Verbose != 0)
    NetLog(LOG_DETAIL, "\t\tGET %s %s", page.path, protocol);
}

// The page goes into a new file beside its target and replaces the target
// only when it arrived whole, so a failed fetch leaves an older copy as it
// was. The directory of the target is where the rename can be atomic.
bool StartPageFile(PageFetch &page) {
  if (page.fileStarted)
    return true;
  std::filesystem::path directory = std::filesystem::path(page.target).parent_path();
  if (directory.empty())
    directory = ".";
  if (!CreateTemporaryFile(directory.c_str(), PAGE_FILE_PREFIX, page.temporary,
                           sizeof page.temporary)) {
    NetLog(LOG_NORMAL, "\tWWW failure - opening %s file", page.target);
    page.openFailed = true;
    return false;
  }
  page.in = IncomingStream{};
  page.in.szPath = page.temporary;
  page.in.file = fopen(page.temporary, "wb");
  if (page.in.file == nullptr) {
    NetLog(LOG_NORMAL, "\tWWW failure - opening %s file", page.temporary);
    std::error_code error;
    std::filesystem::remove(page.temporary, error);
    page.openFailed = true;
    return false;
  }
  // The announced length is the file's only when nothing is decoded; a
  // transfer coding overrides it, as libcurl reads the body.
  bool lengthHolds = !(page.head.encoded && page.decode) && !page.head.transferCoded;
  page.in.lExpected = lengthHolds ? page.head.contentLength : -1;
  page.fileStarted = true;
  ++nCommandBusy;
  BeginIncomingStream(page.in, *page.meter);
  return true;
}

// The end of the final answer's head: whether its body is wanted.
bool HeadEnded(PageFetch &page) {
  ReplyHead &head = page.head;
  if (head.status >= 100 && head.status <= 199) {
    head = ReplyHead{}; // an interim answer: the real one follows
    page.headStarts = true;
    return true;
  }
  head.complete = true;
  // A 206 answers a range request, and none was made: part of a file.
  if (head.status < 200 || head.status > 299 || head.status == 206)
    return false;
  if (head.conflictingLengths) {
    NetLog(LOG_NORMAL, "\tWWW: server announced two different lengths");
    return false;
  }
  if (page.decode && head.encoded && CompressedType(head.contentType)) {
    page.againAsSent = true;
    return false;
  }
  return StartPageFile(page);
}

bool OnHeader(PageFetch &page, const char *data, size_t length) {
  // After the final answer's head only a chunked body's trailer comes,
  // which cannot change what the head decided.
  if (page.head.complete)
    return true;
  char line[PATH_SIZE];
  CopyText(line, sizeof line, std::string(data, length).c_str());
  line[strcspn(line, "\r\n")] = '\0';
  ReplyHead &head = page.head;
  bool opening = page.headStarts;
  page.headStarts = false;
  if (opening && strncmp(line, "HTTP/", 5) == 0) {
    head = ReplyHead{};
    head.hasStatus = true;
    CopyText(head.statusLine, line);
    const char *code = strchr(line, ' ');
    head.status = code != nullptr ? atoi(code + 1) : 0;
    char protocol[16];
    CopyText(protocol, sizeof protocol, std::string(line, strcspn(line, " ")).c_str());
    LogRequest(page, protocol);
    return true;
  }
  // A line that begins with its end ends the head; one that is empty only
  // because a NUL byte cuts it short is an ordinary header.
  if (length == 0 || data[0] == '\r' || data[0] == '\n')
    return HeadEnded(page);
  NoteHeadLine(head, line);
  return true;
}

bool OnBody(PageFetch &page, const char *data, size_t length) {
  if (!page.head.hasStatus) { // an answer without a status line is the page itself
    LogRequest(page, "HTTP/1.1");
    page.head.complete = true;
    if (!StartPageFile(page))
      return false;
  }
  if (!page.fileStarted)
    return true;
  return FeedIncomingStream(page.in, *page.meter, data, static_cast<int>(length));
}

long long MillisecondsTo(Clock::time_point moment) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(moment - Clock::now());
  return left.count() < 1 ? 1 : left.count();
}

// The head has the time-out from the request's start; the body the idle
// limit and DropOnLow of the copy; the whole transfer the web limit.
int64_t WaitLimit(const PageFetch &page) {
  long long limit = 0;
  if (!page.head.complete && Options.nTimeout > 0)
    limit = MillisecondsTo(page.headDeadline);
  else if (page.head.complete)
    limit = page.meter->WaitLimit();
  if (nWebTransferLimit > 0) {
    long long whole = MillisecondsTo(page.transferDeadline);
    if (limit == 0 || whole < limit)
      limit = whole;
  }
  return limit;
}

bool KeepGoing(PageFetch &page, bool timedOut) {
  // Asked again after the answer was no: said once in the log.
  if (NetKilled() || page.stopLogged)
    return false;
  Clock::time_point now = Clock::now();
  if (nWebTransferLimit > 0 && now >= page.transferDeadline) {
    NetLog(LOG_NORMAL, "\tWWW: transfer took longer than %d seconds, stopped", nWebTransferLimit);
    page.stopLogged = true;
    return false;
  }
  if (!page.head.complete) {
    if (Options.nTimeout > 0 && now >= page.headDeadline) {
      NetLog(LOG_NORMAL, "\tTimer cancelled blocking call");
      page.stopLogged = true;
      return false;
    }
    return true;
  }
  if (page.fileStarted && timedOut && !page.meter->KeepWaiting())
    return false;
  return !page.meter->Stopped();
}

void LogConnection(const HttpConnection &connection) {
  NetLog(LOG_NORMAL, "\tWWW using socket %u from %s port %u",
         static_cast<unsigned>(connection.socket), connection.localAddress,
         static_cast<unsigned>(connection.localPort));
  if (connection.tls[0] != '\0' && Options.Verbose != 0)
    NetLog(LOG_DETAIL, "\t\tTLS: %s", connection.tls);
}

// The file of a page that took its place, or nothing left of one that did
// not.
bool EndPageFile(PageFetch &page, bool complete) {
  if (!page.fileStarted)
    return false;
  // libcurl ends a body short of its length with an error; the page
  // counts on its own count as well.
  if (page.in.lExpected >= 0 && page.in.lReceived != page.in.lExpected)
    complete = false;
  EndIncomingStream(page.in, *page.meter, complete);
  bool whole = FinishIncomingStream(page.in);
  EndCommandBusy();
  if (whole) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::perms perms = fs::status(page.target, error).permissions();
    if (error || perms == fs::perms::unknown)
      perms = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
              fs::perms::others_read;
    fs::permissions(page.temporary, perms, error);
    whole = PutFileInPlace(page.temporary, page.target);
  }
  std::error_code error;
  if (!whole)
    std::filesystem::remove(page.temporary, error);
  return whole;
}

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What a fetch that did not bring a page says in the log.
void LogFailure(const PageFetch &page, const HttpOutcome &outcome, const char *address,
                const char *host) {
  if (page.stopLogged || page.openFailed || NetKilled())
    return;
  switch (outcome.end) {
  case HttpEnd::NotConnected:
    if (outcome.timedOut)
      NetLog(LOG_NORMAL, "\tTimer cancelled blocking call");
    NetLog(LOG_NORMAL, "\tWWW: Connection to [%s] failed", address);
    return;
  case HttpEnd::HandshakeFailed:
    NetLog(LOG_NORMAL, "\tTLS: handshake with %s failed - %s", host, outcome.reason);
    return;
  case HttpEnd::NotTrusted:
    NetLog(LOG_NORMAL, "\tTLS: certificate of %s not trusted - %s", host, outcome.reason);
    return;
  default:
    break;
  }
  if (page.head.complete && page.head.hasStatus)
    NetLog(LOG_NORMAL, "\tWWW: server answered %s", page.head.statusLine);
  else if (!page.head.hasStatus && !page.fileStarted)
    NetLog(LOG_NORMAL, "\tWWW: server closed without a reply");
  else if (!page.head.complete)
    NetLog(LOG_NORMAL, "\tWWW: server closed within the reply header");
  else if (outcome.end == HttpEnd::Failed)
    NetLog(LOG_NORMAL, "\tWWW: page not received whole - %s", outcome.reason);
}

// Where one hop goes: its whole address, the site part for the log, the
// host a certificate must name, and the path.
struct Hop {
  char url[ADDRESS_SIZE + PATH_SIZE * 3];
  char address[ADDRESS_SIZE];
  char host[SITE_HOST_SIZE];
  char hostHeader[SITE_HOST_SIZE + SITE_PORT_SIZE + 4];
  char path[PATH_SIZE * 3];
  bool secure;
};

void SetHop(Hop &hop, const SiteAddress &site, const char *path) {
  char shown[SITE_HOST_SIZE + SITE_PORT_SIZE + 4];
  FormatSiteHost(site, shown, sizeof shown);
  hop.secure = strcmp(site.szScheme, "https") == 0;
  // The port belongs in Host only when it is not the scheme's own.
  SiteAddress named = site;
  if (strcmp(named.szPort, hop.secure ? "443" : "80") == 0)
    CopyText(named.szPort, "");
  FormatSiteHost(named, hop.hostHeader, sizeof hop.hostHeader);
  FormatText(hop.address, "%s://%s", hop.secure ? "https" : "http", shown);
  CopyText(hop.host, site.szHost);
  CopyText(hop.path, path);
  FormatText(hop.url, "%s%s", hop.address, hop.path);
}

// One request. A redirect leaves the address it names in location.
Fetch FetchOnce(const Hop &hop, const char *address, const char *target, bool decode, char (&location)[PATH_SIZE], int *status) {
  PageFetch page;
  page.path = hop.path;
  page.target = target;
  page.decode = decode;
  TransferMeter meter;
  page.meter = &meter;
  Clock::time_point start = Clock::now();
  page.headDeadline = start + std::chrono::seconds(Options.nTimeout);
  page.transferDeadline = start + std::chrono::seconds(nWebTransferLimit);

  HttpRequest request;
  request.url = hop.url;
  request.host = hop.hostHeader;
  request.proxy = szWebProxy;
  char trust[PAGE_PATH_SIZE];
  TrustDirectory(trust, sizeof trust);
  request.trustDirectory = trust;
  request.decode = decode;
  request.connectLimit = Options.nTimeout * 1000LL;
  HttpEvents events;
  events.connected = LogConnection;
  events.header = [&page](const char *data, size_t length) {
    return OnHeader(page, data, length);
  };
  events.body = [&page](const char *data, size_t length) { return OnBody(page, data, length); };
  events.waitLimit = [&page] { return WaitLimit(page); };
  events.keepGoing = [&page](bool timedOut) { return KeepGoing(page, timedOut); };
  HttpOutcome outcome = pfnWebFetch(request, events);

  bool complete = outcome.end == HttpEnd::Done;
  if (page.fileStarted)
    return EndPageFile(page, complete) ? Fetch::Done : Fetch::Failed;
  if (page.againAsSent)
    return Fetch::AgainAsSent;
  if (page.head.complete && IsRedirect(page.head.status) && page.head.location[0] != '\0') {
    CopyText(location, page.head.location);
    *status = page.head.status;
    return Fetch::Redirected;
  }
  LogFailure(page, outcome, address, hop.host);
  return Fetch::Failed;
}

// The request path: a leading "/" and every blank or control character
// escaped, so that the path is one word.
void RequestPath(const char *document, char *buffer, size_t size) {
  CopyText(buffer, size, document[0] == '/' ? "" : "/");
  for (const unsigned char *c = reinterpret_cast<const unsigned char *>(document); *c != 0; ++c) {
    char piece[4];
    if (*c <= ' ' || *c == 0x7F)
      FormatText(piece, sizeof piece, "%%%02X", *c);
    else
      FormatText(piece, sizeof piece, "%c", *c);
    AppendText(buffer, size, piece);
  }
}

// The hop a redirect sends to, resolved against the address that sent it
// and held to the check of every site address; false, logged, when it is
// no http or https address of a usable host. A target that names its host
// keeps the name as written, for the Host header and the log.
bool ResolveLocation(const Hop &hop, const char *location, HttpTarget *target, SiteAddress *site) {
  bool usable = HttpResolve(hop.url, location, target) &&
                (target->scheme == "http" || target->scheme == "https");
  char checked[ADDRESS_SIZE];
  if (usable && strstr(location, "://") != nullptr) {
    CopyText(checked, location);
  } else if (usable && strncmp(location, "//", 2) == 0) {
    FormatText(checked, "%s:%s", hop.secure ? "https" : "http", location);
  } else if (usable) {
    bool bracketed = target->host.find(':') != std::string::npos;
    FormatText(checked, "%s://%s%s%s%s%s", target->scheme.c_str(), bracketed ? "[" : "",
               target->host.c_str(), bracketed ? "]" : "", target->port.empty() ? "" : ":",
               target->port.c_str());
  }
  if (usable) {
    checked[strcspn(checked, "\r\n")] = '\0';
    usable = ParseSiteAddress(checked, site);
    if (usable && site->szScheme[0] == '\0')
      CopyText(site->szScheme, target->scheme.c_str());
  }
  if (!usable)
    NetLog(LOG_NORMAL, "\tWWW: %s cannot be followed", location);
  return usable;
}

} // namespace

bool GetWebPage(const char *host, const char *document, const char *localFile) {
  SiteAddress site;
  if (!ParseSiteAddress(host, &site) || (site.szScheme[0] != '\0' &&
                                         strcmp(site.szScheme, "http") != 0 &&
                                         strcmp(site.szScheme, "https") != 0)) {
    NetLog(LOG_NORMAL, "\tCan't get [%s] host entry", host);
    NetLog(LOG_NORMAL, "\tWWW: Connection to [%s] failed", host);
    return false;
  }
  Hop hop;
  char path[PATH_SIZE * 3];
  RequestPath(document, path, sizeof path);
  SetHop(hop, site, path);
  char location[PATH_SIZE];
  int status = 0;
  bool decode = true;
  for (int redirects = 0;;) {
    Fetch result = FetchOnce(hop, redirects == 0 ? host : hop.address, localFile, decode,
                             location, &status);
    if (result == Fetch::Failed)
      return false;
    if (result == Fetch::Done)
      break;
    if (result == Fetch::AgainAsSent) {
      decode = false;
      continue;
    }
    HttpTarget target;
    SiteAddress to;
    Hop next;
    if (!ResolveLocation(hop, location, &target, &to))
      return false;
    SetHop(next, to, target.path.c_str());
    NetLog(LOG_NORMAL, "\tWWW: redirected (%d) to %s", status, next.url);
    if (++redirects > MAX_REDIRECTS) {
      NetLog(LOG_NORMAL, "\tWWW: more than %d redirects, not followed", MAX_REDIRECTS);
      return false;
    }
    if (hop.secure && !next.secure) {
      NetLog(LOG_NORMAL, "\tWWW: redirect from https to http refused (%s)", next.url);
      return false;
    }
    hop = next;
  }
  NetLog(LOG_NORMAL, "\tWWW page retrieved to %s", localFile);
  return true;
}

void RemoveLeftoverPages(const char *directory) {
  RemoveTemporaryFiles(directory, PAGE_FILE_PREFIX);
}
