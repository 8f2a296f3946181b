// The mail dialogs. Send Mail leaves the message to the user's editor and
// writes the subject and the recipients beside the message file, where the
// mail sender finds them when the step runs; the other dialogs change the
// mail lists file the moment the user confirms.
#include "dialogs/mail_dialogs.h"

#include "config/agenda_steps.h"
#include "config/options_record.h"
#include "config/stdio_file.h"
#include "dialogs/help_topics.h"
#include "dialogs/step_dialogs.h"
#include "dialogs/text_editor.h"
#include "platform/profile/file_names.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"

#include <cstring>
#include <filesystem>

char szMemberName[MEMBER_TEXT_SIZE];
char szMemberAddress[MEMBER_TEXT_SIZE];
char szChosenMembers[CHOSEN_MEMBERS_SIZE];
char szMessageFile[MAX_PATH_TEXT];

namespace {

enum Control {
  IDC_ADD_TO = 101,
  IDC_EDIT_LIST = 105,
  IDC_EDIT = 127, // the message file in Send Mail, the entry in Select Member
  IDC_LISTS = 140,
  IDC_NEW_LIST_NAME = 142,
  IDC_MEMBERS = 144,
  IDC_NEW = 146, // a new list, or a new address book entry in Select Member
  IDC_MEMBER_NAME = 148,
  IDC_POST = 152,
  IDC_SUBJECT = 179,
  IDC_SELECT = 189,
  IDC_RECIPIENTS = 208,
  IDC_ADD_MEMBERS = 209,
  IDC_DELETE = 220,
  IDC_TO = 224, // also the address field of the member dialog
  IDC_HELP = 135,
};

constexpr int MAX_MESSAGE_NUMBER = 9999;
constexpr size_t ENTRY_SIZE = 8192 + 2 * MEMBER_TEXT_SIZE; // a list entry of any of these lists

bool FileExists(const char *path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

bool FileReadable(const char *path) {
  StdioFile file(fopen(path, "r"));
  return static_cast<bool>(file);
}

// Writes one line (the text and a line end) to an open file.
bool WriteLine(FILE *file, const char *text) {
  return fputs(text, file) >= 0 && fputc('\n', file) != EOF;
}

// Closes the file; true when it and every write before were good.
bool Finish(StdioFile &file, bool written) { return fclose(file.release()) == 0 && written; }

// Beside the message file: same base name, another extension, an existing
// file of another letter case taken as it is.
void SiblingFile(const char *extension, char (&path)[MAX_PATH_TEXT]) {
  char built[MAX_PATH_TEXT];
  BuildBackupName(szMessageFile, extension, built, sizeof built);
  ResolveFileCase(built, path, sizeof path);
}

// The first message number whose file is not there yet.
void ChooseMessageFile() {
  char built[MAX_PATH_TEXT];
  for (int n = 0; n <= MAX_MESSAGE_NUMBER; ++n) {
    FormatText(built, "%s/Mail%04d.Txt", szMailDir, n);
    ResolveFileCase(built, szMessageFile, sizeof szMessageFile);
    if (!FileReadable(szMessageFile))
      return;
  }
}

// Adds text to the list unless an entry equal to it (letter case aside)
// is there already.
void AddOnce(UiWindow *dlg, int list, const char *text) {
  if (ListFindExact(dlg, list, text) == kListNone)
    ListAdd(dlg, list, text);
}

void AddSelectedMember(UiWindow *dlg) {
  int selected = ListGetSelected(dlg, IDC_MEMBERS);
  if (selected == kListNone)
    return;
  static char member[ENTRY_SIZE];
  ListGetText(dlg, IDC_MEMBERS, selected, member);
  AddOnce(dlg, IDC_RECIPIENTS, member);
}

void AddAllMembers(UiWindow *dlg) {
  static char member[ENTRY_SIZE];
  int count = ListCount(dlg, IDC_MEMBERS);
  for (int i = 0; i < count; ++i) {
    ListGetText(dlg, IDC_MEMBERS, i, member);
    AddOnce(dlg, IDC_RECIPIENTS, member);
  }
}

void EditMessageFile(UiWindow *dlg) {
  if (!FileExists(szMessageFile)) {
    StdioFile created(fopen(szMessageFile, "w"));
  }
  EditTextFile(dlg, szMessageFile);
}

// The editor may create lists even when it is cancelled, so the combo is
// always filled again; Ok makes the editor's list the current one, Cancel
// keeps the one chosen here.
void EditMailLists(UiWindow *dlg) {
  char chosen[MAIL_LIST_NAME_SIZE];
  GetItemText(dlg, IDC_LISTS, szMailList);
  CopyText(chosen, szMailList);
  if (RunMailListEditor(dlg) == 0)
    CopyText(szMailList, chosen);
  FillMailLists(dlg);
}

class MailDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{IDC_ADD_TO, "ICONPLUS"},
                       {IDC_DELETE, "ICONDELETE"},
                       {IDC_EDIT_LIST, "ICONEDIT"},
                       {IDC_ADD_MEMBERS, "ICONPLUS"},
                       {IDC_EDIT, "ICONEDIT"},
                       {IDC_POST, "ICONOK"},
                       {IDC_HELP, "ICONHELP"},
                       {2, "ICONCANCEL"}});
    CenterDialog(dlg);
    FillMailLists(dlg);
    ChooseMessageFile();
    UpdateMailButtons(dlg);
  }

  void OnCommand(UiWindow *dlg, int control, Notify notify) override {
    switch (control) {
    case IDC_ADD_TO: {
      char to[256];
      GetItemText(dlg, IDC_TO, to);
      // Shorter texts are stray keys, not names.
      if (strlen(to) > 2) {
        ListAdd(dlg, IDC_RECIPIENTS, to);
        SetItemText(dlg, IDC_TO, "");
      }
      break;
    }
    case IDC_DELETE: {
      SetItemText(dlg, IDC_TO, "");
      int selected = ListGetSelected(dlg, IDC_RECIPIENTS);
      if (selected != kListNone)
        ListDelete(dlg, IDC_RECIPIENTS, selected);
      break;
    }
    case IDC_LISTS:
      if (notify == Notify::SelChange) {
        GetItemText(dlg, IDC_LISTS, szMailList);
        FillListMembers(dlg, szMailList);
      }
      break;
    case IDC_MEMBERS:
      if (notify == Notify::DoubleClick)
        AddSelectedMember(dlg);
      break;
    case IDC_ADD_MEMBERS:
      AddAllMembers(dlg);
      break;
    case IDC_EDIT_LIST:
      EditMailLists(dlg);
      break;
    case IDC_EDIT:
      EditMessageFile(dlg);
      break;
    case IDC_POST:
      if (AddMailStep(dlg, szMessageFile)) {
        EndDialog(dlg, 0);
        return;
      }
      break;
    case IDC_HELP:
      ShowHelpTopic("Mail");
      break;
    case 2:
      EndDialog(dlg, 0);
      return;
    default:
      break;
    }
    UpdateMailButtons(dlg);
  }
};

class EditMailListProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{IDC_NEW, "ICONNEW"},
                       {IDC_ADD_TO, "ICONPLUS"},
                       {IDC_DELETE, "ICONDELETE"},
                       {IDC_HELP, "ICONHELP"},
                       {2, "ICONCANCEL"},
                       {1, "ICONOK"}});
    CenterDialog(dlg);
    FillMailLists(dlg);
  }

  void OnCommand(UiWindow *dlg, int control, Notify notify) override;

  // The close box keeps the file as it is but tells the caller to look
  // again, as Ok does.
  void OnClose(UiWindow *dlg) override { EndDialog(dlg, 1); }
};

class NewListProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{1, "ICONOK"}, {2, "ICONCANCEL"}});
    CenterDialog(dlg);
    LimitItemText(dlg, IDC_NEW_LIST_NAME, MAIL_LIST_NAME_SIZE - 1);
    EnableItem(dlg, 1, false);
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    if (control == IDC_NEW_LIST_NAME) {
      EnableItem(dlg, 1, GetItemTextLength(dlg, IDC_NEW_LIST_NAME) > 0);
    } else if (control == 1) {
      char name[MAIL_LIST_NAME_SIZE];
      GetItemText(dlg, IDC_NEW_LIST_NAME, name);
      bool exists = false;
      int slot = MailListSlot(name, &exists);
      if (exists && !AskYesNo("A list by that name already exists!\nReplace it?"))
        return;
      if (!StoreMailList(slot, name)) {
        ErrorMsg("Unable to store a mailing list named [%s]", name);
        return;
      }
      CopyText(szMailList, name);
      EndDialog(dlg, 1);
    } else if (control == 2) {
      EndDialog(dlg, 0);
    }
  }

  void OnClose(UiWindow *dlg) override { EndDialog(dlg, 1); }
};

class AddMemberProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    EnableItem(dlg, 1, false);
    LimitItemText(dlg, IDC_MEMBER_NAME, MEMBER_TEXT_SIZE - 1);
    LimitItemText(dlg, IDC_TO, MEMBER_TEXT_SIZE - 1);
    if (szMemberName[0] != '\0' && szMemberAddress[0] != '\0') {
      SetDialogCaption(dlg, "Edit Member");
      SetItemText(dlg, IDC_MEMBER_NAME, szMemberName);
      SetItemText(dlg, IDC_TO, szMemberAddress);
    }
    CenterDialog(dlg);
    SetItemIcons(dlg, {{1, "ICONOK"}, {2, "ICONCANCEL"}});
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    if (control == IDC_MEMBER_NAME || control == IDC_TO) {
      EnableItem(dlg, 1,
                 GetItemTextLength(dlg, IDC_MEMBER_NAME) > 0 && GetItemTextLength(dlg, IDC_TO) > 0);
    } else if (control == 1) {
      GetItemText(dlg, IDC_MEMBER_NAME, szMemberName);
      GetItemText(dlg, IDC_TO, szMemberAddress);
      if (!SaveMember(szMemberName, szMemberAddress)) {
        ErrorMsg("Unable to store the member [%s]", szMemberName);
        return;
      }
      EndDialog(dlg, 1);
    } else if (control == 2) {
      EndDialog(dlg, 0);
    }
  }

  void OnClose(UiWindow *dlg) override { EndDialog(dlg, 1); }
};

class SelectMemberProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    CenterDialog(dlg);
    FillMembers(dlg);
    SetItemIcons(dlg, {{IDC_SELECT, "ICONOK"},
                       {IDC_NEW, "ICONPLUS"},
                       {IDC_EDIT, "ICONEDIT"},
                       {IDC_DELETE, "ICONDELETE"},
                       {2, "ICONCANCEL"}});
    // The address column lines up under its title.
    ListSetTabStops(dlg, IDC_MEMBERS, {153});
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    switch (control) {
    case IDC_SELECT:
      ChooseSelected(dlg);
      EndDialog(dlg, 1);
      break;
    case IDC_NEW: {
      szMemberName[0] = '\0';
      szMemberAddress[0] = '\0';
      AddMemberProc proc;
      if (RunDialog("AddMemberDlg", dlg, proc) != 0)
        FillMembers(dlg);
      break;
    }
    case IDC_EDIT:
      EditSelected(dlg);
      break;
    case IDC_DELETE: {
      int selected = ListGetSelected(dlg, IDC_MEMBERS);
      if (selected == kListNone)
        break;
      ListDelete(dlg, IDC_MEMBERS, selected);
      if (!SaveMembers(dlg))
        ErrorMsg("Unable to store the address book");
      FillMembers(dlg);
      break;
    }
    case 2:
      EndDialog(dlg, 0);
      break;
    default:
      break;
    }
  }

  // Closing keeps the previous choice for the caller.
  void OnClose(UiWindow *dlg) override { EndDialog(dlg, 1); }

private:
  static void ChooseSelected(UiWindow *dlg) {
    memset(szChosenMembers, 0, sizeof szChosenMembers);
    size_t used = 0;
    int count = ListCount(dlg, IDC_MEMBERS);
    static char entry[ENTRY_SIZE];
    for (int i = 0; i < count; ++i) {
      if (!ListIsSelected(dlg, IDC_MEMBERS, i))
        continue;
      ListGetText(dlg, IDC_MEMBERS, i, entry);
      char *tab = strchr(entry, '\t');
      if (tab != nullptr)
        *tab = '\0';
      size_t length = strlen(entry);
      // Room for the name, its zero byte and the closing empty name.
      if (length == 0 || used + length + 2 > sizeof szChosenMembers)
        break;
      CopyText(szChosenMembers + used, sizeof szChosenMembers - used, entry);
      used += length + 1;
    }
  }

  static void EditSelected(UiWindow *dlg) {
    int selected = ListGetSelected(dlg, IDC_MEMBERS);
    if (selected == kListNone)
      return;
    static char entry[ENTRY_SIZE];
    ListGetText(dlg, IDC_MEMBERS, selected, entry);
    char *tab = strchr(entry, '\t');
    if (tab == nullptr)
      return;
    *tab = '\0';
    CopyText(szMemberName, entry);
    CopyText(szMemberAddress, tab + 1);
    AddMemberProc proc;
    if (RunDialog("AddMemberDlg", dlg, proc) != 0)
      FillMembers(dlg);
  }
};

