// The web client of WWW steps: one HTTP/1.0 request per connection, with
// the redirects it is sent on followed, and the page written beside its
// target and put in its place only when it arrived whole.
#include "net/web_news.h"

#include "config/options_record.h"
#include "config/settings_files.h"
#include "config/stdio_file.h"
#include "net/ftp_data.h"
#include "net/socket_calls.h"
#include "net/transfer_meter.h"
#include "platform/profile/temp_files.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/controls.h"
#include "session/session_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

constexpr int MAX_REDIRECTS = 5;
constexpr size_t ADDRESS_SIZE = 260;
constexpr size_t PATH_SIZE = 2048;
constexpr size_t REQUEST_SIZE = 4096;
constexpr size_t STATUS_SIZE = 256;
constexpr size_t PAGE_PATH_SIZE = 4096;

// The reply's head and then the body pass through this block; the head
// must fit into it.
constexpr int BLOCK_SIZE = 65536;
char abWebBlock[BLOCK_SIZE];

enum class Fetch { Done, Failed, Redirected };

// Where a web address leads: "host", "host:port", "http://host[:port]" or
// "https://host[:port]"; a trailing "/" is no part of the host.
struct WebSite {
  bool secure = false;
  char name[ADDRESS_SIZE] = "";
  char service[16] = "";
};

// What the head of a reply says.
struct ReplyHead {
  bool hasStatus = false;     // false: a reply without a status line, all body
  int status = 0;
  char statusLine[STATUS_SIZE] = "";
  long long contentLength = -1; // -1: until the server closes
  char location[PATH_SIZE] = "";
  int length = 0; // bytes of the head in abWebBlock; the body follows
};

bool StartsWithNoCase(const char *text, const char *prefix) {
  for (; *prefix != '\0'; ++text, ++prefix)
    if (*text == '\0' || (*text | 0x20) != (*prefix | 0x20))
      return false;
  return true;
}

WebSite SplitAddress(const char *address) {
  WebSite site;
  if (StartsWithNoCase(address, "https://")) {
    site.secure = true;
    address += 8;
  } else if (StartsWithNoCase(address, "http://")) {
    address += 7;
  }
  char host[ADDRESS_SIZE];
  CopyText(host, address);
  size_t length = strlen(host);
  while (length > 0 && host[length - 1] == '/')
    host[--length] = '\0';
  const char *colon = strrchr(host, ':');
  if (colon == nullptr || colon[1] == '\0') {
    CopyTextN(site.name, sizeof site.name, host, colon != nullptr ? length - 1 : length);
    // A number, not a service name: the service database may not know https.
    CopyText(site.service, site.secure ? "443" : "WWW");
    return site;
  }
  CopyTextN(site.name, sizeof site.name, host, static_cast<size_t>(colon - host));
  CopyText(site.service, colon + 1);
  return site;
}

