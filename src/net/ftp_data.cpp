// FTP data transfers: the PORT announcement, the transfer command and its
// data connection, and the copy loops with their statistics.
#include "net/ftp_data.h"

#include "config/options_record.h"
#include "net/ftp_control.h"
#include "net/reply_reader.h"
#include "net/socket_calls.h"
#include "net/transfer_meter.h"
#include "config/stdio_file.h"
#include "platform/ui/dialog.h"
#include "session/session_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

SocketHandle listen_skt = kNoSocket;
SocketHandle data_skt = kNoSocket;
SockAddress saDataPeer;
char cTransferType = '\0';
int32_t lTransferSize = 0;
int16_t bShowProgress = 0;
double dCurrentCps = 0;

namespace {

// 64 KiB per call: fewer system calls keep a fast link busy, and a slow one
// still sees progress every block.
constexpr int BLOCK_SIZE = 65536;
char abTransferBlock[BLOCK_SIZE];

// Set by the copy loops: the data went across whole and ended normally.
bool bDataWhole = false;

void ShowProgressBar(bool show) {
  if (bShowProgress != 0 && hwndProgress != nullptr)
    ShowItem(hwndProgress, PROGRESS_BAR, show);
}

void LogFailedOpen(const char *path) {
  LogMessage(LOG_NORMAL, "\tFailed to open file %s (%u)", path, static_cast<unsigned>(errno));
}

void LogFailedWrite(const char *path, int error) {
  LogMessage(LOG_NORMAL, "\tFailed to write file %s: %s", path, strerror(error));
}

// Only a regular file the program can read is sent: a directory opens for
// reading on this system and would go out as an empty file, replacing the
// server's copy, and opening a pipe would wait for a writer.
bool UploadableFile(const char *path) {
  std::error_code error;
  std::filesystem::file_type type = std::filesystem::status(path, error).type();
  if (type != std::filesystem::file_type::regular &&
      type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none) {
    LogMessage(LOG_NORMAL, "\t%s is not a regular file, not uploaded", path);
    return false;
  }
  StdioFile file(fopen(path, "rb"));
  if (file == nullptr) {
    LogFailedOpen(path);
    return false;
  }
  return true;
}

// The server connects to us; the reply time-out guards the wait.
bool AcceptDataConnection() {
  StartReplyDeadline();
  int64_t limit = ReplyWaitLimit();
  data_skt = limit < 0 ? kNoSocket : SockAccept(listen_skt, &saDataPeer, limit);
  int error = SockLastError();
  if (data_skt == kNoSocket && error == ETIMEDOUT)
    NoteReplyTimeOut();
  EndReplyDeadline();
  if (data_skt == kNoSocket) {
    LogSocketError("accept", error);
    return false;
  }
  listen_skt = ReleaseSocket(listen_skt);
  char dotted[16];
  SockFormatAddress(saDataPeer.address, dotted, sizeof dotted);
  LogMessage(LOG_DETAIL, "\t\tSocket [%u] Accept from %s Port %u", data_skt, dotted,
             saDataPeer.port);
  return true;
}

void SendTransferType(SocketHandle ctrl, char type) {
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
    // A kill may have closed it meanwhile.
    if (data_skt != kNoSocket && SockShutdown(data_skt, SOCK_SHUT_BOTH) < 0)
      LogSocketError("Shutdown", SockLastError());
  }
  data_skt = ReleaseSocket(data_skt);
}

