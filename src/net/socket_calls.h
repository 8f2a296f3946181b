// The socket calls under every conversation: connecting to a service,
// sending and receiving through TLS when a socket has it, closing, and the
// guard against a second command while one waits.
#pragma once

#include "platform/sockets/sockets.h"

#include <cstdint>

extern int16_t nCommandBusy; // > 0 while a command is sent or a reply read

// Leaving a server (QUIT, and ABOR on a kill) waits at most this long
// for each answer, whatever the user's time-out: nothing depends on them.
constexpr int FAREWELL_MILLISECONDS = 1000;

// A connected socket to service (name or decimal port) on site, or
// kNoSocket; every failure is logged. site is read as ParseSiteAddress
// reads it; a port written in it takes the service's place. Each address
// of the name is tried in turn; the one reached goes into *remote.
SocketHandle ConnectService(const char *site, const char *service, const char *protocol,
                            SockAddress *remote = nullptr);
// Sending and receiving as SockSend and SockRecv (SOCK_PEEK included), through
// the TLS session on s when it has one (an ftps site's connections).
// NetLastError is the error number of the last one that failed.
int NetSend(SocketHandle s, const void *data, int length, int64_t limit);
int NetRecv(SocketHandle s, void *buffer, int length, int flags, int64_t limit);
int NetLastError();
// What a stand-in for NetRecv (see Conversation::pfnReceive) reports as
// the reason it failed.
void SetNetLastError(int error);
// The TLS handshake on the connected socket s, within limit milliseconds
// (0: none). host names the host the server's certificate must be for; the
// certificate must lead to an authority the system or the program
// directory's certs trusts, and nothing of ours goes out before that
// check. False, logged, when it failed; *timedOut tells whether the limit
// ended it (the caller logs that).
bool StartTlsSession(SocketHandle s, const char *host, int64_t limit, bool *timedOut);
// The TLS handshake of a data connection s of the protected control
// connection control: its session is resumed and its check stands; peer
// names the data connection's peer in the log only. False, logged, when it
// failed or took longer than limit milliseconds.
bool ResumeTlsSession(SocketHandle s, const char *peer, SocketHandle control, int64_t limit);
// The certificates the user trusts besides the system's authorities: the
// program directory's certs.
void TrustDirectory(char *buffer, size_t size);
// Closes s (and forgets its TLS session) unless it is kNoSocket; always
// returns kNoSocket for the caller to store back.
SocketHandle ReleaseSocket(SocketHandle s);
void LogSocketError(const char *operation, int error);

// The end of what raised nCommandBusy. A kill forces the counter to 0
// while the interrupted exchange is still on the stack; that exchange's own
// end must not take it below 0, or every later command would be refused.
inline void EndCommandBusy() {
  if (nCommandBusy > 0)
    --nCommandBusy;
}

// A clock in milliseconds for deadlines.
long long NetClock();

// The decimal number at the start of text, leading blanks allowed, read
// from at most count characters; 0 when there is none. A number too large
// for any field of a reply reads as 10^9 or more instead of overflowing.
long DecimalPrefix(const char *text, int count);
