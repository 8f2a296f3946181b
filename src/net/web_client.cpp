// The web client of WWW steps: one HTTP/1.0 request per connection, with
// the redirects it is sent on followed, and the page written beside its
// target and put in its place only when it arrived whole.
#include "net/web_news.h"

#include "config/options_record.h"
#include "net/conversation.h"
#include "net/net_reports.h"
#include "net/site_address.h"
#include "net/socket_calls.h"
#include "net/stream_copy.h"
#include "platform/profile/temp_files.h"
#include "platform/text/bounded_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

constexpr int MAX_REDIRECTS = 5;
constexpr size_t ADDRESS_SIZE = 260;
constexpr size_t PATH_SIZE = 2048;
constexpr size_t REQUEST_SIZE = 4096;
constexpr size_t PAGE_PATH_SIZE = 4096;

enum class Fetch { Done, Failed, Redirected };

// What the head of a reply says, gathered line by line as it is read.
struct ReplyHead {
  bool hasStatus = false;       // false: a reply without a status line, all body
  long long contentLength = -1; // -1: until the server closes
  char location[PATH_SIZE] = "";
};
ReplyHead replyHead;

// The conversation of the page being fetched.
Conversation webHost;

bool StartsWithNoCase(const char *text, const char *prefix) {
  for (; *prefix != '\0'; ++text, ++prefix)
    if (*text == '\0' || (*text | 0x20) != (*prefix | 0x20))
      return false;
  return true;
}

bool Secure(const SiteAddress &site) { return strcmp(site.szScheme, "https") == 0; }

// The Host header: the name, with the port only when it is not the
// standard one of the scheme.
void HostHeader(const SiteAddress &site, char *buffer, size_t size) {
  SiteAddress shown = site;
  if (strcmp(shown.szPort, Secure(site) ? "443" : "80") == 0)
    CopyText(shown.szPort, "");
  FormatSiteHost(shown, buffer, size);
}

// The request line's path: a leading "/" and every blank or control
// character escaped, so that the line is one line and the path one word.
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

bool SendRequest(const SiteAddress &site, const char *document) {
  char path[PATH_SIZE * 3];
  RequestPath(document, path, sizeof path);
  // Host names the site on servers that carry several; the port is part of
  // it only when it is not the standard one.
  char host[ADDRESS_SIZE];
  HostHeader(site, host, sizeof host);
  static char request[REQUEST_SIZE + sizeof path];
  FormatText(request, sizeof request,
             "GET %s HTTP/1.0\r\nHost: %s\r\nUser-Agent: Tavrolin/1.4\r\nConnection: close\r\n\r\n",
             path, host);
  if (Options.Verbose != 0)
    NetLog(LOG_DETAIL, "\t\tGET %s HTTP/1.0", path);
  StartExchange(&webHost);
  return SendBytes(&webHost, request, static_cast<int>(strlen(request)));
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

void NoteHeadLine(const char *line) {
  if (const char *value = HeaderValue(line, "Content-Length:")) {
    if (*value >= '0' && *value <= '9')
      replyHead.contentLength = strtoll(value, nullptr, 10);
  } else if (const char *target = HeaderValue(line, "Location:")) {
    CopyText(replyHead.location, target);
  }
}

// Whether the reply opens with a status line, from its first bytes: a
// reply that does not is the page itself. False, logged, when no usable
// answer came.
bool PeekStatus(bool *hasStatus) {
  char first[8];
  int64_t limit = ExchangeWaitLimit(&webHost);
  int peeked = limit < 0 ? -1 : NetRecv(webHost.socket, first, 5, SOCK_PEEK, limit);
  if (peeked < 0) {
    if (limit >= 0 && NetLastError() == ETIMEDOUT)
      NoteTimeOut(&webHost);
    else if (limit >= 0 && !NetKilled())
      LogSocketError("recv", NetLastError());
    return false;
  }
  if (peeked == 0) {
    NetLog(LOG_NORMAL, "\tWWW: server closed without a reply");
    return false;
  }
  *hasStatus = strncmp(first, "HTTP/", static_cast<size_t>(peeked)) == 0;
  return true;
}

// The head of the reply, read through its empty line. False, logged, when
// no usable head came.
bool ReadHead() {
  replyHead = ReplyHead{};
  if (!PeekStatus(&replyHead.hasStatus))
    return false;
  if (!replyHead.hasStatus)
    return true;
  webHost.pfnLineRead = NoteHeadLine;
  int reply = GetReply(&webHost);
  webHost.pfnLineRead = nullptr;
  if (reply == 0 && !webHost.bTimedOut && !NetKilled()) {
    if (webHost.nLastLineBytes == 0)
      NetLog(LOG_NORMAL, "\tWWW: server closed within the reply header");
    return false;
  }
  return reply != 0;
}

// The page goes into a new file beside its target and replaces the target
// only when it arrived whole, so a failed fetch leaves an older copy as it
// was. The directory of the target is where the rename can be atomic.
bool CreatePageFile(const char *target, char *temporary, size_t size) {
  std::filesystem::path directory = std::filesystem::path(target).parent_path();
  if (directory.empty())
    directory = ".";
  if (!CreateTemporaryFile(directory.c_str(), ".tvlpage-", temporary, size)) {
    NetLog(LOG_NORMAL, "\tWWW failure - opening %s file", target);
    return false;
  }
  return true;
}

// The new file gets the permissions of the page it replaces, or those of
// a file anyone may read.
void GivePagePermissions(const char *temporary, const char *target) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::perms perms = fs::status(target, error).permissions();
  if (error || perms == fs::perms::unknown)
    perms = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
            fs::perms::others_read;
  fs::permissions(temporary, perms, error);
}

