// The recent-files query and the file list manager: both show stored file
// list entries and make a download agenda of those the user picks.
#include "dialogs/query_dialogs.h"

#include "config/agenda_steps.h"
#include "config/catalogues.h"
#include "config/settings_files.h"
#include "dialogs/step_dialogs.h"
#include "filelist/file_list_views.h"
#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"
#include "platform/text/text_numbers.h"
#include "platform/ui/dialog.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/message_box.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

// Turns picked file list rows into an agenda of Download steps. Both dialogs pass their picks one
// by one to AddDownloadRecord, which fills a shared array of step records, and then give that
// array to MakeDownloadAgenda, which replaces the tool's agenda. The array is reused from slot 0
// for each agenda, so one must be written out before another is gathered. The query dialog gets
// site and path back by cutting up the row text, whereas the file manager keeps its entries in
// memory in the same order as the rows.
const char *const szQueryAgenda = "Download(s) From File Query";
const char *const szFileManagerAgenda = "Download(s) From File Manager";

namespace {

enum Control {
  IDC_DAYS = 203,
  IDC_QUERY = 202,
  IDC_AGENDA = 108,
  IDC_SITE = 164,
  IDC_SORT_SITE = 120,
  IDC_SORT_NAME = 221,
  IDC_SORT_DIR = 215,
  IDC_SORT_DATE = 123,
  IDC_SORT_SIZE = 218,
  IDC_CREATE_AGENDA = 116,
  IDC_DELETE_OLD = 220,
  IDC_MONTHS = 145,
  IDC_SEARCH = 160,
  IDC_SEARCH_TEXT = 178,
};

// Step records of an agenda being made, at most one per step slot.
char szAgendaRecords[MAX_AGENDA_STEPS][STEP_RECORD_SIZE];
// Entry k points to szAgendaRecords[k] for each k below the current count; entries beyond it may
// be left from an earlier agenda.
const char *AgendaRecordList[MAX_AGENDA_STEPS];

// A Download step for dir and name of site, into the next record slot. A
// record that would be too long is left out with the item named; false once
// the agenda has no room for more steps.
bool AddDownloadRecord(size_t *count, const char *site, const char *dir, const char *name,
                       const char *item) {
  // False makes the callers stop gathering, but they still make the agenda from the steps
  // collected so far.
  if (*count >= MAX_AGENDA_STEPS) {
    ErrorMsg("There is no room for more Steps!");
    return false;
  }
  // A record's fields are parted by commas, so a comma in a name would shift the fields after it.
  // The count is not raised here, so the next file takes this slot and the agenda has no gap.
  if (!NameFitsStep(dir) || !NameFitsStep(name)) {
    ErrorMsg("[%s] holds a comma, a semicolon, a tab or a line break: it cannot be a step!", item);
    return true;
  }
  // A file "a.zip" in "/pub" becomes "site,Download,/pub,a.zip"; an empty directory is written as
  // "/".
  if (!FormatText(szAgendaRecords[*count], "%s,Download,%s,%s", site, dir[0] ? dir : "/", name)) {
    ErrorMsg("The step for [%s] would be longer than 255 characters!", item);
    return true;
  }
  AgendaRecordList[*count] = szAgendaRecords[*count];
  ++*count;
  return true;
}

// ---- Query -------------------------------------------------------------------

class QueryDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{2, "ICONOK"}, {IDC_QUERY, "ICONQUERY"}, {IDC_AGENDA, "ICONAGENDA"}});
    ListSetTabStops(dlg, IDC_FILE_LIST, {90, 240, 290});
    EnableItem(dlg, IDC_AGENDA, false);
    CenterDialog(dlg);
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    switch (control) {
    case IDC_DAYS:
      // A negative number also enables the button; only 0 disables it.
      EnableItem(dlg, IDC_QUERY, Days(dlg) != 0);
      break;
    case IDC_QUERY:
      QueryRecentFiles(dlg, Days(dlg));
      // The button waits for a new selection, which the list reports through IDC_FILE_LIST.
      EnableItem(dlg, IDC_AGENDA, false);
      break;
    case IDC_FILE_LIST:
      EnableItem(dlg, IDC_AGENDA, ListSelectedCount(dlg, IDC_FILE_LIST) > 0);
      break;
    case IDC_AGENDA:
      // The agenda is read from the dialog's own list, so it must be made before the dialog ends.
      MakeQueryAgenda(dlg);
      EndDialog(dlg, 1);
      break;
    case 2:
      EndDialog(dlg, 0);
      break;
    default:
      break;
    }
  }

