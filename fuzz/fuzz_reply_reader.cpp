// Whatever a server sends, in whatever pieces it arrives, and however the
// connection ends (closed, reset, or a wait that the deadline ends), the
// reply reader ends every reply, keeps its line inside its buffer and
// answers a class from 0 to 5; a reply that was lost puts the conversation
// out of step, after which nothing more is read from it.
//
// The server's bytes come from memory through the conversation's receive
// function, in the pieces the input chooses: a piece arrives only when the
// reader has taken everything before it, as a slow server's would, and a
// time-out is an event of the input, not a wait. Commands go out on a real
// loopback connection made once, whose far end is emptied after each input.
//
// An input is the server's bytes followed by its settings, read from its
// last bytes (see fuzz/make-seeds.sh): the reply rule, trace, commands or
// bare replies, a line reader, how the connection ends, and the piece sizes
// (0 for a wait that times out).
#include "config/options_record.h"
#include "fuzz_support.h"
#include "net/conversation.h"
#include "net/net_reports.h"
#include "net/socket_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/ioctl.h>
#include <vector>

namespace {

enum class Ending { Closed, Reset, TimedOut };

// The server's side of one input, as the reader sees it.
struct MemorySource {
  SocketHandle socket = kNoSocket;
  const uint8_t *bytes = nullptr;
  size_t size = 0;
  size_t taken = 0;   // bytes the reader has taken
  size_t arrived = 0; // bytes that have arrived
  std::vector<int> pieces;
  size_t nextPiece = 0;
  Ending ending = Ending::Closed;
  int reads = 0;         // calls of the receive function
  bool ended = false;    // the connection's end (or a time-out) was reported
  bool timedOut = false; // a wait was ended by the deadline
};

MemorySource source;

int Fail(int error) {
  SetNetLastError(error);
  return -1;
}

// The next event when nothing waits: a piece arrives, a wait times out,
// or the connection ends. -1 or 0 as the receive call answers, 1 when
// bytes arrived.
int NextEvent(int64_t limit) {
  if (source.arrived == source.size) {
    source.ended = true;
    if (source.ending == Ending::Closed)
      return 0;
    if (source.ending == Ending::Reset)
      return Fail(ECONNRESET);
    source.timedOut = true;
    return Fail(ETIMEDOUT);
  }
  int piece = source.pieces[source.nextPiece++ % source.pieces.size()];
  if (piece == 0) {
    // Without a limit the wait would go on until the next piece.
    FUZZ_CHECK(limit > 0);
    source.ended = true;
    source.timedOut = true;
    return Fail(ETIMEDOUT);
  }
  source.arrived += std::min(static_cast<size_t>(piece), source.size - source.arrived);
  return 1;
}

int ReceiveFromMemory(SocketHandle s, void *buffer, int length, int flags, int64_t limit) {
  ++source.reads;
  FUZZ_CHECK(s == source.socket);
  FUZZ_CHECK(length > 0);
  // A time-out or a reset is final here: the reader must not come back.
  FUZZ_CHECK(!source.timedOut);
  if (source.taken == source.arrived) {
    int event = NextEvent(limit);
    if (event <= 0)
      return event;
  }
  size_t count = std::min(static_cast<size_t>(length), source.arrived - source.taken);
  memcpy(buffer, source.bytes + source.taken, count);
  if ((flags & SOCK_PEEK) == 0)
    source.taken += count;
  return static_cast<int>(count);
}

// Every line the reader hands on lies inside its buffer, holds no line
// feed and no line end at its end.
void CheckLine(const char *line) {
  FUZZ_CHECK(memchr(line, '\0', REPLY_LINE_SIZE) != nullptr);
  FUZZ_CHECK(strchr(line, '\n') == nullptr);
  size_t length = strlen(line);
  FUZZ_CHECK(length == 0 || line[length - 1] != '\r');
}

// Log lines are formatted as the session would, and none is split.
void LogLine(int16_t, const char *format, va_list args) {
  char line[8192];
  vsnprintf(line, sizeof line, format, args);
  FUZZ_CHECK(strchr(line, '\n') == nullptr);
}

bool Killed() { return false; }

// The conversation's own socket, for its commands: a loopback connection
// made once; its far end is emptied after every input.
struct CommandLink {
  SocketHandle near = kNoSocket, far = kNoSocket;

