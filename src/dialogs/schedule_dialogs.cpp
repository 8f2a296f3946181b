// The Run Later dialog, which sets a schedule's time and repeat, and the
// Scheduled Runs dialog, which shows what the schedules did and will do.
#include "dialogs/schedule_dialogs.h"

#include "config/scheduler.h"
#include "config/settings_files.h"
#include "dialogs/help_topics.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "session/run_history.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Lets the user edit one schedule and look over all of them. The editing dialog works directly on
// the Schedule it is given: OK reads the fields into it, checks it, makes sure that it still has a
// run ahead and saves it, staying open if any of these fails. The overview dialog reads the
// schedules into a shared array and shows a row per agenda, with a table leading from each row to
// its schedule. Change opens the editing dialog on an element of that array, and the array is read
// again after a successful change or a removal attempt.
enum Control {
  IDC_NAME = 301,
  IDC_AGENDAS = 302,
  IDC_TIME = 303,
  IDC_ONCE = 311,
  IDC_DATE = 312,
  IDC_DAILY = 313,
  IDC_WEEKDAYS = 314,
  IDC_DAYS = 315,
  IDC_HOURS = 316,
  IDC_EVERY_HOURS = 317,
  IDC_MONDAY = 321, // to 327, Sunday
  IDC_PERSISTENT = 331,
  IDC_HELP = 135,
  IDC_RUNS = 401,
  IDC_CHANGE = 402,
  IDC_REMOVE = 403,
};

// The position in this array is the value of nRepeat, so its order must follow the REPEAT_
// constants.
constexpr int REPEAT_BUTTONS[] = {IDC_ONCE, IDC_DAILY, IDC_WEEKDAYS, IDC_DAYS, IDC_HOURS};
// Each of these divides 24 evenly, so a day holds a whole number of intervals.
const char *const EVERY_HOURS_TEXTS[] = {"1", "2", "3", "4", "6", "8", "12"};
// Also the capacity given to ListSchedules, so the dialog shows no more schedules than this.
constexpr int MAX_LISTED_SCHEDULES = 64;
constexpr time_t ONE_YEAR_SECONDS = 365 * 24 * 60 * 60;

// The schedules the Scheduled Runs dialog lists, as last read.
Schedule listedSchedules[MAX_LISTED_SCHEDULES];

// Reads "HH:MM"; false for anything else.
bool ReadTimeOfDay(const char *text, int *hour, int *minute) {
  // %n stores how many characters were read and is not counted in sscanf's result. "02:30" gives
  // 5, where the text must end; "02:30x" has an "x" there and fails. "2:5" passes as 02:05, and
  // "24:00" fails the range test.
  int length = 0;
  return sscanf(text, "%2d:%2d%n", hour, minute, &length) == 2 &&
         text[length] == '\0' && *hour >= 0 && *hour <= 23 && *minute >= 0 && *minute <= 59;
}

class ScheduleDlgProc : public DialogProc {
public:
  // Both pointers are kept, not copied, so what they point to must outlive the dialog.
  ScheduleDlgProc(Schedule *schedule, const char *replacing)
      : schedule_(schedule), replacing_(replacing) {}

  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{1, "ICONOK"}, {2, "ICONCANCEL"}, {IDC_HELP, "ICONHELP"}});
    CenterDialog(dlg);
    // One character is left for the ending zero byte.
    LimitItemText(dlg, IDC_NAME, SCHEDULE_NAME_SIZE - 1);
    SetItemText(dlg, IDC_NAME, schedule_->szName);
    for (int n = 0; n < schedule_->nAgendas; ++n)
      ListAdd(dlg, IDC_AGENDAS, schedule_->szAgendas[n]);
    char text[64];
    FormatText(text, "%02d:%02d", schedule_->nHour, schedule_->nMinute);
    SetItemText(dlg, IDC_TIME, text);
    // Year 0 means that no date is set, which is how ReadFields leaves a repeating schedule;
    // tomorrow is offered then.
    if (schedule_->nYear > 0)
      FormatText(text, "%04d-%02d-%02d", schedule_->nYear, schedule_->nMonth, schedule_->nDay);
    else
      Tomorrow(text, sizeof text);
    SetItemText(dlg, IDC_DATE, text);
    for (int button : REPEAT_BUTTONS)
      CheckItem(dlg, button, button == REPEAT_BUTTONS[schedule_->nRepeat]);
    // Bit 0 is Monday and bit 6 Sunday: an nDays of 5 checks Monday and Wednesday.
    for (int day = 0; day < 7; ++day)
      CheckItem(dlg, IDC_MONDAY + day, (schedule_->nDays & (1u << day)) != 0);
    for (const char *hours : EVERY_HOURS_TEXTS)
      ListAdd(dlg, IDC_EVERY_HOURS, hours);
    FormatText(text, "%d", schedule_->nEveryHours);
    ListSelect(dlg, IDC_EVERY_HOURS, ListFindExact(dlg, IDC_EVERY_HOURS, text));
    // Cron has no runs missed while the computer was off.
    CheckItem(dlg, IDC_PERSISTENT, schedule_->bPersistent);
    // The box is filled in either case; only whether it shows depends on the scheduler.
    ShowItem(dlg, IDC_PERSISTENT, ActiveScheduler() == SCHEDULER_SYSTEMD);
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    for (int button : REPEAT_BUTTONS)
      if (control == button)
        ChooseRepeat(dlg, control);
    if (control == 1)
      Save(dlg);
    else if (control == 2)
      EndDialog(dlg, 0);
    else if (control == IDC_HELP)
      ShowHelpTopic("Later");
  }

