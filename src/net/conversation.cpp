// Opening, leaving and closing conversations, the deadline of an exchange,
// and sending commands and data on them. The reply reader
// (reply_reader.cpp) reads their replies.
#include "net/conversation.h"

#include "config/options_record.h"
#include "net/net_reports.h"
#include "net/socket_calls.h"
#include "platform/text/bounded_text.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

// 64 KiB pieces keep a fast link busy with few calls; a slow link takes
// what it can per call either way.
constexpr int SEND_PIECE = 65536;
constexpr size_t COMMAND_SIZE = 500; // 499 characters and the terminator

// The deadline of an exchange without a time-out.
constexpr long long NO_DEADLINE = -1;

// Refused commands never reach the wire; the text itself is not logged,
// as it may hold a password.
bool Sendable(const Conversation *conv, const char *command, bool fits) {
  if (conv->socket == kNoSocket)
    return false;
  if (conv->bOutOfStep) {
    NetLog(LOG_DETAIL, "\t\tConnection out of step, command not sent");
    return false;
  }
  if (nCommandBusy != 0) {
    NetLog(LOG_NORMAL, "\tCommand in progress, ignored");
    return false;
  }
  // A name taken from a listing or a settings file could carry a line
  // break and with it a second command of its own.
  if (strpbrk(command, "\r\n") != nullptr) {
    NetLog(LOG_NORMAL, "\tLine break inside a command, not sent");
    return false;
  }
  // Cut short, it would be another command.
  if (!fits) {
    NetLog(LOG_NORMAL, "\tCommand longer than %d characters, not sent",
           static_cast<int>(COMMAND_SIZE - 1));
    return false;
  }
  return true;
}

// trace, when given, stands in the log for a command that carries a
// password.
void TraceCommand(const char *command, const char *trace) {
  if (Options.Verbose == 0)
    return;
  if (trace != nullptr)
    NetLog(LOG_DETAIL, "\t\t%s", trace);
  else if (strncmp(command, "PASS ", 5) == 0)
    NetLog(LOG_DETAIL, "\t\tPassword sent");
  else
    NetLog(LOG_DETAIL, "\t\t%s", command);
}

} // namespace

bool ConnectConversation(Conversation *conv, const char *site, const char *service,
                         ReplyRule rule) {
  CloseConversation(conv);
  conv->rule = rule;
  conv->socket = ConnectService(site, service, "TCP", &conv->saRemote);
  if (conv->socket == kNoSocket)
    return false;
  if (SockLocalAddress(conv->socket, &conv->saLocal) < 0) {
    LogSocketError("getsockname", SockLastError());
    CloseConversation(conv);
    return false;
  }
  return true;
}

void LogSocketUse(const Conversation &conv, const char *client) {
  char numeric[SOCK_ADDRESS_TEXT];
  SockFormatNumeric(conv.saLocal, numeric, sizeof numeric);
  NetLog(LOG_NORMAL, "\t%s using socket %u from %s port %u", client, conv.socket, numeric,
         conv.saLocal.port);
}

int ReadGreeting(Conversation *conv) {
  StartExchange(conv);
  int reply = GetReply(conv);
  // A server may announce a delay with 120 (or any 1xx) before its
  // greeting: wait through them, unless the step is being stopped. They
  // share the greeting's one deadline, so a server that only ever delays
  // times out.
  while (reply == 1 && !NetKilled())
    reply = GetReply(conv);
  return reply;
}

int OpenConversation(Conversation *conv, const char *site, const char *service, ReplyRule rule,
                     const char *client) {
  if (!ConnectConversation(conv, site, service, rule))
    return -1;
  LogSocketUse(*conv, client);
  return ReadGreeting(conv);
}

int LeaveConversation(Conversation *conv, const char *command) {
  int reply = 0;
  if (conv->socket != kNoSocket && !conv->bOutOfStep) {
    // Whatever the server answers, we are leaving: a server that no longer
    // answers gets a short wait, not the whole time-out.
    BeginFarewell(conv);
    reply = SendCommand(conv, "%s", command);
    EndFarewell(conv);
  }
  CloseConversation(conv);
  return reply;
}

void CloseConversation(Conversation *conv) {
  ReleaseSocket(conv->socket);
  *conv = Conversation{};
}

