// TLS sessions on the sockets layer's descriptors, with OpenSSL 3. The
// descriptors stay non-blocking; whenever OpenSSL would block, the call
// waits in WaitForSocket like a plain socket call.
#include "platform/tls/tls.h"

#include "platform/sockets/blocking_wait.h"
#include "platform/text/bounded_text.h"

#include "platform/tls/openssl_calls.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct FreeSsl {
  void operator()(SSL *ssl) const { Ssl().SSL_free(ssl); }
};
struct FreeSslSession {
  void operator()(SSL_SESSION *session) const { Ssl().SSL_SESSION_free(session); }
};

struct Session {
  // Shared with the sessions that resume this one: they trust what it trusts.
  std::shared_ptr<SSL_CTX> context;
  std::unique_ptr<SSL, FreeSsl> ssl;
  std::string host; // the name or address the certificate was checked for
  // "host port" of a connection of its own (not one resuming another's
  // session): its session is kept for the next connection there.
  std::string server;
  int fd = -1;
  bool broken = false; // a fatal error: no closing alert may follow it
  bool closed = false; // the closing alert has gone out
  // The peer's closing alert, or a failure, was met while a read filled
  // its block: the next read reports it without waiting on the socket, as
  // a peer that awaits our own alert sends nothing more.
  bool readEnded = false;
};

std::map<SocketHandle, Session> sessions;
thread_local int lastError = 0;

// The socket's own bytes go through send with MSG_NOSIGNAL: a peer that
// closed early must fail the call, not end the program with SIGPIPE.
int BioWrite(BIO *bio, const char *data, int length) {
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(Ssl().BIO_get_data(bio)));
  Ssl().BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY);
  ssize_t sent = ::send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    Ssl().BIO_set_flags(bio, BIO_FLAGS_WRITE | BIO_FLAGS_SHOULD_RETRY);
  return static_cast<int>(sent);
}

int BioRead(BIO *bio, char *buffer, int length) {
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(Ssl().BIO_get_data(bio)));
  Ssl().BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY);
  ssize_t received = ::recv(fd, buffer, static_cast<size_t>(length), 0);
  if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    Ssl().BIO_set_flags(bio, BIO_FLAGS_READ | BIO_FLAGS_SHOULD_RETRY);
  return static_cast<int>(received);
}

long BioControl(BIO *, int command, long, void *) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int BioCreate(BIO *bio) {
  Ssl().BIO_set_init(bio, 1);
  return 1;
}

BIO_METHOD *SocketMethod() {
  static BIO_METHOD *method = [] {
    BIO_METHOD *made =
        Ssl().BIO_meth_new(Ssl().BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "tvl socket");
    Ssl().BIO_meth_set_write(made, BioWrite);
    Ssl().BIO_meth_set_read(made, BioRead);
    Ssl().BIO_meth_set_ctrl(made, BioControl);
    Ssl().BIO_meth_set_create(made, BioCreate);
    return made;
  }();
  return method;
}

bool EndsWithNoCase(const std::string &text, const char *ending) {
  std::string tail(ending);
  if (text.size() < tail.size())
    return false;
  return std::equal(tail.begin(), tail.end(), text.end() - static_cast<long>(tail.size()),
                    [](char a, char b) { return (a | 0x20) == (b | 0x20); });
}

// Every certificate of one file, PEM (one or more) or DER.
void LoadCertificateFile(X509_STORE *store, const std::string &path) {
  BIO *file = Ssl().BIO_new_file(path.c_str(), "rb");
  if (file == nullptr)
    return;
  int loaded = 0;
  while (X509 *certificate = Ssl().PEM_read_bio_X509(file, nullptr, nullptr, nullptr)) {
    Ssl().X509_STORE_add_cert(store, certificate); // an authority listed twice is no fault
    Ssl().X509_free(certificate);
    ++loaded;
  }
  if (loaded == 0 && Ssl().BIO_ctrl(file, BIO_CTRL_RESET, 0, nullptr) == 0) {
    if (X509 *certificate = Ssl().d2i_X509_bio(file, nullptr)) {
      Ssl().X509_STORE_add_cert(store, certificate);
      Ssl().X509_free(certificate);
    }
  }
  Ssl().BIO_free(file);
  Ssl().ERR_clear_error();
}