private:
  // Empty or not a number: 0 days, the files dated today and later.
  static int16_t Days(UiWindow *dlg) {
    char text[8192];
    GetItemText(dlg, IDC_DAYS, text);
    return TextToInt16(text);
  }
};

// ---- File list manager -------------------------------------------------------

struct ManagedEntry {
  std::string dir;
  std::string name;
  // The directory and name joined; it is the text shown and searched, and it identifies an entry
  // when the list is reloaded.
  std::string path;
  bool directory = false;
  int32_t size = 0;
  int32_t date = 0;
  // A copy of the row's selection, current only right after KeepTags; between calls the list
  // control holds the true state.
  bool tagged = false;
};

// The cast matters: tolower is undefined for negative values, which a plain char above 127 can be.
bool LessNoCase(const std::string &a, const std::string &b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

// An empty part would match every non-empty text, so Search returns before asking.
bool ContainsNoCase(const std::string &text, const std::string &part) {
  auto found = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
  return found != text.end();
}

class FileManDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{2, "ICONEXIT"}});
    ListSetTabStops(dlg, IDC_FILE_LIST, {200, 250, 290});
    CheckItem(dlg, IDC_SORT_SITE, true);
    FillStoredSiteList(dlg, IDC_SITE);
    // The site last used is preselected if it is listed, otherwise the first one.
    if (ListSelectPrefix(dlg, IDC_SITE, szLastFTP) == kListNone)
      ListSelect(dlg, IDC_SITE, 0);
    LoadSite(dlg);
    CenterDialog(dlg);
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    switch (control) {
    case IDC_SITE:
      LoadSite(dlg);
      break;
    case IDC_SORT_SITE:
    case IDC_SORT_NAME:
    case IDC_SORT_DIR:
    case IDC_SORT_DATE:
    case IDC_SORT_SIZE:
      // The selection must be saved before sorting. Rows and entries are paired by index only, so
      // once the entries move, the list's selection would fall on the wrong ones.
      KeepTags(dlg);
      sortOrder_ = control;
      ShowEntries(dlg);
      break;
    case IDC_FILE_LIST:
    case IDC_MONTHS:
    case IDC_SEARCH_TEXT:
      UpdateButtons(dlg);
      break;
    case IDC_CREATE_AGENDA:
      CreateAgenda(dlg);
      break;
    case IDC_DELETE_OLD:
      DeleteOld(dlg);
      break;
    case IDC_SEARCH:
      Search(dlg);
      break;
    case 2:
      EndDialog(dlg, 1);
      break;
    default:
      break;
    }
  }

  // The window's close button ends it as Exit does.
  void OnClose(UiWindow *dlg) override { EndDialog(dlg, 1); }

