// Get WWW page, Usenet and Special Internet Services: each composes steps
// of its kind and adds them to the step editor's table.
#include "dialogs/web_news_dialogs.h"

#include "config/agenda_steps.h"
#include "config/settings_files.h"
#include "config/stdio_file.h"
#include "config/web_news_stores.h"
#include "dialogs/help_topics.h"
#include "dialogs/step_dialogs.h"
#include "dialogs/text_editor.h"
#include "platform/text/bounded_text.h"
#include "platform/text/text_compare.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/message_box.h"

#include <cstring>
#include <filesystem>

namespace {

enum Control {
  IDC_HELP = 135,
  // Get WWW page
  IDC_SITES = 223,
  IDC_ADDRESS = 163,
  IDC_SAVE_TO = 130,
  // Usenet
  IDC_MAJOR_GROUPS = 196,
  IDC_ADD = 101,
  IDC_SUBGROUPS = 194,
  IDC_GROUP = 195,
  IDC_SUBJECT = 179,
  IDC_POST = 152,
  IDC_EDIT = 127,
  // Special Internet Services
  IDC_SERVICES = 214,
};

constexpr size_t WWW_TEXT_SIZE = 260;   // 259 characters
constexpr size_t USENET_TEXT_SIZE = 64; // 63 characters
constexpr int MAX_ARTICLE_NUMBER = 9999;

bool FileReadable(const char *path) {
  StdioFile file(fopen(path, "rb"));
  return file != nullptr;
}

// The length of a leading "http://" or "https://" in any letter case, or 0.
size_t SchemeLength(const char *address) {
  for (const char *scheme : {"http://", "https://"}) {
    size_t length = strlen(scheme);
    char start[16];
    CopyTextN(start, sizeof start, address, length);
    if (EqualNoCase(start, scheme))
      return length;
  }
  return 0;
}

class WwwDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{1, "ICONOK"}, {IDC_HELP, "ICONHELP"}, {2, "ICONCANCEL"}});
    FillWWWSites(dlg);
    CenterDialog(dlg);
    SetItemText(dlg, IDC_ADDRESS, "");
    SetItemText(dlg, IDC_SAVE_TO, "");
    EnableItem(dlg, 1, false);
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    switch (control) {
    case IDC_SITES:
      ShowWWWSiteAddress(dlg);
      break;
    case IDC_ADDRESS:
      GetItemText(dlg, IDC_ADDRESS, szAddress);
      EnableItem(dlg, 1, szAddress[0] != '\0' && szSaveTo[0] != '\0');
      break;
    case IDC_SAVE_TO:
      GetItemText(dlg, IDC_SAVE_TO, szSaveTo);
      EnableItem(dlg, 1, szAddress[0] != '\0' && szSaveTo[0] != '\0');
      break;
    case 1:
      AddWwwStep(dlg);
      break;
    case 2:
      EndDialog(dlg, 0);
      break;
    case IDC_HELP:
      ShowHelpTopic("World Wide Web");
      break;
    default:
      break;
    }
  }

private:
  // The address is the host, a space, and the document path, which may
  // hold further spaces; without a space there is no step to make. An
  // address that opens with http:// or https:// is also taken as one
  // written the web's way: the host ends at the first "/" or space, and
  // the scheme stays with it, as it decides between plain and TLS.
  void AddWwwStep(UiWindow *dlg) {
    if (!IsItemEnabled(dlg, 1))
      return; // Enter while Ok is unusable
    const char *hostEnd = strchr(szAddress, ' ');
    const char *document = hostEnd != nullptr ? hostEnd + 1 : nullptr;
    size_t scheme = SchemeLength(szAddress);
    if (scheme > 0) {
      hostEnd = szAddress + scheme + strcspn(szAddress + scheme, "/ ");
      document = hostEnd + strspn(hostEnd, " ");
      if (*document == '\0')
        document = "/";
    }
    if (hostEnd == nullptr)
      return;
    char host[WWW_TEXT_SIZE];
    CopyTextN(host, sizeof host, szAddress, static_cast<size_t>(hostEnd - szAddress));
    char record[STEP_RECORD_SIZE];
    FormatText(record, sizeof record, "%s,WWW,%s,%s", host, document, szSaveTo);
    AddAgendaStep(record);
    EndDialog(dlg, 1);
  }

  char szAddress[WWW_TEXT_SIZE] = "";
  char szSaveTo[WWW_TEXT_SIZE] = "";
};

class UsenetDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    ShowHourglass();
    SetItemIcons(dlg, {{IDC_POST, "ICONMAIL"},
                       {IDC_EDIT, "ICONEDIT"},
                       {IDC_HELP, "ICONHELP"},
                       {2, "ICONCANCEL"}});
    CenterDialog(dlg);
    FillMajorGroups(dlg);
    ShowArrow();
    ChooseArticleFile();
    UpdatePostButton(dlg, szArticleFile);
  }

  void OnCommand(UiWindow *dlg, int control, Notify notify) override {
    switch (control) {
    case IDC_MAJOR_GROUPS:
      if (notify == Notify::SelChange)
        ShowSubgroups(dlg);
      UpdatePostButton(dlg, szArticleFile);
      break;
    case IDC_SUBGROUPS:
      TakeSubgroup(dlg);
      break;
    case IDC_GROUP:
    case IDC_SUBJECT:
      UpdatePostButton(dlg, szArticleFile);
      break;
    case IDC_EDIT:
      EditArticle(dlg);
      break;
    case IDC_POST:
      if (AddUsenetStep(dlg, szArticleFile))
        EndDialog(dlg, 0);
      break;
    case IDC_ADD:
      break;
    case 2:
      EndDialog(dlg, 0);
      break;
    case IDC_HELP:
      ShowHelpTopic("USENET News");
      break;
    default:
      break;
    }
  }