// The user's own authorities and server certificates: the directory's
// .pem and .crt files, by file name (no hashed names to make), in order.
std::vector<std::string> TrustFiles(const char *directory) {
  std::vector<std::string> files;
  if (directory == nullptr || directory[0] == '\0')
    return files;
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator(directory, error)) {
    std::string path = entry.path().string();
    if (entry.is_regular_file(error) &&
        (EndsWithNoCase(path, ".pem") || EndsWithNoCase(path, ".crt")))
      files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Each trust file's name, size and time of change: what a context made
// from them depends on.
std::string TrustSignature(const std::vector<std::string> &files) {
  std::string signature;
  for (const std::string &path : files) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
      continue;
    signature += path + '\t' + std::to_string(info.st_size) + '\t' +
                 std::to_string(info.st_mtim.tv_sec) + '.' + std::to_string(info.st_mtim.tv_nsec) +
                 '\n';
  }
  return signature;
}

std::shared_ptr<SSL_CTX> MakeClientContext(const std::vector<std::string> &trustFiles) {
  std::shared_ptr<SSL_CTX> made(Ssl().SSL_CTX_new(Ssl().TLS_client_method()), Ssl().SSL_CTX_free);
  if (made == nullptr)
    return nullptr;
  SSL_CTX *context = made.get();
  Ssl().SSL_CTX_ctrl(context, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
  // Whole socket reads rather than a header and then a body per record:
  // half the system calls on a fast link.
  Ssl().SSL_CTX_ctrl(context, SSL_CTRL_SET_READ_AHEAD, 1, nullptr);
  Ssl().SSL_CTX_set_default_verify_paths(context);
  X509_STORE *store = Ssl().SSL_CTX_get_cert_store(context);
  for (const std::string &path : trustFiles)
    LoadCertificateFile(store, path);
  // A server's own certificate put among the trusted ones is trusted by
  // itself, without the authority that issued it.
  Ssl().X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
  return made;
}

// The context connections share, and with it the last session with each
// server ("host port"): the next connection there resumes it with a
// shorter handshake. The sessions go with the context, so a trust change
// drops them.
struct KeptContext {
  std::string directory;
  std::string signature;
  std::shared_ptr<SSL_CTX> context;
  std::map<std::string, std::unique_ptr<SSL_SESSION, FreeSslSession>> sessions;
};

// However many servers a run talks to, this many sessions are kept.
constexpr size_t MAX_KEPT_SESSIONS = 64;

KeptContext &Kept() {
  // Never destroyed: OpenSSL cleans itself up at exit, and a context freed
  // after that would touch what it freed.
  static KeptContext &kept = *new KeptContext;
  return kept;
}

// The client context of connections trusting directory. Reading the
// system's list of authorities costs more than a small page's whole fetch,
// so one context serves every connection until the directory's trust
// files change (a certificate added, replaced or taken away).
std::shared_ptr<SSL_CTX> ClientContext(const char *directory) {
  KeptContext &kept = Kept();
  std::vector<std::string> files = TrustFiles(directory);
  std::string signature = TrustSignature(files);
  std::string name = directory != nullptr ? directory : "";
  if (kept.context == nullptr || name != kept.directory || signature != kept.signature)
    kept = KeptContext{name, signature, MakeClientContext(files), {}};
  return kept.context;
}

// The server a connection of its own reaches, as its session is kept.
std::string ServerKey(SocketHandle s, const char *host) {
  SockAddress peer{};
  if (SockPeerAddress(s, &peer) < 0)
    return "";
  return std::string(host) + ' ' + std::to_string(peer.port);
}

// The session of a connection that ended in order, kept for the next
// connection to the same server under the same trust.
void KeepSession(const Session &session) {
  KeptContext &kept = Kept();
  if (session.server.empty() || session.broken || session.context != kept.context)
    return;
  std::unique_ptr<SSL_SESSION, FreeSslSession> made(Ssl().SSL_get1_session(session.ssl.get()));
  if (made == nullptr || Ssl().SSL_SESSION_is_resumable(made.get()) != 1)
    return;
  if (kept.sessions.size() >= MAX_KEPT_SESSIONS && kept.sessions.count(session.server) == 0)
    kept.sessions.clear();
  kept.sessions[session.server] = std::move(made);
}

SSL_SESSION *KeptSession(const std::string &server) {
  auto found = Kept().sessions.find(server);
  return found == Kept().sessions.end() ? nullptr : found->second.get();
}

// An address of either family is checked against the certificate's
// addresses, and never goes out as the server's name: that takes names
// only, and a server may refuse an address there.
bool IsNumericAddress(const char *host) {
  SockAddress address{};
  return SockParseNumeric(host, &address);
}

void ReasonFromQueue(char *reason, size_t size) {
  unsigned long code = Ssl().ERR_peek_last_error();
  if (code == 0) {
    CopyText(reason, size, "connection closed during the handshake");
    return;
  }
  CopyText(reason, size,
           Ssl().ERR_reason_error_string(code) != nullptr ? Ssl().ERR_reason_error_string(code)
                                                          : "protocol failure");
}

// Runs an OpenSSL call until it stops asking to wait, within limit
// milliseconds for the whole call; its result when positive, 0 for a
// closing alert from the peer, -1 with lastError set.
int Drive(Session &session, int64_t limit, const std::function<int()> &call) {
  Clock::time_point until = Clock::now() + std::chrono::milliseconds(limit);
  for (;;) {
    Ssl().ERR_clear_error();
    errno = 0;
    int result = call();
    if (result > 0)
      return result;
    int error = Ssl().SSL_get_error(session.ssl.get(), result);
    WaitFor what = WaitFor::Read;
    if (error == SSL_ERROR_WANT_READ) {
      what = WaitFor::Read;
    } else if (error == SSL_ERROR_WANT_WRITE) {
      what = WaitFor::Write;
    } else if (error == SSL_ERROR_ZERO_RETURN) {
      return 0;
    } else if (error == SSL_ERROR_SYSCALL && errno != 0) {
      session.broken = true;
      lastError = errno;
      return -1;
    } else {
      session.broken = true;
      // A close without the closing alert may have cut the data short:
      // it is a failure, never an end.
      lastError = ERR_GET_REASON(Ssl().ERR_peek_last_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING
                      ? ECONNRESET
                      : EPROTO;
      return -1;
    }
    int64_t left = 0;
    if (limit > 0) {
      left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) {
        lastError = ETIMEDOUT;
        return -1;
      }
    }
    if (WaitForSocket(session.fd, what, left) < 0) {
      lastError = errno;
      return -1;
    }
  }
}

Session *Find(SocketHandle s) {
  auto found = sessions.find(s);
  if (found == sessions.end()) {
    lastError = EBADF;
    return nullptr;
  }
  return &found->second;
}

// The client handshake of session on s, resuming resumed when it is not
// null; the session joins the table when it succeeds.
TlsResult Handshake(SocketHandle s, Session session, SSL_SESSION *resumed, int64_t limit,
                    char *reason, size_t size) {
  int fd = SockDescriptor(s);
  if (fd < 0) {
    lastError = EBADF;
    return TlsResult::Failed;
  }
  session.fd = fd;
  // A record goes out as it is written: held back for an acknowledgement
  // (Nagle), the request that follows a resumed handshake's last record
  // would wait for the server's delayed one, 40 ms.
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  session.ssl.reset(Ssl().SSL_new(session.context.get()));
  if (session.ssl == nullptr) {
    lastError = ENOMEM;
    return TlsResult::Failed;
  }
  SSL *ssl = session.ssl.get();
  Ssl().SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
  const char *host = session.host.c_str();
  if (IsNumericAddress(host)) {
    Ssl().X509_VERIFY_PARAM_set1_ip_asc(Ssl().SSL_get0_param(ssl), host);
  } else {
    Ssl().SSL_set1_host(ssl, host);
    Ssl().SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                   const_cast<char *>(host));
  }
  if (resumed != nullptr)
    Ssl().SSL_set_session(ssl, resumed);
  BIO *bio = Ssl().BIO_new(SocketMethod());
  Ssl().BIO_set_data(bio, reinterpret_cast<void *>(static_cast<intptr_t>(fd)));
  Ssl().SSL_set_bio(ssl, bio, bio);
  Ssl().SSL_set_connect_state(ssl);
  int result = Drive(session, limit, [ssl] { return Ssl().SSL_do_handshake(ssl); });
  if (result > 0) {
    sessions.emplace(s, std::move(session));
    return TlsResult::Ok;
  }
  long verified = Ssl().SSL_get_verify_result(ssl);
  if (lastError == EPROTO && verified != X509_V_OK) {
    CopyText(reason, size, Ssl().X509_verify_cert_error_string(verified));
    return TlsResult::NotTrusted;
  }
  if (result == 0)
    lastError = ECONNRESET;
  if (lastError == EPROTO || lastError == ECONNRESET)
    ReasonFromQueue(reason, size);
  return TlsResult::Failed;
}

