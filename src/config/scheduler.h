// The scheduler that runs the schedules: systemd's user instance when it
// answers, the user's crontab otherwise. Both hold every schedule of the
// program; nothing else keeps a copy that could disagree with them.
#pragma once

#include "config/schedules.h"

#include <cstddef>

enum SchedulerKind { SCHEDULER_FIND, SCHEDULER_SYSTEMD, SCHEDULER_CRON };

// Which scheduler to use; SCHEDULER_FIND asks systemctl --user once.
extern int nSchedulerKind;
// The user whose crontab holds the schedules (crontab -u); empty: the
// user running the program.
extern char szCrontabUser[64];
// The program file a schedule runs; empty: the running program's own.
extern char szScheduledProgram[1024];

// SCHEDULER_SYSTEMD or SCHEDULER_CRON, settled on first use.
int ActiveScheduler();

// $XDG_CONFIG_HOME/systemd/user (by default ~/.config/systemd/user).
void UserUnitDirectory(char *buffer, size_t size);

// Checks the schedule and puts it in place of the schedule named
// replacing (none when null or empty). False with the reason in message
// when it was not saved.
bool SaveSchedule(const Schedule &schedule, const char *replacing, char *message, size_t size);
// Takes the named schedule out; false with the reason in message.
bool RemoveSchedule(const char *name, char *message, size_t size);
// Reads up to most schedules; returns how many.
int ListSchedules(Schedule *schedules, int most);
// When the schedule runs next, as "YYYY-MM-DD HH:MM", or "-" when never.
void ScheduleNextRunText(const Schedule &schedule, char *buffer, size_t size);
