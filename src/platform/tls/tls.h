// TLS on a connected socket of the sockets layer: the handshake, reads and
// writes wait in the same event-loop waits as plain calls, so a cancel or a
// wait limit ends them the same way. Errors are errno values as there.
#pragma once

#include "platform/sockets/sockets.h"

#include <cstddef>
#include <cstdint>
#include <string>

// How a handshake ended.
enum class TlsResult { Ok, Failed, NotTrusted };

// Runs the client handshake on s for host (a name or a dotted address,
// checked against the certificate) within limit milliseconds (0: none).
// The certificate chain must lead to an authority the system trusts or to
// one of the *.pem / *.crt files in trustDirectory (may be null or
// missing). NotTrusted leaves the reason in reason; Failed leaves the
// errno value in TlsLastError() and, for a protocol failure, a text in
// reason. Nothing of the caller's is sent before the check has passed.
// The session of the last connection to the same host and port that ended
// in order, under the same trusted files, is resumed.
TlsResult TlsStart(SocketHandle s, const char *host, const char *trustDirectory, int64_t limit,
                   char *reason, size_t size);
// The handshake on s as a second connection of the client that holds the
// session on from (the FTP control connection's, for a data connection):
// the same trusted certificates and name, and that session resumed, as
// servers that protect FTP data want proof that the data connection comes
// from the client that logged in.
TlsResult TlsResume(SocketHandle s, SocketHandle from, int64_t limit, char *reason, size_t size);
// Whether s carries a TLS session.
bool TlsActive(SocketHandle s);
// "TLSv1.3, TLS_AES_256_GCM_SHA384" for the session on s, with ", resumed"
// when its handshake resumed an earlier session.
void TlsDescribe(SocketHandle s, char *text, size_t size);
// As SockSend and SockRecv, through the session on s: at least one byte
// sent, or what has arrived (0 when the peer closed); -1 on failure with
// TlsLastError() set.
int TlsSend(SocketHandle s, const void *data, int length, int64_t limit = 0);
int TlsRecv(SocketHandle s, void *buffer, int length, int64_t limit = 0);
// As TlsRecv, but the bytes stay to be read again.
int TlsPeek(SocketHandle s, void *buffer, int length, int64_t limit = 0);
// Sends the closing alert, waiting within limit for the socket to take it:
// the peer can then tell the end of the data from a connection cut short.
// 0 when it went out, -1 with TlsLastError() set.
int TlsClose(SocketHandle s, int64_t limit);
// Forgets the session on s before the socket is closed; sends the closing
// alert (unless TlsClose did) when the socket takes it at once, never waits.
void TlsEnd(SocketHandle s);
int TlsLastError();

// Connections another library makes (the web transfers on libcurl) are
// checked as the layer's own. TlsPrepareContext readies that library's
// OpenSSL client context (an SSL_CTX) for a connection to host: the trust
// files of trustDirectory added to the system's authorities, a server's
// own certificate trusted alone, and host checked within the chain's
// verification, so a mismatch has its reason. False when OpenSSL could not
// be loaded (reason says why).
bool TlsPrepareContext(void *context, const char *trustDirectory, const char *host, char *reason,
                       size_t size);
// The text of an OpenSSL verification result.
void TlsVerifyReason(long result, char *text, size_t size);
// As TlsDescribe, for such a connection's OpenSSL session (an SSL).
void TlsDescribeSession(void *ssl, char *text, size_t size);
// What the trust files of directory are now (names, sizes, times): a
// connection made under other ones must not be used again.
std::string TlsTrustSignature(const char *directory);
