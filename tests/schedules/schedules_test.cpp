// A schedule's texts as systemd and cron read them: unit files checked by
// systemd-analyze, calendar expressions against systemd's own next elapse,
// and a crontab command run by the shell as cron runs it.
#include "config/scheduler.h"
#include "config/schedules.h"
#include "schedules/schedule_fixture.h"
#include "schedules/tool_run.h"
#include "session/run_history.h"
#include "support/configured_options.h"
#include "support/temp_dir.h"

#include <QProcessEnvironment>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Checks the texts made from a schedule against the programs that read them: systemd's own tools
// for unit names, unit files and calendar expressions, and the shell for crontab commands. Most
// tests write a text, compare it with the expected one and read it back into a second schedule, so
// writer and reader are held to each other. The last tests run the real program from a crontab
// command and look up the result in its log. Tests that need a systemd tool skip when it is not
// installed.
std::string LocalTime(time_t when, const char *format) {
  tm local;
  localtime_r(&when, &local);
  char text[64];
  strftime(text, sizeof text, format, &local);
  return text;
}

TEST(ScheduleNames, AreEscapedAsSystemdEscapeDoesAndReadBack) {
  if (RunTool("systemd-escape", {"x"}).exitCode != 0)
    GTEST_SKIP() << "systemd-escape is not installed";
  for (const char *name : {"Nightly", "two words", "-leading dash", ".hidden", "dir/sub",
                           "Büro 100%", "it's \"quoted\" $HOME", "back\\slash", "a:b_c.d"}) {
    char escaped[256], back[64];
    EscapeUnitName(name, escaped, sizeof escaped);
    // The "--" keeps "-leading dash" from being taken as an option. The tool ends its output with
    // a line break, which is added to our text for the comparison.
    ToolRun tool = RunTool("systemd-escape", {"--", QString::fromUtf8(name)});
    EXPECT_EQ(std::string(escaped) + "\n", tool.out) << name;
    UnescapeUnitName(escaped, back, sizeof back);
    // Escaping puts '-' in place of '/', so dir/sub becomes dir-sub, and the name is not held to
    // come back as it was.
    if (std::string(name).find('/') == std::string::npos) {
      EXPECT_STREQ(back, name);
    }
  }
}

// The first case passes although its names are full of quotes, '%' and '$'; the others each break
// one rule and must give that rule's message.
TEST(ScheduleChecks, RefuseWhatNoUnitFileOrCrontabLineCanCarry) {
  struct Case {
    const char *name;
    Schedule schedule;
    const char *message; // empty: the schedule passes
  };
  Schedule days = MakeSchedule("Days", {"Daily"}, REPEAT_DAYS, 2, 30);
  Schedule hours = MakeSchedule("Hours", {"Daily"}, REPEAT_HOURS, 2, 30);
  // 24 / 5 leaves 4, so runs every 5 hours would not fall at the same times each day.
  hours.nEveryHours = 5;
  Schedule once = MakeSchedule("Once", {"Daily"}, REPEAT_ONCE, 2, 30);
  // 2030 is not a leap year, so 29 February passes a plain range check but is no date.
  once.nYear = 2030, once.nMonth = 2, once.nDay = 29;
  const Case cases[] = {
      {"awkward but printable names pass", MakeSchedule("it's 100% \"x\"", {"a'b%c\"$d\\"}, REPEAT_DAILY, 0, 0), ""},
      {"no name", MakeSchedule("", {"Daily"}, REPEAT_DAILY, 2, 30), "Please enter a name for the schedule."},
      {"a line break in the name", MakeSchedule("a\nb", {"Daily"}, REPEAT_DAILY, 2, 30), "The schedule name may hold only printable text."},
      {"a name that is not UTF-8", MakeSchedule("caf\xe9", {"Daily"}, REPEAT_DAILY, 2, 30), "The schedule name may hold only printable text."},
      {"no agenda", MakeSchedule("Empty", {}, REPEAT_DAILY, 2, 30), "Please select at least one agenda."},
      {"a line break in an agenda", MakeSchedule("Break", {"Daily", "x\ny"}, REPEAT_DAILY, 2, 30), "An agenda whose name is not printable text cannot be scheduled."},
      {"an escape sequence in an agenda", MakeSchedule("Esc", {"x\x1b[2J"}, REPEAT_DAILY, 2, 30), "An agenda whose name is not printable text cannot be scheduled."},
      {"no day chosen", days, "Please choose at least one day of the week."},
      {"hours that do not divide the day", hours, "Every N hours takes 1, 2, 3, 4, 6, 8 or 12 hours."},
      {"a day the month does not have", once, "Please enter the date as YYYY-MM-DD."},
      {"an hour past the day", MakeSchedule("Late", {"Daily"}, REPEAT_DAILY, 24, 0), "The time of day must be between 00:00 and 23:59."},
  };
  for (const Case &c : cases) {
    char message[256];
    // The result must be true exactly when the message is empty. The buffer starts out unset, so a
    // schedule that passes has to clear it as well.
    EXPECT_EQ(CheckSchedule(c.schedule, message, sizeof message), c.message[0] == '\0') << c.name;
    EXPECT_STREQ(message, c.message) << c.name;
  }
}

