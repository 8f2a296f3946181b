// The Connect dialog. While a run goes on, the session engine reads the
// agendas of the run from its list 207 through hwndConnect, so the dialog
// is part of the run's state as well as its starter.
#include "dialogs/connect_dialog.h"

#include "config/catalogues.h"
#include "config/program_state.h"
#include "config/settings_files.h"
#include "dialogs/help_topics.h"
#include "dialogs/schedule_dialogs.h"
#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/dialog.h"
#include "session/batch_agenda.h"
#include "session/run_control.h"

namespace {

enum Control {
  IDC_ALL_AGENDAS = 107,
  IDC_SELECTED_AGENDAS = RUN_AGENDA_LIST,
  IDC_ADD = 101,
  IDC_DEL = 117,
  IDC_RUN = 159,
  IDC_LATER = 103,
  IDC_SCHEDULED = 104,
  IDC_HELP = 135,
};

// A run started from this dialog is on the call stack. Its steps run the
// event loop while they wait, so Run could otherwise start a second run
// inside the first, which would then go on with the second one's state.
bool runActive = false;

// Moves the selected entry of list from to list to; nothing without one.
void MoveSelected(UiWindow *dlg, int from, int to) {
  int selected = ListGetSelected(dlg, from);
  if (selected == kListNone)
    return;
  char agenda[256];
  ListGetText(dlg, from, selected, agenda);
  ListAdd(dlg, to, agenda);
  ListDelete(dlg, from, selected);
}

class ConnectDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{IDC_ADD, "ICONADD"},
                       {IDC_DEL, "ICONREMOVE"},
                       {IDC_RUN, "ICONRUN"},
                       {IDC_LATER, "ICONCLOCK"},
                       {IDC_SCHEDULED, "ICONCLOCK"},
                       {IDC_HELP, "ICONHELP"},
                       {2, "ICONEXIT"}});
    hwndConnect = dlg;
    CenterDialog(dlg);
    FillAgendaList(dlg, true);
    ListSelectPrefix(dlg, IDC_ALL_AGENDAS, szLastAgenda);
    UpdateConnectButtons(dlg);
    if (bRunNow)
      PostCommand(dlg, IDC_ADD);
  }

  void OnCommand(UiWindow *dlg, int control, Notify notify) override {
    switch (control) {
    case IDC_ALL_AGENDAS:
    case IDC_SELECTED_AGENDAS:
      if (notify == Notify::DoubleClick)
        PostCommand(dlg, control == IDC_ALL_AGENDAS ? IDC_ADD : IDC_DEL);
      UpdateConnectButtons(dlg);
      break;
    case IDC_ADD:
      Add(dlg);
      break;
    case IDC_DEL:
      MoveSelected(dlg, IDC_SELECTED_AGENDAS, IDC_ALL_AGENDAS);
      UpdateConnectButtons(dlg);
      break;
    case IDC_RUN:
      if (runActive)
        break;
      StartRun(dlg);
      if (bExitAfterConnect)
        EndDialog(dlg, 1);
      break;
    case IDC_HELP:
      ShowHelpTopic("Run Agenda dialog");
      break;
    case IDC_LATER:
      if (!runActive)
        ScheduleLater(dlg);
      break;
    case IDC_SCHEDULED:
      RunScheduledRunsDialog(dlg);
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
  // The selected agendas, in the order a run takes them, as a new schedule
  // named after the first of them.
  static void ScheduleLater(UiWindow *dlg) {
    static Schedule schedule;
    ClearSchedule(&schedule);
    while (schedule.nAgendas < MAX_SCHEDULE_AGENDAS &&
           ListGetText(dlg, IDC_SELECTED_AGENDAS, schedule.nAgendas,
                       schedule.szAgendas[schedule.nAgendas]) != kListNone)
      ++schedule.nAgendas;
    if (schedule.nAgendas == 0)
      return;
    CopyText(schedule.szName, schedule.szAgendas[0]);
    RunScheduleDialog(dlg, &schedule, nullptr);
  }

  static void Add(UiWindow *dlg) {
    if (ListGetSelected(dlg, IDC_ALL_AGENDAS) != kListNone) {
      MoveSelected(dlg, IDC_ALL_AGENDAS, IDC_SELECTED_AGENDAS);
      if (bRunNow) {
        PostCommand(dlg, IDC_RUN);
        bRunNow = 0;
      }
    } else if (bRunNow && bExitAfterConnect) {
      // Nobody is there to pick another agenda: the batch run ends, with
      // the reason in the log (start-up checked it already, so only a
      // settings file changed since then comes here).
      bRunNow = 0;
      BatchAgendaRunnable(szLastAgenda);
      EndDialog(dlg, 1);
      return;
    }
    UpdateConnectButtons(dlg);
  }
};

} // namespace

void UpdateConnectButtons(UiWindow *dlg) {
  EnableItem(dlg, IDC_ADD, ListGetSelected(dlg, IDC_ALL_AGENDAS) != kListNone);
  EnableItem(dlg, IDC_DEL, ListGetSelected(dlg, IDC_SELECTED_AGENDAS) != kListNone);
  EnableItem(dlg, IDC_RUN, !runActive && ListCount(dlg, IDC_SELECTED_AGENDAS) > 0);
  EnableItem(dlg, IDC_LATER, !runActive && ListCount(dlg, IDC_SELECTED_AGENDAS) > 0);
}

void StartRun(UiWindow *dlg) {
  DeleteProfileSection(szIniFile, "Session");
  char key[32], agenda[256];
  for (int n = 0; n < MAX_RUN_AGENDAS &&
                  ListGetText(dlg, IDC_SELECTED_AGENDAS, n, agenda) != kListNone;
       ++n) {
    FormatText(key, "Process Agenda %d", n);
    WriteProfileString(szIniFile, "Session", key, agenda);
  }
  nAgendaIndex = 0;
  nProcessStepIndex = 0;
  DeleteProfileKey(szIniFile, "Session", "AgendaIndex");
  DeleteProfileKey(szIniFile, "Session", "ProcessStepIndex");
  runActive = true;
  UpdateConnectButtons(dlg);
  RunSession(dlg);
  runActive = false;
  UpdateConnectButtons(dlg);
}

int RunConnectDialog(UiWindow *owner) {
  ConnectDlgProc proc;
  return RunDialog("ConnectDlg", owner, proc);
}
