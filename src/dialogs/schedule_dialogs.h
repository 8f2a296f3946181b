// The schedule of a Later run, and the list of scheduled runs.
#pragma once

#include "config/schedules.h"

struct UiWindow;

// Edits schedule and saves it in place of the schedule named replacing
// (null for a new one). 1 when saved, 0 when cancelled.
int RunScheduleDialog(UiWindow *owner, Schedule *schedule, const char *replacing);

// Every schedule with its agendas, next run and last run; change and remove.
int RunScheduledRunsDialog(UiWindow *owner);