// Lays out a private configuration, runtime and program directory for systemd's tools. The members
// are initialised in the order they are declared, so dir must stay before the paths built on it,
// and programDir before program.
class UnitFiles : public ::testing::Test {
protected:
  UnitFiles() {
    std::filesystem::create_directories(unitDir);
    std::filesystem::create_directories(programDir);
    std::filesystem::create_directory(runtime);
    // A runtime directory has to be open to its owner alone.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    // The checker looks for the program that ExecStart names, so a real executable has to be
    // there. The blank in its directory puts the quoting of the path to the test.
    std::filesystem::copy_file(TAVROLIN_BINARY, program);
    // These variables go only to the tools started with env; the test's own environment stays as
    // it is.
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir / "config"));
  }

  TempDir dir;
  std::string unitDir = dir / "config/systemd/user";
  std::string programDir = dir / "program dir";
  std::string program = programDir + "/tavrolin";
  std::string runtime = dir / "runtime";
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

// Every kind of repeat, awkward names among them: the texts hold what the
// timer and the service need, read back as written, and systemd's own
// checker finds nothing wrong with them.
TEST_F(UnitFiles, PassSystemdsCheckForEveryKindOfSchedule) {
  if (RunTool("systemd-analyze", {"--version"}).exitCode != 0)
    GTEST_SKIP() << "systemd-analyze is not installed";
  Schedule chosen = MakeSchedule("Mon Wed Sun", {"Daily"}, REPEAT_DAYS, 7, 5);
  // Bit 0 is Monday and bit 6 Sunday, so 1 | 4 | 64 = 69 is Monday, Wednesday and Sunday.
  chosen.nDays = 1 | 4 | 64;
  // Every 6 hours through 14:45 means 02:45, 08:45, 14:45 and 20:45. The calendar therefore starts
  // at 14 % 6 = 2 and reads 02/6:45.
  Schedule every = MakeSchedule("every 6 hours", {"Poll"}, REPEAT_HOURS, 14, 45);
  every.nEveryHours = 6;
  every.bPersistent = false;
  Schedule once = MakeSchedule("Büro/Nacht", {"Once"}, REPEAT_ONCE, 9, 0);
  once.nYear = 2030, once.nMonth = 1, once.nDay = 5;
  struct Case {
    Schedule schedule;
    const char *unit;     // the escaped name in the unit names
    const char *calendar; // OnCalendar=
    std::string execStart;
  };
  const std::string quoted = "ExecStart=\"" + program + "\" ";
  const Case cases[] = {
      {MakeSchedule("Nightly", {"Daily"}, REPEAT_DAILY, 2, 30), "Nightly", "*-*-* 02:30:00",
       quoted + "\"Daily\""},
      {MakeSchedule("it's 100% \"x\"", {"a'b%c\"$d\\", "two  blanks "}, REPEAT_WEEKDAYS, 23, 59),
       "it\\x27s\\x20100\\x25\\x20\\x22x\\x22", "Mon..Fri *-*-* 23:59:00",
       quoted + "\"a'b%%c\\\"$$d\\\\\""},
      {chosen, "Mon\\x20Wed\\x20Sun", "Mon,Wed,Sun *-*-* 07:05:00", quoted + "\"Daily\""},
      {every, "every\\x206\\x20hours", "*-*-* 02/6:45:00", quoted + "\"Poll\""},
      {once, "B\\xc3\\xbcro-Nacht", "2030-01-05 09:00:00", quoted + "\"Once\""},
  };
  for (const Case &c : cases) {
    const std::string name = c.schedule.szName;
    char service[SCHEDULE_TEXT_SIZE], timer[SCHEDULE_TEXT_SIZE];
    ServiceUnitText(c.schedule, program.c_str(), unitDir.c_str(), service, sizeof service);
    TimerUnitText(c.schedule, timer, sizeof timer);
    std::string serviceText = service, timerText = timer;
    // The line breaks on both sides make this a match of the whole line, not of a part of it.
    EXPECT_NE(serviceText.find("\n" + c.execStart + "\n"), std::string::npos) << name << "\n" << service;
    EXPECT_NE(serviceText.find("\nUnsetEnvironment=DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM\n"),
              std::string::npos) << name;
    EXPECT_NE(timerText.find(std::string("\nOnCalendar=") + c.calendar + "\n"), std::string::npos)
        << name << "\n" << timer;
    EXPECT_NE(timerText.find(c.schedule.bPersistent ? "\nPersistent=true\n" : "\nPersistent=false\n"),
              std::string::npos) << name;
    // Both sides are truth values: the line must be there for a one-time schedule and must be
    // absent for the others.
    EXPECT_EQ(serviceText.find("ExecStopPost=") != std::string::npos,
              c.schedule.nRepeat == REPEAT_ONCE) << name << ": a one-time schedule removes itself";

    Schedule back;
    // Only the service text is read back, so it has to carry the repeat, the time and the
    // persistence too, although the timer is what acts on them.
    ASSERT_TRUE(ReadServiceUnit(service, &back)) << name;
    EXPECT_EQ(std::string(back.szName), name);
    EXPECT_EQ(AgendasOf(back), AgendasOf(c.schedule)) << name;
    EXPECT_EQ(back.nRepeat, c.schedule.nRepeat) << name;
    char calendar[128];
    // The calendar text is compared in place of the hour, since the same runs can be written from
    // a different starting hour, 2 or 14 in the six-hour case.
    CalendarExpression(back, calendar, sizeof calendar);
    EXPECT_STREQ(calendar, c.calendar) << name;
    EXPECT_EQ(back.bPersistent, c.schedule.bPersistent) << name;

    std::string base = unitDir + "/tavrolin-" + c.unit;
    WriteFile(base + ".service", service);
    WriteFile(base + ".timer", timer);
    // Timer and service are checked together, because the timer starts the service of the same
    // name.
    ToolRun verify = RunTool("systemd-analyze",
                             {"--user", "verify", QString::fromStdString(base + ".timer"),
                              QString::fromStdString(base + ".service")},
                             env);
    EXPECT_EQ(verify.exitCode, 0) << name << "\n" << verify.err;
    // The checker can print a warning and still exit with 0, so its messages must not mention our
    // units either. Messages about other units of the machine do not count.
    EXPECT_EQ(verify.err.find("tavrolin-"), std::string::npos) << name << "\n" << verify.err;
    std::filesystem::remove(base + ".service");
    std::filesystem::remove(base + ".timer");
  }
  // A data directory the program was started with goes to every run.
  setenv("TAVROLIN_DATA", "/srv/it's 100% $data", 1);
  char service[SCHEDULE_TEXT_SIZE];
  ServiceUnitText(cases[0].schedule, program.c_str(), unitDir.c_str(), service, sizeof service);
  // The variable belongs to the whole process, so it is removed as soon as the text is made, ahead
  // of the checks.
  unsetenv("TAVROLIN_DATA");
  // The directory is passed through env, as one quoted argument with '%' and '$' doubled.
  // substr(10) drops the ten characters of "ExecStart=" from quoted and leaves the program's path
  // in quotes.
  EXPECT_NE(std::string(service).find("\nExecStart=/usr/bin/env \"TAVROLIN_DATA=/srv/it's 100%% "
                                      "$$data\" " + quoted.substr(10) + "\"Daily\"\n"),
            std::string::npos) << service;
  WriteFile(unitDir + "/tavrolin-Nightly.service", service);
  ToolRun verify = RunTool("systemd-analyze",
                           {"--user", "verify", QString::fromStdString(unitDir + "/tavrolin-Nightly.service")},
                           env);
  EXPECT_EQ(verify.exitCode, 0) << verify.err;
}

