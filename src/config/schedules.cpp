// Schedules and their texts: the unit files of a systemd user timer and the
// tagged crontab line, written so that no name a user typed is ever read as
// anything but itself, and read back the same way.
#include "config/schedules.h"

#include "platform/profile/file_names.h"
#include "platform/text/bounded_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A Schedule becomes text for one of two schedulers, and that text is parsed back into a Schedule.
// CheckSchedule comes before any writing, because the writers divide by nEveryHours and put names
// straight onto lines. For systemd, ServiceUnitText and TimerUnitText write a pair of files, and
// ReadServiceUnit reads back the private section of the service file. For cron, CrontabLine writes
// one line ending in the tag from CrontabTag, by which ReadCrontabLine recognises it.
// NextScheduleRun works out the coming run from the fields alone, asking neither scheduler.
constexpr size_t DATA_PATH_SIZE = 1024;

// The index is the bit number in nDays, so Monday must stay first.
const char *const DAY_NAMES[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
// Indexed by ScheduleRepeat, so the order must follow that enum. ServiceUnitText writes these
// words and ReadServiceUnit looks them up, so changing one makes saved files with the old word
// read as daily.
const char *const REPEAT_WORDS[] = {"once", "daily", "weekdays", "days", "hours"};
// Each value divides 24, so the same hours come round every day with an even gap over midnight.
constexpr int EVERY_HOURS[] = {1, 2, 3, 4, 6, 8, 12};
constexpr unsigned ALL_DAYS = 0x7F;
// The blank and '#' make the shell take the rest of the crontab line as a comment. Lines already
// saved are recognised by this exact text, so a changed tag would leave them unread.
const char CRONTAB_TAG_START[] = " # tavrolin schedule [";
// The cron counterpart of the UnsetEnvironment= line in the service file.
const char UNSET_DISPLAY[] = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";

// Control characters end a unit file's line or a crontab line, or move a
// terminal's cursor; text that is not UTF-8 is dropped by systemd. Such a
// name is refused rather than changed behind the user's back.
bool CarriesSafely(const char *text) {
  const unsigned char *c = reinterpret_cast<const unsigned char *>(text);
  while (*c != '\0') {
    if (*c < 0x20 || *c == 0x7F)
      return false;
    // The lead byte tells how many continuation bytes must follow: 0xC3 asks for one, 0xE2 for
    // two, 0xF0 for three. A stray continuation byte such as 0x80 fits no pattern and gives -1.
    int follow = *c < 0x80 ? 0 : (*c & 0xE0) == 0xC0 ? 1 : (*c & 0xF0) == 0xE0 ? 2
                                                   : (*c & 0xF8) == 0xF0 ? 3 : -1;
    // 0xC0 and 0xC1 could only start an overlong form of an ASCII character, which is not valid
    // UTF-8.
    if (follow < 0 || (*c & 0xFE) == 0xC0)
      return false;
    ++c;
    // The closing NUL fails this test too, so a sequence cut short at the end of the text is
    // refused before c can step past the end.
    for (int n = 0; n < follow; ++n, ++c)
      if ((*c & 0xC0) != 0x80)
        return false;
    // U+0080 to U+009F are encoded as 0xC2 followed by 0x80 to 0x9F; c already stands behind both
    // bytes here.
    if (follow == 1 && c[-2] == 0xC2 && c[-1] <= 0x9F)
      return false; // a C1 control character
  }
  return true;
}

void AppendChar(char *buffer, size_t size, char c) {
  char one[2] = {c, '\0'};
  AppendText(buffer, size, one);
}

bool IsEveryHours(int hours) {
  for (int allowed : EVERY_HOURS)
    if (allowed == hours)
      return true;
  return false;
}

// The month must be 1 to 12, since it indexes the table. CheckSchedule tests the month before
// calling this, and the order of its conditions keeps it so.
int DaysInMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 is a leap year through the division by 400, while 1900 is not.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// One argument of an Exec line: quoted, so blanks stay inside it; '\' and
// '"' escaped for the unquoting, '%' doubled against specifiers and '$'
// against variables.
void AppendExecArgument(char *buffer, size_t size, const char *text) {
  AppendText(buffer, size, "\"");
  for (const char *c = text; *c != '\0'; ++c) {
    // Each source character is looked at once, so an added escape is never escaped again: a"b 5%
    // becomes "a\"b 5%%". The backslashes of an escaped unit name are doubled here as well.
    const char *piece = *c == '\\' ? "\\\\" : *c == '"' ? "\\\"" : *c == '%' ? "%%"
                        : *c == '$' ? "$$" : nullptr;
    if (piece != nullptr)
      AppendText(buffer, size, piece);
    else
      AppendChar(buffer, size, *c);
  }
  AppendText(buffer, size, "\"");
}

// Text in a unit file's value where specifiers count: '%' doubled.
void AppendSpecifierFree(char *buffer, size_t size, const char *text) {
  for (const char *c = text; *c != '\0'; ++c)
    if (*c == '%')
      AppendText(buffer, size, "%%");
    else
      AppendChar(buffer, size, *c);
}

// One word for the shell cron hands the line to: single-quoted, a quote
// written as '\'', and a '%' (which cron turns into a line end) outside
// the quotes as \%, so the backslash cron removes never follows another.
void AppendShellWord(char *buffer, size_t size, const char *text) {
  // The word brings its own leading blank, so callers add no separator. The text it's 5% is
  // written as 'it'\''s 5'\%'', three quoted pieces with an escaped character between each two,
  // which the shell joins into one word.
  AppendText(buffer, size, " '");
  for (const char *c = text; *c != '\0'; ++c) {
    if (*c == '\'')
      AppendText(buffer, size, "'\\''");
    else if (*c == '%')
      AppendText(buffer, size, "'\\%'");
    else
      AppendChar(buffer, size, *c);
  }
  AppendText(buffer, size, "'");
}

// The data directory this program runs with, passed on to its scheduled
// runs as TAVROLIN_DATA=...; false when the run has no chosen one.
bool DataDirectorySetting(char *buffer, size_t size) {
  // The directory is fixed into the text when the schedule is written; a saved schedule keeps it
  // until it is written anew.
  char directory[DATA_PATH_SIZE];
  if (!ChosenDataDirectory(directory, sizeof directory))
    return false;
  return FormatText(buffer, size, "TAVROLIN_DATA=%s", directory);
}

void AppendUnitFile(char *buffer, size_t size, const char *directory, const char *escaped,
                    const char *suffix) {
  char path[1024];
  FormatText(path, "%s/tavrolin-%s.%s", directory, escaped, suffix);
  AppendText(buffer, size, " ");
  AppendExecArgument(buffer, size, path);
}

// Words of a crontab command as the shell reads them; ';' and '|' are
// words of their own.
int ShellWords(const char *text, char (*words)[SCHEDULE_AGENDA_SIZE * 2], int most) {
  // This undoes AppendShellWord: quoted pieces and backslashed characters that touch are collected
  // into one word, so '50'\%'' comes back as 50%. Reading stops when most words are filled.
  int count = 0;
  const char *c = text;
  while (*c != '\0' && count < most) {
    while (*c == ' ' || *c == '\t')
      ++c;
    if (*c == '\0')
      break;
    char *word = words[count++];
    size_t length = 0, room = sizeof words[0] - 1;
    // Characters beyond the room are dropped but still consumed, so an overlong word is cut and
    // the next one still starts in the right place.
    auto put = [&](char ch) {
      if (length < room)
        word[length++] = ch;
    };
    if (*c == ';' || *c == '|') {
      put(*c++);
    } else {
      // Only blanks, ';' and '|' outside quotes end a word; the quoted branch below consumes those
      // inside quotes first.
      while (*c != '\0' && *c != ' ' && *c != '\t' && *c != ';' && *c != '|') {
        if (*c == '\'') {
          for (++c; *c != '\0' && *c != '\''; ++c)
            put(*c);
          if (*c == '\'')
            ++c;
        } else if (*c == '\\' && c[1] != '\0') {
          put(c[1]);
          c += 2;
        } else {
          put(*c++);
        }
      }
    }
    word[length] = '\0';
  }
  return count;
}

void AddAgenda(Schedule *schedule, const char *agenda) {
  // Agendas past MAX_SCHEDULE_AGENDAS are dropped silently, which keeps a hand-edited file or line
  // from writing past the array.
  if (schedule->nAgendas < MAX_SCHEDULE_AGENDAS)
    CopyText(schedule->szAgendas[schedule->nAgendas++], agenda);
}

// Reads the cron day-of-week field this program writes.
void ReadCronDays(const char *field, Schedule *schedule) {
  // An asterisk leaves the daily repeat that ClearSchedule has set.
  if (strcmp(field, "*") == 0)
    return;
  // CrontabLine writes a range only for REPEAT_WEEKDAYS. Five single days picked by the user are
  // written as 1,2,3,4,5, so the two kinds stay apart when read.
  if (strcmp(field, "1-5") == 0) {
    schedule->nRepeat = REPEAT_WEEKDAYS;
    return;
  }
  schedule->nRepeat = REPEAT_DAYS;
  schedule->nDays = 0;
  // Cron counts Sunday as 0 or 7 and Monday as 1, while nDays has Monday at bit 0. So 1 gives
  // (1+6)%7 = 0, and both 0 and 7 give bit 6. Commas are passed over.
  for (const char *c = field; *c != '\0'; ++c)
    if (*c >= '0' && *c <= '7')
      schedule->nDays |= 1u << ((*c - '0' + 6) % 7);
}

} // namespace