  CommandLink() {
    RegisterNetReports(NetReports{LogLine, nullptr, nullptr, nullptr, Killed, nullptr, nullptr});
    SocketHandle listener = SockCreate(SOCK_KIND_STREAM, 6);
    FUZZ_CHECK(listener != kNoSocket);
    FUZZ_CHECK(SockBind(listener, SockAddress{SOCK_FAMILY_IPV4, 0, 0x7F000001, {}}) == 0);
    FUZZ_CHECK(SockListen(listener, 1) == 0);
    SockAddress address{};
    FUZZ_CHECK(SockLocalAddress(listener, &address) == 0);
    near = SockCreate(SOCK_KIND_STREAM, 6);
    FUZZ_CHECK(near != kNoSocket);
    FUZZ_CHECK(SockConnect(near, address) == 0);
    far = SockAccept(listener, nullptr);
    FUZZ_CHECK(far != kNoSocket);
    SockClose(listener);
  }

  // Handles are the descriptors themselves.
  void Empty() const {
    static char sink[65536];
    for (;;) {
      int waiting = 0;
      FUZZ_CHECK(ioctl(far, FIONREAD, &waiting) == 0);
      if (waiting == 0)
        return;
      FUZZ_CHECK(SockRecv(far, sink, std::min(waiting, static_cast<int>(sizeof sink)), 0) > 0);
    }
  }
};

void CheckReply(const Conversation &conv, int replyClass, bool endedHere) {
  FUZZ_CHECK(replyClass >= 0 && replyClass <= 5);
  FUZZ_CHECK(nCommandBusy == 0);
  CheckLine(conv.szReplyLine);
  FUZZ_CHECK(replyClass == 0 || conv.nReplyCode / 100 == replyClass);
  // Every reply without a class is lost, and so is one the deadline ended
  // (read as 421).
  if (replyClass == 0 || conv.bTimedOut)
    FUZZ_CHECK(conv.bOutOfStep);
  if (source.timedOut && endedHere)
    FUZZ_CHECK(conv.bTimedOut && replyClass == 4 && conv.nReplyCode == 421);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static CommandLink link;
  FuzzedDataProvider input(data, size);
  Options = OptionsRecord{};
  Options.nTimeout = 60;
  auto rule = static_cast<ReplyRule>(input.ConsumeIntegralInRange<int16_t>(0, 1));
  Options.Verbose = input.ConsumeBool() ? 1 : 0;
  bool commands = input.ConsumeBool();
  bool lineReader = input.ConsumeBool();
  source = MemorySource{};
  source.ending = static_cast<Ending>(input.ConsumeIntegralInRange<int>(0, 2));
  size_t pieceCount = input.ConsumeIntegralInRange<size_t>(1, 8);
  for (size_t i = 0; i < pieceCount; ++i)
    source.pieces.push_back(input.ConsumeIntegralInRange<int>(0, 511));
  std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();
  source.bytes = bytes.data();
  source.size = bytes.size();
  source.socket = link.near;

  nCommandBusy = 0;
  Conversation conv;
  conv.socket = link.near;
  conv.rule = rule;
  conv.pfnReceive = ReceiveFromMemory;
  conv.pfnLineRead = lineReader ? CheckLine : nullptr;
  CheckReply(conv, ReadGreeting(&conv), source.ended);
  // Each reply in step took bytes, so the input runs out: a reader that
  // never ends a reply would hang here and be reported.
  while (!conv.bOutOfStep) {
    size_t before = source.taken;
    bool endedBefore = source.ended;
    int replyClass;
    if (commands) {
      replyClass = SendCommand(&conv, "NOOP");
    } else {
      StartExchange(&conv);
      replyClass = GetReply(&conv);
    }
    CheckReply(conv, replyClass, source.ended && !endedBefore);
    FUZZ_CHECK(conv.bOutOfStep || source.taken > before || source.ended);
  }
  // Lost: nothing more is sent or read on it.
  int reads = source.reads;
  FUZZ_CHECK(SendCommand(&conv, "NOOP") == 0);
  StartExchange(&conv);
  FUZZ_CHECK(GetReply(&conv) == 0);
  FUZZ_CHECK(source.reads == reads);
  link.Empty();
  return 0;
}
