// Schedules: named agendas run unattended at set times, as systemd user
// timers or as tagged lines of the user's crontab. What a schedule is, the
// checks on its names, the texts written for it and the reading of them
// back; the scheduler itself is in config/scheduler.h.
#pragma once

#include <cstddef>
#include <ctime>

constexpr int MAX_SCHEDULE_AGENDAS = 16;
constexpr size_t SCHEDULE_NAME_SIZE = 64;
constexpr size_t SCHEDULE_AGENDA_SIZE = 256;
// Whole unit files and crontab lines of one schedule.
constexpr size_t SCHEDULE_TEXT_SIZE = 8192;
// A crontab line cron reads whole; longer ones are refused.
constexpr size_t CRONTAB_LINE_LIMIT = 990;

enum ScheduleRepeat {
  REPEAT_ONCE,     // on one date; the schedule removes itself after it ran
  REPEAT_DAILY,
  REPEAT_WEEKDAYS, // Monday to Friday
  REPEAT_DAYS,     // the days of nDays
  REPEAT_HOURS,    // every nEveryHours hours, through the time of day
};

struct Schedule {
  char szName[SCHEDULE_NAME_SIZE];
  char szAgendas[MAX_SCHEDULE_AGENDAS][SCHEDULE_AGENDA_SIZE];
  int nAgendas;
  int nHour, nMinute;
  int nRepeat;
  int nYear, nMonth, nDay; // REPEAT_ONCE
  unsigned nDays;          // REPEAT_DAYS: bit 0 Monday ... bit 6 Sunday
  int nEveryHours;         // REPEAT_HOURS: 1, 2, 3, 4, 6, 8 or 12
  bool bPersistent;        // systemd timers: a run missed while off comes at the next start
};

// A schedule with no agenda, daily at 02:30, persistent.
void ClearSchedule(Schedule *schedule);

// Whether the schedule can be written safely; when not, message says why
// in the user's words.
bool CheckSchedule(const Schedule &schedule, char *message, size_t size);

// The schedule name by systemd-escape rules: letters, digits, ':', '_' and
// '.' (not leading) stay, '/' becomes '-', every other byte \xHH.
void EscapeUnitName(const char *name, char *buffer, size_t size);
void UnescapeUnitName(const char *escaped, char *buffer, size_t size);

// The timer's OnCalendar= expression.
void CalendarExpression(const Schedule &schedule, char *buffer, size_t size);

// The unit files of a schedule: the service runs program (an absolute path)
// once for each agenda, in order; unitDirectory is where both files live.
void ServiceUnitText(const Schedule &schedule, const char *program, const char *unitDirectory,
                     char *buffer, size_t size);
void TimerUnitText(const Schedule &schedule, char *buffer, size_t size);
// Reads a schedule back from its service file's text; false when the text
// is not one this program wrote.
bool ReadServiceUnit(const char *text, Schedule *schedule);

// The schedule's crontab line, without its line end, tagged with its name.
// False when it does not fit a crontab line.
bool CrontabLine(const Schedule &schedule, const char *program, char *buffer, size_t size);
// Whether line is a schedule's line of this program; reads it into schedule.
bool ReadCrontabLine(const char *line, Schedule *schedule);
// The tag that ends a schedule's crontab line.
void CrontabTag(const char *name, char *buffer, size_t size);

// When the schedule runs next after now, by the local clock; false when it
// never runs again.
bool NextScheduleRun(const Schedule &schedule, time_t now, time_t *next);