private:
  // Called for the stored entries of a site, with the vector to fill as its context.
  static void Collect(const StoredEntry &stored, void *context) {
    auto &entries = *static_cast<std::vector<ManagedEntry> *>(context);
    ManagedEntry entry;
    entry.dir = stored.szDir;
    entry.name = stored.szName;
    char path[FILELIST_PATH_SIZE];
    JoinListedPath(stored.szDir, stored.szName, path, sizeof path);
    entry.path = path;
    // Any type other than "F" counts as a directory and is kept out of download agendas.
    entry.directory = strcmp(stored.szType, "F") != 0;
    entry.size = stored.lSize;
    entry.date = stored.lDate;
    entries.push_back(std::move(entry));
  }

  // Starts from nothing, so selections made for the previous site are dropped. With no site
  // selected, site_ stays empty, which keeps Delete disabled.
  void LoadSite(UiWindow *dlg) {
    entries_.clear();
    site_[0] = '\0';
    int selected = ListGetSelected(dlg, IDC_SITE);
    if (selected != kListNone) {
      ListGetText(dlg, IDC_SITE, selected, site_);
      ShowHourglass();
      ForEachSiteEntry(site_, Collect, &entries_);
      ShowArrow();
    }
    ShowEntries(dlg);
  }

  void KeepTags(UiWindow *dlg) {
    for (size_t i = 0; i < entries_.size(); ++i)
      entries_[i].tagged = ListIsSelected(dlg, IDC_FILE_LIST, static_cast<int>(i));
  }

  // The list shows the entries in the chosen order; the row at index i is
  // entries_[i]. Ties keep the stored (key) order.
  void ShowEntries(UiWindow *dlg) {
    auto byName = [](const ManagedEntry &a, const ManagedEntry &b) { return LessNoCase(a.name, b.name); };
    auto byDir = [](const ManagedEntry &a, const ManagedEntry &b) { return LessNoCase(a.dir, b.dir); };
    auto newest = [](const ManagedEntry &a, const ManagedEntry &b) { return a.date > b.date; };
    auto largest = [](const ManagedEntry &a, const ManagedEntry &b) { return a.size > b.size; };
    auto keyOrder = [](const ManagedEntry &a, const ManagedEntry &b) {
      if (a.dir != b.dir)
        return a.dir < b.dir;
      if (a.directory != b.directory)
        return a.directory; // "D" before "F"
      return a.name < b.name;
    };
    // Sorting by key first makes ties independent of the previous order: after a sort by size,
    // files of equal date still come out by directory and name, since the second sort is stable.
    // IDC_SORT_SITE has no second sort, so this order is its result.
    std::stable_sort(entries_.begin(), entries_.end(), keyOrder);
    if (sortOrder_ == IDC_SORT_NAME)
      std::stable_sort(entries_.begin(), entries_.end(), byName);
    else if (sortOrder_ == IDC_SORT_DIR)
      std::stable_sort(entries_.begin(), entries_.end(), byDir);
    else if (sortOrder_ == IDC_SORT_DATE)
      std::stable_sort(entries_.begin(), entries_.end(), newest);
    else if (sortOrder_ == IDC_SORT_SIZE)
      std::stable_sort(entries_.begin(), entries_.end(), largest);

    // Clearing the list loses its selection, which is set again from the tagged flags as the rows
    // are added.
    ListClear(dlg, IDC_FILE_LIST);
    ListBeginFill(dlg, IDC_FILE_LIST);
    char size[32], date[16], row[FILELIST_ROW_SIZE];
    for (size_t i = 0; i < entries_.size(); ++i) {
      const ManagedEntry &entry = entries_[i];
      FormatListedSize(entry.size, size, sizeof size);
      FormatListedDate(entry.date, date, sizeof date);
      FormatText(row, "%s\t%s\t%s\t%s", entry.path.c_str(), size, date,
                 entry.directory ? "Directory" : "File");
      int index = ListAdd(dlg, IDC_FILE_LIST, row);
      if (entry.tagged)
        ListSetSelected(dlg, IDC_FILE_LIST, index, true);
    }
    ListEndFill(dlg, IDC_FILE_LIST);
    UpdateButtons(dlg);
  }

  void UpdateButtons(UiWindow *dlg) {
    char text[64];
    GetItemText(dlg, IDC_MONTHS, text);
    EnableItem(dlg, IDC_CREATE_AGENDA, ListSelectedCount(dlg, IDC_FILE_LIST) > 0);
    EnableItem(dlg, IDC_DELETE_OLD, site_[0] != '\0' && TextToInt16(text) > 0);
    EnableItem(dlg, IDC_SEARCH, !entries_.empty() && GetItemTextLength(dlg, IDC_SEARCH_TEXT) > 0);
  }

  // Directories cannot be downloaded; the tagged files keep the directory
  // of their listing, so each download finds its listed size.
  void CreateAgenda(UiWindow *dlg) {
    // The selection is read from the list itself, as the tagged flags may be out of date. If only
    // directories are selected, count stays 0 and the agenda is made without steps.
    size_t count = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
      const ManagedEntry &entry = entries_[i];
      if (entry.directory || !ListIsSelected(dlg, IDC_FILE_LIST, static_cast<int>(i)))
        continue;
      if (!AddDownloadRecord(&count, site_, entry.dir.c_str(), entry.name.c_str(),
                             entry.path.c_str()))
        break;
    }
    MakeDownloadAgenda(szFileManagerAgenda, AgendaRecordList, count);
  }

  void DeleteOld(UiWindow *dlg) {
    char text[64];
    GetItemText(dlg, IDC_MONTHS, text);
    int16_t months = TextToInt16(text);
    // The same conditions that enable the button, tested again so that no deletion runs without a
    // site and at least one month.
    if (months <= 0 || site_[0] == '\0')
      return;
    if (!AskYesNo("Delete the stored entries of [%s] older than %d month(s)?\nAre you sure?",
                  site_, months))
      return;
    DeleteEntriesBefore(site_, MonthsBefore(TodayDayNumber(), months));
    // Only the store has changed so far; rows and entries_ still match, so this has to come before
    // the clear.
    KeepTags(dlg);
    // A file and a directory can share a path, so the type is part of the key. Entries that
    // survive the deletion get their selection back after the reload.
    std::set<std::pair<std::string, bool>> tagged;
    for (const ManagedEntry &entry : entries_)
      if (entry.tagged)
        tagged.emplace(entry.path, entry.directory);
    entries_.clear();
    ForEachSiteEntry(site_, Collect, &entries_);
    for (ManagedEntry &entry : entries_)
      entry.tagged = tagged.count({entry.path, entry.directory}) != 0;
    ShowEntries(dlg);
  }

  void Search(UiWindow *dlg) {
    char text[512];
    GetItemText(dlg, IDC_SEARCH_TEXT, text);
    if (text[0] == '\0')
      return;
    // The result replaces the selection: rows that do not match are deselected. The whole path is
    // searched, so "pub" also finds files through their directory.
    for (size_t i = 0; i < entries_.size(); ++i)
      ListSetSelected(dlg, IDC_FILE_LIST, static_cast<int>(i),
                      ContainsNoCase(entries_[i].path, text));
    UpdateButtons(dlg);
  }

  std::vector<ManagedEntry> entries_;
  char site_[FILELIST_SITE_SIZE] = "";
  // Holds the id of the chosen sort button; the starting value must agree with the button OnOpen
  // checks.
  int sortOrder_ = IDC_SORT_SITE;
};

} // namespace