private:
  // The repeat buttons are one choice, though the date, the days and the
  // hours stand between them.
  static void ChooseRepeat(UiWindow *dlg, int chosen) {
    for (int button : REPEAT_BUTTONS)
      CheckItem(dlg, button, button == chosen);
  }

  // Writes the date in the form that ReadFields accepts; localtime_r carries it over the end of a
  // month or year.
  static void Tomorrow(char *text, size_t size) {
    time_t tomorrow = time(nullptr) + 24 * 60 * 60;
    tm local;
    localtime_r(&tomorrow, &local);
    strftime(text, size, "%Y-%m-%d", &local);
  }

  // The schedule as the dialog shows it; false with a box when a field
  // cannot be read.
  bool ReadFields(UiWindow *dlg) {
    GetItemText(dlg, IDC_NAME, schedule_->szName);
    char text[64];
    GetItemText(dlg, IDC_TIME, text);
    if (!ReadTimeOfDay(text, &schedule_->nHour, &schedule_->nMinute)) {
      ErrorMsg("Please enter the time of day as HH:MM, such as 02:30.");
      return false;
    }
    for (int n = 0; n < 5; ++n)
      if (IsItemChecked(dlg, REPEAT_BUTTONS[n]))
        schedule_->nRepeat = n;
    // The mask is built up from zero, or days no longer checked would stay set.
    schedule_->nDays = 0;
    for (int day = 0; day < 7; ++day)
      if (IsItemChecked(dlg, IDC_MONDAY + day))
        schedule_->nDays |= 1u << day;
    // With nothing selected the previous interval is kept.
    int hours = ListGetSelected(dlg, IDC_EVERY_HOURS);
    if (hours != kListNone && ListGetText(dlg, IDC_EVERY_HOURS, hours, text) != kListNone)
      schedule_->nEveryHours = atoi(text);
    schedule_->bPersistent = IsItemChecked(dlg, IDC_PERSISTENT);
    schedule_->nYear = schedule_->nMonth = schedule_->nDay = 0;
    if (schedule_->nRepeat == REPEAT_ONCE) {
      GetItemText(dlg, IDC_DATE, text);
      int length = 0;
      // As with the time, %n ensures that nothing follows the date. Only the form is tested here,
      // so a month of 13 goes on to CheckSchedule in Save.
      if (sscanf(text, "%4d-%2d-%2d%n", &schedule_->nYear, &schedule_->nMonth, &schedule_->nDay,
                 &length) != 3 ||
          text[length] != '\0') {
        ErrorMsg("Please enter the date as YYYY-MM-DD.");
        return false;
      }
    }
    return true;
  }

  // Each failure returns with the dialog still open. The schedule is saved last, after all the
  // checks have passed.
  void Save(UiWindow *dlg) {
    if (!ReadFields(dlg))
      return;
    char message[256];
    if (!CheckSchedule(*schedule_, message, sizeof message)) {
      ErrorMsg("%s", message);
      return;
    }
    time_t next;
    // Taken once, so that the search for the next run and the one-year limit measure from the same
    // moment.
    time_t now = time(nullptr);
    if (!NextScheduleRun(*schedule_, now, &next)) {
      ErrorMsg("The schedule's date and time have passed.");
      return;
    }
    // A crontab line holds no year: within a year, the date's next coming
    // is the one meant.
    if (schedule_->nRepeat == REPEAT_ONCE && next - now > ONE_YEAR_SECONDS) {
      ErrorMsg("A one-time run can be at most a year ahead.");
      return;
    }
    // The name under which the schedule was known before goes along, as the user may have changed
    // it.
    if (!SaveSchedule(*schedule_, replacing_, message, sizeof message)) {
      ErrorMsg("The schedule was not saved: %s", message);
      return;
    }
    EndDialog(dlg, 1);
  }

  Schedule *schedule_;
  const char *replacing_;
};

class ScheduledRunsDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{IDC_HELP, "ICONHELP"}, {2, "ICONEXIT"}});
    CenterDialog(dlg);
    ListSetTabStops(dlg, IDC_RUNS, {82, 182, 252});
    FillRuns(dlg);
  }

  void OnCommand(UiWindow *dlg, int control, Notify notify) override {
    switch (control) {
    case IDC_RUNS:
      if (notify == Notify::DoubleClick)
        Change(dlg);
      // Needed after a double click too, since Change may have refilled the list and dropped the
      // selection.
      UpdateButtons(dlg);
      break;
    case IDC_CHANGE:
      Change(dlg);
      break;
    case IDC_REMOVE:
      Remove(dlg);
      break;
    case IDC_HELP:
      ShowHelpTopic("Scheduled runs");
      break;
    case 2:
      EndDialog(dlg, 1);
      break;
    default:
      break;
    }
  }

  void OnClose(UiWindow *dlg) override { EndDialog(dlg, 0); }

private:
  // One row per agenda of each schedule, in the order the schedule runs
  // them: the schedule, the agenda, when the schedule runs next, and the
  // agenda's last batch run in the session log.
  void FillRuns(UiWindow *dlg) {
    ListClear(dlg, IDC_RUNS);
    nRows_ = 0;
    // This overwrites the array, so a pointer obtained from Selected must not be used across a
    // call to FillRuns.
    nSchedules_ = ListSchedules(listedSchedules, MAX_LISTED_SCHEDULES);
    for (int s = 0; s < nSchedules_; ++s) {
      const Schedule &schedule = listedSchedules[s];
      char next[64];
      ScheduleNextRunText(schedule, next, sizeof next);
      for (int a = 0; a < schedule.nAgendas; ++a) {
        char when[32], result[32], last[80], row[512];
        if (LastBatchRun(szLogFile, schedule.szAgendas[a], when, sizeof when, result,
                         sizeof result))
          FormatText(last, "%s %s", when, result);
        else
          CopyText(last, "never");
        FormatText(row, "%s\t%s\t%s\t%s", schedule.szName, schedule.szAgendas[a], next, last);
        // Only rows the list accepted are counted, which keeps rowSchedule_ in step with the list.
        // Schedules with 2 and 1 agendas give the table 0, 0, 1. A schedule without agendas has no
        // row.
        if (ListAdd(dlg, IDC_RUNS, row) >= 0 && nRows_ < MAX_ROWS)
          rowSchedule_[nRows_++] = s;
      }
    }
    UpdateButtons(dlg);
  }

  void UpdateButtons(UiWindow *dlg) {
    bool selected = ListGetSelected(dlg, IDC_RUNS) != kListNone;
    EnableItem(dlg, IDC_CHANGE, selected);
    EnableItem(dlg, IDC_REMOVE, selected);
  }

  // Null when no row is selected or the row has no entry in the table.
  Schedule *Selected(UiWindow *dlg) {
    int row = ListGetSelected(dlg, IDC_RUNS);
    if (row == kListNone || row >= nRows_)
      return nullptr;
    return &listedSchedules[rowSchedule_[row]];
  }

  void Change(UiWindow *dlg) {
    Schedule *schedule = Selected(dlg);
    if (schedule == nullptr)
      return;
    // The dialog edits szName in place, so the old name is copied first; otherwise SaveSchedule
    // would get the new name as the one to replace.
    char name[SCHEDULE_NAME_SIZE];
    CopyText(name, schedule->szName);
    if (RunScheduleDialog(dlg, schedule, name) == 1)
      FillRuns(dlg);
  }

  void Remove(UiWindow *dlg) {
    Schedule *schedule = Selected(dlg);
    if (schedule == nullptr || !AskYesNo("Remove the schedule [%s]?", schedule->szName))
      return;
    char message[256];
    if (!RemoveSchedule(schedule->szName, message, sizeof message))
      ErrorMsg("The schedule was not removed: %s", message);
    // Done after a failure as well, so the list shows the schedules as they now stand.
    FillRuns(dlg);
  }

  // Room for every listed schedule with its full number of agendas.
  static constexpr int MAX_ROWS = MAX_LISTED_SCHEDULES * MAX_SCHEDULE_AGENDAS;
  int nSchedules_ = 0;
  int rowSchedule_[MAX_ROWS];
  int nRows_ = 0;
};

} // namespace

// The name in replacing must stay unchanged while the dialog runs, so it must not point into the
// schedule being edited.
int RunScheduleDialog(UiWindow *owner, Schedule *schedule, const char *replacing) {
  ScheduleDlgProc proc(schedule, replacing);
  return RunDialog("ScheduleDlg", owner, proc);
}

int RunScheduledRunsDialog(UiWindow *owner) {
  ScheduledRunsDlgProc proc;
  return RunDialog("ScheduledRunsDlg", owner, proc);
}
