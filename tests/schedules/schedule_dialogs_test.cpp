// The Run Later dialog from the Connect dialog, and the Scheduled Runs
// dialog, acting as a user through the test driver on the real crontab of
// a user of the tests' own.
#include "config/catalogues.h"
#include "config/program_state.h"
#include "config/scheduler.h"
#include "config/settings_files.h"
#include "dialogs/connect_dialog.h"
#include "dialogs/schedule_dialogs.h"
#include "dialogs/status_dialogs.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/help_window.h"
#include "platform/ui/test_driver.h"
#include "schedules/schedule_fixture.h"
#include "schedules/tool_run.h"
#include "session/session_log.h"
#include "support/temp_dir.h"

#include <ctime>
#include <gtest/gtest.h>

namespace {

using Texts = std::vector<std::string>;

// Plays a user in the Connect, Run Later, Scheduled Runs and Utilities dialogs and checks the
// message boxes, the rows shown and the crontab that results. SetUp gives the test user a crontab
// with one job and loads two agendas from a temporary settings file. Each test registers its
// scripts before it opens a dialog, because the Run call returns only when the dialog has closed.
// The crontab read back after SetUp is kept in mine, against which later texts are compared;
// before is what TearDown restores.
class ScheduleDialogs : public ::testing::Test {
protected:
  void SetUp() override {
    user = CrontabTestUser();
    // The order matters: with no user the tool is not called at all.
    if (user.empty() || RunTool("crontab", {"-u", QString::fromStdString(user), "-l"}).exitCode < 0)
      GTEST_SKIP() << "no crontab for a user of the tests' own: needs root, useradd and cron";
    before = CurrentCrontab(user);
    SetCrontab(user, "# mine\n0 1 * * * /usr/bin/true\n");
    mine = CurrentCrontab(user);
    nSchedulerKind = SCHEDULER_CRON;
    CopyText(szCrontabUser, user.c_str());
    CopyText(szScheduledProgram, "/opt/tavrolin");
    DeriveSettingsNames((dir / "tavrolin").c_str());
    bRunNow = 0;
    bExitAfterConnect = 0;
    FreeCatalogues();
    WriteFile(szIniFile, "[Agendas]\nAgenda0=Beta\nAgenda1=Alpha\n"
                         "[Beta]\nStep0=b,Wait,0\n[Alpha]\nStep0=a,Wait,0\n");
    LoadCatalogues();
  }
  void TearDown() override {
    RestoreScheduler(user, before);
    CloseHelp();
    FreeCatalogues();
  }

  // The array is static and is overwritten by each call, so the caller gets a copy of just the
  // entries found.
  std::vector<Schedule> Listed() {
    static Schedule schedules[8];
    int count = ListSchedules(schedules, 8);
    return std::vector<Schedule>(schedules, schedules + count);
  }

  TempDir dir;
  TestDriver driver;
  std::string user, before, mine;
};

// Later takes the selected agendas in run order; the fields are checked
// before anything is written, and the schedule lands in the crontab.
TEST_F(ScheduleDialogs, LaterSchedulesTheSelectedAgendas) {
  driver.OnDialog("ConnectDlg", [](DialogDriver &d) {
    d.DoubleClick(107, "Beta");
    d.DoubleClick(107, "Alpha");
    EXPECT_TRUE(d.Enabled(103));
    d.Press(103);
    d.Press(2);
  });
  driver.OnDialog("ScheduleDlg", [](DialogDriver &d) {
    // Beta was picked first, yet Alpha comes first here, and the name offered for the schedule is
    // the first agenda's.
    EXPECT_EQ(d.Entries(302), (Texts{"Alpha", "Beta"}));
    EXPECT_EQ(d.Text(301), "Alpha");
    EXPECT_EQ(d.Text(303), "02:30");
    EXPECT_TRUE(d.Checked(313)) << "every day, unless chosen otherwise";
    EXPECT_FALSE(d.Visible(331)) << "cron has no runs missed while off";
    d.Type(301, "Night's run");
    d.Type(303, "25:00");
    // Button 1 accepts the dialog only when the fields pass. "25:00" gives the first message and
    // leaves the dialog open. With 23:15 and single days chosen by 315, but no day ticked, it
    // gives the second. Only the third press saves.
    d.Press(1);
    d.Type(303, "23:15");
    d.Press(315);
    d.Press(1);
    d.Press(321);
    d.Press(327);
    d.Press(1);
  });
  EXPECT_EQ(RunConnectDialog(nullptr), 1);
  EXPECT_EQ(driver.BoxTexts(), (Texts{"Please enter the time of day as HH:MM, such as 02:30.",
                                      "Please choose at least one day of the week."}));
  std::vector<Schedule> listed = Listed();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_STREQ(listed[0].szName, "Night's run");
  EXPECT_EQ(AgendasOf(listed[0]), "Alpha|Beta");
  EXPECT_EQ(listed[0].nRepeat, REPEAT_DAYS);
  // Boxes 321 to 327 are the days from Monday to Sunday, bit 0 to bit 6: 321 gives 1 and 327 gives
  // 64.
  EXPECT_EQ(listed[0].nDays, 1u | 64u);
  // Hour and minute are compared as one number: 23 * 100 + 15 = 2315.
  EXPECT_EQ(listed[0].nHour * 100 + listed[0].nMinute, 2315);
  EXPECT_EQ(CurrentCrontab(user).substr(0, mine.size()), mine);
}

TEST_F(ScheduleDialogs, AOneTimeRunMustComeWithinAYear) {
  // The schedule comes in as a daily one; button 311 in the script turns it into a one-time run.
  Schedule schedule = MakeSchedule("Once", {"Alpha"}, REPEAT_DAILY, 2, 30);
  driver.OnDialog("ScheduleDlg", [](DialogDriver &d) {
    d.Press(311);
    // Three dates are refused in turn, one for its form, one as past and one as too far ahead. The
    // dialog stays open after each, and button 2 then leaves it without saving, which makes the
    // result 0.
    d.Type(312, "5 May");
    d.Press(1);
    d.Type(312, "2001-05-05");
    d.Press(1);
    d.Type(312, "2099-05-05");
    d.Press(1);
    d.Press(2);
  });
  EXPECT_EQ(RunScheduleDialog(nullptr, &schedule, nullptr), 0);
  EXPECT_EQ(driver.BoxTexts(), (Texts{"Please enter the date as YYYY-MM-DD.",
                                      "The schedule's date and time have passed.",
                                      "A one-time run can be at most a year ahead."}));
  EXPECT_EQ(CurrentCrontab(user), mine);
}

TEST_F(ScheduleDialogs, ScheduledRunsOpenFromTheConnectDialogAndTheUtilities) {
  int opened = 0;
  // The same script is registered twice, once for each way in, and opened counts that both were
  // used.
  auto close = [&](DialogDriver &d) {
    ++opened;
    EXPECT_EQ(d.Caption(), "Tavrolin - Scheduled Runs");
    d.Press(2);
  };
  driver.OnDialog("ConnectDlg", [](DialogDriver &d) {
    d.Press(104);
    d.Press(2);
  });
  driver.OnDialog("ScheduledRunsDlg", close);
  driver.OnDialog("UtilityDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Icon(203), "ICONCLOCK");
    d.Press(203);
    d.Press(2);
  });
  driver.OnDialog("ScheduledRunsDlg", close);
  RunConnectDialog(nullptr);
  RunUtilityDialog(nullptr);
  EXPECT_EQ(opened, 2);
}

