// The reply reader of every conversation. Lines are peeked at before they
// are taken, so that nothing after a line end leaves the socket: the next
// reply, or the data that follows a reply (an HTTP body), stays there for
// whoever reads next.
#include "net/conversation.h"

#include "net/net_reports.h"
#include "net/socket_calls.h"
#include "platform/text/bounded_text.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr int PEEK_SIZE = 82;
// A line longer than this is cut; the rest is read as the next line.
constexpr int LINE_CEILING = 4014;

// However fast a server talks, one exchange reads at most this many lines,
// and the protocol trace shows the first of them only.
constexpr int MAX_REPLY_LINES = 1000;
constexpr int TRACED_REPLY_LINES = 100;

void TrimTrailingWhiteSpace(char *text) {
  size_t length = strlen(text);
  while (length > 0 && strchr(" \t\r\n\v\f", text[length - 1]) != nullptr)
    text[--length] = '\0';
}

// Up to and including the first line feed or zero byte of the peeked bytes,
// or all of them.
int LengthToTake(const char *peeked, int count) {
  for (int at = 0; at < count; ++at)
    if (peeked[at] == '\n' || peeked[at] == '\0')
      return at + 1;
  return count;
}

// A numbered reply ends at a line that carries the reply's own code
// followed by a blank; anything else (another number, free text, "code-")
// is inside it.
bool AsksForMore(const Conversation *conv, int code) {
  return code < 100 || code > 599 || conv->szReplyLine[3] == '-';
}

void TraceReplyLine(const Conversation *conv, int code, bool more) {
  if (conv->lExchangeLines > TRACED_REPLY_LINES)
    return;
  if (conv->lExchangeLines == TRACED_REPLY_LINES) {
    NetLog(LOG_DETAIL, "\t\t(further lines of this reply not shown)");
    return;
  }
  NetLog(LOG_DETAIL, "\t\t%s", conv->szReplyLine);
  NetLog(LOG_DETAIL, "\t\tGetLine: Return code %u, Continue %u", code, more ? 1 : 0);
}

// Whether the reply goes on after the line just read, and the reply's
// code as far as it is known.
bool ReplyGoesOn(Conversation *conv, int code, bool first) {
  switch (conv->rule) {
  case ReplyRule::StatusLine:
    if (code >= 100 && code <= 599)
      conv->nReplyCode = static_cast<int16_t>(code);
    return false;
  case ReplyRule::Numbered:
    break;
  }
  bool more = AsksForMore(conv, code);
  if ((first || conv->nReplyCode == 0) && code >= 100 && code <= 599)
    conv->nReplyCode = static_cast<int16_t>(code);
  return more || !(first || conv->nReplyCode <= 0 || code == conv->nReplyCode);
}

// The conversation's bytes: its socket's, or its stand-in's.
int Receive(Conversation *conv, char *buffer, int length, int flags, int64_t limit) {
  if (conv->pfnReceive != nullptr)
    return conv->pfnReceive(conv->socket, buffer, length, flags, limit);
  return NetRecv(conv->socket, buffer, length, flags, limit);
}

} // namespace

int GetLine(Conversation *conv) {
  if (conv->socket == kNoSocket)
    return 0;
  ++nCommandBusy;
  ContinueExchange(conv);
  char *line = conv->szReplyLine;
  memset(line, 0, sizeof conv->szReplyLine);
  int total = 0;
  while (total < LINE_CEILING) {
    int64_t limit = ExchangeWaitLimit(conv);
    if (limit < 0)
      break;
    int peeked = Receive(conv, line + total, PEEK_SIZE, SOCK_PEEK, limit);
    if (peeked <= 0) {
      if (peeked < 0 && NetLastError() == ETIMEDOUT)
        NoteTimeOut(conv);
      break;
    }
    line[total + peeked] = '\0';
    int take = LengthToTake(line + total, peeked);
    int received = Receive(conv, line + total, take, 0, 0);
    if (received < 0)
      received = 0;
    line[total + received] = '\0';
    if (conv->lExchangeLines < TRACED_REPLY_LINES)
      NetLog(LOG_DETAIL, "\t\tGetLine: Socket[%u] %u - %u - %u", conv->socket, peeked, take,
             received);
    total += received;
    if (received == 0 || line[total - 1] == '\n')
      break;
  }
  conv->nLastLineBytes = total;
  line[total] = '\0';
  int code = static_cast<int>(DecimalPrefix(line, 3));
  int result = NetKilled() || conv->bTimedOut ? 421 : code;
  TrimTrailingWhiteSpace(line);
  EndCommandBusy();
  return result;
}

int GetReply(Conversation *conv) {
  // A kill closes the connection under the exchange: its reply reads as 421.
  if (conv->socket == kNoSocket && NetKilled()) {
    conv->nReplyCode = 421;
    return 4;
  }
  if (conv->socket == kNoSocket || conv->bOutOfStep)
    return 0;
  ++nCommandBusy;
  ContinueExchange(conv);
  conv->nReplyDepth = 0;
  // A reply that never comes must not read as the last one that did.
  conv->nReplyCode = 0;
  for (;;) {
    int code = GetLine(conv);
    ++conv->nReplyDepth;
    ++conv->lExchangeLines;
    bool first = conv->nReplyDepth == 1;
    // A line that yielded nothing (closed, failed) ends the reply; without
    // this a closed connection would be read forever.
    bool empty = conv->nLastLineBytes == 0;
    bool more = ReplyGoesOn(conv, code, first);
    TraceReplyLine(conv, code, more);
    if (conv->pfnLineRead != nullptr && !empty)
      conv->pfnLineRead(conv->szReplyLine);
    if (NetKilled() || conv->bTimedOut) {
      conv->nReplyCode = 421;
      break;
    }
    if (empty)
      break;
    // A server that talks for ever, in one reply or in preliminary ones, is
    // not answering.
    if (conv->lExchangeLines > MAX_REPLY_LINES) {
      NetLog(LOG_NORMAL, "\tReply longer than %d lines, not read further", MAX_REPLY_LINES);
      conv->nReplyCode = 0;
      break;
    }
    if (!more)
      break;
  }
  int code = conv->nReplyCode;
  int result = code >= 100 && code <= 599 ? code / 100 : 0;
  if ((result == 0 && !NetKilled()) || conv->bTimedOut)
    conv->bOutOfStep = true;
  // Preliminary replies share the deadline of the final one that follows.
  if (result != 1)
    EndExchange(conv);
  EndCommandBusy();
  return result;
}
