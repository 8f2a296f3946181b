// The Agendas dialog with its New Agenda and Copy Agenda dialogs. They only
// choose names: the catalogue operations keep the agendas and their steps,
// and the list is rebuilt from the catalogue after every change.
#include "dialogs/agenda_dialogs.h"

#include "config/catalogues.h"
#include "config/program_state.h"
#include "dialogs/help_topics.h"
#include "dialogs/step_editor.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"

#include <cstring>

namespace {

enum Control {
  IDC_AGENDA_LIST = 107,
  IDC_NEW = 146,
  IDC_EDIT = 127,
  IDC_COPY = 114,
  IDC_DELETE = 220,
  IDC_HELP = 135,
  IDC_NAME = 108,
  IDC_COPY_FROM = 112,
};

// Names are stored with at most 255 characters.
constexpr int MAX_NAME_CHARS = 255;

// The steps of an agenda are kept in a section of its name, which a "]" or
// a line break would make unreadable. The catalogue refuses such a name with
// its own message; nothing may then be stored under it.
bool NameCanHoldSteps(const char *name) { return strpbrk(name, "]\r\n") == nullptr; }

// The settings file drops the blanks around a section's name, so a name of
// blanks alone is no name: it is taken as the empty name the user left.
void TakeTypedName(UiWindow *dlg, char *name, size_t size) {
  GetItemText(dlg, IDC_NAME, name, size);
  if (name[strspn(name, " \t")] == '\0')
    name[0] = '\0';
}

// Copies the selected agenda's name to szLastAgenda; false without one.
bool TakeSelectedAgenda(UiWindow *dlg) {
  int selected = ListGetSelected(dlg, IDC_AGENDA_LIST);
  if (selected == kListNone)
    return false;
  ListGetText(dlg, IDC_AGENDA_LIST, selected, szLastAgenda);
  return true;
}

void RefillAgendaList(UiWindow *dlg) {
  FillAgendaList(dlg, false);
  ListSelectPrefix(dlg, IDC_AGENDA_LIST, szLastAgenda);
}

class AgendaDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{IDC_NEW, "ICONNEW"},
                       {IDC_EDIT, "ICONEDIT"},
                       {IDC_COPY, "ICONCOPY"},
                       {IDC_DELETE, "ICONDELETE"},
                       {IDC_HELP, "ICONHELP"},
                       {2, "ICONOK"}});
    CenterDialog(dlg);
    RefillAgendaList(dlg);
    UpdateAgendaButtons(dlg);
  }

  void OnCommand(UiWindow *dlg, int control, Notify notify) override {
    switch (control) {
    case IDC_AGENDA_LIST:
      if (notify == Notify::DoubleClick)
        PostCommand(dlg, IDC_EDIT);
      UpdateAgendaButtons(dlg);
      break;
    case IDC_NEW:
      New(dlg);
      break;
    case IDC_EDIT:
      if (TakeSelectedAgenda(dlg))
        EditCurrentAgenda(dlg);
      AfterEditing(dlg);
      break;
    case IDC_COPY:
      if (TakeSelectedAgenda(dlg))
        RunCopyDialog(dlg);
      SaveAgendas();
      RefillAgendaList(dlg);
      UpdateAgendaButtons(dlg);
      break;
    case IDC_DELETE:
      Delete(dlg);
      break;
    case IDC_HELP:
      ShowHelpTopic("Agendas");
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
  static void New(UiWindow *dlg) {
    RunNameDialog(dlg);
    if (szLastAgenda[0] != '\0') {
      // A duplicate or a full catalogue is reported, and the editor opens on
      // the name all the same: a duplicate is then edited in place.
      AddAgenda(szLastAgenda);
      if (NameCanHoldSteps(szLastAgenda))
        EditCurrentAgenda(dlg);
      else
        szLastAgenda[0] = '\0';
    }
    AfterEditing(dlg);
  }

  static void EditCurrentAgenda(UiWindow *dlg) {
    RunStepEditor(dlg);
    SaveAgendas();
    RefillAgendaList(dlg);
  }

  // The editor's Run asks for the current agenda to run at once: this
  // dialog gives way so that the main window can open Connect.
  static void AfterEditing(UiWindow *dlg) {
    if (bRunNow)
      EndDialog(dlg, 1);
    else
      UpdateAgendaButtons(dlg);
  }

  static void Delete(UiWindow *dlg) {
    if (TakeSelectedAgenda(dlg) && AskYesNo("Delete Agenda [%s]\nAre you sure?", szLastAgenda)) {
      DeleteAgenda(szLastAgenda);
      FillAgendaList(dlg, false);
    }
    UpdateAgendaButtons(dlg);
  }
};

class NameDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{1, "ICONOK"}, {2, "ICONCANCEL"}});
    LimitItemText(dlg, IDC_NAME, MAX_NAME_CHARS);
    CenterDialog(dlg);
    szLastAgenda[0] = '\0';
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    if (control == 1) {
      // Taken as typed: AddAgenda judges the name.
      TakeTypedName(dlg, szLastAgenda, sizeof szLastAgenda);
      EndDialog(dlg, 1);
    } else if (control == 2) {
      EndDialog(dlg, 0);
    }
  }
};

class CopyDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{1, "ICONOK"}, {2, "ICONCANCEL"}});
    LimitItemText(dlg, IDC_NAME, MAX_NAME_CHARS);
    char title[300];
    FormatText(title, "Copying from Agenda - [%s]", szLastAgenda);
    SetItemText(dlg, IDC_COPY_FROM, title);
    CenterDialog(dlg);
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    if (control == 1) {
      Copy(dlg);
      EndDialog(dlg, 1);
    } else if (control == 2) {
      EndDialog(dlg, 0);
    }
  }

private:
  static void Copy(UiWindow *dlg) {
    char newName[sizeof szLastAgenda];
    TakeTypedName(dlg, newName, sizeof newName);
    if (newName[0] == '\0')
      return;
    CopyAgenda(newName);
    // The target is current even when the user kept its own steps, so that
    // the list shows where the copy was meant to go.
    if (NameCanHoldSteps(newName))
      CopyText(szLastAgenda, newName);
  }
};

} // namespace

void UpdateAgendaButtons(UiWindow *dlg) {
  bool selected = ListGetSelected(dlg, IDC_AGENDA_LIST) != kListNone;
  EnableItem(dlg, IDC_EDIT, selected);
  EnableItem(dlg, IDC_DELETE, selected);
  EnableItem(dlg, IDC_COPY, selected);
}

int RunAgendaDialog(UiWindow *owner) {
  AgendaDlgProc proc;
  return RunDialog("AgendaDlg", owner, proc);
}

int RunNameDialog(UiWindow *owner) {
  NameDlgProc proc;
  return RunDialog("NameDlg", owner, proc);
}

int RunCopyDialog(UiWindow *owner) {
  CopyDlgProc proc;
  return RunDialog("CopyDlg", owner, proc);
}