// The schedules systemd holds are the unit files themselves: listed from
// the unit directory, and gone again when systemd cannot start the timer
// (here no user instance runs), so nothing the user was told is unsaved
// starts at the next login.
TEST_F(UnitFiles, AreListedFromTheUnitDirectoryAndTakenBackWhenSystemdCannotStartThem) {
  // ListSchedules works inside this process, so the variable has to be set here; env reaches only
  // started tools.
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  nSchedulerKind = SCHEDULER_SYSTEMD;
  CopyText(szScheduledProgram, program.c_str());
  Schedule nightly = MakeSchedule("Nightly", {"Daily", "Mail"}, REPEAT_DAILY, 2, 30);
  char service[SCHEDULE_TEXT_SIZE], timer[SCHEDULE_TEXT_SIZE];
  ServiceUnitText(nightly, program.c_str(), unitDir.c_str(), service, sizeof service);
  TimerUnitText(nightly, timer, sizeof timer);
  WriteFile(unitDir + "/tavrolin-Nightly.service", service);
  WriteFile(unitDir + "/tavrolin-Nightly.timer", timer);
  // A unit that is not the program's must be left out of the list and must survive the removal
  // below.
  WriteFile(unitDir + "/other.service", "[Service]\nExecStart=/bin/true\n");
  Schedule listed[4];
  ASSERT_EQ(ListSchedules(listed, 4), 1);
  EXPECT_STREQ(listed[0].szName, "Nightly");
  EXPECT_EQ(AgendasOf(listed[0]), "Daily|Mail");

  char message[256];
  // Saving is tried only where no user instance of systemd answers, for there the start is bound
  // to fail. Where one does answer, a save could start a real timer.
  bool reachable = RunTool("systemctl", {"--user", "show-environment"}).exitCode == 0;
  if (!reachable) {
    Schedule weekly = MakeSchedule("Weekly", {"Daily"}, REPEAT_WEEKDAYS, 3, 0);
    EXPECT_FALSE(SaveSchedule(weekly, nullptr, message, sizeof message));
    EXPECT_STREQ(message, "systemctl --user could not start tavrolin-Weekly.timer.");
    // After the failed start neither file may stay behind, or the timer could still come up at a
    // later login.
    EXPECT_FALSE(std::filesystem::exists(unitDir + "/tavrolin-Weekly.service"));
    EXPECT_FALSE(std::filesystem::exists(unitDir + "/tavrolin-Weekly.timer"));
  }
  EXPECT_TRUE(RemoveSchedule("Nightly", message, sizeof message)) << message;
  EXPECT_EQ(ListSchedules(listed, 4), 0);
  EXPECT_TRUE(std::filesystem::exists(unitDir + "/other.service"));
  // The scheduler's globals and the environment outlive this test, so they are set back for the
  // tests that follow.
  nSchedulerKind = SCHEDULER_FIND;
  szScheduledProgram[0] = '\0';
  unsetenv("XDG_CONFIG_HOME");
}

