// What the network clients tell the session while they work (log lines,
// the begin, progress and end of a transfer) and the one thing they ask it
// (whether the run is being killed). The session registers its answers;
// the clients never reach into its windows or files themselves.
#pragma once

#include "config/log_levels.h"

#include <cstdarg>
#include <cstdint>

struct NetReports {
  void (*pfnLog)(int16_t level, const char *format, va_list args);
  // size: what the client knows the transfer will carry, 0 when unknown.
  void (*pfnTransferBegun)(int64_t size);
  // bytes: of the file so far, a resumed part included; cps: the average.
  void (*pfnTransferProgress)(int64_t bytes, double cps);
  void (*pfnTransferEnded)();
  bool (*pfnKilled)();
  // The size a server gave for the transfer it is about to make, which a
  // step that knows none may measure against.
  void (*pfnSizeAnnounced)(int64_t size);
  // A question for the user (an unknown host key); null, or no answer,
  // in a run nobody watches: the answer is then No.
  bool (*pfnAskYesNo)(const char *question);
};

// Until one is registered, nothing is reported and nothing is killed.
void RegisterNetReports(const NetReports &reports);

void NetLog(int16_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void NetTransferBegun(int64_t size);
void NetTransferProgress(int64_t bytes, double cps);
void NetTransferEnded();
bool NetKilled();
void NetSizeAnnounced(int64_t size);
bool NetAskYesNo(const char *question);
