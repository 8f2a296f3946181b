// FTP data transfers: the PORT announcement, the transfer command and its
// data connection, and the copy loops with their statistics.
#include "net/ftp_data.h"

#include "config/options_record.h"
#include "config/stdio_file.h"
#include "net/conversation.h"
#include "net/ftp_control.h"
#include "net/net_reports.h"
#include "net/socket_calls.h"
#include "net/stream_copy.h"
#include "net/transfer_meter.h"
#include "platform/text/bounded_text.h"
#include "platform/tls/tls.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

SocketHandle listen_skt = kNoSocket;
SocketHandle data_skt = kNoSocket;
SockAddress saDataPeer;
int64_t lRestartOffset = 0;
int64_t lAnnouncedSize = -1;
char cTransferType = '\0';
int16_t nTransferMode = TRANSFER_AUTO;

namespace {

// 64 KiB per call: fewer system calls keep a fast link busy, and a slow one
// still sees progress every block.
constexpr int BLOCK_SIZE = 65536;
char abTransferBlock[BLOCK_SIZE];

// Set by the copy loops: the data went across whole and ended normally.
bool bDataWhole = false;

// The server connects to us; the reply time-out guards the wait. A server
// that never connects still owes the transfer's reply: the control
// connection is out of step.
bool AcceptDataConnection(Conversation *ctrl) {
  StartExchange(ctrl);
  int64_t limit = ExchangeWaitLimit(ctrl);
  data_skt = limit < 0 ? kNoSocket : SockAccept(listen_skt, &saDataPeer, limit);
  int error = SockLastError();
  if (data_skt == kNoSocket && error == ETIMEDOUT)
    NoteTimeOut(ctrl);
  EndExchange(ctrl);
  if (data_skt == kNoSocket) {
    LogSocketError("accept", error);
    return false;
  }
  listen_skt = ReleaseSocket(listen_skt);
  char numeric[SOCK_ADDRESS_TEXT];
  SockFormatNumeric(saDataPeer, numeric, sizeof numeric);
  NetLog(LOG_DETAIL, "\t\tSocket [%u] Accept from %s Port %u", data_skt, numeric,
             saDataPeer.port);
  return true;
}

// The ways of making a data connection, in the order Auto tries them.
enum DataMethod { DATA_UNKNOWN, DATA_EPSV, DATA_PASV, DATA_ACTIVE };

// What made this control connection's last data connection: tried first
// and alone from then on, so a server is asked what it refuses only once.
DataMethod dataMethod = DATA_UNKNOWN;

// The server answered MDTM as a command it does not know.
bool bNoFileDates = false;
bool bSizesAnnounced = false;

// The port of a 229 reply: "(|||6446|)", any character as the delimiter.
uint16_t ExtendedPassivePort(const char *reply) {
  const char *open = strchr(reply, '(');
  if (open == nullptr || open[1] == '\0')
    return 0;
  char delimiter = open[1];
  if (open[2] != delimiter || open[3] != delimiter)
    return 0;
  const char *digits = open + 4;
  long port = DecimalPrefix(digits, static_cast<int>(strlen(digits)));
  size_t length = strspn(digits, "0123456789");
  return digits[length] == delimiter && port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
}

// The port of a 227 reply: the last two of six numbers after the code,
// with or without parentheses ("227 Entering Passive Mode (h,h,h,h,p,p)").
// The address numbers are read only to find the port.
uint16_t PassivePort(const char *reply) {
  const char *at = reply + 3;
  while (*at != '\0' && (*at < '0' || *at > '9'))
    ++at;
  unsigned numbers[6];
  for (int i = 0; i < 6; ++i) {
    size_t length = strspn(at, "0123456789");
    if (length == 0 || length > 3)
      return 0;
    numbers[i] = static_cast<unsigned>(DecimalPrefix(at, static_cast<int>(length)));
    if (numbers[i] > 255)
      return 0;
    at += length;
    if (i < 5) {
      if (*at != ',')
        return 0;
      ++at;
    }
  }
  uint16_t port = static_cast<uint16_t>(numbers[4] * 256 + numbers[5]);
  return port;
}

// Asks for a passive port with EPSV or PASV and connects to it; true with
// data_skt connected. The port is taken from the reply, the address never:
// the data goes to the host the control connection reaches, whatever
// address a server behind a router announces, and a server cannot aim the
// client at a third host.
bool OpenPassiveData(Conversation *ctrl, DataMethod method) {
  bool extended = method == DATA_EPSV;
  if (SendCommand(ctrl, extended ? "EPSV" : "PASV") != 2)
    return false;
  const char *reply = ctrl->szReplyLine;
  uint16_t port = extended ? ExtendedPassivePort(reply) : PassivePort(reply);
  if (port == 0) {
    NetLog(LOG_NORMAL, "\tUnreadable passive reply [%s]", reply);
    return false;
  }
  SockAddress server{SOCK_FAMILY_IPV4, 0, 0, {}};
  if (SockPeerAddress(ctrl->socket, &server) < 0) {
    LogSocketError("getpeername", SockLastError());
    return false;
  }
  server.port = port;
  SocketHandle s = SockCreate(SOCK_KIND_STREAM, 6, server.family);
  if (s == kNoSocket) {
    LogSocketError("socket create", SockLastError());
    return false;
  }
  char numeric[SOCK_ADDRESS_TEXT];
  SockFormatNumeric(server, numeric, sizeof numeric);
  NetLog(LOG_DETAIL, "\t\tSocket [%u] Connect to %s Port %u", s, numeric, port);
  // The control connection is in step here whatever happens: only the
  // user's time-out bounds the wait.
  if (SockConnect(s, server, Options.nTimeout * 1000LL) < 0) {
    LogSocketError("Data connect failed", SockLastError());
    ReleaseSocket(s);
    return false;
  }
  data_skt = s;
  saDataPeer = server;
  return true;
}

// Makes the data connection's first half: a passive connection in
// data_skt, or an announced listener in listen_skt. Auto tries EPSV, then
// PASV, then PORT (EPRT over IPv6); Passive stops before PORT; Active uses
// PORT alone.
bool OpenDataConnection(Conversation *ctrl) {
  DataMethod methods[3];
  int count = 0;
  if (nTransferMode == TRANSFER_ACTIVE) {
    methods[count++] = DATA_ACTIVE;
  } else if (dataMethod != DATA_UNKNOWN) {
    methods[count++] = dataMethod;
  } else {
    methods[count++] = DATA_EPSV;
    methods[count++] = DATA_PASV;
    if (nTransferMode == TRANSFER_AUTO)
      methods[count++] = DATA_ACTIVE;
  }
  for (int i = 0; i < count; ++i) {
    if (methods[i] == DATA_ACTIVE) {
      listen_skt = OpenDataPort(ctrl);
      if (listen_skt == kNoSocket)
        return false;
      dataMethod = DATA_ACTIVE;
      return true;
    }
    if (OpenPassiveData(ctrl, methods[i])) {
      dataMethod = methods[i];
      return true;
    }
    // A kill, or a reply that never came, ends the attempts.
    if (NetKilled() || ctrl->bOutOfStep)
      return false;
  }
  NetLog(LOG_NORMAL, "\tNo passive data connection to the server");
  return false;
}

// A protected control connection protects its data too (PROT P): the data
// connection's handshake resumes the control connection's session, as we
// are the client whichever side connected.
bool ProtectDataConnection(Conversation *ctrl) {
  char peer[SOCK_ADDRESS_TEXT];
  SockFormatNumeric(saDataPeer, peer, sizeof peer);
  return ResumeTlsSession(data_skt, peer, ctrl->socket, Options.nTimeout * 1000LL);
}

void SendTransferType(Conversation *ctrl, char type) {
  if (type == cTransferType)
    return;
  if (type == 'L')
    SendCommand(ctrl, "TYPE L 8");
  else
    SendCommand(ctrl, "TYPE %c", type);
  cTransferType = type; // whatever the reply: it is not examined
}

// The data connection's part of a transfer; the completion reply follows.
void CopyData(const char *path, bool upload) {
  bDataWhole = false;
  if (upload) {
    SendFileData(data_skt, path);
  } else {
    ReceiveFileData(data_skt, path);
  }
  data_skt = ReleaseSocket(data_skt);
}

// The "(1234 bytes)" of a preliminary reply; -1 when it has none.
int64_t AnnouncedSize(const char *reply) {
  for (const char *open = strchr(reply, '('); open != nullptr; open = strchr(open + 1, '(')) {
    size_t digits = strspn(open + 1, "0123456789");
    if (digits > 0 && digits <= 18 && strncmp(open + 1 + digits, " bytes)", 7) == 0)
      return static_cast<int64_t>(strtoll(open + 1, nullptr, 10));
  }
  return -1;
}

// REST before the transfer command, so that the server sends the file from
// offset on; false when the server refused it and the file must come whole.
bool RestartAt(Conversation *ctrl, const char *command, int64_t offset) {
  // Only 350 says the server will start there.
  if (SendCommand(ctrl, "REST %lld", static_cast<long long>(offset)) != 3 ||
      ctrl->nReplyCode != 350)
    return false;
  char bytes[24];
  FormatText(bytes, "%lld", static_cast<long long>(offset));
  const char *name = strchr(command, ' ');
  NetLog(LOG_NORMAL, "\tResuming %s at %s bytes", name != nullptr ? name + 1 : command, bytes);
  return true;
}

int TransferFile(Conversation *ctrl, const char *command, const char *path, char type,
                 bool upload, int64_t offset) {
  ctrl->nReplyCode = 0;
  if (ctrl->socket == kNoSocket) {
    NetLog(LOG_NORMAL, "\tNo ctrl_skt, ignored");
    return 0;
  }
  if (nCommandBusy != 0) {
    NetLog(LOG_NORMAL, "\tCommand in process, ignored");
    return 0;
  }
  if (upload && !UploadableFile(path))
    return 0;
  SendTransferType(ctrl, type);
  if (!OpenDataConnection(ctrl))
    return 0;
  // REST goes right before the command it is for: some servers forget it
  // at any other command.
  lRestartOffset = offset > 0 && RestartAt(ctrl, command, offset) ? offset : 0;
  if (ctrl->bOutOfStep || NetKilled()) {
    listen_skt = ReleaseSocket(listen_skt);
    data_skt = ReleaseSocket(data_skt);
    return 0;
  }
  // 150 (vsftpd) and 125 (pyftpdlib) both say the data is about to flow.
  lAnnouncedSize = -1;
  if (SendCommand(ctrl, "%s", command) != 1) {
    listen_skt = ReleaseSocket(listen_skt);
    data_skt = ReleaseSocket(data_skt);
    return 0;
  }
  lAnnouncedSize = AnnouncedSize(ctrl->szReplyLine);
  bSizesAnnounced = bSizesAnnounced || lAnnouncedSize >= 0;
  // The whole file's size, whatever the server means by it after REST.
  if (lAnnouncedSize > 0 && lRestartOffset == 0 && !upload)
    NetSizeAnnounced(lAnnouncedSize);
  // The data has limits of its own; the completion reply gets a deadline
  // of its own once the data is across.
  EndExchange(ctrl);
  if (data_skt == kNoSocket && !AcceptDataConnection(ctrl)) {
    listen_skt = ReleaseSocket(listen_skt);
    return 0;
  }
  if (TlsActive(ctrl->socket) && !ProtectDataConnection(ctrl)) {
    data_skt = ReleaseSocket(data_skt);
    // The server tells why (vsftpd: 522 for a session not resumed); a short
    // wait for it keeps the control connection in step, or shows it is not.
    BeginFarewell(ctrl);
    GetReply(ctrl);
    EndFarewell(ctrl);
    return 0;
  }
  CopyData(path, upload);
  int reply = GetReply(ctrl);
  // The server's 226 covers what it sent or received; data that did not
  // arrive whole, or was not stored whole, is a failed transfer whatever
  // it says.
  return reply == 2 && !bDataWhole ? 4 : reply;
}

} // namespace