// systemd's reading of each calendar expression elapses next when the
// program says the schedule runs next (the time cron's lines are listed with).
TEST(CalendarExpressions, ElapseWhenTheProgramComputesTheNextRun) {
  if (RunTool("systemd-analyze", {"--version"}).exitCode != 0)
    GTEST_SKIP() << "systemd-analyze is not installed";
  Schedule weekdays = MakeSchedule("w", {"a"}, REPEAT_WEEKDAYS, 6, 0);
  Schedule days = MakeSchedule("d", {"a"}, REPEAT_DAYS, 18, 20);
  days.nDays = 2 | 32; // Tuesday, Saturday
  Schedule once = MakeSchedule("o", {"a"}, REPEAT_ONCE, 0, 0);
  once.nYear = 2031, once.nMonth = 12, once.nDay = 31;
  std::vector<Schedule> schedules = {MakeSchedule("n", {"a"}, REPEAT_DAILY, 0, 0), weekdays, days,
                                     once};
  // These are the divisors of 24 below 24 itself. From 23:59 the first hour is 23 % N: 7 for 8
  // hours, giving 07:59, 15:59 and 23:59.
  for (int hours : {1, 2, 3, 4, 6, 8, 12}) {
    Schedule every = MakeSchedule("h", {"a"}, REPEAT_HOURS, 23, 59);
    every.nEveryHours = hours;
    schedules.push_back(every);
  }
  for (const Schedule &schedule : schedules) {
    char calendar[128];
    CalendarExpression(schedule, calendar, sizeof calendar);
    time_t now = time(nullptr), next = 0;
    ASSERT_TRUE(NextScheduleRun(schedule, now, &next)) << calendar;
    ToolRun tool = RunTool("systemd-analyze", {"calendar", calendar});
    ASSERT_EQ(tool.exitCode, 0) << calendar << "\n" << tool.err;
    // The format stops at the seconds, as systemd prints the time zone after them.
    std::string elapse = "Next elapse: " + LocalTime(next, "%a %Y-%m-%d %H:%M:%S");
    EXPECT_NE(tool.out.find(elapse), std::string::npos) << calendar << "\n" << tool.out;
  }
  // A one-time run in the past has no next run: the result is false, and next is not looked at.
  Schedule passed = MakeSchedule("p", {"a"}, REPEAT_ONCE, 12, 0);
  passed.nYear = 2001, passed.nMonth = 1, passed.nDay = 1;
  time_t next;
  EXPECT_FALSE(NextScheduleRun(passed, time(nullptr), &next));
}