// The body: what arrives after the head, up to the announced length or
// the server's close.
bool ReceivePage(const char *temporary) {
  IncomingStream in;
  in.s = webHost.socket;
  in.szPath = temporary;
  in.lExpected = replyHead.contentLength;
  in.file = fopen(temporary, "wb");
  if (in.file == nullptr) {
    NetLog(LOG_NORMAL, "\tWWW failure - opening %s file", temporary);
    return false;
  }
  ++nCommandBusy;
  ReceiveIncomingStream(in);
  bool whole = FinishIncomingStream(in);
  EndCommandBusy();
  return whole;
}

bool SavePage(const char *target) {
  char temporary[PAGE_PATH_SIZE];
  if (!CreatePageFile(target, temporary, sizeof temporary))
    return false;
  bool whole = ReceivePage(temporary);
  if (whole) {
    GivePagePermissions(temporary, target);
    whole = PutFileInPlace(temporary, target);
  }
  std::error_code error;
  if (!whole)
    std::filesystem::remove(temporary, error);
  return whole;
}

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Connected (over TLS for https) to the site of address; false, logged,
// when not.
bool ReachSite(const char *address, const SiteAddress &site) {
  char host[SITE_HOST_SIZE + 2];
  FormatText(host, strchr(site.szHost, ':') != nullptr ? "[%s]" : "%s", site.szHost);
  // A number, not a service name: the service database may not know https.
  const char *service = site.szPort[0] != '\0' ? site.szPort : Secure(site) ? "443" : "WWW";
  if (!ConnectConversation(&webHost, host, service, ReplyRule::HttpHead)) {
    NetLog(LOG_NORMAL, "\tWWW: Connection to [%s] failed", address);
    return false;
  }
  LogSocketUse(webHost, "WWW");
  if (Secure(site) && !SecureConversation(&webHost, site.szHost)) {
    CloseConversation(&webHost);
    return false;
  }
  return true;
}

// One request on a connection of its own. A redirect leaves the new
// address in location.
Fetch FetchOnce(const char *address, const char *document, const char *target,
                char (&location)[PATH_SIZE]) {
  SiteAddress site;
  if (!ParseSiteAddress(address, &site)) {
    NetLog(LOG_NORMAL, "\tCan't get [%s] host entry", address);
    NetLog(LOG_NORMAL, "\tWWW: Connection to [%s] failed", address);
    return Fetch::Failed;
  }
  if (!ReachSite(address, site))
    return Fetch::Failed;
  if (!SendRequest(site, document)) {
    EndExchange(&webHost);
    NetLog(LOG_NORMAL, "\tWWW get command failed");
    CloseConversation(&webHost);
    return Fetch::Failed;
  }
  bool headRead = ReadHead();
  EndExchange(&webHost);
  int status = webHost.nReplyCode;
  Fetch result = Fetch::Failed;
  if (!headRead) {
    result = Fetch::Failed;
  } else if (!replyHead.hasStatus || (status >= 200 && status <= 299)) {
    result = SavePage(target) ? Fetch::Done : Fetch::Failed;
  } else if (IsRedirect(status) && replyHead.location[0] != '\0') {
    NetLog(LOG_NORMAL, "\tWWW: redirected (%d) to %s", status, replyHead.location);
    CopyText(location, replyHead.location);
    result = Fetch::Redirected;
  } else {
    NetLog(LOG_NORMAL, "\tWWW: server answered %s", webHost.szReplyLine);
  }
  CloseConversation(&webHost);
  return result;
}

// The address and document a redirect sends to: an absolute http or https
// address, or a path on the same site (and scheme). False, logged, for
// anything else.
bool FollowLocation(const char *location, char (&address)[ADDRESS_SIZE],
                    char (&document)[PATH_SIZE]) {
  SiteAddress site;
  if (location[0] == '/' && location[1] != '/') {
    CopyText(document, location);
    return true;
  }
  bool absolute = StartsWithNoCase(location, "http://") || StartsWithNoCase(location, "https://");
  if (!absolute || !ParseSiteAddress(location, &site)) {
    NetLog(LOG_NORMAL, "\tWWW: %s cannot be followed", location);
    return false;
  }
  // The scheme stays part of the address: it decides plain or TLS.
  char host[ADDRESS_SIZE];
  FormatSiteHost(site, host, sizeof host);
  FormatText(address, "%s://%s", site.szScheme, host);
  CopyText(document, site.szPath[0] != '\0' ? site.szPath : "/");
  return true;
}

} // namespace

bool GetWebPage(const char *host, const char *document, const char *localFile) {
  char address[ADDRESS_SIZE];
  char path[PATH_SIZE];
  CopyText(address, host);
  CopyText(path, document);
  char location[PATH_SIZE];
  for (int redirects = 0;; ++redirects) {
    Fetch result = FetchOnce(address, path, localFile, location);
    if (result == Fetch::Failed)
      return false;
    if (result == Fetch::Done)
      break;
    if (redirects == MAX_REDIRECTS) {
      NetLog(LOG_NORMAL, "\tWWW: more than %d redirects, not followed", MAX_REDIRECTS);
      return false;
    }
    if (!FollowLocation(location, address, path))
      return false;
  }
  NetLog(LOG_NORMAL, "\tWWW page retrieved to %s", localFile);
  return true;
}
