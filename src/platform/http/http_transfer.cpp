// Web requests on libcurl's multi interface: libcurl says which sockets it
// waits on and when its timer runs out; the wait itself is the sockets
// layer's, in the program's event loop.
#include "platform/http/http_transfer.h"

#include "platform/http/curl_calls.h"
#include "platform/sockets/blocking_wait.h"
#include "platform/text/bounded_text.h"
#include "platform/tls/tls.h"

#include <cerrno>
#include <chrono>
#include <map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Large reads keep a fast link busy with few calls; a slow link still
// hands over what has arrived at once.
constexpr long kReadSize = 512 * 1024;
// Hosts whose connection is kept for the next request.
constexpr long kKeptConnections = 8;

// What libcurl keeps between requests: its handles (and with them the
// open connections and TLS sessions), the trust they were made under, and
// what its callbacks told of sockets and timer.
struct Kept {
  CURLM *multi = nullptr;
  CURL *easy = nullptr;
  std::string trustDirectory;
  std::string trustSignature;
  std::map<curl_socket_t, int> sockets; // descriptor: CURL_POLL_IN, _OUT or _INOUT
  bool timerSet = false;
  Clock::time_point timerAt;
  std::map<int, int> socketOfPort; // a kept connection's local port: its descriptor
};

Kept &KeptHandles() {
  // Never destroyed: libcurl and OpenSSL clean themselves up at exit.
  static Kept &kept = *new Kept;
  return kept;
}

// The request that runs now, for the callbacks.
struct Running {
  const HttpRequest *request = nullptr;
  const HttpEvents *events = nullptr;
  std::string tlsHost;
  int freshSocket = -1;
  bool connected = false;
  bool stopped = false;
  char tlsFailure[256] = "";
};
Running *running = nullptr;

int OnSocket(CURL *, curl_socket_t s, int what, void *, void *) {
  Kept &kept = KeptHandles();
  if (what == CURL_POLL_REMOVE)
    kept.sockets.erase(s);
  else
    kept.sockets[s] = what;
  return 0;
}

int OnTimer(CURLM *, long milliseconds, void *) {
  Kept &kept = KeptHandles();
  kept.timerSet = milliseconds >= 0;
  kept.timerAt = Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
  return 0;
}

int OnNewSocket(void *, curl_socket_t s, curlsocktype) {
  if (running != nullptr)
    running->freshSocket = s;
  return CURL_SOCKOPT_OK;
}

// The connection is ready and the request about to go out.
int OnConnected(void *, char *, char *localAddress, int, int localPort) {
  if (running == nullptr)
    return CURL_PREREQFUNC_OK;
  Kept &kept = KeptHandles();
  HttpConnection connection;
  connection.fresh = running->freshSocket >= 0;
  if (connection.fresh)
    kept.socketOfPort[localPort] = running->freshSocket;
  auto found = kept.socketOfPort.find(localPort);
  connection.socket = found != kept.socketOfPort.end() ? found->second : -1;
  connection.localAddress = localAddress;
  connection.localPort = localPort;
  char tls[160] = "";
  curl_tlssessioninfo *info = nullptr;
  if (connection.fresh &&
      Curl().curl_easy_getinfo(kept.easy, CURLINFO_TLS_SSL_PTR, &info) == CURLE_OK &&
      info != nullptr && info->backend == CURLSSLBACKEND_OPENSSL && info->internals != nullptr)
    TlsDescribeSession(info->internals, tls, sizeof tls);
  connection.tls = tls;
  running->connected = true;
  running->freshSocket = -1;
  if (running->events->connected)
    running->events->connected(connection);
  return CURL_PREREQFUNC_OK;
}

size_t OnHeader(char *data, size_t size, size_t count, void *) {
  size_t length = size * count;
  if (running->events->header && !running->events->header(data, length)) {
    running->stopped = true;
    return 0;
  }
  return length;
}

size_t OnBody(char *data, size_t size, size_t count, void *) {
  size_t length = size * count;
  if (running->events->body && !running->events->body(data, length)) {
    running->stopped = true;
    return 0;
  }
  return length;
}

// Called as the transfer moves and at least once a second: a kill or a
// limit of the caller's ends it at once.
int OnProgress(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  if (running->events->keepGoing && !running->events->keepGoing(false)) {
    running->stopped = true;
    return 1;
  }
  return 0;
}

// Each new protected connection trusts what the program trusts and checks
// the host within the chain's verification.
CURLcode OnTlsContext(CURL *, void *context, void *) {
  if (!TlsPrepareContext(context, running->request->trustDirectory.c_str(),
                         running->tlsHost.c_str(), running->tlsFailure,
                         sizeof running->tlsFailure))
    return CURLE_SSL_CERTPROBLEM;
  return CURLE_OK;
}