// Lets the event loop run when it is due, even though data is ready: a
// fast link must not freeze the window. A download's socket is always
// writable, so waiting for that returns at once after the loop ran.
int YieldIfDue(Session &session, WaitFor what, int64_t limit) {
  if (!EventLoopDue() || SockIsBlocking())
    return 0;
  if (WaitForSocket(session.fd, what, limit) < 0) {
    lastError = errno;
    return -1;
  }
  return 0;
}

} // namespace

TlsResult TlsStart(SocketHandle s, const char *host, const char *trustDirectory, int64_t limit,
                   char *reason, size_t size) {
  CopyText(reason, size, "");
  sessions.erase(s); // a descriptor number used again starts afresh
  if (!LoadOpenSsl(reason, size)) {
    lastError = ELIBACC;
    return TlsResult::Failed;
  }
  Session session;
  session.context = ClientContext(trustDirectory);
  if (session.context == nullptr) {
    lastError = ENOMEM;
    return TlsResult::Failed;
  }
  session.host = host;
  session.server = ServerKey(s, host);
  SSL_SESSION *earlier = session.server.empty() ? nullptr : KeptSession(session.server);
  return Handshake(s, std::move(session), earlier, limit, reason, size);
}

TlsResult TlsResume(SocketHandle s, SocketHandle from, int64_t limit, char *reason, size_t size) {
  CopyText(reason, size, "");
  sessions.erase(s);
  Session *earlier = Find(from);
  if (earlier == nullptr)
    return TlsResult::Failed;
  Session session;
  session.context = earlier->context;
  session.host = earlier->host;
  // The session as it stands now: under TLS 1.3 the server's tickets
  // arrive after the handshake, and only a session that holds one can be
  // resumed; they came with the replies read since. TLS 1.3 needs no cap
  // for this: a ticket resumes the session as a TLS 1.2 session id does,
  // and vsftpd's require_ssl_reuse takes it, for every data connection of
  // one login.
  std::unique_ptr<SSL_SESSION, FreeSslSession> resumed(Ssl().SSL_get1_session(earlier->ssl.get()));
  return Handshake(s, std::move(session), resumed.get(), limit, reason, size);
}

