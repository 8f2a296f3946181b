// The session's side of the network clients' reports: their log lines go
// into the session log, their transfers onto the progress window, and the
// kill of a run reaches them as the answer to "killed?".
#pragma once

#include <cstddef>
#include <cstdint>

extern int16_t bCancelled; // the run is being killed; sticky until the next step

// Shared with the progress window: it shows bar PROGRESS_BAR while
// bShowProgress is set, moved to the percentage of lTransferSize; on
// UM_SHOWSTATS it shows dCurrentCps.
extern int64_t lTransferSize; // expected size, for the percentage (0: unknown)
extern int16_t bShowProgress; // set by the download and upload steps around one transfer
extern double dCurrentCps;    // average characters per second of the running transfer
extern int16_t bBytesMoved;   // a transfer of this run has moved a byte: there is a rate to show
constexpr int UM_SHOWSTATS = 3009;
constexpr int PROGRESS_BAR = 212;

constexpr int TRANSFER_TEXT = 200; // the progress window's line under the steps

// What the progress window says of a running transfer: the bytes done, of
// how many when total is known (> 0), and the time left at cps.
void FormatTransferFigures(int64_t bytes, int64_t total, double cps, char *buffer, size_t size);

// Registers the session's answers with the network clients.
void UseSessionReports();
