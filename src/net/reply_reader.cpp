// The reply reader. Lines are peeked at before they are taken, so that
// nothing after a line end leaves the socket: the next reply, or the data
// that follows a reply, stays there for whoever reads next.
#include "net/reply_reader.h"

#include "net/socket_calls.h"
#include "session/session_log.h"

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

// Bytes the last GetLine took from the socket: none means the connection
// closed or failed under it.
int lastLineBytes = 0;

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

// A reply ends at a line that carries the reply's own code followed by a
// blank; anything else (another number, free text, "code-") is inside it.
bool AsksForMore(int code) {
  return code < 100 || code > 599 || szReplyLine[3] == '-';
}

void TraceReplyLine(int code, bool more) {
  if (lExchangeLines > TRACED_REPLY_LINES)
    return;
  if (lExchangeLines == TRACED_REPLY_LINES) {
    LogMessage(LOG_DETAIL, "\t\t(further lines of this reply not shown)");
    return;
  }
  LogMessage(LOG_DETAIL, "\t\t%s", szReplyLine);
  LogMessage(LOG_DETAIL, "\t\tGetLine: Return code %u, Continue %u", code, more ? 1 : 0);
}

} // namespace

int GetLine(SocketHandle s) {
  if (s == kNoSocket)
    return 0;
  ++nCommandBusy;
  ContinueReplyDeadline();
  memset(szReplyLine, 0, sizeof szReplyLine);
  int total = 0;
  while (total < LINE_CEILING) {
    int64_t limit = ReplyWaitLimit();
    if (limit < 0)
      break;
    int peeked = NetRecv(s, szReplyLine + total, PEEK_SIZE, SOCK_PEEK, limit);
    if (peeked <= 0) {
      if (peeked < 0 && NetLastError() == ETIMEDOUT)
        NoteReplyTimeOut();
      break;
    }
    szReplyLine[total + peeked] = '\0';
    int take = LengthToTake(szReplyLine + total, peeked);
    int received = NetRecv(s, szReplyLine + total, take, 0, 0);
    if (received < 0)
      received = 0;
    szReplyLine[total + received] = '\0';
    if (lExchangeLines < TRACED_REPLY_LINES)
      LogMessage(LOG_DETAIL, "\t\tGetLine: Socket[%u] %u - %u - %u", s, peeked, take, received);
    total += received;
    if (received == 0 || szReplyLine[total - 1] == '\n')
      break;
  }
  lastLineBytes = total;
  szReplyLine[total] = '\0';
  int code = static_cast<int>(DecimalPrefix(szReplyLine, 3));
  int result = bCancelled != 0 || bReplyTimedOut != 0 ? 421 : code;
  TrimTrailingWhiteSpace(szReplyLine);
  EndCommandBusy();
  return result;
}

void (*pfnReplyLineRead)(const char *line) = nullptr;

int GetReply(SocketHandle s) {
  if (s == kNoSocket)
    return 0;
  ++nCommandBusy;
  ContinueReplyDeadline();
  nReplyDepth = 0;
  // A reply that never comes must not read as the last one that did.
  nReplyCode = 0;
  for (;;) {
    int code = GetLine(s);
    ++nReplyDepth;
    ++lExchangeLines;
    bool more = AsksForMore(code);
    // A line that yielded nothing (closed, failed) ends the reply; without
    // this a closed connection would be read forever.
    bool empty = lastLineBytes == 0;
    TraceReplyLine(code, more);
    if (pfnReplyLineRead != nullptr && !empty)
      pfnReplyLineRead(szReplyLine);
    if (bCancelled != 0 || bReplyTimedOut != 0) {
      code = 421;
      nReplyCode = 421;
      more = false;
    }
    bool first = nReplyDepth == 1;
    if ((first || nReplyCode == 0) && code >= 100 && code <= 599)
      nReplyCode = static_cast<int16_t>(code);
    if (empty)
      break;
    // A server that talks for ever, in one reply or in preliminary ones, is
    // not answering.
    if (lExchangeLines > MAX_REPLY_LINES) {
      LogMessage(LOG_NORMAL, "\tReply longer than %d lines, not read further", MAX_REPLY_LINES);
      nReplyCode = 0;
      break;
    }
    if (!more && (first || nReplyCode <= 0 || code == nReplyCode))
      break;
  }
  int result = nReplyCode >= 100 && nReplyCode <= 599 ? nReplyCode / 100 : 0;
  if (result == 0 || bReplyTimedOut != 0)
    bReplyLost = 1;
  // Preliminary replies share the deadline of the final one that follows.
  if (result != 1)
    EndReplyDeadline();
  EndCommandBusy();
  return result;
}