TEST(CrontabLines, ReadBackAsWrittenAndKeepEveryNameOutOfTheShellsHands) {
  Schedule days = MakeSchedule("Mon Sun", {"A"}, REPEAT_DAYS, 7, 5);
  // Monday and Sunday are bits 0 and 6 here, but cron counts Sunday as 0 and Monday as 1, so the
  // line says 0,1.
  days.nDays = 1 | 64;
  Schedule every = MakeSchedule("Poll", {"A"}, REPEAT_HOURS, 14, 45);
  // As in the calendar expression, 14 % 6 = 2 is the first hour, and cron writes the series as
  // 2-23/6.
  every.nEveryHours = 6;
  Schedule once = MakeSchedule("Once", {"A"}, REPEAT_ONCE, 9, 0);
  once.nYear = 2030, once.nMonth = 1, once.nDay = 5;
  struct Case {
    Schedule schedule;
    const char *line; // the whole line, for program /opt/t v/tavrolin
  };
  const char *unset = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '/opt/t v/tavrolin'";
  const Case cases[] = {
      {MakeSchedule("Nightly", {"Daily", "Mail out"}, REPEAT_DAILY, 2, 30), ""},
      {MakeSchedule("it's 100%", {"a'b%c\"$d\\", "back\\%slash", "`x` $(y)"}, REPEAT_WEEKDAYS, 0, 0),
       ""},
      {days, ""},
      {every, ""},
      {once, ""},
  };
  // Entry n belongs to case n. Agendas stand in single quotes, where the shell expands nothing; a
  // single quote is written as '\''. A '%' would end the command for cron, so it becomes \%
  // outside the quotes, where the shell reads both \% and % as a percent sign. cron has no year
  // field, so the one-time line filters itself out of the crontab after its run, or it would come
  // round again a year later.
  const std::string expected[] = {
      std::string("30 2 * * * ") + unset + " 'Daily'; " + unset +
          " 'Mail out' # tavrolin schedule [Nightly]",
      std::string("0 0 * * 1-5 ") + unset + " 'a'\\''b'\\%'c\"$d\\'; " + unset +
          " 'back\\'\\%'slash'; " + unset + " '`x` $(y)' # tavrolin schedule [it\\x27s\\x20100\\x25]",
      std::string("5 7 * * 0,1 ") + unset + " 'A' # tavrolin schedule [Mon\\x20Sun]",
      std::string("45 2-23/6 * * * ") + unset + " 'A' # tavrolin schedule [Poll]",
      std::string("0 9 5 1 * ") + unset +
          " 'A'; crontab -l | grep -vF -- ' # tavrolin schedule [Once]' | crontab - # tavrolin "
          "schedule [Once]",
  };
  for (size_t n = 0; n < sizeof cases / sizeof *cases; ++n) {
    const Schedule &schedule = cases[n].schedule;
    char line[2048];
    ASSERT_TRUE(CrontabLine(schedule, "/opt/t v/tavrolin", line, sizeof line)) << schedule.szName;
    EXPECT_EQ(std::string(line), expected[n]) << schedule.szName;
    Schedule back;
    ASSERT_TRUE(ReadCrontabLine(line, &back)) << line;
    EXPECT_STREQ(back.szName, schedule.szName);
    EXPECT_EQ(AgendasOf(back), AgendasOf(schedule)) << line;
    EXPECT_EQ(back.nRepeat, schedule.nRepeat) << line;
    // The line holds only 2-23/6, so the hour 14 comes back as 2; the runs are the same.
    EXPECT_EQ(back.nHour, schedule.nRepeat == REPEAT_HOURS ? 2 : schedule.nHour) << line;
    EXPECT_EQ(back.nMinute, schedule.nMinute) << line;
    EXPECT_EQ(back.nDays, schedule.nDays) << line;
  }
  Schedule crowded = MakeSchedule("Crowded", {}, REPEAT_DAILY, 1, 0);
  for (int n = 0; n < MAX_SCHEDULE_AGENDAS; ++n)
    CopyText(crowded.szAgendas[crowded.nAgendas++], std::string(100, 'a' + n).c_str());
  char line[4096];
  EXPECT_FALSE(CrontabLine(crowded, "/opt/tavrolin", line, sizeof line))
      << "too long for cron to read whole";
  // None of these is the program's line: the first has no mark, the second no time fields, the
  // third has text after the mark, and the fourth only three time fields.
  for (const char *other : {"* * * * * /usr/bin/true", "# tavrolin schedule [x]",
                            "* * * * * true # tavrolin schedule [x] and more",
                            "* * * # tavrolin schedule [x]"}) {
    Schedule none;
    EXPECT_FALSE(ReadCrontabLine(other, &none)) << other;
  }
}

