// Schedules as the tests build them.
#pragma once

#include "config/schedules.h"
#include "platform/text/bounded_text.h"

#include <initializer_list>
#include <string>

// Builds a schedule in one expression and turns its agendas into one comparable text. Clearing
// comes first, so fields without an argument hold their defaults until the test sets them.
inline Schedule MakeSchedule(const char *name, std::initializer_list<const char *> agendas,
                             int repeat, int hour, int minute) {
  Schedule schedule;
  ClearSchedule(&schedule);
  CopyText(schedule.szName, name);
  for (const char *agenda : agendas)
    CopyText(schedule.szAgendas[schedule.nAgendas++], agenda);
  schedule.nRepeat = repeat;
  schedule.nHour = hour;
  schedule.nMinute = minute;
  return schedule;
}

// Puts a bar between agendas only: Daily and Mail give "Daily|Mail", none gives an empty text.
inline std::string AgendasOf(const Schedule &schedule) {
  std::string agendas;
  for (int n = 0; n < schedule.nAgendas; ++n)
    agendas += std::string(n > 0 ? "|" : "") + schedule.szAgendas[n];
  return agendas;
}
