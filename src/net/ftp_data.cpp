// FTP data transfers: the PORT announcement, the transfer command and its
// data connection, and the copy loops with their statistics.
#include "net/ftp_data.h"

#include "config/options_record.h"
#include "net/ftp_control.h"
#include "net/reply_reader.h"
#include "net/socket_calls.h"
#include "platform/ui/dialog.h"
#include "session/session_log.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>

SocketHandle listen_skt = kNoSocket;
SocketHandle data_skt = kNoSocket;
SockAddress saDataPeer;
char cTransferType = '\0';
int32_t lTransferSize = 0;
int16_t bShowProgress = 0;
double dCurrentCps = 0;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The original copied 4 KiB per call through the reply line's buffer; on a
// fast link that held a download to a third of what the link carries.
constexpr int BLOCK_SIZE = 65536;
char abTransferBlock[BLOCK_SIZE];

// Statistics are counted after every block, but the window is told at most
// this often, so drawing never slows a fast link.
constexpr auto SHOW_INTERVAL = milliseconds(50);

long long Milliseconds(Clock::duration span) {
  return std::chrono::duration_cast<milliseconds>(span).count();
}

void ShowProgressBar(bool show) {
  if (bShowProgress != 0 && hwndProgress != nullptr)
    ShowItem(hwndProgress, PROGRESS_BAR, show);
}

// Bytes, time and rate of one copy, what the progress window is told, and
// the watch that drops a transfer that stays below the user's minimum rate
// (so a stalled transfer cannot hang a night's batch run).
class TransferMeter {
public:
  TransferMeter() : start_(Clock::now()), lowSince_(start_), lastShown_(start_) {}

  void Count(int bytes) {
    long before = total_;
    total_ += bytes;
    Clock::time_point now = Clock::now();
    elapsed_ = Milliseconds(now - start_);
    if (elapsed_ < 1)
      elapsed_ = 1;
    dCurrentCps = total_ * 1000.0 / static_cast<double>(elapsed_);
    NoteRate(before);
    Show(false);
  }

  // Before each receive or send: limits its wait to the moment the
  // transfer would be dropped; false when that moment has passed.
  bool LimitWait() {
    if (!Watching())
      return true;
    long long left = Milliseconds(DropTime() - Clock::now());
    if (left <= 0) {
      Drop();
      return false;
    }
    SockSetWaitLimit(left);
    return true;
  }

  // After the call; error is the failed call's error number.
  void EndWait(bool failed, int error) {
    if (!Watching())
      return;
    SockSetWaitLimit(0);
    if (failed && error == ETIMEDOUT)
      Drop();
  }

  bool Dropped() const { return dropped_; }
  long Total() const { return total_; }

  // The figures of the statistics line: those of the last block.
  double Seconds() {
    if (total_ == 0) {
      dCurrentCps = 0;
      return 0;
    }
    return static_cast<double>(elapsed_) * 0.001;
  }

  void Show(bool always) {
    Clock::time_point now = Clock::now();
    if (!always && now - lastShown_ < SHOW_INTERVAL)
      return;
    lastShown_ = now;
    if (hwndProgress == nullptr)
      return;
    if (bShowProgress != 0 && lTransferSize > 0)
      SetProgress(hwndProgress, PROGRESS_BAR, static_cast<int>(total_ * 100LL / lTransferSize));
    PostDialogMessage(hwndProgress, UM_SHOWSTATS);
  }

private:
  static bool Watching() {
    return Options.DropOnLow != 0 && Options.nDropCPS > 0 && Options.nDropSeconds > 0;
  }

  // When the average went below the minimum, the time is kept; nothing
  // moved yet counts as below from the start.
  void NoteRate(long before) {
    if (!Watching())
      return;
    if (dCurrentCps >= Options.nDropCPS) {
      low_ = false;
    } else if (!low_) {
      low_ = true;
      lowSince_ = start_ + milliseconds(before * 1000L / Options.nDropCPS);
    }
  }

  // While nothing arrives, the average sinks; it is below the minimum from
  // the moment total / elapsed passes under it.
  Clock::time_point DropTime() const {
    Clock::time_point below =
        low_ ? lowSince_ : start_ + milliseconds(total_ * 1000L / Options.nDropCPS);
    return below + std::chrono::seconds(Options.nDropSeconds);
  }

  void Drop() {
    if (dropped_)
      return;
    dropped_ = true;
    LogMessage(LOG_NORMAL, "\tTransfer dropped: below %d cps for %d seconds", Options.nDropCPS,
               Options.nDropSeconds);
  }