// Runs the real program through the shell, from a temporary directory that also holds its options,
// settings and log.
class ScheduledCommand : public ::testing::Test {
protected:
  ScheduledCommand() {
    std::filesystem::copy_file(TAVROLIN_BINARY, dir / "tavrolin");
    OptionsRecord options = ConfiguredOptions(dir.path());
    // No retries and a short time limit let the agenda that must fail do so quickly.
    options.nRetry = 0;
    options.nTimeout = 5;
    WriteOptionsFile(dir / "tavrolin.cfg", options);
  }
  // The command of the schedule's crontab line as cron hands it to the
  // shell: after the five time fields, up to the first '%' not escaped.
  std::string CronCommand(const Schedule &schedule) {
    char line[2048];
    EXPECT_TRUE(CrontabLine(schedule, (dir / "tavrolin").c_str(), line, sizeof line));
    std::string command;
    int field = 0;
    // One blank ends each time field, so for "30 2 * * * env ..." the first loop stops at the e of
    // env.
    const char *c = line;
    for (; *c != '\0' && field < 5; ++c)
      if (*c == ' ')
        ++field;
    for (; *c != '\0' && *c != '%'; ++c) {
      // Steps over the backslash of \% so that only the '%' is added; a backslash before another
      // character is kept.
      if (c[0] == '\\' && c[1] == '%')
        ++c;
      command += *c;
    }
    return command;
  }
  TempDir dir;
};