void ClearSchedule(Schedule *schedule) {
  // Zeroing empties the name and the agenda list. Both readers start from here, so a value their
  // text lacks keeps its default.
  memset(schedule, 0, sizeof *schedule);
  schedule->nHour = 2;
  schedule->nMinute = 30;
  schedule->nRepeat = REPEAT_DAILY;
  schedule->nDays = 0;
  schedule->nEveryHours = 6;
  schedule->bPersistent = true;
}

// The first condition that fails decides the message, and a good schedule empties it. Later
// conditions rely on earlier ones having passed.
bool CheckSchedule(const Schedule &schedule, char *message, size_t size) {
  char escaped[SCHEDULE_NAME_SIZE * 4];
  if (schedule.szName[0] == '\0') {
    CopyText(message, size, "Please enter a name for the schedule.");
  } else if (!CarriesSafely(schedule.szName)) {
    // The comma operator fills escaped before its length is tested. sizeof counts the closing NUL,
    // so 256 allows a file name of 255 bytes. A name of 59 bytes that all need escaping gives 236
    // + 18 = 254 and passes; 60 such bytes give 258 and are refused. The timer's suffix is
    // shorter, so it fits too.
    CopyText(message, size, "The schedule name may hold only printable text.");
  } else if (EscapeUnitName(schedule.szName, escaped, sizeof escaped),
             strlen(escaped) + sizeof "tavrolin-.service" > 256) {
    CopyText(message, size, "The schedule name is too long.");
  } else if (schedule.nAgendas < 1) {
    CopyText(message, size, "Please select at least one agenda.");
  } else if (schedule.nHour < 0 || schedule.nHour > 23 || schedule.nMinute < 0 ||
             schedule.nMinute > 59) {
    CopyText(message, size, "The time of day must be between 00:00 and 23:59.");
  } else if (schedule.nRepeat == REPEAT_DAYS && (schedule.nDays & ALL_DAYS) == 0) {
    CopyText(message, size, "Please choose at least one day of the week.");
  } else if (schedule.nRepeat == REPEAT_HOURS && !IsEveryHours(schedule.nEveryHours)) {
    CopyText(message, size, "Every N hours takes 1, 2, 3, 4, 6, 8 or 12 hours.");
  } else if (schedule.nRepeat == REPEAT_ONCE &&
             (schedule.nYear < 1970 || schedule.nYear > 9999 || schedule.nMonth < 1 ||
              schedule.nMonth > 12 || schedule.nDay < 1 ||
              schedule.nDay > DaysInMonth(schedule.nYear, schedule.nMonth))) {
    CopyText(message, size, "Please enter the date as YYYY-MM-DD.");
  } else {
    // Agenda names stand on lines of their own in the service file, where a line break inside one
    // would start a new entry.
    for (int n = 0; n < schedule.nAgendas; ++n) {
      if (!CarriesSafely(schedule.szAgendas[n])) {
        CopyText(message, size,
                 "An agenda whose name is not printable text cannot be scheduled.");
        return false;
      }
    }
    CopyText(message, size, "");
    return true;
  }
  return false;
}