void EditMailListProc::OnCommand(UiWindow *dlg, int control, Notify notify) {
  switch (control) {
  case IDC_LISTS:
    // Changes not stored with Ok are dropped with the list they were made to.
    if (notify == Notify::SelChange) {
      GetItemText(dlg, IDC_LISTS, szMailList);
      FillListMembers(dlg, szMailList);
    }
    break;
  case IDC_NEW: {
    NewListProc proc;
    if (RunDialog("NewListDlg", dlg, proc) != 0)
      FillMailLists(dlg);
    break;
  }
  case IDC_ADD_TO: {
    SelectMemberProc proc;
    if (RunDialog("SelectMemberDlg", dlg, proc) == 0)
      break;
    for (const char *name = szChosenMembers; *name != '\0'; name += strlen(name) + 1)
      AddOnce(dlg, IDC_MEMBERS, name);
    break;
  }
  case IDC_DELETE: {
    int selected = ListGetSelected(dlg, IDC_MEMBERS);
    if (selected != kListNone)
      ListDelete(dlg, IDC_MEMBERS, selected);
    break;
  }
  case 1:
    // Members belong to a list; without one they have nowhere to go.
    if (szMailList[0] == '\0') {
      ErrorMsg("There is no mailing list to store the members in.\nCreate one with New first.");
      break;
    }
    if (!SaveListMembers(dlg, szMailList)) {
      ErrorMsg("Unable to store the members of [%s]", szMailList);
      break;
    }
    EndDialog(dlg, 1);
    break;
  case 2:
    EndDialog(dlg, 0);
    break;
  case IDC_HELP:
    ShowHelpTopic("Mail");
    break;
  default:
    break;
  }
}

} // namespace

void UpdateMailButtons(UiWindow *dlg) {
  EnableItem(dlg, IDC_ADD_TO, GetItemTextLength(dlg, IDC_TO) > 0);
  EnableItem(dlg, IDC_DELETE, ListGetSelected(dlg, IDC_RECIPIENTS) != kListNone);
  EnableItem(dlg, IDC_POST,
             GetItemTextLength(dlg, IDC_SUBJECT) > 0 && FileExists(szMessageFile));
}

bool AddMailStep(UiWindow *dlg, const char *messageFile) {
  int count = ListCount(dlg, IDC_RECIPIENTS);
  if (count < 1)
    return false;
  static char subject[8192];
  if (GetItemText(dlg, IDC_SUBJECT, subject) == 0)
    return false;
  char subjectFile[MAX_PATH_TEXT], recipientFile[MAX_PATH_TEXT];
  SiblingFile(".sub", subjectFile);
  StdioFile sub(fopen(subjectFile, "w"));
  if (!sub || !Finish(sub, WriteLine(sub.get(), subject)))
    return false;
  SiblingFile(".rec", recipientFile);
  StdioFile rec(fopen(recipientFile, "w"));
  if (!rec)
    return false;
  static char recipient[ENTRY_SIZE];
  bool written = true;
  for (int i = 0; i < count && written; ++i) {
    ListGetText(dlg, IDC_RECIPIENTS, i, recipient);
    written = WriteLine(rec.get(), recipient);
  }
  if (!Finish(rec, written))
    return false;
  if (!FileReadable(messageFile))
    return false;
  char record[STEP_RECORD_SIZE];
  if (!FormatText(record, "%s,Mail,%s,%d", Options.szMailHost, messageFile, count))
    return false;
  return AddAgendaStep(record);
}

int RunMailDialog(UiWindow *owner) {
  MailDlgProc proc;
  RunDialog("MailDlg", owner, proc);
  return 0;
}

int RunMailListEditor(UiWindow *owner) {
  EditMailListProc proc;
  return RunDialog("EditMailistDlg", owner, proc);
}