// The crontab command of a schedule, handed to the shell as cron hands it
// (a '%' not escaped ends the command; "\%" is a '%'), runs each agenda
// under its awkward name and leaves each run's result where the Scheduled
// Runs dialog reads it.
TEST_F(ScheduledCommand, RunsEveryAgendaAndLeavesItsResultInTheLog) {
  const std::string awkward = "it's 100% \"done\" $HOME `id`";
  // Waiting 0 succeeds at once, while Broken connects to port 1 of this machine, where no FTP
  // server is expected. Missing, used below, is left undefined on purpose.
  WriteFile(dir / "tavrolin.ini", "[Agendas]\nAgenda0=" + awkward + "\nAgenda1=Broken\n[" +
                                      awkward + "]\nStep0=x,Wait,0\n[Broken]\n"
                                      "Step0=127.0.0.1:1,Refresh,/\n");
  Schedule schedule = MakeSchedule("Both", {awkward.c_str(), "Broken", "Missing"}, REPEAT_DAILY, 2, 30);
  // The agendas' commands are joined by semicolons, so a failure does not stop the ones after it,
  // and the shell returns the exit code of the last.
  ToolRun run = RunTool("sh", {"-c", QString::fromStdString(CronCommand(schedule))});
  EXPECT_EQ(run.exitCode, 2) << "the last agenda is not defined\n" << run.err;
  struct Expected {
    std::string agenda, result;
  };
  for (const Expected &e : {Expected{awkward, "done"}, Expected{"Broken", "failed (1)"},
                            Expected{"Missing", "not run"}}) {
    char when[32], result[32];
    ASSERT_TRUE(LastBatchRun((dir / "tavrolin.log").c_str(), e.agenda.c_str(), when, sizeof when,
                             result, sizeof result))
        << e.agenda << "\n" << ReadFile(dir / "tavrolin.log");
    EXPECT_EQ(std::string(result), e.result) << e.agenda;
    // The year stands at index 6 of a time such as "01/02/2026 02:30:00". It shows that the entry
    // comes from this run.
    EXPECT_EQ(std::string(when).substr(6, 4), LocalTime(time(nullptr), "%Y")) << e.agenda;
  }
}