void EscapeUnitName(const char *name, char *buffer, size_t size) {
  CopyText(buffer, size, "");
  for (const unsigned char *c = reinterpret_cast<const unsigned char *>(name); *c != '\0'; ++c) {
    // A '-' is not plain, because it stands for '/' in the result: a-b/c becomes a\x2db-c. A
    // leading '.' is escaped, a later one stays.
    bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                 (*c >= '0' && *c <= '9') || *c == ':' || *c == '_' ||
                 (*c == '.' && c != reinterpret_cast<const unsigned char *>(name));
    if (*c == '/')
      AppendText(buffer, size, "-");
    else if (plain)
      AppendChar(buffer, size, static_cast<char>(*c));
    else
      AppendFormat(buffer, size, "\\x%02x", *c);
  }
}

void UnescapeUnitName(const char *escaped, char *buffer, size_t size) {
  CopyText(buffer, size, "");
  for (const char *c = escaped; *c != '\0'; ++c) {
    // A bare '-' can only have come from '/', since a real one was written as \x2d.
    char one[2] = {*c == '-' ? '/' : *c, '\0'};
    if (c[0] == '\\' && c[1] == 'x' && c[2] != '\0' && c[3] != '\0') {
      char hex[3] = {c[2], c[3], '\0'};
      one[0] = static_cast<char>(strtol(hex, nullptr, 16));
      // Three characters are skipped here and the loop's own step passes the fourth, so all of
      // \x2d is consumed.
      c += 3;
    }
    AppendText(buffer, size, one);
  }
}