  Clock::time_point start_;
  long total_ = 0;
  long long elapsed_ = 0;
  bool low_ = true;
  bool dropped_ = false;
  Clock::time_point lowSince_;
  Clock::time_point lastShown_;
};

void LogFailedOpen(const char *path) {
  LogMessage(LOG_NORMAL, "\tFailed to open file %s (%u)", path, static_cast<unsigned>(errno));
}

// The server connects to us; the reply time-out guards the wait.
bool AcceptDataConnection() {
  StartReplyTimer();
  data_skt = SockAccept(listen_skt, &saDataPeer);
  int error = SockLastError();
  StopReplyTimer();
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
  if (upload) {
    // A missing local file must never replace the server's copy by an
    // empty one: nothing is sent.
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
      LogFailedOpen(path);
      return 0;
    }
    fclose(file);
  }
  SendTransferType(ctrl, type);
  listen_skt = OpenDataPort(ctrl);
  // 150 (vsftpd) and 125 (pyftpdlib) both say the server is about to connect.
  if (listen_skt != kNoSocket && SendCommand(ctrl, "%s", command) == 1 &&
      AcceptDataConnection()) {
    if (upload) {
      SendFileData(data_skt, path);
    } else {
      ReceiveFileData(data_skt, path);
      // A kill may have closed it meanwhile.
      if (data_skt != kNoSocket && SockShutdown(data_skt, SOCK_SHUT_BOTH) < 0)
        LogSocketError("Shutdown", SockLastError());
    }
    data_skt = ReleaseSocket(data_skt);
    return GetReply(ctrl);
  }
  listen_skt = ReleaseSocket(listen_skt);
  return 0;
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

int SendFileData(SocketHandle s, const char *path) {
  if (s == kNoSocket || bConnected == 0)
    return 0;
  ++nCommandBusy;
  std::error_code unknown;
  auto size = std::filesystem::file_size(path, unknown);
  lTransferSize = unknown ? 0 : static_cast<int32_t>(size);
  ShowProgressBar(true);
  int result = 0;
  FILE *file = fopen(path, "rb");
  if (file == nullptr) {
    LogFailedOpen(path);
  } else {
    TransferMeter meter;
    while (bCancelled == 0 && meter.LimitWait()) {
      size_t count = fread(abTransferBlock, 1, BLOCK_SIZE, file);
      if (count == 0)
        break;
      int sent = SendData(s, abTransferBlock, static_cast<int>(count));
      meter.EndWait(sent != static_cast<int>(count), SockLastError());
      if (sent != static_cast<int>(count))
        break;
      meter.Count(sent);
    }
    fclose(file);
    double seconds = meter.Seconds();
    meter.Show(true);
    LogMessage(LOG_NORMAL, "\tTransmitted %ld bytes in %.2f secs, %.0f cps, transfer %s",
               meter.Total(), seconds, dCurrentCps,
               bCancelled != 0 || meter.Dropped() ? "failed" : "succeeded");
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
  StopReplyTimer(); // the data itself has no time-out: only a kill ends a stalled transfer
  // Without a file the data is still received and counted, so the server
  // sees a normal end and the control connection stays usable.
  FILE *file = fopen(path, "wb");
  if (file == nullptr)
    LogFailedOpen(path);
  TransferMeter meter;
  ShowProgressBar(true);
  int received = 0;
  int error = 0;
  while (bCancelled == 0 && meter.LimitWait()) {
    received = SockRecv(s, abTransferBlock, BLOCK_SIZE, 0);
    error = SockLastError();
    meter.EndWait(received < 0, error);
    if (received <= 0)
      break;
    if (file != nullptr)
      fwrite(abTransferBlock, 1, static_cast<size_t>(received), file);
    meter.Count(received);
  }
  if (file != nullptr)
    fclose(file);
  if (received < 0) {
    if (!meter.Dropped())
      LogSocketError("recv", error);
    if (meter.Total() == 0) {
      EndCommandBusy();
      ShowProgressBar(false);
      return 0;
    }
  }
  double seconds = meter.Seconds();
  meter.Show(true);
  bool completed = file != nullptr && bCancelled == 0 && !meter.Dropped();
  LogMessage(LOG_NORMAL, "\tReceived %ld bytes in %.2f secs, %.0f cps, transfer %s",
             meter.Total(), seconds, dCurrentCps, completed ? "completed" : "failed");
  EndCommandBusy();
  ShowProgressBar(false);
  return 1;
}