// A program started with a data directory of its own schedules its runs
// with that directory, whatever its name holds.
TEST_F(ScheduledCommand, RunsWithTheDataDirectoryTheProgramWasStartedWith) {
  const std::string data = dir / "it's 100% $data";
  std::filesystem::create_directory(data);
  WriteOptionsFile(data + "/tavrolin.cfg", ConfiguredOptions(data));
  WriteFile(data + "/tavrolin.ini", "[Agendas]\nAgenda0=Pause\n[Pause]\nStep0=x,Wait,0\n");
  setenv("TAVROLIN_DATA", data.c_str(), 1);
  // The variable is set only while the line is built. The command runs without it, so the line
  // itself has to carry the directory.
  std::string command = CronCommand(MakeSchedule("Data", {"Pause"}, REPEAT_DAILY, 2, 30));
  unsetenv("TAVROLIN_DATA");
  ToolRun run = RunTool("sh", {"-c", QString::fromStdString(command)});
  EXPECT_EQ(run.exitCode, 0) << command << "\n" << run.err;
  char when[32], result[32];
  EXPECT_TRUE(LastBatchRun((data + "/tavrolin.log").c_str(), "Pause", when, sizeof when, result,
                           sizeof result));
  EXPECT_STREQ(result, "done");
  // A log beside the program would mean that the run had used the default directory.
  EXPECT_FALSE(std::filesystem::exists(dir / "tavrolin.log"));
}

// The log read back: only the last batch run of the agenda counts, and a
// run of another agenda in between changes nothing.
TEST(LastBatchRuns, TakeTheAgendasLastRunAndItsCounts) {
  TempDir dir;
  WriteFile(dir / "tavrolin.log",
            "01/02/2026 02:30:00 - Starting batch mode: Agenda [Daily]\n"
            "01/02/2026 02:30:01 - \t3 steps done, 0 failed, 0 skipped\n"
            "01/03/2026 02:30:00 - Starting batch mode: Agenda [Daily]\n"
            "01/03/2026 02:30:00 - Starting batch mode: Agenda [Daily extra]\n"
            "01/03/2026 02:30:01 - \t1 steps done, 2 failed, 1 skipped\n"
            "01/04/2026 02:30:00 - Starting batch mode: Agenda [Other]\n"
            "01/04/2026 02:30:01 - \t1 steps done, 0 failed, 0 skipped\n"
            "01/05/2026 02:30:00 - Error: Tavrolin is busy - scheduled run of [Busy] not started\n"
            "01/05/2026 02:30:00 - Starting batch mode: Agenda [Done then busy]\n"
            "01/05/2026 02:30:02 - \t1 steps done, 0 failed, 0 skipped\n"
            "01/06/2026 02:30:00 - Error: Tavrolin is busy - scheduled run of [Done then busy] not started\n");
  struct Case {
    const char *agenda, *when, *result;
  };
  // The last start of Daily has no counts before the next agenda starts, so it is "not run",
  // although the day before went well. "Daily extra" is a different agenda, as the whole name has
  // to match; its 2 failed and 1 skipped make 3. A busy message counts as a run that did not
  // happen and gives its own time, even after an earlier run that was done.
  const Case cases[] = {
      {"Daily", "01/03/2026 02:30:00", "not run"},
      {"Daily extra", "01/03/2026 02:30:00", "failed (3)"},
      {"Other", "01/04/2026 02:30:00", "done"},
      {"Busy", "01/05/2026 02:30:00", "not run"},
      {"Done then busy", "01/06/2026 02:30:00", "not run"},
  };
  for (const Case &c : cases) {
    char when[32], result[32];
    ASSERT_TRUE(LastBatchRun((dir / "tavrolin.log").c_str(), c.agenda, when, sizeof when, result,
                             sizeof result))
        << c.agenda;
    EXPECT_STREQ(when, c.when) << c.agenda;
    EXPECT_STREQ(result, c.result) << c.agenda;
  }
  char when[32], result[32];
  // An agenda the log does not mention gives false, which is different from "not run".
  EXPECT_FALSE(LastBatchRun((dir / "tavrolin.log").c_str(), "Never", when, sizeof when, result,
                            sizeof result));
}

} // namespace