void SetFixedOptions(CURL *easy) {
  const CurlCalls &c = Curl();
  c.curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  c.curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  c.curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  c.curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  c.curl_easy_setopt(easy, CURLOPT_HTTP09_ALLOWED, 1L);
  c.curl_easy_setopt(easy, CURLOPT_USERAGENT, "Tavrolin/1.4");
  c.curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReadSize);
  // The user's certificates may change between two pages: the authorities
  // are read for each new connection, never taken from a cache.
  c.curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  c.curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, OnTlsContext);
  c.curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, OnNewSocket);
  c.curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, OnConnected);
  c.curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  c.curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  c.curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
  c.curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
}

bool OpenHandles(Kept &kept) {
  if (kept.multi != nullptr)
    return true;
  kept.multi = Curl().curl_multi_init();
  kept.easy = Curl().curl_easy_init();
  if (kept.multi == nullptr || kept.easy == nullptr) {
    HttpForgetConnections();
    return false;
  }
  Curl().curl_multi_setopt(kept.multi, CURLMOPT_SOCKETFUNCTION, OnSocket);
  Curl().curl_multi_setopt(kept.multi, CURLMOPT_TIMERFUNCTION, OnTimer);
  Curl().curl_multi_setopt(kept.multi, CURLMOPT_MAXCONNECTS, kKeptConnections);
  SetFixedOptions(kept.easy);
  return true;
}

void SetRequestOptions(CURL *easy, const HttpRequest &request, char *errors,
                       curl_slist *headers) {
  const CurlCalls &c = Curl();
  c.curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  // libcurl writes a numeric host in its long form; a server that serves
  // sites by name must see the name the user wrote.
  c.curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  c.curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errors);
  c.curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectLimit));
  // Null: libcurl reads the environment's proxies; empty: none.
  const char *proxy = request.proxy.empty() ? nullptr
                      : request.proxy == "none" ? ""
                                                : request.proxy.c_str();
  c.curl_easy_setopt(easy, CURLOPT_PROXY, proxy);
  // Empty: every encoding this libcurl can undo is offered.
  c.curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, request.decode ? "" : nullptr);
  c.curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, request.decode ? 1L : 0L);
}

// The host a certificate must name, from the request's address.
std::string HostOf(const std::string &url) {
  HttpTarget target;
  return HttpResolve(url.c_str(), url.c_str(), &target) ? target.host : "";
}

void RunAction(Kept &kept, curl_socket_t s, int mask) {
  int active = 0;
  Curl().curl_multi_socket_action(kept.multi, s, mask, &active);
}

bool TimerDue(const Kept &kept) { return kept.timerSet && Clock::now() >= kept.timerAt; }

// Milliseconds the next wait may last: libcurl's timer or the caller's
// limit, whichever ends first; 0 for no limit.
int64_t NextWaitLimit(const Kept &kept, const HttpEvents &events) {
  int64_t limit = events.waitLimit ? events.waitLimit() : 0;
  if (kept.timerSet) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kept.timerAt - Clock::now());
    int64_t timer = left.count() < 1 ? 1 : left.count();
    if (limit == 0 || timer < limit)
      limit = timer;
  }
  return limit;
}

// One wait and what libcurl makes of it; false when the wait was
// cancelled or the caller stops.
bool Step(Kept &kept, const HttpEvents &events) {
  if (TimerDue(kept)) {
    kept.timerSet = false;
    RunAction(kept, CURL_SOCKET_TIMEOUT, 0);
    return true;
  }
  std::vector<SocketWaitEntry> entries;
  for (const auto &[s, what] : kept.sockets) {
    SocketWaitEntry entry;
    entry.fd = s;
    entry.read = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    entry.write = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    entries.push_back(entry);
  }
  int waited = WaitForSockets(entries.data(), static_cast<int>(entries.size()),
                              NextWaitLimit(kept, events));
  if (waited < 0 && errno != ETIMEDOUT)
    return false;
  for (const SocketWaitEntry &entry : entries)
    if (entry.readable || entry.writable)
      RunAction(kept, entry.fd,
                (entry.readable ? CURL_CSELECT_IN : 0) | (entry.writable ? CURL_CSELECT_OUT : 0));
  if (TimerDue(kept)) {
    kept.timerSet = false;
    RunAction(kept, CURL_SOCKET_TIMEOUT, 0);
  }
  return !events.keepGoing || events.keepGoing(waited < 0);
}

// The result of a transfer that ran out, or -1 while it runs.
int Finished(Kept &kept) {
  int left = 0;
  while (CURLMsg *message = Curl().curl_multi_info_read(kept.multi, &left))
    if (message->msg == CURLMSG_DONE)
      return message->data.result;
  return -1;
}

