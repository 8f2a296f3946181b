// The Connection Progress window: the clock of a run, its scheduled steps,
// its log, the average rate and the Kill and Close buttons.
#pragma once

#include <cstddef>
#include <cstdint>

struct UiWindow;

extern int16_t bRunFinished;  // the run has ended or was killed
extern double dLastShownCps;  // the average last shown, kept across runs

// Opens the window over owner and runs the agendas in it; returns when it
// has closed.
void RunProgressWindow(UiWindow *owner);

// The Kill button's work for a kill from outside the window, such as a
// batch run's termination signal; nothing when the run is already ending.
// False when no run is open.
bool KillRunningSession();

// The average as the window shows it: no decimals, right-aligned by a run
// of blanks chosen by the value's size.
void FormatCps(double cps, char *buffer, size_t size);