void ForgetDataMethod() {
  dataMethod = DATA_UNKNOWN;
  bNoFileDates = false;
  bSizesAnnounced = false;
}

bool FtpAnnouncesSizes() { return bSizesAnnounced; }

SocketHandle OpenDataPort(Conversation *ctrl) {
  // The listener takes the family of the control connection's local end,
  // which is also the address the server is told to connect to.
  SockAddress control{SOCK_FAMILY_IPV4, 0, 0, {}};
  if (SockLocalAddress(ctrl->socket, &control) < 0)
    LogSocketError("getsockname", SockLastError());
  SocketHandle s = SockCreate(SOCK_KIND_STREAM, 6, control.family);
  if (s == kNoSocket) {
    LogSocketError("socket create", SockLastError());
    return kNoSocket;
  }
  // Only the address the server is told to connect to listens, not every
  // address of the machine; a port of its own from the system.
  SockAddress listener = control;
  listener.port = 0;
  if (SockBind(s, listener) < 0) {
    LogSocketError("bind", SockLastError());
    return ReleaseSocket(s);
  }
  if (SockLocalAddress(s, &listener) < 0) {
    LogSocketError("getsockname", SockLastError());
    return ReleaseSocket(s);
  }
  char numeric[SOCK_ADDRESS_TEXT];
  SockFormatNumeric(listener, numeric, sizeof numeric);
  NetLog(LOG_DETAIL, "\t\tSocket [%u] Listen to %s on Port %u", s, numeric, listener.port);
  if (SockListen(s, 1) < 0) {
    LogSocketError("listen", SockLastError());
    return ReleaseSocket(s);
  }
  // The server connects to the control connection's local end. PORT can
  // only carry an IPv4 address.
  int reply;
  if (control.family == SOCK_FAMILY_IPV6) {
    SockFormatNumeric(control, numeric, sizeof numeric);
    reply = SendCommand(ctrl, "EPRT |2|%s|%u|", numeric, listener.port);
  } else {
    uint32_t a = control.address;
    reply = SendCommand(ctrl, "PORT %d,%d,%d,%d,%d,%d", (a >> 24) & 255, (a >> 16) & 255,
                        (a >> 8) & 255, a & 255, listener.port >> 8, listener.port & 255);
  }
  // Some servers refuse PORT and still connect for the transfer: try it.
  if (reply != 2)
    NetLog(LOG_NORMAL, "\t[%u] remote end didn't understand our port command.", s);
  return s;
}