// The old steps are removed first, so a new agenda with fewer steps keeps none of the former ones.
void MakeDownloadAgenda(const char *name, const char *const records[], size_t count) {
  DeleteProfileSection(szIniFile, name);
  DeleteAgenda(name);
  AddAgenda(name);
  char keys[MAX_AGENDA_STEPS][16];
  const char *keyList[MAX_AGENDA_STEPS];
  // Two records get the keys Step0 and Step1; records past MAX_AGENDA_STEPS are dropped.
  for (size_t k = 0; k < count && k < MAX_AGENDA_STEPS; ++k) {
    FormatText(keys[k], "Step%d", static_cast<int>(k));
    keyList[k] = keys[k];
  }
  // With no records the section stays deleted, and the agenda is still listed, but empty.
  if (count > 0)
    ReplaceProfileSection(szIniFile, name, keyList, records, std::min(count, MAX_AGENDA_STEPS));
  SaveAgendas();
}

void MakeQueryAgenda(UiWindow *dlg) {
  size_t count = 0;
  char row[FILELIST_ROW_SIZE];
  int rows = ListCount(dlg, IDC_FILE_LIST);
  for (int i = 0; i < rows; ++i) {
    if (!ListIsSelected(dlg, IDC_FILE_LIST, i))
      continue;
    ListGetText(dlg, IDC_FILE_LIST, i, row);
    // In "site\t/pub/a.zip\t..." the first tab ends the site and the second ends the path. The
    // last slash then splits the path into "/pub" and "a.zip"; for "/a.zip" the directory is left
    // empty, which AddDownloadRecord writes as "/".
    char *tab = strchr(row, '\t');
    if (tab == nullptr)
      continue; // the stop row
    *tab = '\0';
    char *path = tab + 1;
    if (char *end = strchr(path, '\t'))
      *end = '\0';
    char *slash = strrchr(path, '/');
    if (slash == nullptr)
      continue;
    char item[FILELIST_PATH_SIZE];
    // Copied before the slash is overwritten, so that messages can name the full path.
    CopyText(item, path);
    *slash = '\0';
    if (!AddDownloadRecord(&count, row, path, slash + 1, item))
      break;
  }
  MakeDownloadAgenda(szQueryAgenda, AgendaRecordList, count);
}

// The result is 1 after Agenda and 0 after the dialog's other button.
int RunQueryDialog(UiWindow *owner) {
  QueryDlgProc proc;
  return RunDialog("QueryDlg", owner, proc);
}

int RunFileManagerDialog(UiWindow *owner) {
  FileManDlgProc proc;
  return RunDialog("FileManDlg", owner, proc);
}