// Each agenda of each schedule is a row: when the schedule runs next and
// what the agenda's last batch run came to, from the session log. Change
// opens the schedule as it is; Remove asks first.
TEST_F(ScheduleDialogs, ScheduledRunsListsChangesAndRemoves) {
  char message[256], date[16];
  // Thirty days ahead is neither past nor beyond the one-year limit, on whatever day the test
  // runs.
  time_t ahead = time(nullptr) + 30 * 24 * 60 * 60;
  tm local;
  localtime_r(&ahead, &local);
  strftime(date, sizeof date, "%Y-%m-%d", &local);
  Schedule nightly = MakeSchedule("Nightly", {"Alpha", "Beta"}, REPEAT_ONCE, 2, 30);
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 stand for January 2026.
  nightly.nYear = local.tm_year + 1900, nightly.nMonth = local.tm_mon + 1;
  nightly.nDay = local.tm_mday;
  ASSERT_TRUE(SaveSchedule(nightly, nullptr, message, sizeof message)) << message;
  // The counts line after each start decides the last column: 0 failed reads "done", 1 failed
  // reads "failed (1)".
  WriteFile(szLogFile, "01/02/2026 02:30:00 - Starting batch mode: Agenda [Alpha]\n"
                       "01/02/2026 02:30:01 - \t3 steps done, 0 failed, 0 skipped\n"
                       "01/02/2026 02:30:02 - Starting batch mode: Agenda [Beta]\n"
                       "01/02/2026 02:30:03 - \t1 steps done, 1 failed, 0 skipped\n");
  const std::string day = date;
  const Texts first = {"Nightly\tAlpha\t" + day + " 02:30\t01/02/2026 02:30:00 done",
                       "Nightly\tBeta\t" + day + " 02:30\t01/02/2026 02:30:02 failed (1)"};
  // Only the name and the time change. The last run stays, as the log knows agendas and not
  // schedules.
  const Texts changed = {"Later\tAlpha\t" + day + " 04:05\t01/02/2026 02:30:00 done",
                         "Later\tBeta\t" + day + " 04:05\t01/02/2026 02:30:02 failed (1)"};
  driver.OnDialog("ScheduledRunsDlg", [&](DialogDriver &d) {
    EXPECT_EQ(d.Entries(401), first);
    // With no row selected there is nothing to remove.
    EXPECT_FALSE(d.Enabled(403));
    d.Select(401, first[1]);
    // The schedule dialog opens and closes within this press, so the new rows can be read straight
    // after it. The second row is used for the change and the first for the removal, as either
    // stands for the whole schedule; removing it takes both rows away.
    d.Press(402);
    EXPECT_EQ(d.Entries(401), changed);
    d.Select(401, changed[0]);
    d.Press(403);
    EXPECT_TRUE(d.Entries(401).empty());
    d.Press(135);
    EXPECT_STREQ(CurrentHelpTopic(), "Scheduled runs");
    d.Press(2);
  });
  driver.OnDialog("ScheduleDlg", [&](DialogDriver &d) {
    EXPECT_EQ(d.Text(301), "Nightly");
    EXPECT_TRUE(d.Checked(311));
    EXPECT_EQ(d.Text(312), day);
    d.Type(301, "Later");
    d.Type(303, "04:05");
    d.Press(1);
  });
  // The answer must be ready before the dialog runs, since Remove asks while its button is being
  // pressed.
  driver.AnswerYes();
  EXPECT_EQ(RunScheduledRunsDialog(nullptr), 1);
  EXPECT_EQ(driver.BoxTexts(), Texts{"Remove the schedule [Later]?"});
  EXPECT_EQ(CurrentCrontab(user), mine);
}

} // namespace