int FtpGet(Conversation *ctrl, const char *command, const char *path, char type, int64_t offset) {
  return TransferFile(ctrl, command, path, type, false, offset);
}

int FtpPut(Conversation *ctrl, const char *command, const char *path, char type) {
  return TransferFile(ctrl, command, path, type, true, 0);
}

int64_t FtpFileSize(Conversation *ctrl, const char *name) {
  // Sizes are those of the binary image; some servers refuse SIZE in ASCII.
  SendTransferType(ctrl, 'I');
  if (SendCommand(ctrl, "SIZE %s", name) != 2 || ctrl->nReplyCode != 213)
    return -1;
  const char *digits = ctrl->szReplyLine + 4;
  size_t length = strspn(digits, "0123456789");
  if (length == 0 || length > 18)
    return -1;
  int64_t size = 0;
  for (size_t i = 0; i < length; ++i)
    size = size * 10 + (digits[i] - '0');
  return size;
}

bool FtpFileDate(Conversation *ctrl, const char *name, char (&date)[FILE_DATE_SIZE]) {
  CopyText(date, "");
  // A server that does not know the command is asked once per connection.
  if (bNoFileDates)
    return false;
  if (SendCommand(ctrl, "MDTM %s", name) != 2 || ctrl->nReplyCode != 213) {
    bNoFileDates = ctrl->nReplyCode == 500 || ctrl->nReplyCode == 502;
    return false;
  }
  const char *digits = ctrl->szReplyLine + 4;
  if (strspn(digits, "0123456789") < 14)
    return false;
  CopyTextN(date, sizeof date, digits, 14);
  return true;
}