void CalendarExpression(const Schedule &schedule, char *buffer, size_t size) {
  switch (schedule.nRepeat) {
  case REPEAT_ONCE:
    FormatText(buffer, size, "%04d-%02d-%02d %02d:%02d:00", schedule.nYear, schedule.nMonth,
               schedule.nDay, schedule.nHour, schedule.nMinute);
    break;
  case REPEAT_WEEKDAYS:
    FormatText(buffer, size, "Mon..Fri *-*-* %02d:%02d:00", schedule.nHour, schedule.nMinute);
    break;
  // Bits 0 and 2 at 02:30 give "Mon,Wed *-*-* 02:30:00". The comma depends on whether the buffer
  // already holds a day, so it has to be emptied first.
  case REPEAT_DAYS:
    CopyText(buffer, size, "");
    for (int day = 0; day < 7; ++day)
      if (schedule.nDays & (1u << day))
        AppendFormat(buffer, size, "%s%s", buffer[0] != '\0' ? "," : "", DAY_NAMES[day]);
    AppendFormat(buffer, size, " *-*-* %02d:%02d:00", schedule.nHour, schedule.nMinute);
    break;
  // With 14:30 and every 6 hours the start is 14 % 6 = 2, giving "*-*-* 02/6:30:00", which means
  // 02:30, 08:30, 14:30 and 20:30.
  case REPEAT_HOURS:
    // Every N hours through the time of day: the first of those hours after
    // midnight, then every N, so each day repeats the same hours.
    FormatText(buffer, size, "*-*-* %02d/%d:%02d:00", schedule.nHour % schedule.nEveryHours,
               schedule.nEveryHours, schedule.nMinute);
    break;
  default:
    FormatText(buffer, size, "*-*-* %02d:%02d:00", schedule.nHour, schedule.nMinute);
    break;
  }
}