bool TlsActive(SocketHandle s) { return sessions.find(s) != sessions.end(); }

void TlsDescribe(SocketHandle s, char *text, size_t size) {
  auto found = sessions.find(s);
  if (found == sessions.end()) {
    CopyText(text, size, "");
    return;
  }
  TlsDescribeSession(found->second.ssl.get(), text, size);
}

int TlsSend(SocketHandle s, const void *data, int length, int64_t limit) {
  Session *session = Find(s);
  if (session == nullptr || YieldIfDue(*session, WaitFor::Write, limit) < 0)
    return -1;
  SSL *ssl = session->ssl.get();
  int result =
      Drive(*session, limit, [ssl, data, length] { return Ssl().SSL_write(ssl, data, length); });
  if (result == 0) {
    lastError = EPIPE;
    return -1;
  }
  return result;
}

int TlsRecv(SocketHandle s, void *buffer, int length, int64_t limit) {
  Session *session = Find(s);
  if (session == nullptr)
    return -1;
  SSL *ssl = session->ssl.get();
  bool ready = Ssl().SSL_has_pending(ssl) != 0 || session->readEnded;
  if (YieldIfDue(*session, ready ? WaitFor::Write : WaitFor::Read, limit) < 0)
    return -1;
  int total =
      Drive(*session, limit, [ssl, buffer, length] { return Ssl().SSL_read(ssl, buffer, length); });
  // One read gives at most one record (16 KiB); the records already
  // received fill the rest of the caller's block without waiting, so a
  // fast link costs the caller no more calls than a plain one. A close or
  // a failure met here is left for the next call to report.
  char *bytes = static_cast<char *>(buffer);
  while (total > 0 && total < length && Ssl().SSL_has_pending(ssl) != 0) {
    size_t more = 0;
    if (Ssl().SSL_read_ex(ssl, bytes + total, static_cast<size_t>(length - total), &more) != 1) {
      session->readEnded = Ssl().SSL_get_error(ssl, 0) != SSL_ERROR_WANT_READ;
      Ssl().ERR_clear_error();
      break;
    }
    total += static_cast<int>(more);
  }
  return total;
}

