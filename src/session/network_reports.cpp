// What the network clients report, turned into log lines and the progress
// window's bar and average.
#include "session/network_reports.h"

#include "net/net_reports.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "session/session_log.h"

int16_t bCancelled = 0;
int64_t lTransferSize = 0;
int16_t bShowProgress = 0;
double dCurrentCps = 0;
int16_t bBytesMoved = 0;

namespace {

void LogNetLine(int16_t level, const char *format, va_list args) {
  LogMessageV(level, format, args);
}

// A size the client knows (a web page's length, an upload's file) is the
// one to measure against; a download's comes from its step.
void ShowTransferBegun(int64_t size) {
  if (size > 0) {
    lTransferSize = size;
    bShowProgress = 1;
  }
  if (bShowProgress != 0 && hwndProgress != nullptr)
    ShowItem(hwndProgress, PROGRESS_BAR, true);
}

void ShowTransferProgress(int64_t bytes, double cps) {
  dCurrentCps = cps;
  if (cps > 0)
    bBytesMoved = 1;
  if (hwndProgress == nullptr)
    return;
  if (bShowProgress != 0 && lTransferSize > 0)
    SetProgress(hwndProgress, PROGRESS_BAR, static_cast<int>(bytes * 100 / lTransferSize));
  PostDialogMessage(hwndProgress, UM_SHOWSTATS);
}

void ShowTransferEnded() {
  if (bShowProgress != 0 && hwndProgress != nullptr)
    ShowItem(hwndProgress, PROGRESS_BAR, false);
  bShowProgress = 0;
}

bool RunKilled() { return bCancelled != 0; }

} // namespace

void UseSessionReports() {
  RegisterNetReports(NetReports{LogNetLine, ShowTransferBegun, ShowTransferProgress,
                                ShowTransferEnded, RunKilled});
}