void ServiceUnitText(const Schedule &schedule, const char *program, const char *unitDirectory,
                     char *buffer, size_t size) {
  char escaped[SCHEDULE_NAME_SIZE * 4];
  EscapeUnitName(schedule.szName, escaped, sizeof escaped);
  CopyText(buffer, size, "# A schedule of Tavrolin: written, changed and removed by it.\n"
                         "[Unit]\nDescription=Tavrolin schedule ");
  AppendSpecifierFree(buffer, size, schedule.szName);
  // Each agenda is one batch run; a run that failed or could not start
  // does not keep the next agenda from running.
  AppendText(buffer, size, "\n\n[Service]\nType=oneshot\n"
                           "UnsetEnvironment=DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM\n"
                           "SuccessExitStatus=1 2\n");
  // The extra 16 bytes hold the variable's name, the equals sign and the closing NUL.
  char dataSetting[DATA_PATH_SIZE + 16];
  bool dataChosen = DataDirectorySetting(dataSetting, sizeof dataSetting);
  for (int n = 0; n < schedule.nAgendas; ++n) {
    AppendText(buffer, size, "ExecStart=");
    // env sets the variable for this command and then runs the program. The setting is quoted as
    // one argument, so a directory with blanks stays whole.
    if (dataChosen) {
      AppendText(buffer, size, "/usr/bin/env ");
      AppendExecArgument(buffer, size, dataSetting);
      AppendText(buffer, size, " ");
    }
    AppendExecArgument(buffer, size, program);
    AppendText(buffer, size, " ");
    AppendExecArgument(buffer, size, schedule.szAgendas[n]);
    AppendText(buffer, size, "\n");
  }
  // ExecStopPost= commands run after the service has stopped, whether its runs succeeded or not,
  // and the leading '-' lets one fail without harm to the next. The timer is disabled while its
  // file is still there; only then are both files removed.
  if (schedule.nRepeat == REPEAT_ONCE) {
    char timer[SCHEDULE_NAME_SIZE * 4 + 32];
    FormatText(timer, "tavrolin-%s.timer", escaped);
    AppendText(buffer, size, "ExecStopPost=-systemctl --user disable ");
    AppendExecArgument(buffer, size, timer);
    AppendText(buffer, size, "\nExecStopPost=-rm -f --");
    AppendUnitFile(buffer, size, unitDirectory, escaped, "timer");
    AppendUnitFile(buffer, size, unitDirectory, escaped, "service");
    AppendText(buffer, size, "\n");
  }
  // The schedule as the user set it, for this program to read back;
  // systemd ignores sections whose names begin with X-.
  AppendText(buffer, size, "\n[X-Tavrolin]\nName=");
  // The name goes in as it is, with no '%' doubled, because ReadServiceUnit takes the value
  // literally. It relies on CheckSchedule having refused line breaks.
  AppendText(buffer, size, schedule.szName);
  AppendFormat(buffer, size, "\nRepeat=%s\nTime=%02d:%02d\n", REPEAT_WORDS[schedule.nRepeat],
               schedule.nHour, schedule.nMinute);
  if (schedule.nRepeat == REPEAT_ONCE)
    AppendFormat(buffer, size, "Date=%04d-%02d-%02d\n", schedule.nYear, schedule.nMonth,
                 schedule.nDay);
  if (schedule.nRepeat == REPEAT_DAYS)
    AppendFormat(buffer, size, "Days=%u\n", schedule.nDays & ALL_DAYS);
  if (schedule.nRepeat == REPEAT_HOURS)
    AppendFormat(buffer, size, "EveryHours=%d\n", schedule.nEveryHours);
  AppendFormat(buffer, size, "Persistent=%s\n", schedule.bPersistent ? "yes" : "no");
  for (int n = 0; n < schedule.nAgendas; ++n)
    AppendFormat(buffer, size, "Agenda=%s\n", schedule.szAgendas[n]);
}

// No Unit= line is written, so systemd starts the service of the same name; the two files must
// therefore share their stem. WantedBy= is what enabling the timer acts on.
void TimerUnitText(const Schedule &schedule, char *buffer, size_t size) {
  char calendar[128];
  CalendarExpression(schedule, calendar, sizeof calendar);
  CopyText(buffer, size, "# A schedule of Tavrolin: written, changed and removed by it.\n"
                         "[Unit]\nDescription=Tavrolin schedule ");
  AppendSpecifierFree(buffer, size, schedule.szName);
  AppendFormat(buffer, size, "\n\n[Timer]\nOnCalendar=%s\nPersistent=%s\n\n"
                             "[Install]\nWantedBy=timers.target\n",
               calendar, schedule.bPersistent ? "true" : "false");
}

