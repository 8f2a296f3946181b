// The socket calls every network client of the program goes through, and
// the shared state by which a running exchange is cancelled or protected
// against a second command.
#pragma once

#include "platform/sockets/sockets.h"

#include <cstdint>

extern int16_t bCancelled;   // the current step must stop; sticky until the next step
extern int16_t nCommandBusy; // > 0 while a command is sent or a reply read
extern int16_t nReplyCode;   // code of the last complete reply, 0 when none
constexpr int REPLY_LINE_SIZE = 4096;
extern char szReplyLine[REPLY_LINE_SIZE]; // the last reply line, without its end
extern int16_t nReplyDepth;               // lines read so far of the current reply
extern SockAddress saLocal;               // local end of the last control connection
extern SockAddress saRemote;              // the server being connected to

// The main window's timer that guards every wait for a reply.
constexpr int REPLY_TIMER = 10;

// A connected socket to service (name or decimal port) on host (name or
// dotted address), or kNoSocket; every failure is logged.
SocketHandle ConnectService(const char *host, const char *service, const char *protocol);
// All of buffer in pieces; length on success, else the failing call's result.
int SendData(SocketHandle s, const char *buffer, int length);
// text and a line end; -1 when not sent (no socket, busy, line break inside).
int SendLine(SocketHandle s, const char *text);
// Formats a command (at most 499 characters), sends it and reads the reply;
// the reply class 1 to 5, or 0 when nothing was sent or no reply came.
int SendCommand(SocketHandle s, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Closes s unless it is kNoSocket; always returns kNoSocket for the caller
// to store back.
SocketHandle ReleaseSocket(SocketHandle s);
void LogSocketError(const char *operation, int error);

// The guard of one wait: started before it, stopped after it. Nothing
// happens without a main window or with a time-out of 0.
void StartReplyTimer();
void StopReplyTimer();
// The main window calls this when its timer 10 fires.
void ReplyTimerExpired();

// The end of what raised nCommandBusy. A kill forces the counter to 0
// while the interrupted exchange is still on the stack; that exchange's own
// end must not take it below 0, or every later command would be refused.
inline void EndCommandBusy() {
  if (nCommandBusy > 0)
    --nCommandBusy;
}

// The decimal number at the start of text, leading blanks allowed, read
// from at most count characters; 0 when there is none.
long DecimalPrefix(const char *text, int count);
