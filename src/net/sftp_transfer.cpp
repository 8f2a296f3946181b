// SFTP downloads through the shared receive copy.
#include "net/sftp_transfer.h"

#include "config/log_levels.h"
#include "config/options_record.h"
#include "net/net_reports.h"
#include "net/transfer_meter.h"

#include <cerrno>

namespace {

// One read's worth: several requests in flight (see the SSH layer), and few
// enough calls that the progress window keeps up.
constexpr int SFTP_BLOCK_SIZE = 1 << 20;
char abSftpBlock[SFTP_BLOCK_SIZE];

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