bool ReadServiceUnit(const char *text, Schedule *schedule) {
  ClearSchedule(schedule);
  bool inSection = false, named = false;
  const char *line = text;
  while (*line != '\0') {
    const char *end = strchr(line, '\n');
    size_t length = end != nullptr ? static_cast<size_t>(end - line) : strlen(line);
    // The longest line needed here, "Agenda=" with a full agenda name, fits. Longer lines, such as
    // those of ExecStart=, are cut in this copy only, as line moves on by the real length.
    char entry[SCHEDULE_AGENDA_SIZE + 16];
    CopyTextN(entry, sizeof entry, line, length);
    line += length + (end != nullptr ? 1 : 0);
    if (entry[0] == '[') {
      // Each header switches the section on or off, so keys of systemd's own sections are never
      // taken for the schedule's.
      inSection = strcmp(entry, "[X-Tavrolin]") == 0;
      continue;
    }
    // The first '=' separates key and value, so an agenda named a=b keeps its own.
    char *equals = strchr(entry, '=');
    if (!inSection || equals == nullptr)
      continue;
    *equals = '\0';
    const char *key = entry, *value = equals + 1;
    if (strcmp(key, "Name") == 0) {
      CopyText(schedule->szName, value);
      named = true;
    } else if (strcmp(key, "Repeat") == 0) {
      for (int n = 0; n < static_cast<int>(sizeof REPEAT_WORDS / sizeof *REPEAT_WORDS); ++n)
        if (strcmp(value, REPEAT_WORDS[n]) == 0)
          schedule->nRepeat = n;
    } else if (strcmp(key, "Time") == 0) {
      sscanf(value, "%d:%d", &schedule->nHour, &schedule->nMinute);
    } else if (strcmp(key, "Date") == 0) {
      sscanf(value, "%d-%d-%d", &schedule->nYear, &schedule->nMonth, &schedule->nDay);
    } else if (strcmp(key, "Days") == 0) {
      schedule->nDays = static_cast<unsigned>(atoi(value)) & ALL_DAYS;
    } else if (strcmp(key, "EveryHours") == 0) {
      schedule->nEveryHours = atoi(value);
    } else if (strcmp(key, "Persistent") == 0) {
      schedule->bPersistent = strcmp(value, "yes") == 0;
    } else if (strcmp(key, "Agenda") == 0) {
      AddAgenda(schedule, value);
    }
  }
  // Without a Name entry in the private section the text is not taken as a schedule, whatever else
  // was read.
  return named;
}

void CrontabTag(const char *name, char *buffer, size_t size) {
  char escaped[SCHEDULE_NAME_SIZE * 4];
  EscapeUnitName(name, escaped, sizeof escaped);
  // Escaping leaves no ']', quote or '%' of the name in the tag. So the tag for a, ending in [a],
  // is never found inside the one for ab, and cron finds no '%' to turn into a line end.
  FormatText(buffer, size, "%s%s]", CRONTAB_TAG_START, escaped);
}