int TlsPeek(SocketHandle s, void *buffer, int length, int64_t limit) {
  Session *session = Find(s);
  if (session == nullptr)
    return -1;
  SSL *ssl = session->ssl.get();
  return Drive(*session, limit,
               [ssl, buffer, length] { return Ssl().SSL_peek(ssl, buffer, length); });
}

int TlsClose(SocketHandle s, int64_t limit) {
  Session *session = Find(s);
  if (session == nullptr)
    return -1;
  if (session->broken) {
    lastError = EPIPE;
    return -1;
  }
  if (session->closed)
    return 0;
  SSL *ssl = session->ssl.get();
  // 0 from Ssl().SSL_shutdown: our alert is out, the peer's is not awaited.
  int result = Drive(*session, limit, [ssl] {
    int sent = Ssl().SSL_shutdown(ssl);
    return sent == 0 ? 1 : sent;
  });
  if (result <= 0)
    return -1;
  session->closed = true;
  return 0;
}

void TlsEnd(SocketHandle s) {
  auto found = sessions.find(s);
  if (found == sessions.end())
    return;
  // A socket already closed under the session may carry another
  // connection by now: the alert goes out only on its own descriptor.
  if (!found->second.broken && !found->second.closed && SockDescriptor(s) == found->second.fd)
    Ssl().SSL_shutdown(found->second.ssl.get());
  KeepSession(found->second);
  Ssl().ERR_clear_error();
  sessions.erase(found);
}

int TlsLastError() { return lastError; }

bool TlsPrepareContext(void *context, const char *trustDirectory, const char *host, char *reason,
                       size_t size) {
  if (!LoadOpenSsl(reason, size))
    return false;
  SSL_CTX *made = static_cast<SSL_CTX *>(context);
  X509_STORE *store = Ssl().SSL_CTX_get_cert_store(made);
  for (const std::string &path : TrustFiles(trustDirectory))
    LoadCertificateFile(store, path);
  Ssl().X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
  X509_VERIFY_PARAM *param = Ssl().SSL_CTX_get0_param(made);
  if (IsNumericAddress(host))
    Ssl().X509_VERIFY_PARAM_set1_ip_asc(param, host);
  else
    Ssl().X509_VERIFY_PARAM_set1_host(param, host, 0);
  return true;
}

void TlsVerifyReason(long result, char *text, size_t size) {
  char reason[128];
  if (!LoadOpenSsl(reason, sizeof reason)) {
    CopyText(text, size, reason);
    return;
  }
  CopyText(text, size, Ssl().X509_verify_cert_error_string(result));
}

void TlsDescribeSession(void *ssl, char *text, size_t size) {
  char reason[128];
  SSL *session = static_cast<SSL *>(ssl);
  if (session == nullptr || !LoadOpenSsl(reason, sizeof reason)) {
    CopyText(text, size, "");
    return;
  }
  FormatText(text, size, "%s, %s%s", Ssl().SSL_get_version(session),
             Ssl().SSL_CIPHER_get_name(Ssl().SSL_get_current_cipher(session)),
             Ssl().SSL_session_reused(session) != 0 ? ", resumed" : "");
}

std::string TlsTrustSignature(const char *directory) {
  return TrustSignature(TrustFiles(directory));
}
