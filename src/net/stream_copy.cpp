// The receive loop of downloads and web pages.
#include "net/stream_copy.h"

#include "config/stdio_file.h"
#include "net/net_reports.h"
#include "net/socket_calls.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// 64 KiB per call: fewer system calls keep a fast link busy, and a slow one
// still sees progress every block.
constexpr int BLOCK_SIZE = 65536;
char abStreamBlock[BLOCK_SIZE];

void LogFailedWrite(const char *path, int error) {
  NetLog(LOG_NORMAL, "\tFailed to write file %s: %s", path, strerror(error));
}

// Writes and counts one block; false when the copy ends here.
bool TakeBlock(IncomingStream &in, const char *data, int count, TransferMeter &meter) {
  if (in.lExpected >= 0 && count > in.lExpected - in.lReceived)
    count = static_cast<int>(in.lExpected - in.lReceived); // a sender that sends more than it said
  if (count <= 0)
    return true;
  size_t length = static_cast<size_t>(count);
  if (in.file != nullptr && fwrite(data, 1, length, in.file) != length) {
    LogFailedWrite(in.szPath, errno);
    in.bStored = false;
    return false;
  }
  in.lReceived += count;
  meter.Count(count);
  return !meter.Stopped();
}

} // namespace

void LogFailedOpen(const char *path) {
  NetLog(LOG_NORMAL, "\tFailed to open file %s (%u)", path, static_cast<unsigned>(errno));
}

// Only a regular file the program can read is sent: a directory opens for
// reading on this system and would go out as an empty file, replacing the
// server's copy, and opening a pipe would wait for a writer.
bool UploadableFile(const char *path) {
  std::error_code error;
  std::filesystem::file_type type = std::filesystem::status(path, error).type();
  if (type != std::filesystem::file_type::regular &&
      type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none) {
    NetLog(LOG_NORMAL, "\t%s is not a regular file, not uploaded", path);
    return false;
  }
  StdioFile file(fopen(path, "rb"));
  if (file == nullptr) {
    LogFailedOpen(path);
    return false;
  }
  return true;
}

void BeginIncomingStream(IncomingStream &in, TransferMeter &) {
  in.bStored = in.file != nullptr;
  in.lReceived = 0;
  in.nRecvError = 0;
  NetTransferBegun(in.lExpected > 0 ? in.lStartOffset + in.lExpected : 0);
}

bool FeedIncomingStream(IncomingStream &in, TransferMeter &meter, const char *data, int count) {
  return TakeBlock(in, data, count, meter);
}

void EndIncomingStream(IncomingStream &in, TransferMeter &meter, bool complete) {
  in.bEnded = complete && !NetKilled() && !meter.Stopped();
  in.dSeconds = meter.Seconds();
  in.dCps = meter.Cps();
  meter.Show(true);
}

void ReceiveIncomingStream(IncomingStream &in) {
  TransferMeter meter(in.lStartOffset);
  BeginIncomingStream(in, meter);
  bool closed = false;
  bool going = in.nPending <= 0 || TakeBlock(in, in.pending, in.nPending, meter);
  while (going && !NetKilled()) {
    if (in.lExpected >= 0 && in.lReceived == in.lExpected)
      break;
    int want = BLOCK_SIZE;
    if (in.lExpected >= 0 && in.lExpected - in.lReceived < want)
      want = static_cast<int>(in.lExpected - in.lReceived);
    int received = NetRecv(in.s, abStreamBlock, want, 0, meter.WaitLimit());
    if (received < 0 && NetLastError() == ETIMEDOUT && meter.KeepWaiting())
      continue;
    if (received < 0) {
      in.nRecvError = NetLastError();
      if (in.nRecvError != ETIMEDOUT)
        LogSocketError("recv", in.nRecvError);
      break;
    }
    if (received == 0) {
      closed = true;
      break;
    }
    going = TakeBlock(in, abStreamBlock, received, meter);
  }
  EndIncomingStream(in, meter, in.lExpected >= 0 ? in.lReceived == in.lExpected : closed);
}

bool FinishIncomingStream(IncomingStream &in) {
  if (in.file != nullptr && fclose(in.file) != 0 && in.bStored) {
    LogFailedWrite(in.szPath, errno);
    in.bStored = false;
  }
  in.file = nullptr;
  bool whole = in.bEnded && in.bStored;
  if (in.nRecvError == 0 || in.lReceived > 0)
    NetLog(LOG_NORMAL, "\tReceived %lld bytes in %.2f secs, %.0f cps, transfer %s",
           static_cast<long long>(in.lReceived), in.dSeconds, in.dCps,
           whole ? "completed" : "failed");
  NetTransferEnded();
  return whole;
}

void LogSentData(TransferMeter &meter, bool whole) {
  double seconds = meter.Seconds();
  meter.Show(true);
  NetLog(LOG_NORMAL, "\tTransmitted %lld bytes in %.2f secs, %.0f cps, transfer %s",
         static_cast<long long>(meter.Total()), seconds, meter.Cps(),
         whole ? "succeeded" : "failed");
}

bool PutFileInPlace(const char *beside, const char *target) {
  std::error_code error;
  std::filesystem::rename(beside, target, error);
  if (!error)
    return true;
  NetLog(LOG_NORMAL, "\tFailed to rename %s to %s: %s", beside, target, error.message().c_str());
  return false;
}
