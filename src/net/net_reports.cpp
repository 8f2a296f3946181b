// The registered reports of the network clients.
#include "net/net_reports.h"

namespace {

// Value-initialised, so every pointer starts null. Each function below tests its own pointer
// before the call, which lets a session register some reports and leave others null.
NetReports reports{};

} // namespace

// Copies the whole struct: a later registration replaces every pointer, and one left null switches
// that report off.
void RegisterNetReports(const NetReports &registered) { reports = registered; }

void NetLog(int16_t level, const char *format, ...) {
  if (reports.pfnLog == nullptr)
    return;
  va_list args;
  va_start(args, format);
  // The registered function does the formatting; args must not be read again after it.
  reports.pfnLog(level, format, args);
  va_end(args);
}

void NetTransferBegun(int64_t size) {
  if (reports.pfnTransferBegun != nullptr)
    reports.pfnTransferBegun(size);
}

void NetTransferProgress(int64_t bytes, double cps) {
  if (reports.pfnTransferProgress != nullptr)
    reports.pfnTransferProgress(bytes, cps);
}

void NetTransferEnded() {
  if (reports.pfnTransferEnded != nullptr)
    reports.pfnTransferEnded();
}

bool NetKilled() { return reports.pfnKilled != nullptr && reports.pfnKilled(); }

void NetSizeAnnounced(int64_t size) {
  if (reports.pfnSizeAnnounced != nullptr)
    reports.pfnSizeAnnounced(size);
}

bool NetAskYesNo(const char *question) {
  return reports.pfnAskYesNo != nullptr && reports.pfnAskYesNo(question);
}