int TransferFile(SocketHandle ctrl, const char *command, const char *path, char type,
                 bool upload) {
  nReplyCode = 0;
  if (ctrl == kNoSocket) {
    LogMessage(LOG_NORMAL, "\tNo ctrl_skt, ignored");
    return 0;
  }
  if (nCommandBusy != 0) {
    LogMessage(LOG_NORMAL, "\tCommand in process, ignored");
    return 0;
  }
  if (upload && !UploadableFile(path))
    return 0;
  SendTransferType(ctrl, type);
  listen_skt = OpenDataPort(ctrl);
  // 150 (vsftpd) and 125 (pyftpdlib) both say the server is about to connect.
  if (listen_skt == kNoSocket || SendCommand(ctrl, "%s", command) != 1) {
    listen_skt = ReleaseSocket(listen_skt);
    return 0;
  }
  // The data has limits of its own; the completion reply gets a deadline
  // of its own once the data is across.
  EndReplyDeadline();
  if (!AcceptDataConnection()) {
    listen_skt = ReleaseSocket(listen_skt);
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

SocketHandle OpenDataPort(SocketHandle ctrl) {
  SocketHandle s = SockCreate(SOCK_KIND_STREAM, 6);
  if (s == kNoSocket) {
    LogSocketError("socket create", SockLastError());
    return kNoSocket;
  }
  char dotted[16];
  SockFormatAddress(saLocal.address, dotted, sizeof dotted);
  LogMessage(LOG_DETAIL, "\t\tSocket [%u] Listen to %s on Port %u", s, dotted, saLocal.port);
  saLocal = SockAddress{SOCK_FAMILY_IPV4, 0, 0};
  if (SockBind(s, saLocal) < 0) {
    LogSocketError("bind", SockLastError());
    return ReleaseSocket(s);
  }
  if (SockLocalAddress(s, &saLocal) < 0) {
    LogSocketError("getsockname", SockLastError());
    return ReleaseSocket(s);
  }
  if (SockListen(s, 1) < 0) {
    LogSocketError("listen", SockLastError());
    return ReleaseSocket(s);
  }
  // The listener is bound to any address; the server must be told the one
  // it reaches us at, which is the control connection's local end.
  SockAddress control{SOCK_FAMILY_IPV4, 0, 0};
  if (SockLocalAddress(ctrl, &control) < 0)
    LogSocketError("getsockname", SockLastError());
  uint32_t a = control.address;
  int reply = SendCommand(ctrl, "PORT %d,%d,%d,%d,%d,%d", (a >> 24) & 255, (a >> 16) & 255,
                          (a >> 8) & 255, a & 255, saLocal.port >> 8, saLocal.port & 255);
  // Some servers refuse PORT and still connect for the transfer: try it.
  if (reply != 2)
    LogMessage(LOG_NORMAL, "\t[%u] remote end didn't understand our port command.", s);
  return s;
}

int FtpGet(SocketHandle ctrl, const char *command, const char *path, char type) {
  return TransferFile(ctrl, command, path, type, false);
}

int FtpPut(SocketHandle ctrl, const char *command, const char *path, char type) {
  return TransferFile(ctrl, command, path, type, true);
}

namespace {

// One block out, in as many sends as the socket takes; false when the
// transfer ends here.
bool SendBlock(SocketHandle s, const char *block, int count, TransferMeter &meter) {
  int offset = 0;
  while (offset < count && bCancelled == 0) {
    int sent = SockSend(s, block + offset, count - offset, meter.WaitLimit());
    LogMessage(LOG_DETAIL, "\t\tSocket[%u] ToSend %d Sent %d", s, count - offset, sent);
    if (sent <= 0) {
      int error = SockLastError();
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
// on data still in flight.
bool DrainSentData(SocketHandle s) {
  if (SockDrain(s, Options.nTimeout * 1000LL) == 0)
    return true;
  int error = SockLastError();
  if (error == ETIMEDOUT)
    LogMessage(LOG_NORMAL, "\tNo data for %d seconds, transfer stopped", Options.nTimeout);
  else if (bCancelled == 0)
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
  lTransferSize = unknown ? 0 : static_cast<int32_t>(size);
  ShowProgressBar(true);
  int result = 0;
  StdioFile file(fopen(path, "rb"));
  if (file == nullptr) {
    LogFailedOpen(path);
  } else {
    TransferMeter meter;
    bool ended = false;
    while (bCancelled == 0) {
      size_t count = fread(abTransferBlock, 1, BLOCK_SIZE, file.get());
      if (count == 0) {
        ended = ferror(file.get()) == 0;
        if (!ended)
          LogMessage(LOG_NORMAL, "\tFailed to read file %s: %s", path, strerror(errno));
        break;
      }
      if (!SendBlock(s, abTransferBlock, static_cast<int>(count), meter))
        break;
    }
    file.reset();
    bDataWhole = ended && bCancelled == 0 && DrainSentData(s);
    double seconds = meter.Seconds();
    meter.Show(true);
    LogMessage(LOG_NORMAL, "\tTransmitted %ld bytes in %.2f secs, %.0f cps, transfer %s",
               meter.Total(), seconds, dCurrentCps, bDataWhole ? "succeeded" : "failed");
    result = 1;
  }
  EndCommandBusy();
  ShowProgressBar(false);
  return result;
}

int ReceiveFileData(SocketHandle s, const char *path) {
  if (s == kNoSocket || bConnected == 0)
    return 0;
  ++nCommandBusy;
  // Without a file the data is still received and counted, so the server
  // sees a normal end and the control connection stays usable.
  StdioFile file(fopen(path, "wb"));
  if (file == nullptr)
    LogFailedOpen(path);
  bool stored = file != nullptr;
  TransferMeter meter;
  ShowProgressBar(true);
  int received = 0;
  int error = 0;
  while (bCancelled == 0) {
    received = SockRecv(s, abTransferBlock, BLOCK_SIZE, 0, meter.WaitLimit());
    error = SockLastError();
    if (received < 0 && error == ETIMEDOUT && meter.KeepWaiting())
      continue;
    if (received <= 0)
      break;
    if (file != nullptr && fwrite(abTransferBlock, 1, static_cast<size_t>(received),
                                  file.get()) != static_cast<size_t>(received)) {
      LogFailedWrite(path, errno);
      stored = false;
      break;
    }
    meter.Count(received);
    if (meter.Stopped())
      break;
  }
  // The end of what was written may only reach the disk now.
  if (file != nullptr && fclose(file.release()) != 0 && stored) {
    LogFailedWrite(path, errno);
    stored = false;
  }
  bool ended = received == 0 && bCancelled == 0 && !meter.Stopped();
  bDataWhole = ended && stored;
  if (received < 0) {
    if (error != ETIMEDOUT)
      LogSocketError("recv", error);
    if (meter.Total() == 0) {
      EndCommandBusy();
      ShowProgressBar(false);
      return 0;
    }
  }
  double seconds = meter.Seconds();
  meter.Show(true);
  LogMessage(LOG_NORMAL, "\tReceived %ld bytes in %.2f secs, %.0f cps, transfer %s",
             meter.Total(), seconds, dCurrentCps, bDataWhole ? "completed" : "failed");
  EndCommandBusy();
  ShowProgressBar(false);
  return 1;
}
