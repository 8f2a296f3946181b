// Schedules in systemd user timers or in the user's crontab. Every change
// goes through systemctl or crontab with argument vectors, so no name is
// ever read by a shell on the way.
#include "config/scheduler.h"

#include "config/stdio_file.h"
#include "platform/programs/external_programs.h"
#include "platform/text/bounded_text.h"

#include <cstring>
#include <ctime>

// SCHEDULER_FIND means undecided: ActiveScheduler replaces it with its finding at the first call,
// while another value set beforehand is used without a probe.
int nSchedulerKind = SCHEDULER_FIND;
// Empty means the crontab of the user running the program; a name is passed with -u, which crontab
// normally grants only to root.
char szCrontabUser[64] = "";
char szScheduledProgram[1024] = "";

namespace {

constexpr int PROGRAM_WAIT_MS = 15000;
constexpr size_t CRONTAB_SIZE = 65536;

// ReadCrontab fills this and CrontabWithout filters it into changedCrontab, so the read must come
// first and two schedule changes must not run at once.
char crontabText[CRONTAB_SIZE];
char changedCrontab[CRONTAB_SIZE];

void ScheduledProgram(char *buffer, size_t size) {
  if (szScheduledProgram[0] != '\0')
    CopyText(buffer, size, szScheduledProgram);
  else
    RunningProgramFile(buffer, size);
}

// TimerName must build the same file name, since systemctl finds the unit by it, and
// ReadUnitOfDirectory looks for the same prefix. The factor of four leaves room for escapes such
// as \x20, four characters for one byte.
void UnitPath(const char *name, const char *suffix, char *buffer, size_t size) {
  char directory[1024], escaped[SCHEDULE_NAME_SIZE * 4];
  UserUnitDirectory(directory, sizeof directory);
  EscapeUnitName(name, escaped, sizeof escaped);
  FormatText(buffer, size, "%s/tavrolin-%s.%s", directory, escaped, suffix);
}

void TimerName(const char *name, char *buffer, size_t size) {
  char escaped[SCHEDULE_NAME_SIZE * 4];
  EscapeUnitName(name, escaped, sizeof escaped);
  FormatText(buffer, size, "tavrolin-%s.timer", escaped);
}

// systemctl --user with up to four words; its answer in output when given.
int Systemctl(const char *a, const char *b = nullptr, const char *c = nullptr,
              const char *d = nullptr, char *output = nullptr, size_t size = 0) {
  // The first null word ends the vector, so words must be given from the left without gaps.
  // --no-pager keeps a long answer from waiting for a key.
  const char *argv[] = {"systemctl", "--user", "--no-pager", a, b, c, d, nullptr};
  return RunExternalProgram(argv, nullptr, output, size, PROGRAM_WAIT_MS);
}

bool ReadWholeFile(const char *path, char *buffer, size_t size) {
  StdioFile file(fopen(path, "r"));
  if (!file)
    return false;
  size_t length = fread(buffer, 1, size - 1, file.get());
  buffer[length] = '\0';
  return true;
}

// The crontab as it is; a user without one has an empty one. False when it
// could not be read whole: nothing is written over a crontab not read.
bool ReadCrontab() {
  const char *own[] = {"crontab", "-l", nullptr};
  const char *other[] = {"crontab", "-u", szCrontabUser, "-l", nullptr};
  int result = RunExternalProgram(szCrontabUser[0] != '\0' ? other : own, nullptr, crontabText,
                                  sizeof crontabText, PROGRAM_WAIT_MS);
  // crontab -l ends with 1 and says nothing on standard output for a user
  // who has no crontab yet.
  return result == 0 || (result == 1 && crontabText[0] == '\0');
}

// "crontab -" replaces the user's whole table by its standard input, so text must hold the foreign
// lines as well as ours.
bool WriteCrontab(const char *text) {
  const char *own[] = {"crontab", "-", nullptr};
  const char *other[] = {"crontab", "-u", szCrontabUser, "-", nullptr};
  return RunExternalProgram(szCrontabUser[0] != '\0' ? other : own, text, nullptr, 0,
                            PROGRAM_WAIT_MS) == 0;
}

// Copies the crontab into changedCrontab without the line of the schedule
// named name; every other line stays byte for byte.
void CrontabWithout(const char *name) {
  char tag[SCHEDULE_NAME_SIZE * 4 + 32];
  // Without a name the tag stays empty and no line matches, so the crontab is copied unchanged;
  // SaveInCrontab relies on this when there is nothing to replace.
  if (name != nullptr && name[0] != '\0')
    CrontabTag(name, tag, sizeof tag);
  else
    tag[0] = '\0';
  changedCrontab[0] = '\0';
  const char *line = crontabText;
  while (*line != '\0') {
    const char *end = strchr(line, '\n');
    size_t length = end != nullptr ? static_cast<size_t>(end - line) + 1 : strlen(line);
    size_t tagLength = strlen(tag);
    size_t textLength = end != nullptr ? length - 1 : length;
    // The tag must end the line, its line break not counted. For "x #t" plus a line break, length
    // is 5 and textLength 4, so a tag "#t" is compared from offset 2. The length test keeps that
    // offset from going below zero.
    bool ours = tagLength > 0 && textLength >= tagLength &&
                memcmp(line + textLength - tagLength, tag, tagLength) == 0;
    if (!ours) {
      size_t used = strlen(changedCrontab);
      CopyTextN(changedCrontab + used, sizeof changedCrontab - used, line, length);
    }
    line += length;
  }
}

bool SaveInCrontab(const Schedule &schedule, const char *replacing, char *message, size_t size) {
  char program[1024], line[CRONTAB_LINE_LIMIT + 512];
  ScheduledProgram(program, sizeof program);
  if (!CrontabLine(schedule, program, line, sizeof line)) {
    CopyText(message, size, "The schedule's agendas do not fit in one crontab line.");
    return false;
  }
  if (!ReadCrontab()) {
    CopyText(message, size, "The crontab could not be read.");
    return false;
  }
  // Two passes, because a renamed schedule has a line under its old name and another line may
  // already bear the new one. CrontabWithout reads only crontabText, so the first result is copied
  // back before the second pass.
  CrontabWithout(replacing);
  // The line of the same name is replaced too: one line per schedule.
  memcpy(crontabText, changedCrontab, sizeof crontabText);
  CrontabWithout(schedule.szName);
  size_t used = strlen(changedCrontab);
  if (used > 0 && changedCrontab[used - 1] != '\n')
    AppendText(changedCrontab, sizeof changedCrontab, "\n");
  AppendText(changedCrontab, sizeof changedCrontab, line);
  // The crontab is replaced only when the closing line break still fits the buffer; cron needs one
  // at the end of the last line.
  if (!AppendText(changedCrontab, sizeof changedCrontab, "\n") || !WriteCrontab(changedCrontab)) {
    CopyText(message, size, "The crontab could not be written.");
    return false;
  }
  return true;
}

bool SaveInSystemd(const Schedule &schedule, const char *replacing, char *message, size_t size) {
  // A rename removes the units of the old name first and stops if that fails; under an unchanged
  // name the files are simply replaced.
  if (replacing != nullptr && replacing[0] != '\0' && strcmp(replacing, schedule.szName) != 0 &&
      !RemoveSchedule(replacing, message, size))
    return false;
  static char text[SCHEDULE_TEXT_SIZE];
  char program[1024], directory[1024], path[1280], timer[SCHEDULE_NAME_SIZE * 4 + 32];
  ScheduledProgram(program, sizeof program);
  UserUnitDirectory(directory, sizeof directory);
  ServiceUnitText(schedule, program, directory, text, sizeof text);
  UnitPath(schedule.szName, "service", path, sizeof path);
  bool written = ReplaceTextFile(path, text);
  TimerUnitText(schedule, text, sizeof text);
  UnitPath(schedule.szName, "timer", path, sizeof path);
  written = written && ReplaceTextFile(path, text);
  if (!written) {
    FormatText(message, size, "The unit files could not be written in %s.", directory);
    return false;
  }
  TimerName(schedule.szName, timer, sizeof timer);
  // systemd knows new or changed unit files only after daemon-reload, so enable comes second;
  // --now also starts the timer instead of leaving it to the next login.
  if (Systemctl("daemon-reload") != 0 || Systemctl("enable", "--now", timer) != 0) {
    // A schedule the user was told is not saved must not start with the
    // next login either.
    RemoveSchedule(schedule.szName, message, size);
    // Comes after the removal, which may have put its own text into message.
    FormatText(message, size, "systemctl --user could not start %s.", timer);
    return false;
  }
  return true;
}

struct Listing {
  Schedule *schedules;
  int most;
  int count;
};

// Called back by ListDirectory, with the Listing as context. Only the .service file of a pair is
// read, so a schedule is not counted twice. count grows only after a successful parse, so the slot
// of a failed one is used again.
void ReadUnitOfDirectory(const char *name, void *context) {
  Listing *listing = static_cast<Listing *>(context);
  size_t length = strlen(name);
  if (listing->count >= listing->most || strncmp(name, "tavrolin-", 9) != 0 || length < 8 ||
      strcmp(name + length - 8, ".service") != 0)
    return;
  char directory[1024], path[1280];
  static char text[SCHEDULE_TEXT_SIZE];
  UserUnitDirectory(directory, sizeof directory);
  FormatText(path, "%s/%s", directory, name);
  if (ReadWholeFile(path, text, sizeof text) &&
      ReadServiceUnit(text, &listing->schedules[listing->count]))
    ++listing->count;
}

} // namespace