bool CrontabLine(const Schedule &schedule, const char *program, char *buffer, size_t size) {
  char dataSetting[DATA_PATH_SIZE + 16];
  bool dataChosen = DataDirectorySetting(dataSetting, sizeof dataSetting);
  int minute = schedule.nMinute, hour = schedule.nHour;
  switch (schedule.nRepeat) {
  case REPEAT_ONCE:
    FormatText(buffer, size, "%d %d %d %d *", minute, hour, schedule.nDay, schedule.nMonth);
    break;
  case REPEAT_WEEKDAYS:
    FormatText(buffer, size, "%d %d * * 1-5", minute, hour);
    break;
  case REPEAT_DAYS:
    FormatText(buffer, size, "%d %d * * ", minute, hour);
    // Counting from 6 to 12 visits bit 6 first and then bits 0 to 5, while (day + 1) % 7 turns
    // each into cron's number. Monday and Sunday, bits 0 and 6, are written as 0,1.
    for (int day = 6, first = 1; day < 13; ++day) // Sunday first, as cron counts
      if (schedule.nDays & (1u << (day % 7))) {
        AppendFormat(buffer, size, "%s%d", first ? "" : ",", (day + 1) % 7);
        first = 0;
      }
    break;
  // For 14:30 every 6 hours this gives "30 2-23/6 * * *", the same hours as the systemd
  // expression. The slash is how ReadCrontabLine knows this repeat.
  case REPEAT_HOURS:
    FormatText(buffer, size, "%d %d-23/%d * * *", minute, hour % schedule.nEveryHours,
               schedule.nEveryHours);
    break;
  default:
    FormatText(buffer, size, "%d %d * * *", minute, hour);
    break;
  }
  // Agendas are joined by ';' and not by "&&", so a failed run does not stop the ones after it.
  for (int n = 0; n < schedule.nAgendas; ++n) {
    AppendFormat(buffer, size, "%s%s", n > 0 ? ";" : "", n > 0 ? " " : " ");
    AppendText(buffer, size, UNSET_DISPLAY);
    if (dataChosen)
      AppendShellWord(buffer, size, dataSetting);
    AppendShellWord(buffer, size, program);
    AppendShellWord(buffer, size, schedule.szAgendas[n]);
  }
  char tag[SCHEDULE_NAME_SIZE * 4 + 32];
  CrontabTag(schedule.szName, tag, sizeof tag);
  if (schedule.nRepeat == REPEAT_ONCE) {
    // A date in cron comes back every year: the line takes itself out.
    AppendText(buffer, size, "; crontab -l | grep -vF --");
    // The tag is quoted, so its '#' starts no comment here, and grep -F takes its brackets and
    // backslashes literally. The line ends with the same tag and is therefore the one left out
    // when the crontab is written back.
    AppendShellWord(buffer, size, tag);
    AppendText(buffer, size, " | crontab -");
  }
  // The tag must come last, since ReadCrontabLine expects the line to end with its bracket. A
  // false result means that the buffer must not be put into a crontab.
  bool whole = AppendText(buffer, size, tag);
  return whole && strlen(buffer) <= CRONTAB_LINE_LIMIT;
}

bool ReadCrontabLine(const char *line, Schedule *schedule) {
  ClearSchedule(schedule);
  const char *tag = strstr(line, CRONTAB_TAG_START);
  // The last tag counts: a one-time line also carries the tag inside its grep command.
  while (tag != nullptr && strstr(tag + 1, CRONTAB_TAG_START) != nullptr)
    tag = strstr(tag + 1, CRONTAB_TAG_START);
  size_t length = strlen(line);
  if (tag == nullptr || length == 0 || line[length - 1] != ']')
    return false;
  char escaped[SCHEDULE_NAME_SIZE * 4];
  const char *nameStart = tag + strlen(CRONTAB_TAG_START);
  // The tag start ends in '[' and the line in ']', so the name's length cannot be negative.
  CopyTextN(escaped, sizeof escaped, nameStart, static_cast<size_t>(line + length - 1 - nameStart));
  UnescapeUnitName(escaped, schedule->szName, sizeof schedule->szName);

  char fields[5][32];
  int read = 0;
  // The return value does not count %n, so five means all time fields were read. The test against
  // tag refuses a line whose fields run into the tag, and keeps the length of the command copied
  // below from going negative.
  if (sscanf(line, "%31s %31s %31s %31s %31s %n", fields[0], fields[1], fields[2], fields[3],
             fields[4], &read) < 5 ||
      line + read > tag)
    return false;
  schedule->nMinute = atoi(fields[0]);
  schedule->nHour = atoi(fields[1]);
  // The hour field 2-23/6 gives nHour 2 and nEveryHours 6. An hour first set as 14 comes back as
  // 2, which stands for the same run times.
  const char *every = strchr(fields[1], '/');
  if (every != nullptr) {
    schedule->nRepeat = REPEAT_HOURS;
    schedule->nEveryHours = atoi(every + 1);
  } else if (strcmp(fields[2], "*") != 0 && strcmp(fields[3], "*") != 0) {
    schedule->nRepeat = REPEAT_ONCE;
    schedule->nDay = atoi(fields[2]);
    schedule->nMonth = atoi(fields[3]);
    // The line holds no year: the date's next coming.
    time_t now = time(nullptr);
    tm today;
    localtime_r(&now, &today);
    // This year is tried first; when the date has already passed in it, the next year is taken.
    // NextScheduleRun needs nRepeat, the date and the time filled in before it is called.
    schedule->nYear = today.tm_year + 1900;
    time_t next;
    if (!NextScheduleRun(*schedule, now, &next))
      ++schedule->nYear;
  } else {
    ReadCronDays(fields[4], schedule);
  }
  char command[CRONTAB_LINE_LIMIT + 1];
  CopyTextN(command, sizeof command, line + read, static_cast<size_t>(tag - line - read));
  // Static keeps these 32 KB off the stack; calls share the array, so two threads must not read
  // lines at the same time.
  static char words[64][SCHEDULE_AGENDA_SIZE * 2];
  int count = ShellWords(command, words, 64);
  for (int n = 0; n < count; ++n) {
    if (strcmp(words[n], "env") != 0)
      continue;
    int next = n + 1;
    while (next + 1 < count && strcmp(words[next], "-u") == 0)
      next += 2;
    if (next + 1 < count)
      AddAgenda(schedule, words[next + 1]);
    n = next + 1;
  }
  return schedule->nAgendas > 0;
}