bool SecureConversation(Conversation *conv, const char *host) {
  StartExchange(conv);
  int64_t limit = ExchangeWaitLimit(conv);
  bool timedOut = false;
  bool started = limit >= 0 && StartTlsSession(conv->socket, host, limit, &timedOut);
  EndExchange(conv);
  if (timedOut)
    NoteTimeOut(conv);
  if (!started)
    conv->bOutOfStep = true;
  return started;
}

void StartExchange(Conversation *conv) {
  conv->bTimedOut = false;
  conv->lExchangeLines = 0;
  if (conv->bLeaving)
    conv->llDeadline = NetClock() + FAREWELL_MILLISECONDS;
  else if (Options.nTimeout > 0)
    conv->llDeadline = NetClock() + Options.nTimeout * 1000LL;
  else
    conv->llDeadline = NO_DEADLINE;
}

void ContinueExchange(Conversation *conv) {
  if (conv->llDeadline == 0)
    StartExchange(conv);
}

void EndExchange(Conversation *conv) { conv->llDeadline = 0; }

int64_t ExchangeWaitLimit(Conversation *conv) {
  if (conv->bTimedOut)
    return -1;
  if (conv->llDeadline == 0 || conv->llDeadline == NO_DEADLINE)
    return 0;
  long long left = conv->llDeadline - NetClock();
  if (left <= 0) {
    NoteTimeOut(conv);
    return -1;
  }
  return left;
}

void NoteTimeOut(Conversation *conv) {
  if (conv->bTimedOut)
    return;
  NetLog(LOG_NORMAL, "\tTimer cancelled blocking call");
  conv->bTimedOut = true;
  conv->bOutOfStep = true;
}

void BeginFarewell(Conversation *conv) { conv->bLeaving = true; }

void EndFarewell(Conversation *conv) { conv->bLeaving = false; }

bool SendBytes(Conversation *conv, const char *data, int length) {
  if (conv->socket == kNoSocket || conv->bOutOfStep)
    return false;
  ContinueExchange(conv);
  int offset = 0;
  while (offset < length) {
    int remaining = length - offset;
    int64_t limit = ExchangeWaitLimit(conv);
    if (limit < 0)
      return false;
    int sent = NetSend(conv->socket, data + offset, remaining < SEND_PIECE ? remaining : SEND_PIECE,
                       limit);
    NetLog(LOG_DETAIL, "\t\tSocket[%u] ToSend %d Sent %d", conv->socket, remaining, sent);
    if (sent <= 0) {
      if (NetLastError() == ETIMEDOUT)
        NoteTimeOut(conv);
      else
        LogSocketError("Send", NetLastError());
      conv->bOutOfStep = true;
      return false;
    }
    offset += sent;
  }
  return true;
}

namespace {

int SendCommandLine(Conversation *conv, const char *command, bool fits, const char *trace) {
  // A command refused while another waits leaves that one's exchange alone.
  if (!Sendable(conv, command, fits)) {
    if (nCommandBusy == 0)
      conv->nReplyCode = 0;
    return 0;
  }
  TraceCommand(command, trace);
  conv->nReplyCode = 0;
  StartExchange(conv);
  ++nCommandBusy;
  // Servers want carriage return and line feed; some ignore a line that
  // ends with a bare line feed.
  char line[COMMAND_SIZE + 2];
  FormatText(line, "%s\r\n", command);
  bool sent = SendBytes(conv, line, static_cast<int>(strlen(line)));
  memset(line, 0, sizeof line);
  EndCommandBusy();
  if (!sent) {
    EndExchange(conv);
    return 0;
  }
  return GetReply(conv);
}

} // namespace

int SendCommand(Conversation *conv, const char *format, ...) {
  char command[COMMAND_SIZE];
  va_list args;
  va_start(args, format);
  bool fits = FormatTextV(command, sizeof command, format, args);
  va_end(args);
  return SendCommandLine(conv, command, fits, nullptr);
}

int SendSecretCommand(Conversation *conv, const char *trace, const char *command) {
  char line[COMMAND_SIZE];
  bool fits = CopyText(line, command);
  int reply = SendCommandLine(conv, line, fits, trace);
  memset(line, 0, sizeof line);
  return reply;
}
