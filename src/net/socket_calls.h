// The socket calls every network client of the program goes through, and
// the shared state by which a running exchange is cancelled or protected
// against a second command.
#pragma once

#include "platform/sockets/sockets.h"

#include <cstdint>

extern int16_t bCancelled;   // the run is being killed; sticky until the next step
extern int16_t bReplyTimedOut; // the current exchange ran out of time: its reply reads as 421
extern int16_t bReplyLost;     // the current exchange ended without a whole reply: the
                               // connection is out of step with the server
extern int32_t lExchangeLines; // reply lines read in the current exchange
extern int16_t nCommandBusy; // > 0 while a command is sent or a reply read
extern int16_t nReplyCode;   // code of the last complete reply, 0 when none
constexpr int REPLY_LINE_SIZE = 4096;
extern char szReplyLine[REPLY_LINE_SIZE]; // the last reply line, without its end
extern int16_t nReplyDepth;               // lines read so far of the current reply
extern SockAddress saLocal;               // local end of the last control connection
extern SockAddress saRemote;              // the server being connected to

// Leaving a server (QUIT, and ABOR on a kill) waits at most this long
// for each answer, whatever the user's time-out: nothing depends on them.
constexpr int FAREWELL_MILLISECONDS = 1000;

// A connected socket to service (name or decimal port) on site, or
// kNoSocket; every failure is logged. site is a host name or numeric
// address of either family, with a port of its own that takes the
// service's place: host, host:port, [IPv6 address], [IPv6 address]:port, or
// a bare IPv6 literal. Each address of the name is tried in turn.
SocketHandle ConnectService(const char *site, const char *service, const char *protocol);
// All of buffer in pieces; length on success, else the failing call's result.
int SendData(SocketHandle s, const char *buffer, int length);
// text and a line end; -1 when not sent (no socket, busy, line break inside).
int SendLine(SocketHandle s, const char *text);
// Formats a command (at most 499 characters), sends it and reads the reply;
// the reply class 1 to 5, or 0 when nothing was sent or no reply came.
int SendCommand(SocketHandle s, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Sending and receiving as SockSend and SockRecv (SOCK_PEEK included), through
// the TLS session on s when it has one (an ftps site's connections).
// NetLastError is the error number of the last one that failed.
int NetSend(SocketHandle s, const void *data, int length, int64_t limit);
int NetRecv(SocketHandle s, void *buffer, int length, int flags, int64_t limit);
int NetLastError();
// The TLS handshake on the connected socket s, as one exchange with the
// user's time-out. site (a site text as for ConnectService) names the host
// the server's certificate must be for; the certificate must lead to an
// authority the system or the program directory's certs trusts, and
// nothing of ours goes out before that check. With resumeFrom, s is a data
// connection of the control connection resumeFrom: its session is resumed
// and its check stands, and site names the peer in the log only. False,
// logged, when it failed.
bool StartTlsSession(SocketHandle s, const char *site, SocketHandle resumeFrom = kNoSocket);
// Closes s (and forgets its TLS session) unless it is kNoSocket; always
// returns kNoSocket for the caller to store back.
SocketHandle ReleaseSocket(SocketHandle s);
void LogSocketError(const char *operation, int error);

// One exchange (a command, or a reply awaited without one, with the
// preliminary replies before its final one) has one deadline: Options.nTimeout
// seconds from its start (none for 0), however many lines arrive.
void StartReplyDeadline();
// Between these two, every exchange has FAREWELL_MILLISECONDS.
void BeginFarewell();
void EndFarewell();
// Started only when no exchange is running.
void ContinueReplyDeadline();
void EndReplyDeadline();
// The limit of the next wait of the exchange in milliseconds (0: none);
// -1 once the deadline has passed, which is then logged and noted in
// bReplyTimedOut.
int64_t ReplyWaitLimit();
// A wait of the exchange that failed by its limit: logged and noted.
void NoteReplyTimeOut();

// The end of what raised nCommandBusy. A kill forces the counter to 0
// while the interrupted exchange is still on the stack; that exchange's own
// end must not take it below 0, or every later command would be refused.
inline void EndCommandBusy() {
  if (nCommandBusy > 0)
    --nCommandBusy;
}

// The decimal number at the start of text, leading blanks allowed, read
// from at most count characters; 0 when there is none. A number too large
// for any field of a reply reads as 10^9 or more instead of overflowing.
long DecimalPrefix(const char *text, int count);