void ExplainEnd(Kept &kept, const Running &run, int code, const char *errors,
                HttpOutcome &outcome) {
  const char *text = errors[0] != '\0' ? errors : Curl().curl_easy_strerror(CURLcode(code));
  CopyText(outcome.reason, text);
  outcome.timedOut = code == CURLE_OPERATION_TIMEDOUT;
  if (code == CURLE_OK) {
    outcome.end = HttpEnd::Done;
  } else if (run.stopped) {
    outcome.end = HttpEnd::Stopped;
  } else if (code == CURLE_PEER_FAILED_VERIFICATION) {
    long verified = 0;
    Curl().curl_easy_getinfo(kept.easy, CURLINFO_SSL_VERIFYRESULT, &verified);
    if (verified != 0)
      TlsVerifyReason(verified, outcome.reason, sizeof outcome.reason);
    outcome.end = HttpEnd::NotTrusted;
  } else if (code == CURLE_SSL_CERTPROBLEM && run.tlsFailure[0] != '\0') {
    CopyText(outcome.reason, run.tlsFailure);
    outcome.end = HttpEnd::HandshakeFailed;
  } else if (!run.connected && (code == CURLE_SSL_CONNECT_ERROR || code == CURLE_RECV_ERROR ||
                                code == CURLE_SEND_ERROR)) {
    outcome.end = HttpEnd::HandshakeFailed;
  } else {
    outcome.end = run.connected ? HttpEnd::Failed : HttpEnd::NotConnected;
  }
}

} // namespace

HttpOutcome HttpFetch(const HttpRequest &request, const HttpEvents &events) {
  HttpOutcome outcome;
  if (!LoadCurl(outcome.reason, sizeof outcome.reason))
    return outcome;
  Kept &kept = KeptHandles();
  std::string signature = TlsTrustSignature(request.trustDirectory.c_str());
  if (kept.trustDirectory != request.trustDirectory || kept.trustSignature != signature)
    HttpForgetConnections(); // trust changed: nothing made under the old one is used again
  if (!OpenHandles(kept)) {
    CopyText(outcome.reason, "libcurl could not start a transfer");
    return outcome;
  }
  kept.trustDirectory = request.trustDirectory;
  kept.trustSignature = signature;
  Running run;
  run.request = &request;
  run.events = &events;
  run.tlsHost = HostOf(request.url);
  char errors[CURL_ERROR_SIZE] = "";
  std::string hostHeader = "Host: " + request.host;
  curl_slist headers{hostHeader.data(), nullptr};
  SetRequestOptions(kept.easy, request, errors, request.host.empty() ? nullptr : &headers);
  running = &run;
  Curl().curl_multi_add_handle(kept.multi, kept.easy);
  int code = Finished(kept);
  while (code < 0) {
    if (!Step(kept, events)) {
      run.stopped = true;
      break;
    }
    code = Finished(kept);
  }
  Curl().curl_multi_remove_handle(kept.multi, kept.easy);
  Curl().curl_easy_setopt(kept.easy, CURLOPT_HTTPHEADER, nullptr);
  running = nullptr;
  ExplainEnd(kept, run, code < 0 ? CURLE_ABORTED_BY_CALLBACK : code, errors, outcome);
  return outcome;
}

bool HttpResolve(const char *base, const char *location, HttpTarget *target) {
  char reason[160];
  if (!LoadCurl(reason, sizeof reason))
    return false;
  const CurlCalls &c = Curl();
  CURLU *url = c.curl_url();
  if (url == nullptr)
    return false;
  bool resolved = c.curl_url_set(url, CURLUPART_URL, base, 0) == CURLUE_OK &&
                  c.curl_url_set(url, CURLUPART_URL, location, 0) == CURLUE_OK;
  auto part = [&](CURLUPart which, std::string *into) {
    char *text = nullptr;
    into->clear();
    if (c.curl_url_get(url, which, &text, 0) != CURLUE_OK)
      return false;
    into->assign(text);
    c.curl_free(text);
    return true;
  };
  std::string query;
  resolved = resolved && part(CURLUPART_URL, &target->url) &&
             part(CURLUPART_SCHEME, &target->scheme) && part(CURLUPART_HOST, &target->host) &&
             part(CURLUPART_PATH, &target->path);
  if (resolved) {
    part(CURLUPART_PORT, &target->port);
    if (part(CURLUPART_QUERY, &query))
      target->path += "?" + query;
    if (target->host.size() > 1 && target->host.front() == '[') // IPv6, in brackets
      target->host = target->host.substr(1, target->host.size() - 2);
  }
  c.curl_url_cleanup(url);
  return resolved;
}

void HttpForgetConnections() {
  Kept &kept = KeptHandles();
  if (kept.easy != nullptr)
    Curl().curl_easy_cleanup(kept.easy);
  if (kept.multi != nullptr)
    Curl().curl_multi_cleanup(kept.multi);
  kept.easy = nullptr;
  kept.multi = nullptr;
  kept.sockets.clear();
  kept.socketOfPort.clear();
  kept.timerSet = false;
}