namespace {

// One block out, in as many sends as the socket takes; false when the
// transfer ends here.
bool SendBlock(SocketHandle s, const char *block, int count, TransferMeter &meter) {
  int offset = 0;
  while (offset < count && !NetKilled()) {
    int sent = NetSend(s, block + offset, count - offset, meter.WaitLimit());
    NetLog(LOG_DETAIL, "\t\tSocket[%u] ToSend %d Sent %d", s, count - offset, sent);
    if (sent <= 0) {
      int error = NetLastError();
      if (error == ETIMEDOUT && meter.KeepWaiting())
        continue;
      if (error != ETIMEDOUT)
        LogSocketError("Send", error);
      return false;
    }
    offset += sent;
    meter.Count(sent);
    if (meter.Stopped())
      return false;
  }
  return offset == count;
}

// What the kernel has taken may still be on its way: the transfer ends when
// the server has it all, so that the completion reply's wait is not spent
// on data still in flight. Over TLS the closing alert goes first: without
// it the server could not tell a whole file from one cut short.
bool DrainSentData(SocketHandle s) {
  int64_t limit = Options.nTimeout * 1000LL;
  int error = 0;
  if (TlsActive(s) && TlsClose(s, limit) < 0)
    error = TlsLastError();
  else if (SockDrain(s, limit) < 0)
    error = SockLastError();
  else
    return true;
  if (error == ETIMEDOUT)
    NetLog(LOG_NORMAL, "\tNo data for %d seconds, transfer stopped", Options.nTimeout);
  else if (!NetKilled())
    LogSocketError("Send", error);
  return false;
}

} // namespace