bool NextScheduleRun(const Schedule &schedule, time_t now, time_t *next) {
  if (schedule.nRepeat == REPEAT_ONCE) {
    tm at{};
    at.tm_year = schedule.nYear - 1900;
    at.tm_mon = schedule.nMonth - 1;
    at.tm_mday = schedule.nDay;
    at.tm_hour = schedule.nHour;
    at.tm_min = schedule.nMinute;
    // -1 lets mktime find out whether summer time applies on that date.
    at.tm_isdst = -1;
    *next = mktime(&at);
    // A run due exactly now counts as past. For a one-time schedule next is written even when the
    // result is false.
    return *next > now;
  }
  tm today;
  localtime_r(&now, &today);
  // A chosen weekday comes within a week; eight days are enough.
  for (int day = 0; day < 8; ++day) {
    tm date = today;
    date.tm_mday += day;
    date.tm_hour = 12; // noon: a date, whatever the clock change of the day
    date.tm_min = date.tm_sec = 0;
    date.tm_isdst = -1;
    // mktime carries a day past the month's end into the next month and fills in tm_wday, which
    // the tests below need.
    mktime(&date);
    bool matches = true;
    switch (schedule.nRepeat) {
    case REPEAT_WEEKDAYS:
      matches = date.tm_wday >= 1 && date.tm_wday <= 5;
      break;
    case REPEAT_DAYS:
      // tm_wday has Sunday as 0, so Wednesday, 3, becomes (3 + 6) % 7 = bit 2.
      matches = (schedule.nDays & (1u << ((date.tm_wday + 6) % 7))) != 0;
      break;
    default:
      break;
    }
    if (!matches)
      continue;
    // A step of 24 makes the loop below run once for repeats that have a single time a day. Every
    // 6 hours from 14 starts at 2 and tries 2, 8, 14 and 20.
    int step = schedule.nRepeat == REPEAT_HOURS ? schedule.nEveryHours : 24;
    int first = schedule.nRepeat == REPEAT_HOURS ? schedule.nHour % step : schedule.nHour;
    for (int hour = first; hour < 24; hour += step) {
      tm at = date;
      at.tm_hour = hour;
      at.tm_min = schedule.nMinute;
      at.tm_sec = 0;
      at.tm_isdst = -1;
      time_t when = mktime(&at);
      // Days and hours are tried in rising order, so the first time after now is the answer. If
      // only Wednesday is chosen and today's time has passed, the match comes at day 7.
      if (when > now) {
        *next = when;
        return true;
      }
    }
  }
  // Reached when no day matches, as with REPEAT_DAYS and no bit set in nDays; next is then left
  // untouched.
  return false;
}