int ActiveScheduler() {
  if (nSchedulerKind == SCHEDULER_FIND) {
    // The user instance answers only where one runs for this user.
    nSchedulerKind = Systemctl("show-environment") == 0
                         ? SCHEDULER_SYSTEMD
                         : SCHEDULER_CRON;
  }
  return nSchedulerKind;
}

void UserUnitDirectory(char *buffer, size_t size) {
  char base[900];
  EnvironmentValue("XDG_CONFIG_HOME", base, sizeof base);
  // A value that is not an absolute path is ignored, as the XDG rules ask. With HOME=/home/u the
  // result is then /home/u/.config/systemd/user.
  if (base[0] != '/') {
    EnvironmentValue("HOME", base, sizeof base);
    AppendText(base, sizeof base, "/.config");
  }
  FormatText(buffer, size, "%s/systemd/user", base);
}

bool SaveSchedule(const Schedule &schedule, const char *replacing, char *message, size_t size) {
  if (!CheckSchedule(schedule, message, size))
    return false;
  if (ActiveScheduler() == SCHEDULER_SYSTEMD)
    return SaveInSystemd(schedule, replacing, message, size);
  return SaveInCrontab(schedule, replacing, message, size);
}

bool RemoveSchedule(const char *name, char *message, size_t size) {
  if (ActiveScheduler() == SCHEDULER_SYSTEMD) {
    char timer[SCHEDULE_NAME_SIZE * 4 + 32], path[1280];
    TimerName(name, timer, sizeof timer);
    // Disabled while the unit file still exists, because systemctl needs it to undo the enabling.
    // The answer is ignored: removing the files decides the result.
    Systemctl("disable", "--now", timer);
    UnitPath(name, "timer", path, sizeof path);
    bool removed = RemoveFile(path);
    UnitPath(name, "service", path, sizeof path);
    // RemoveFile stands first so that the service file is tried even when the timer file could not
    // be removed.
    removed = RemoveFile(path) && removed;
    Systemctl("daemon-reload");
    if (!removed)
      FormatText(message, size, "The unit files of %s could not be removed.", timer);
    return removed;
  }
  if (!ReadCrontab()) {
    CopyText(message, size, "The crontab could not be read.");
    return false;
  }
  CrontabWithout(name);
  if (!WriteCrontab(changedCrontab)) {
    CopyText(message, size, "The crontab could not be written.");
    return false;
  }
  return true;
}

