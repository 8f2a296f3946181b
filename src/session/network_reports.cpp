// What the network clients report, turned into log lines and the progress
// window's bar and average.
#include "session/network_reports.h"

#include "config/program_state.h"
#include "net/net_reports.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/text/bounded_text.h"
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
  char figures[96];
  FormatTransferFigures(bytes, bShowProgress != 0 ? lTransferSize : 0, cps, figures,
                        sizeof figures);
  SetItemText(hwndProgress, TRANSFER_TEXT, figures);
  PostDialogMessage(hwndProgress, UM_SHOWSTATS);
}

void ShowTransferEnded() {
  if (hwndProgress != nullptr) {
    if (bShowProgress != 0)
      ShowItem(hwndProgress, PROGRESS_BAR, false);
    SetItemText(hwndProgress, TRANSFER_TEXT, "");
  }
  bShowProgress = 0;
}

// "12 s", "4 min 05 s", "2 h 07 min": as exact as a guess deserves.
void FormatDuration(int64_t seconds, char *buffer, size_t size) {
  if (seconds < 60)
    FormatText(buffer, size, "%lld s", static_cast<long long>(seconds));
  else if (seconds < 3600)
    FormatText(buffer, size, "%lld min %02lld s", static_cast<long long>(seconds / 60),
               static_cast<long long>(seconds % 60));
  else
    FormatText(buffer, size, "%lld h %02lld min", static_cast<long long>(seconds / 3600),
               static_cast<long long>(seconds % 3600 / 60));
}

bool RunKilled() { return bCancelled != 0; }

void TakeAnnouncedSize(int64_t size) {
  if (bShowProgress != 0 && lTransferSize <= 0)
    lTransferSize = size;
}

// A batch run asks nobody: its answer is No.
bool AskUser(const char *question) {
  if (bExitAfterConnect != 0 || bNoDisplay)
    return false;
  return AskYesNo("%s", question);
}

} // namespace

void UseSessionReports() {
  RegisterNetReports(NetReports{LogNetLine, ShowTransferBegun, ShowTransferProgress,
                                ShowTransferEnded, RunKilled, TakeAnnouncedSize, AskUser});
}

void FormatTransferFigures(int64_t bytes, int64_t total, double cps, char *buffer, size_t size) {
  if (total <= 0 || bytes > total) {
    FormatText(buffer, size, "%lld bytes", static_cast<long long>(bytes));
    return;
  }
  FormatText(buffer, size, "%lld of %lld bytes", static_cast<long long>(bytes),
             static_cast<long long>(total));
  if (cps < 1)
    return;
  char left[32];
  FormatDuration(static_cast<int64_t>(static_cast<double>(total - bytes) / cps + 0.5), left,
                 sizeof left);
  AppendFormat(buffer, size, ", %s left", left);
}
