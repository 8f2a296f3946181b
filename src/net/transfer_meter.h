// The statistics and stall limits of one data transfer: bytes, time and
// rate for the progress window and the statistics line, and the end of a
// transfer that has stopped moving. Shared by the FTP and web transfers.
#pragma once

#include "config/options_record.h"
#include "net/net_reports.h"

#include <chrono>

namespace transfer_meter {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Statistics are counted after every block, but the window is told at most
// this often, so drawing never slows a fast link.
constexpr auto SHOW_INTERVAL = milliseconds(50);

// The minimum rate is measured over the last nDropSeconds in this many
// slices; a window longer than this many seconds gets wider slices.
constexpr int DROP_SLICES = 64;

inline long long Milliseconds(Clock::duration span) {
  return std::chrono::duration_cast<milliseconds>(span).count();
}

// The rate of the last nDropSeconds, kept in slices of time, and the drop
// of a transfer that stays below the user's minimum over that window: a
// transfer that has been fast for an hour and then stalls is dropped after
// nDropSeconds, not after its average has sunk.
class RateWindow {
public:
  explicit RateWindow(Clock::time_point start) : start_(start) {
    long long window = Options.nDropSeconds * 1000LL;
    sliceMs_ = window <= DROP_SLICES * 1000LL ? 1000 : (window + DROP_SLICES - 1) / DROP_SLICES;
    slices_ = static_cast<int>((window + sliceMs_ - 1) / sliceMs_);
  }

  static bool Watching() {
    return Options.DropOnLow != 0 && Options.nDropCPS > 0 && Options.nDropSeconds > 0;
  }

  // Moves the window up to now; true when a whole window lies behind and
  // carried less than the minimum.
  bool BelowMinimum(Clock::time_point now) {
    long long slice = Milliseconds(now - start_) / sliceMs_;
    bool below = false;
    while (current_ < slice) {
      ++current_;
      bytes_[current_ % RING] = 0;
      below = below || WindowBelowMinimum();
    }
    return below;
  }

  void Add(long bytes) { bytes_[current_ % RING] += bytes; }

  // Milliseconds to the next slice's start, when the window is looked at.
  long long UntilNextSlice(Clock::time_point now) const {
    long long next = (current_ + 1) * sliceMs_ - Milliseconds(now - start_);
    return next < 1 ? 1 : next;
  }

private:
  // The slices before the current one, once there are enough of them.
  bool WindowBelowMinimum() const {
    if (current_ < slices_)
      return false;
    long long sum = 0;
    for (int i = 1; i <= slices_; ++i)
      sum += bytes_[(current_ - i) % RING];
    return sum * 1000 < static_cast<long long>(Options.nDropCPS) * slices_ * sliceMs_;
  }

  Clock::time_point start_;
  long long sliceMs_ = 1000;
  int slices_ = 1;
  long long current_ = 0;
  // The window's slices and the current one, which is still filling.
  static constexpr int RING = DROP_SLICES + 1;
  long bytes_[RING] = {};
};

// Bytes, time and rate of one copy, what the progress window is told, and
// the limits that end a transfer that has stopped moving: no byte for the
// user's time-out, or less than the minimum rate over the drop window (so a
// stalled transfer cannot hang a night's batch run).
class TransferMeter {
public:
  // startOffset: bytes of the file already there before this transfer (a
  // resumed download), for the percentage.
  explicit TransferMeter(int64_t startOffset = 0)
      : startOffset_(startOffset), start_(Clock::now()), lastMoved_(start_), lastShown_(start_),
        window_(start_) {}

  void Count(int bytes) {
    total_ += bytes;
    Clock::time_point now = Clock::now();
    lastMoved_ = now;
    elapsed_ = Milliseconds(now - start_);
    if (elapsed_ < 1)
      elapsed_ = 1;
    cps_ = total_ * 1000.0 / static_cast<double>(elapsed_);
    if (RateWindow::Watching()) {
      if (window_.BelowMinimum(now))
        Drop();
      window_.Add(bytes);
    }
    Show(false);
  }

  // The limit of the next receive or send in milliseconds (0: none): the
  // rest of the idle time, or less so that the rate window is looked at.
  int64_t WaitLimit() const {
    Clock::time_point now = Clock::now();
    long long limit = 0;
    if (Options.nTimeout > 0) {
      limit = Options.nTimeout * 1000LL - Milliseconds(now - lastMoved_);
      if (limit < 1)
        limit = 1;
    }
    if (RateWindow::Watching()) {
      long long slice = window_.UntilNextSlice(now);
      if (limit == 0 || slice < limit)
        limit = slice;
    }
    return limit;
  }

  // After a wait that ran out its limit: whether the transfer goes on.
  bool KeepWaiting() {
    Clock::time_point now = Clock::now();
    if (Options.nTimeout > 0 && now - lastMoved_ >= std::chrono::seconds(Options.nTimeout)) {
      stopped_ = true;
      NetLog(LOG_NORMAL, "\tNo data for %d seconds, transfer stopped", Options.nTimeout);
      return false;
    }
    if (RateWindow::Watching() && window_.BelowMinimum(now))
      Drop();
    return !stopped_;
  }

  bool Stopped() const { return stopped_; }
  int64_t Total() const { return total_; }
  // Average characters per second, as of the last block.
  double Cps() const { return cps_; }

  // The figures of the statistics line: those of the last block.
  double Seconds() {
    if (total_ == 0) {
      cps_ = 0;
      return 0;
    }
    return static_cast<double>(elapsed_) * 0.001;
  }

  void Show(bool always) {
    Clock::time_point now = Clock::now();
    if (!always && now - lastShown_ < SHOW_INTERVAL)
      return;
    lastShown_ = now;
    NetTransferProgress(startOffset_ + total_, cps_);
  }

private:
  void Drop() {
    if (stopped_)
      return;
    stopped_ = true;
    NetLog(LOG_NORMAL, "\tTransfer dropped: below %d cps for %d seconds", Options.nDropCPS,
               Options.nDropSeconds);
  }

  int64_t startOffset_;
  Clock::time_point start_;
  Clock::time_point lastMoved_;
  int64_t total_ = 0;
  long long elapsed_ = 0;
  double cps_ = 0;
  bool stopped_ = false;
  Clock::time_point lastShown_;
  RateWindow window_;
};

} // namespace transfer_meter

using transfer_meter::TransferMeter;