int ListSchedules(Schedule *schedules, int most) {
  Listing listing{schedules, most, 0};
  if (ActiveScheduler() == SCHEDULER_SYSTEMD) {
    char directory[1024];
    UserUnitDirectory(directory, sizeof directory);
    ListDirectory(directory, ReadUnitOfDirectory, &listing);
    return listing.count;
  }
  if (!ReadCrontab())
    return 0;
  const char *line = crontabText;
  while (*line != '\0' && listing.count < most) {
    const char *end = strchr(line, '\n');
    size_t length = end != nullptr ? static_cast<size_t>(end - line) : strlen(line);
    char text[CRONTAB_LINE_LIMIT + 512];
    if (CopyTextN(text, sizeof text, line, length) && ReadCrontabLine(text, &schedules[listing.count]))
      ++listing.count;
    // Steps over the line break too: for "ab", a break and "cd", the first step is 3 and the last
    // is 2, which lands on the terminator and ends the loop.
    line += length + (end != nullptr ? 1 : 0);
  }
  return listing.count;
}

void ScheduleNextRunText(const Schedule &schedule, char *buffer, size_t size) {
  if (ActiveScheduler() == SCHEDULER_SYSTEMD) {
    // "Thu 2026-12-17 02:30:00 UTC 3h left ...": the date and time words.
    char timer[SCHEDULE_NAME_SIZE * 4 + 32], listed[1024], day[16], date[16], clock[16];
    TimerName(schedule.szName, timer, sizeof timer);
    // Where the answer holds no date in this form, the dash test, true for 2026-12-17, rejects it
    // and the time is computed below instead.
    if (Systemctl("list-timers", "--all", "--no-legend", timer, listed, sizeof listed) == 0 &&
        sscanf(listed, "%15s %15s %15s", day, date, clock) == 3 && date[4] == '-') {
      // Drops the seconds: 02:30:00 becomes 02:30, the same form strftime gives below.
      clock[5] = '\0';
      FormatText(buffer, size, "%s %s", date, clock);
      return;
    }
  }
  time_t next;
  if (!NextScheduleRun(schedule, time(nullptr), &next)) {
    CopyText(buffer, size, "-");
    return;
  }
  tm local;
  localtime_r(&next, &local);
  strftime(buffer, size, "%Y-%m-%d %H:%M", &local);
}
