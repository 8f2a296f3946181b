// SFTP downloads through the shared receive copy.
#include "net/sftp_transfer.h"

#include "config/log_levels.h"
#include "config/options_record.h"
#include "config/stdio_file.h"
#include "net/net_reports.h"
#include "net/transfer_meter.h"
#include "platform/text/bounded_text.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace {

// One read's worth: several requests in flight (see the SSH layer), and few
// enough calls that the progress window keeps up.
constexpr int SFTP_BLOCK_SIZE = 1 << 20;
char abSftpBlock[SFTP_BLOCK_SIZE];
// Uploads go out in smaller blocks: the meter counts a block once it is
// written, and the progress window and the rate limit need the news often.
constexpr size_t SFTP_SEND_SIZE = 256 * 1024;

int64_t ExchangeLimit() { return Options.nTimeout * 1000LL; }

} // namespace

bool SftpReceiveFile(SftpLink *link, const char *remote, IncomingStream &in) {
  char reason[256] = "";
  SshFile f = SshOpenRead(link->hSsh, remote, static_cast<uint64_t>(in.lStartOffset),
                          ExchangeLimit(), reason, sizeof reason);
  if (f == kNoSshFile) {
    NetLog(LOG_NORMAL, "\tSFTP: Can't read %s (%s)", remote, reason);
    return false;
  }
  TransferMeter meter(in.lStartOffset);
  BeginIncomingStream(in, meter);
  bool ended = false;
  int64_t served = 0; // by the server, which may be more than announced
  while (!NetKilled()) {
    // The idle limit is the time-out: a read restarts it with every answer.
    int64_t got = SshRead(link->hSsh, f, abSftpBlock, sizeof abSftpBlock, ExchangeLimit());
    if (got < 0) {
      in.nRecvError = SshLastError();
      if (in.nRecvError != ETIMEDOUT && in.nRecvError != EINTR)
        NetLog(LOG_NORMAL, "\tSFTP: Reading %s failed", remote);
      break;
    }
    if (got == 0) {
      ended = true;
      break;
    }
    served += got;
    if (in.lExpected >= 0 && served > in.lExpected)
      break;
    if (!FeedIncomingStream(in, meter, abSftpBlock, static_cast<int>(got)))
      break;
  }
  // A file that grew or shrank since its size was read is not the one
  // announced.
  bool whole = ended && (in.lExpected < 0 || served == in.lExpected);
  EndIncomingStream(in, meter, whole);
  if (SshUsable(link->hSsh))
    SshCloseFile(link->hSsh, f, ExchangeLimit());
  else
    SshCloseFile(link->hSsh, f, 0);
  return in.bEnded && in.bStored;
}

namespace {

// Writes the file's blocks until its end; false when the copy stopped.
bool SendBlocks(SftpLink *link, SshFile f, FILE *file, const char *path, TransferMeter &meter) {
  while (!NetKilled()) {
    size_t count = fread(abSftpBlock, 1, SFTP_SEND_SIZE, file);
    if (count == 0) {
      if (ferror(file) == 0)
        return true;
      NetLog(LOG_NORMAL, "\tFailed to read file %s: %s", path, strerror(errno));
      return false;
    }
    if (!SshWrite(link->hSsh, f, abSftpBlock, count, ExchangeLimit())) {
      if (SshLastError() == ETIMEDOUT)
        NetLog(LOG_NORMAL, "\tNo data for %d seconds, transfer stopped", Options.nTimeout);
      return false;
    }
    meter.Count(static_cast<int>(count));
    if (meter.Stopped())
      return false;
  }
  return false;
}

} // namespace

bool SftpSendFile(SftpLink *link, const char *path, const char *remote) {
  if (!UploadableFile(path))
    return false;
  StdioFile file(fopen(path, "rb"));
  if (file == nullptr) {
    LogFailedOpen(path);
    return false;
  }
  char reason[256] = "";
  SshFile f = SshOpenWrite(link->hSsh, remote, ExchangeLimit(), reason, sizeof reason);
  if (f == kNoSshFile) {
    NetLog(LOG_NORMAL, "\tSFTP: Can't write %s (%s)", remote, reason);
    return false;
  }
  std::error_code unknown;
  auto size = std::filesystem::file_size(path, unknown);
  NetTransferBegun(unknown ? 0 : static_cast<int64_t>(size));
  TransferMeter meter;
  bool sent = SendBlocks(link, f, file.get(), path, meter);
  // The server's answer to the close says whether it kept what it got.
  bool kept = SshUsable(link->hSsh) ? SshCloseFile(link->hSsh, f, ExchangeLimit())
                                    : SshCloseFile(link->hSsh, f, 0);
  bool whole = sent && kept && !NetKilled();
  LogSentData(meter, whole);
  NetTransferEnded();
  return whole;
}

bool SftpAttributes(SftpLink *link, const char *remote, SshEntry *entry) {
  char reason[256] = "";
  if (SshStat(link->hSsh, remote, entry, ExchangeLimit(), reason, sizeof reason))
    return true;
  NetLog(LOG_NORMAL, "\tSFTP: No such file or directory %s (%s)", remote, reason);
  return false;
}

void FormatModifiedTime(int64_t seconds, char *text, size_t size) {
  time_t time = static_cast<time_t>(seconds);
  tm utc{};
  if (gmtime_r(&time, &utc) == nullptr || strftime(text, size, "%Y%m%d%H%M%S", &utc) == 0)
    CopyText(text, size, "");
}

bool FormatEntryFacts(const SshEntry &entry, char *line, size_t size) {
  const char *type = nullptr;
  switch (entry.kind) {
  case SshKind::File:
    type = "file";
    break;
  case SshKind::Directory:
    type = "dir";
    break;
  case SshKind::Link:
    type = "OS.unix=slink";
    break;
  case SshKind::Other:
    return false;
  }
  if (entry.szName[0] == '\0' || strpbrk(entry.szName, "\r\n") != nullptr)
    return false;
  char modify[16];
  FormatModifiedTime(entry.modified, modify, sizeof modify);
  return FormatText(line, size, "type=%s;size=%llu;modify=%s; %s", type,
                    static_cast<unsigned long long>(entry.size), modify, entry.szName);
}

bool SftpWriteListing(SftpLink *link, const char *directory, FILE *listing) {
  char reason[256] = "";
  bool written = true;
  bool read = SshListDirectory(
      link->hSsh, directory,
      [listing, &written](const SshEntry &entry) {
        char line[sizeof entry.szName + 96];
        if (FormatEntryFacts(entry, line, sizeof line))
          written = fprintf(listing, "%s\n", line) > 0;
        return written;
      },
      ExchangeLimit(), reason, sizeof reason);
  if (!read && written)
    NetLog(LOG_NORMAL, "\tSFTP: Can't list %s (%s)", directory, reason);
  return read && written;
}
