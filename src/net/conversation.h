// One conversation per connection: the socket, the last reply, the running
// exchange's deadline and whether the connection is still in step with the
// server. Every client (FTP, mail, news, web) sends its commands and reads
// its replies through one; each protocol brings only its end-of-reply rule.
#pragma once

#include "platform/sockets/sockets.h"

#include <cstdint>

// How a protocol's reply ends.
enum class ReplyRule : int16_t {
  Numbered,   // FTP, SMTP: "code-" lines go on, a line with the code and a blank ends it
  StatusLine, // NNTP: one status line
};

constexpr int REPLY_LINE_SIZE = 4096;

struct Conversation {
  SocketHandle socket = kNoSocket;
  ReplyRule rule = ReplyRule::Numbered;
  int16_t nReplyCode = 0;     // code of the last complete reply, 0 when none
  int16_t nReplyDepth = 0;    // lines read so far of the current reply
  int32_t lExchangeLines = 0; // reply lines read in the current exchange
  // The last reply line without its end; of an HTTP head, its status line.
  char szReplyLine[REPLY_LINE_SIZE] = "";
  long long llDeadline = 0; // the running exchange's, on NetClock; 0 while none runs
  bool bTimedOut = false;   // the running exchange ran out of time: its reply reads as 421
  // An answer was lost (a time-out, a cut or endless reply, a failed send):
  // a late answer would be read as the next command's, so nothing more is
  // sent or read, and the connection is closed before it is used again.
  bool bOutOfStep = false;
  bool bLeaving = false;  // saying goodbye: each answer gets FAREWELL_MILLISECONDS
  int nLastLineBytes = 0; // bytes the last line took from the socket
  // When set, every line of a reply is handed to it as it is read (a reply
  // whose lines all count: FEAT's feature list, an HTTP head).
  void (*pfnLineRead)(const char *line) = nullptr;
  SockAddress saLocal{};  // this end of the connection
  SockAddress saRemote{}; // the server's end
  // Where the reply reader takes its bytes from, called and failing as
  // NetRecv (the reason left for NetLastError by SetNetLastError). Null,
  // as everywhere in the program, reads the socket; the reply reader's fuzz
  // target puts bytes from memory here, its waits and closes among them.
  int (*pfnReceive)(SocketHandle s, void *buffer, int length, int flags, int64_t limit) = nullptr;
};

// Connects conv to service on site (see ConnectService) for a protocol
// of rule; false, logged, when no connection came about.
bool ConnectConversation(Conversation *conv, const char *site, const char *service,
                         ReplyRule rule);
// "\t<client> using socket N from ADDRESS port P", for the log.
void LogSocketUse(const Conversation &conv, const char *client);
// The greeting's class after any 1xx replies before it, which share its
// one deadline; 0 when none came.
int ReadGreeting(Conversation *conv);
// ConnectConversation, LogSocketUse and ReadGreeting: -1 when not
// connected, else the greeting's class.
int OpenConversation(Conversation *conv, const char *site, const char *service, ReplyRule rule,
                     const char *client);
// The TLS handshake on conv as one exchange, the server's certificate
// checked for host (see StartTlsSession); false, logged, with conv out of
// step, when it failed.
bool SecureConversation(Conversation *conv, const char *host);
// command (QUIT) with the short farewell wait, when conv is still in step;
// then closed. The class of the answer, 0 when none or not sent.
int LeaveConversation(Conversation *conv, const char *command);
// Closes the connection and forgets the conversation.
void CloseConversation(Conversation *conv);

// One exchange (a command, or a reply awaited without one, with the
// preliminary replies before its final one) has one deadline:
// Options.nTimeout seconds from its start (none for 0), however many lines
// arrive. A conversation that is out of step stays so.
void StartExchange(Conversation *conv);
// Started only when no exchange is running.
void ContinueExchange(Conversation *conv);
void EndExchange(Conversation *conv);
// The limit of the exchange's next wait in milliseconds (0: none); -1 once
// the deadline has passed, which is then logged and noted.
int64_t ExchangeWaitLimit(Conversation *conv);
// A wait of the exchange that failed by its limit: logged and noted.
void NoteTimeOut(Conversation *conv);
// Between these two, every exchange of conv has FAREWELL_MILLISECONDS.
void BeginFarewell(Conversation *conv);
void EndFarewell(Conversation *conv);

// Formats a command (at most 499 characters), sends it and reads the
// reply; the reply class 1 to 5, or 0 when nothing was sent or no reply
// came. A command holding a line break, one too long to send whole, and
// every command on a conversation out of step are refused unsent.
int SendCommand(Conversation *conv, const char *format, ...) __attribute__((format(printf, 2, 3)));
// SendCommand for a command that carries a secret: the log's trace shows
// trace in its place ("Password sent"), and no copy of it is left behind.
int SendSecretCommand(Conversation *conv, const char *trace, const char *command);
// All of data within the running exchange (one is started when none
// runs), in pieces; false, with the conversation out of step, when it did
// not all go.
bool SendBytes(Conversation *conv, const char *data, int length);

// One line into conv->szReplyLine; the number of its first three
// characters, 421 when the exchange was cancelled or timed out, 0 when
// nothing could be read.
int GetLine(Conversation *conv);
// One complete reply by the conversation's rule; its class 1 to 5, or 0.
int GetReply(Conversation *conv);
