// The step editor. The step table holds the current agenda's steps while it
// is open; the step dialogs it opens add to that table, and every change is
// written to the agenda's section at once, so Exit and Run lose nothing.
#include "dialogs/step_editor.h"

#include "config/agenda_steps.h"
#include "config/catalogues.h"
#include "config/program_state.h"
#include "dialogs/help_topics.h"
#include "dialogs/step_dialogs.h"
#include "platform/text/bounded_text.h"
#include "platform/text/text_numbers.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"

#include <cstdint>

namespace {

enum Control {
  IDC_TITLE = 112,
  IDC_STEP_LIST = 175,
  IDC_FTP = 104,
  IDC_WWW = 109,
  IDC_SPECIAL = 110,
  IDC_USENET = 111,
  IDC_MAIL = 211,
  IDC_RUN = 159,
  IDC_HELP = 135,
  IDC_DELETE = 220,
  IDC_WAIT = 113,
  IDC_SECONDS = 230,
};

// A Wait step pauses a run for at most a day.
constexpr int32_t MAX_WAIT_SECONDS = 86400;

class EditDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{IDC_FTP, "ICONFTPSITE"},
                       {IDC_WWW, "ICONWWW"},
                       {IDC_SPECIAL, "ICONSPECIAL"},
                       {IDC_USENET, "ICONUSENET"},
                       {IDC_MAIL, "ICONMAIL"},
                       {IDC_WAIT, "ICONCLOCK"},
                       {2, "ICONOK"},
                       {IDC_RUN, "ICONRUN"},
                       {IDC_HELP, "ICONHELP"},
                       {IDC_DELETE, "ICONDELETE"}});
    CenterDialog(dlg);
    char title[300];
    FormatText(title, "Agenda - [%s]", szLastAgenda);
    SetItemText(dlg, IDC_TITLE, title);
    LoadAgendaSteps(szLastAgenda);
    FillStepList(dlg);
    UpdateStepButtons(dlg);
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    switch (control) {
    case IDC_FTP:
      AfterStepDialog(dlg, RunFtpDialog(dlg), true);
      break;
    case IDC_WWW:
      AfterStepDialog(dlg, RunWwwDialog(dlg), true);
      break;
    case IDC_SPECIAL:
      // Only this dialog's Cancel means that nothing is to be kept.
      AfterStepDialog(dlg, RunSpecialServicesDialog(dlg), false);
      break;
    case IDC_USENET:
      AfterStepDialog(dlg, RunUsenetDialog(dlg), true);
      break;
    case IDC_MAIL:
      AfterStepDialog(dlg, RunMailDialog(dlg), true);
      break;
    case IDC_WAIT:
      AfterStepDialog(dlg, RunWaitDialog(dlg), false);
      break;
    case IDC_DELETE:
      DeleteSelectedSteps(dlg);
      break;
    case IDC_STEP_LIST:
      UpdateStepButtons(dlg);
      break;
    case IDC_RUN:
      bRunNow = 1;
      EndDialog(dlg, 1);
      break;
    case IDC_HELP:
      ShowHelpTopic("Agenda Steps");
      break;
    case 2:
      SaveAgendaSteps();
      EndDialog(dlg, 1);
      break;
    default:
      break;
    }
  }

private:
  static void AfterStepDialog(UiWindow *dlg, int result, bool saveAlways) {
    if (saveAlways || result != 0)
      SaveAgendaSteps();
    FillStepList(dlg);
    UpdateStepButtons(dlg);
  }

  // From the last entry down, so that deleting an entry leaves the indexes
  // of those still to be visited as they were. Each entry removes one step:
  // of two identical steps, one selected entry deletes one.
  static void DeleteSelectedSteps(UiWindow *dlg) {
    char description[STEP_DESCRIPTION_SIZE];
    for (int index = ListCount(dlg, IDC_STEP_LIST) - 1; index >= 0; --index) {
      if (!ListIsSelected(dlg, IDC_STEP_LIST, index))
        continue;
      ListGetText(dlg, IDC_STEP_LIST, index, description);
      ListDelete(dlg, IDC_STEP_LIST, index);
      DeleteAgendaStep(description);
    }
    FillStepList(dlg);
    UpdateStepButtons(dlg);
  }
};

class WaitDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{1, "ICONOK"}, {2, "ICONCANCEL"}});
    LimitItemText(dlg, IDC_SECONDS, 8);
    CenterDialog(dlg);
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    if (control == 1) {
      if (AddWaitStep(dlg))
        EndDialog(dlg, 1);
    } else if (control == 2) {
      EndDialog(dlg, 0);
    }
  }

private:
  // The record names no site: "Wait" stands in its place, and the comma
  // after the seconds closes the field the run reads them from.
  static bool AddWaitStep(UiWindow *dlg) {
    char typed[16];
    GetItemText(dlg, IDC_SECONDS, typed);
    int32_t seconds = TextToInt32(typed);
    if (seconds < 1 || seconds > MAX_WAIT_SECONDS) {
      ErrorMsg("A Wait step waits 1 to 86,400 seconds!");
      return false;
    }
    char record[STEP_RECORD_SIZE];
    FormatText(record, "Wait,Wait,%d,", static_cast<int>(seconds));
    return AddAgendaStep(record);
  }
};

} // namespace

int RunWaitDialog(UiWindow *owner) {
  WaitDlgProc proc;
  return RunDialog("WaitDlg", owner, proc);
}

void UpdateStepButtons(UiWindow *dlg) {
  EnableItem(dlg, IDC_RUN, ListCount(dlg, IDC_STEP_LIST) > 0);
  EnableItem(dlg, IDC_DELETE, ListSelectedCount(dlg, IDC_STEP_LIST) > 0);
}

int RunStepEditor(UiWindow *owner) {
  EditDlgProc proc;
  return RunDialog("EditDlg", owner, proc);
}