int SendFileData(SocketHandle s, const char *path) {
  if (s == kNoSocket || bConnected == 0)
    return 0;
  ++nCommandBusy;
  std::error_code unknown;
  auto size = std::filesystem::file_size(path, unknown);
  NetTransferBegun(unknown ? 0 : static_cast<int64_t>(size));
  int result = 0;
  StdioFile file(fopen(path, "rb"));
  if (file == nullptr) {
    LogFailedOpen(path);
  } else {
    TransferMeter meter;
    bool ended = false;
    while (!NetKilled()) {
      size_t count = fread(abTransferBlock, 1, BLOCK_SIZE, file.get());
      if (count == 0) {
        ended = ferror(file.get()) == 0;
        if (!ended)
          NetLog(LOG_NORMAL, "\tFailed to read file %s: %s", path, strerror(errno));
        break;
      }
      if (!SendBlock(s, abTransferBlock, static_cast<int>(count), meter))
        break;
    }
    file.reset();
    bDataWhole = ended && !NetKilled() && DrainSentData(s);
    LogSentData(meter, bDataWhole);
    result = 1;
  }
  EndCommandBusy();
  NetTransferEnded();
  return result;
}

int ReceiveFileData(SocketHandle s, const char *path) {
  if (s == kNoSocket || bConnected == 0)
    return 0;
  ++nCommandBusy;
  IncomingStream in;
  in.s = s;
  in.szPath = path;
  in.lStartOffset = lRestartOffset;
  // Without a file the data is still received and counted, so the server
  // sees a normal end and the control connection stays usable.
  // A resumed transfer adds to what an earlier one stored; any other
  // starts the file again.
  in.file = fopen(path, lRestartOffset > 0 ? "ab" : "wb");
  if (in.file == nullptr)
    LogFailedOpen(path);
  ReceiveIncomingStream(in);
  // A server may close its end only once ours answers (vsftpd lingers on
  // the close), and its completion reply waits for that: the connection is
  // shut as soon as the data is in, before the file is finished. A kill may
  // have closed it meanwhile.
  if (s == data_skt && SockShutdown(s, SOCK_SHUT_BOTH) < 0)
    LogSocketError("Shutdown", SockLastError());
  bDataWhole = FinishIncomingStream(in);
  EndCommandBusy();
  return in.nRecvError != 0 && in.lReceived == 0 ? 0 : 1;
}