// The Host header: the name, with the port only when it is not the
// standard one of the scheme.
void HostHeader(const char *address, char *buffer, size_t size) {
  bool secure = StartsWithNoCase(address, "https://");
  if (secure)
    address += 8;
  else if (StartsWithNoCase(address, "http://"))
    address += 7;
  CopyText(buffer, size, address);
  size_t length = strlen(buffer);
  while (length > 0 && buffer[length - 1] == '/')
    buffer[--length] = '\0';
  const char *standard = secure ? ":443" : ":80";
  size_t standardLength = strlen(standard);
  if (length > standardLength && strcmp(buffer + length - standardLength, standard) == 0)
    buffer[length - standardLength] = '\0';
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

bool SendRequest(SocketHandle link, const char *address, const char *document) {
  char path[PATH_SIZE * 3];
  RequestPath(document, path, sizeof path);
  // Host names the site on servers that carry several; the port is part of
  // it only when it is not the standard one.
  char host[ADDRESS_SIZE];
  HostHeader(address, host, sizeof host);
  static char request[REQUEST_SIZE + sizeof path];
  FormatText(request, sizeof request,
             "GET %s HTTP/1.0\r\nHost: %s\r\nUser-Agent: Tavrolin/1.4\r\nConnection: close\r\n\r\n",
             path, host);
  if (Options.Verbose != 0)
    LogMessage(LOG_DETAIL, "\t\tGET %s HTTP/1.0", path);
  StartReplyDeadline();
  int length = static_cast<int>(strlen(request));
  return SendData(link, request, length) == length;
}

// The end of the head in the first count bytes: the index after its empty
// line, or 0 while it has not arrived. Servers end head lines with CR LF;
// a bare line feed is accepted too.
int HeadEnd(int count) {
  for (int at = 0; at < count; ++at) {
    if (abWebBlock[at] != '\n')
      continue;
    if (at + 1 < count && abWebBlock[at + 1] == '\n')
      return at + 2;
    if (at + 2 < count && abWebBlock[at + 1] == '\r' && abWebBlock[at + 2] == '\n')
      return at + 3;
  }
  return 0;
}

void ParseHead(ReplyHead &head) {
  const char *line = abWebBlock;
  const char *end = abWebBlock + head.length;
  bool first = true;
  while (line < end) {
    const char *next =
        static_cast<const char *>(memchr(line, '\n', static_cast<size_t>(end - line)));
    size_t length = static_cast<size_t>((next != nullptr ? next : end) - line);
    if (length > 0 && line[length - 1] == '\r')
      --length;
    char text[PATH_SIZE];
    CopyTextN(text, sizeof text, line, length);
    if (first) {
      CopyText(head.statusLine, text);
      const char *blank = strchr(text, ' ');
      head.status = blank != nullptr ? static_cast<int>(DecimalPrefix(blank, 4)) : 0;
      first = false;
    } else if (StartsWithNoCase(text, "Content-Length:")) {
      const char *value = text + 15;
      while (*value == ' ' || *value == '\t')
        ++value;
      if (*value >= '0' && *value <= '9')
        head.contentLength = strtoll(value, nullptr, 10);
    } else if (StartsWithNoCase(text, "Location:")) {
      const char *value = text + 9;
      while (*value == ' ' || *value == '\t')
        ++value;
      CopyText(head.location, value);
    }
    line = next != nullptr ? next + 1 : end;
  }
}

// Reads until the head is complete; the bytes read so far into *count.
// False, logged, when no usable head came.
bool ReadHead(SocketHandle link, ReplyHead &head, int *count) {
  *count = 0;
  for (;;) {
    // A reply that does not open with a status line is the page itself.
    int known = *count < 5 ? *count : 5;
    if (known > 0 && strncmp(abWebBlock, "HTTP/", static_cast<size_t>(known)) != 0) {
      head.hasStatus = false;
      head.length = 0;
      return true;
    }
    if (*count >= 5) {
      head.length = HeadEnd(*count);
      if (head.length > 0) {
        head.hasStatus = true;
        ParseHead(head);
        return true;
      }
    }
    if (*count == BLOCK_SIZE) {
      LogMessage(LOG_NORMAL, "\tWWW: reply header longer than %d bytes", BLOCK_SIZE);
      return false;
    }
    int64_t limit = ReplyWaitLimit();
    if (limit < 0)
      return false;
    int received = NetRecv(link, abWebBlock + *count, BLOCK_SIZE - *count, 0, limit);
    if (received < 0) {
      if (NetLastError() == ETIMEDOUT)
        NoteReplyTimeOut();
      else if (bCancelled == 0)
        LogSocketError("recv", NetLastError());
      return false;
    }
    // A close before the head ended: what came is not a page.
    if (received == 0) {
      if (*count == 0)
        LogMessage(LOG_NORMAL, "\tWWW: server closed without a reply");
      else
        LogMessage(LOG_NORMAL, "\tWWW: server closed within the reply header");
      return false;
    }
    *count += received;
  }
}

bool LogFailedWrite(const char *path, int error) {
  LogMessage(LOG_NORMAL, "\tFailed to write file %s: %s", path, strerror(error));
  return false;
}

// The page goes into a new file beside its target and replaces the target
// only when it arrived whole, so a failed fetch leaves an older copy as it
// was. The directory of the target is where the rename can be atomic.
bool CreatePageFile(const char *target, char *temporary, size_t size) {
  std::filesystem::path directory = std::filesystem::path(target).parent_path();
  if (directory.empty())
    directory = ".";
  if (!CreateTemporaryFile(directory.c_str(), ".tvlpage-", temporary, size)) {
    LogMessage(LOG_NORMAL, "\tWWW failure - opening %s file", target);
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

// The body: what followed the head in abWebBlock (from `start` to `count`),
// then what arrives, up to the announced length or the server's close.
bool ReceivePage(SocketHandle link, const ReplyHead &head, int start, int count,
                 const char *temporary) {
  StdioFile file(fopen(temporary, "wb"));
  if (file == nullptr) {
    LogMessage(LOG_NORMAL, "\tWWW failure - opening %s file", temporary);
    return false;
  }
  ++nCommandBusy;
  lTransferSize = head.contentLength > 0 && head.contentLength < INT32_MAX
                      ? static_cast<int32_t>(head.contentLength)
                      : 0;
  // The bar needs a size to measure against.
  bShowProgress = lTransferSize > 0 ? 1 : 0;
  if (bShowProgress != 0 && hwndProgress != nullptr)
    ShowItem(hwndProgress, PROGRESS_BAR, true);
  TransferMeter meter;
  bool stored = true;
  bool closed = false;
  long long wanted = head.contentLength;
  int pending = count - start;
  const char *data = abWebBlock + start;
  for (;;) {
    if (wanted >= 0 && pending > wanted)
      pending = static_cast<int>(wanted); // a server that sends more than it announced
    if (pending > 0) {
      size_t length = static_cast<size_t>(pending);
      if (fwrite(data, 1, length, file.get()) != length) {
        stored = LogFailedWrite(temporary, errno);
        break;
      }
      meter.Count(pending);
      if (wanted >= 0)
        wanted -= pending;
      if (meter.Stopped())
        break;
    }
    if (wanted == 0 || bCancelled != 0)
      break;
    int want = wanted >= 0 && wanted < BLOCK_SIZE ? static_cast<int>(wanted) : BLOCK_SIZE;
    pending = NetRecv(link, abWebBlock, want, 0, meter.WaitLimit());
    data = abWebBlock;
    if (pending < 0 && NetLastError() == ETIMEDOUT && meter.KeepWaiting()) {
      pending = 0;
      continue;
    }
    if (pending < 0) {
      if (NetLastError() != ETIMEDOUT && bCancelled == 0)
        LogSocketError("recv", NetLastError());
      break;
    }
    if (pending == 0) {
      closed = true;
      break;
    }
  }
  if (fclose(file.release()) != 0 && stored)
    stored = LogFailedWrite(temporary, errno);
  bool ended = wanted >= 0 ? wanted == 0 : closed;
  bool whole = ended && stored && bCancelled == 0 && !meter.Stopped();
  double seconds = meter.Seconds();
  meter.Show(true);
  LogMessage(LOG_NORMAL, "\tReceived %ld bytes in %.2f secs, %.0f cps, transfer %s",
             meter.Total(), seconds, dCurrentCps, whole ? "completed" : "failed");
  if (bShowProgress != 0 && hwndProgress != nullptr)
    ShowItem(hwndProgress, PROGRESS_BAR, false);
  bShowProgress = 0;
  EndCommandBusy();
  return whole;
}

bool SavePage(SocketHandle link, const ReplyHead &head, int count, const char *target) {
  char temporary[PAGE_PATH_SIZE];
  if (!CreatePageFile(target, temporary, sizeof temporary))
    return false;
  bool whole = ReceivePage(link, head, head.length, count, temporary);
  std::error_code error;
  if (whole) {
    GivePagePermissions(temporary, target);
    std::filesystem::rename(temporary, target, error);
    if (error)
      whole = LogFailedWrite(target, error.value());
  }
  if (!whole)
    std::filesystem::remove(temporary, error);
  return whole;
}

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request on a connection of its own. A redirect leaves the new
// address in location.
Fetch FetchOnce(const char *address, const char *document, const char *target,
                char (&location)[PATH_SIZE]) {
  WebSite site = SplitAddress(address);
  SocketHandle link = ConnectService(site.name, site.service, "TCP");
  if (link == kNoSocket) {
    LogMessage(LOG_NORMAL, "\tWWW: Connection to [%s] failed", address);
    return Fetch::Failed;
  }
  SockAddress local{};
  SockLocalAddress(link, &local);
  char dotted[16];
  SockFormatAddress(local.address, dotted, sizeof dotted);
  LogMessage(LOG_NORMAL, "\tWWW using socket %u from %s port %u", link, dotted, local.port);
  if (site.secure) {
    if (!StartTlsSession(link, site.name)) {
      ReleaseSocket(link);
      return Fetch::Failed;
    }
  }
  if (!SendRequest(link, address, document)) {
    EndReplyDeadline();
    LogMessage(LOG_NORMAL, "\tWWW get command failed");
    ReleaseSocket(link);
    return Fetch::Failed;
  }
  ReplyHead head;
  int count = 0;
  bool headRead = ReadHead(link, head, &count);
  EndReplyDeadline();
  Fetch result = Fetch::Failed;
  if (!headRead) {
    result = Fetch::Failed;
  } else if (head.hasStatus && head.status >= 200 && head.status <= 299) {
    result = SavePage(link, head, count, target) ? Fetch::Done : Fetch::Failed;
  } else if (!head.hasStatus) {
    result = SavePage(link, head, count, target) ? Fetch::Done : Fetch::Failed;
  } else if (IsRedirect(head.status) && head.location[0] != '\0') {
    LogMessage(LOG_NORMAL, "\tWWW: redirected (%d) to %s", head.status, head.location);
    CopyText(location, head.location);
    result = Fetch::Redirected;
  } else {
    LogMessage(LOG_NORMAL, "\tWWW: server answered %s", head.statusLine);
  }
  ReleaseSocket(link);
  return result;
}

// The address and document a redirect sends to: an absolute http or https
// address, or a path on the same site (and scheme). False, logged, for
// anything else.
bool FollowLocation(const char *location, char (&address)[ADDRESS_SIZE],
                    char (&document)[PATH_SIZE]) {
  size_t scheme = StartsWithNoCase(location, "https://") ? 8
                  : StartsWithNoCase(location, "http://") ? 7
                                                          : 0;
  if (scheme > 0) {
    const char *host = location + scheme;
    const char *slash = strchr(host, '/');
    size_t hostLength = slash != nullptr ? static_cast<size_t>(slash - host) : strlen(host);
    if (hostLength == 0 || scheme + hostLength >= sizeof address) {
      LogMessage(LOG_NORMAL, "\tWWW: %s cannot be followed", location);
      return false;
    }
    // The scheme stays part of the address: it decides plain or TLS.
    CopyTextN(address, sizeof address, location, scheme + hostLength);
    CopyText(document, slash != nullptr ? slash : "/");
    return true;
  }
  if (location[0] == '/') {
    CopyText(document, location);
    return true;
  }
  LogMessage(LOG_NORMAL, "\tWWW: %s cannot be followed", location);
  return false;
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
      LogMessage(LOG_NORMAL, "\tWWW: more than %d redirects, not followed", MAX_REDIRECTS);
      return false;
    }
    if (!FollowLocation(location, address, path))
      return false;
  }
  LogMessage(LOG_NORMAL, "\tWWW page retrieved to %s", localFile);
  return true;
}
