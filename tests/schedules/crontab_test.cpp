// Schedules in the real crontab of a user of the tests' own (crontab -u):
// the user's own lines stay byte for byte, and names are carried safely or
// refused.
#include "config/scheduler.h"
#include "schedules/schedule_fixture.h"
#include "schedules/tool_run.h"

#include <gtest/gtest.h>

namespace {

// Saves, changes, lists and removes schedules in the crontab of a test user and compares the text
// before and after. SetUp keeps that user's crontab in before and points the scheduler's globals
// at cron, the user and a program path with a blank in it. TearDown hands the kept text back, so
// each test may overwrite the crontab freely.
class Crontab : public ::testing::Test {
protected:
  void SetUp() override {
    user = CrontabTestUser();
    if (user.empty())
      GTEST_SKIP() << "no user of the tests' own: needs root and useradd";
    // A negative exit code means the tool could not be run. A user without a crontab makes crontab
    // -l exit with 1, which is no reason to skip.
    if (RunTool("crontab", {"-u", QString::fromStdString(user), "-l"}).exitCode < 0)
      GTEST_SKIP() << "crontab is not installed";
    before = CurrentCrontab(user);
    nSchedulerKind = SCHEDULER_CRON;
    CopyText(szCrontabUser, user.c_str());
    CopyText(szScheduledProgram, "/opt/tavrolin dir/tavrolin");
  }
  // Google Test calls this after a skip in SetUp too, so user and before may be empty here.
  void TearDown() override {
    RestoreScheduler(user, before);
  }

  // Gives one text per schedule in the order listed, its name, a colon and its agendas, such as
  // "Nightly:Daily|Mail out".
  std::vector<std::string> Names() {
    static Schedule schedules[16];
    std::vector<std::string> names;
    int count = ListSchedules(schedules, 16);
    for (int n = 0; n < count; ++n)
      names.push_back(std::string(schedules[n].szName) + ":" + AgendasOf(schedules[n]));
    return names;
  }

  std::string user, before;
};

using Texts = std::vector<std::string>;

// Lines of every kind a user keeps, a line that only looks like a
// schedule's among them.
TEST_F(Crontab, TheUsersOwnLinesSurviveAddingChangingAndRemovingByteForByte) {
  const std::string own = "# my own jobs\nMAILTO=\"\"\n\n*/5 * * * *   /usr/bin/true  # tavrolin is "
                          "mentioned\n@reboot echo 'hi \\%there' %input\n\t30 1 * * *\techo tab"
                          "bed # tavrolin schedule [Nightly] not mine\n";
  SetCrontab(user, own);
  // The text crontab gives back is the measure for the later comparisons, not own itself, so
  // nothing the tool does on installing counts against the program.
  const std::string installed = CurrentCrontab(user);
  ASSERT_NE(installed.find("echo tab"), std::string::npos) << installed;
  char message[256] = "";
  Schedule nightly = MakeSchedule("Nightly", {"Daily", "Mail out"}, REPEAT_DAILY, 2, 30);
  Schedule odd = MakeSchedule("it's 100%", {"a'b%c\"$d\\"}, REPEAT_WEEKDAYS, 6, 0);
  ASSERT_TRUE(SaveSchedule(nightly, nullptr, message, sizeof message)) << message;
  ASSERT_TRUE(SaveSchedule(odd, nullptr, message, sizeof message)) << message;
  EXPECT_EQ(Names(), (Texts{"Nightly:Daily|Mail out", "it's 100%:a'b%c\"$d\\"}));
  std::string both = CurrentCrontab(user);
  // New schedules must go after the user's lines: the first installed.size() bytes stay the same.
  EXPECT_EQ(both.substr(0, installed.size()), installed);

  // A change keeps the schedule's place to itself: one line per schedule.
  Schedule renamed = nightly;
  CopyText(renamed.szName, "Nightly run");
  renamed.nHour = 3;
  // The second argument names the schedule to replace; nullptr, as above, adds a new one. Both
  // schedules are saved in turn, so the order expected next holds whether a changed line stays in
  // place or moves to the end.
  ASSERT_TRUE(SaveSchedule(renamed, "Nightly", message, sizeof message)) << message;
  ASSERT_TRUE(SaveSchedule(odd, "it's 100%", message, sizeof message)) << message;
  EXPECT_EQ(Names(), (Texts{"Nightly run:Daily|Mail out", "it's 100%:a'b%c\"$d\\"}));

  ASSERT_TRUE(RemoveSchedule("it's 100%", message, sizeof message)) << message;
  ASSERT_TRUE(RemoveSchedule("Nightly run", message, sizeof message)) << message;
  EXPECT_EQ(CurrentCrontab(user), installed);
  EXPECT_TRUE(Names().empty());
}

TEST_F(Crontab, AUserWithoutACrontabGetsOneAndNamesThatCannotBeCarriedAreRefused) {
  SetCrontab(user, "");
  char message[256] = "";
  Schedule broken = MakeSchedule("Break", {"x\ny"}, REPEAT_DAILY, 2, 30);
  EXPECT_FALSE(SaveSchedule(broken, nullptr, message, sizeof message));
  EXPECT_STREQ(message, "An agenda whose name is not printable text cannot be scheduled.");
  Schedule crowded = MakeSchedule("Crowded", {}, REPEAT_DAILY, 1, 0);
  for (int n = 0; n < MAX_SCHEDULE_AGENDAS; ++n)
    CopyText(crowded.szAgendas[crowded.nAgendas++], std::string(100, 'a' + n).c_str());
  EXPECT_FALSE(SaveSchedule(crowded, nullptr, message, sizeof message));
  EXPECT_STREQ(message, "The schedule's agendas do not fit in one crontab line.");
  // Both refusals must come before anything is written, so the crontab is still empty.
  EXPECT_EQ(CurrentCrontab(user), "");

  // Both names are shell commands if left unquoted. They have to be accepted and read back
  // unchanged, as plain text.
  Schedule daily = MakeSchedule("$(touch /tmp/tvl-owned)", {"`touch /tmp/tvl-owned`"},
                                REPEAT_DAILY, 2, 30);
  ASSERT_TRUE(SaveSchedule(daily, nullptr, message, sizeof message)) << message;
  EXPECT_EQ(Names(), Texts{"$(touch /tmp/tvl-owned):`touch /tmp/tvl-owned`"});
}

} // namespace
