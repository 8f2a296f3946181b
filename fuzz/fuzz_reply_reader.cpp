// Whatever a server sends, in whatever pieces it arrives, the reply reader
// ends every reply, keeps its line inside its buffer and answers a class
// from 0 to 5. The server is the other end of a loopback connection made
// through the program's socket layer; the next piece goes out only when the
// reader has taken everything before it, so the pieces the input chooses are
// the pieces the reader sees.
#include "config/options_record.h"
#include "config/settings_files.h"
#include "fuzz_support.h"
#include "net/conversation.h"
#include "net/socket_calls.h"
#include "platform/text/bounded_text.h"
#include "session/network_reports.h"
#include "session/session_log.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/ioctl.h>
#include <vector>

namespace {

// Handles are the descriptors themselves.
int Waiting(SocketHandle s) {
  int count = 0;
  FUZZ_CHECK(ioctl(s, FIONREAD, &count) == 0);
  return count;
}

struct Loopback {
  SocketHandle listener = kNoSocket;
  SockAddress address{};

  Loopback() {
    static int argc = 1;
    static char name[] = "fuzz_reply_reader";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv); // waits run its event loop, as in the program
    CopyText(szLogFile, "/dev/null");
    UseSessionReports();
    listener = SockCreate(SOCK_KIND_STREAM, 6);
    FUZZ_CHECK(listener != kNoSocket);
    FUZZ_CHECK(SockBind(listener, SockAddress{SOCK_FAMILY_IPV4, 0, 0x7F000001, {}}) == 0);
    FUZZ_CHECK(SockListen(listener, 4) == 0);
    FUZZ_CHECK(SockLocalAddress(listener, &address) == 0);
  }
};

// Sends the server's bytes in the chosen pieces, each once the reader has
// taken all before it, then closes the server's sending side.
struct Feeder {
  SocketHandle server, client;
  std::string bytes;
  std::vector<size_t> pieces;
  size_t sent = 0, piece = 0;
  bool closed = false;

  void Feed() {
    if (closed || Waiting(client) > 0)
      return;
    if (sent == bytes.size()) {
      SockShutdown(server, 1);
      closed = true;
      return;
    }
    size_t length = std::min(pieces[piece++ % pieces.size()], bytes.size() - sent);
    int put = SockSend(server, bytes.data() + sent, static_cast<int>(length));
    FUZZ_CHECK(put > 0);
    sent += static_cast<size_t>(put);
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Loopback loopback;
  FuzzedDataProvider input(data, size);
  Options = OptionsRecord{};
  Options.Verbose = input.ConsumeBool() ? 1 : 0;
  nLogThreshold = Options.Verbose != 0 ? 0 : LOG_NORMAL;
  bool commands = input.ConsumeBool();
  Feeder feeder;
  size_t pieceCount = input.ConsumeIntegralInRange<size_t>(1, 8);
  for (size_t i = 0; i < pieceCount; ++i)
    feeder.pieces.push_back(input.ConsumeIntegralInRange<size_t>(1, 300));
  feeder.bytes = input.ConsumeRemainingBytesAsString();

  feeder.client = SockCreate(SOCK_KIND_STREAM, 6);
  FUZZ_CHECK(feeder.client != kNoSocket);
  FUZZ_CHECK(SockConnect(feeder.client, loopback.address) == 0);
  feeder.server = SockAccept(loopback.listener, nullptr);
  FUZZ_CHECK(feeder.server != kNoSocket);
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&feeder] { feeder.Feed(); });
  timer.start(0);

  bCancelled = 0;
  nCommandBusy = 0;
  Conversation conv;
  conv.socket = feeder.client;
  // Replies are read until the server has closed and everything is taken;
  // a reader that never ends a reply would hang here and be reported.
  for (int round = 0; round < 10000; ++round) {
    int replyClass;
    if (commands) {
      replyClass = SendCommand(&conv, "NOOP");
    } else {
      StartExchange(&conv);
      replyClass = GetReply(&conv);
    }
    FUZZ_CHECK(replyClass >= 0 && replyClass <= 5);
    FUZZ_CHECK(nCommandBusy == 0);
    FUZZ_CHECK(strlen(conv.szReplyLine) < sizeof conv.szReplyLine);
    FUZZ_CHECK(replyClass == 0 || conv.nReplyCode / 100 == replyClass);
    if (replyClass == 0 && feeder.closed && Waiting(feeder.client) == 0)
      break;
    if (conv.bOutOfStep)
      break; // the program drops a connection whose reply was lost
  }
  timer.stop();
  CloseConversation(&conv);
  ReleaseSocket(feeder.server);
  return 0;
}