private:
  // The first number whose file does not exist yet; it is not reserved,
  // so a file the user deleted frees its number again.
  void ChooseArticleFile() {
    for (int n = 0; n <= MAX_ARTICLE_NUMBER; ++n) {
      FormatText(szArticleFile, sizeof szArticleFile, "%s/Use%05d.Txt", szMailDir, n);
      if (!FileReadable(szArticleFile))
        return;
    }
  }

  static void ShowSubgroups(UiWindow *dlg) {
    int selected = ListGetSelected(dlg, IDC_MAJOR_GROUPS);
    if (selected == kListNone)
      return;
    char major[USENET_TEXT_SIZE];
    ListGetText(dlg, IDC_MAJOR_GROUPS, selected, major);
    FillSubgroups(dlg, major);
  }

  void TakeSubgroup(UiWindow *dlg) {
    int selected = ListGetSelected(dlg, IDC_SUBGROUPS);
    if (selected == kListNone)
      return;
    char group[8192];
    ListGetText(dlg, IDC_SUBGROUPS, selected, group);
    SetItemText(dlg, IDC_GROUP, group);
    UpdatePostButton(dlg, szArticleFile);
  }

  // The article is written in the user's own editor or the built-in one;
  // only the file's existence matters to the dialog.
  void EditArticle(UiWindow *dlg) {
    if (!FileReadable(szArticleFile)) {
      std::error_code ignored;
      std::filesystem::create_directories(szMailDir, ignored);
      StdioFile created(fopen(szArticleFile, "wb"));
    }
    EditTextFile(dlg, szArticleFile);
    UpdatePostButton(dlg, szArticleFile);
  }

  char szArticleFile[MAX_PATH_TEXT] = "";
};

class SpecialServicesDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{1, "ICONOK"}, {IDC_HELP, "ICONHELP"}, {2, "ICONCANCEL"}});
    CenterDialog(dlg);
    FillServices(dlg);
    EnableItem(dlg, 1, false);
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    switch (control) {
    case IDC_SERVICES:
      EnableItem(dlg, 1, ListSelectedCount(dlg, IDC_SERVICES) > 0);
      break;
    case 1:
      AddServiceSteps(dlg);
      break;
    case 2:
      EndDialog(dlg, 0);
      break;
    case IDC_HELP:
      ShowHelpTopic("Utilities");
      break;
    default:
      break;
    }
  }

private:
  static void AddServiceSteps(UiWindow *dlg) {
    if (!IsItemEnabled(dlg, 1))
      return; // Enter with nothing chosen
    int count = ListCount(dlg, IDC_SERVICES);
    for (int index = 0; index < count; ++index) {
      if (!ListIsSelected(dlg, IDC_SERVICES, index))
        continue;
      char service[STEP_RECORD_SIZE];
      ListGetText(dlg, IDC_SERVICES, index, service);
      char record[STEP_RECORD_SIZE];
      FormatText(record, sizeof record, "Request,Special,%s", service);
      AddAgendaStep(record);
    }
    EndDialog(dlg, 1);
  }
};

} // namespace

void UpdatePostButton(UiWindow *dlg, const char *articleFile) {
  bool ready = GetItemTextLength(dlg, IDC_GROUP) > 0 && GetItemTextLength(dlg, IDC_SUBJECT) > 0 &&
               FileReadable(articleFile);
  EnableItem(dlg, IDC_POST, ready);
}

bool AddUsenetStep(UiWindow *dlg, const char *articleFile) {
  char group[USENET_TEXT_SIZE];
  char subject[USENET_TEXT_SIZE];
  GetItemText(dlg, IDC_GROUP, group);
  GetItemText(dlg, IDC_SUBJECT, subject);
  if (group[0] == '\0' || subject[0] == '\0')
    return false;
  char record[STEP_RECORD_SIZE];
  FormatText(record, sizeof record, "%s,Usenet,%s,%s", group, subject, articleFile);
  AddAgendaStep(record);
  return true;
}

void FillServices(UiWindow *dlg) {
  ListClear(dlg, IDC_SERVICES);
  StdioFile file(fopen(szServicesFile, "rb"));
  if (file == nullptr)
    return;
  static char line[8192];
  while (ReadTextLine(file.get(), line, sizeof line)) {
    char *close = strchr(line, ']');
    if (line[0] != '[' || close == nullptr)
      continue;
    *close = '\0';
    ListAdd(dlg, IDC_SERVICES, line + 1);
  }
}

int RunWwwDialog(UiWindow *owner) {
  WwwDlgProc proc;
  return RunDialog("WWWDlg", owner, proc);
}

int RunUsenetDialog(UiWindow *owner) {
  UsenetDlgProc proc;
  RunDialog("UsenetDlg", owner, proc);
  return 0;
}

int RunSpecialServicesDialog(UiWindow *owner) {
  SpecialServicesDlgProc proc;
  return RunDialog("SpecialServicesDlg", owner, proc) == 1 ? 1 : 0;
}
