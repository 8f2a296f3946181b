// The FTP services dialog and the dialogs it opens: the file and directory
// picker, the upload dialog and the new FTP site dialog. Together they turn
// the user's choices for one site into Refresh, Download and Upload steps.
#include "dialogs/ftp_dialogs.h"

#include "config/accounts.h"
#include "config/agenda_steps.h"
#include "config/catalogues.h"
#include "config/options_record.h"
#include "dialogs/help_topics.h"
#include "dialogs/step_dialogs.h"
#include "filelist/file_list_views.h"
#include "net/site_address.h"
#include "platform/keyring/keyring.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/dialog.h"
#include "platform/ui/file_chooser.h"
#include "platform/ui/message_box.h"

#include <cctype>
#include <cstring>

// Each selection is one text of items joined by ";", shared by the services dialog, the dialogs
// that edit it and BuildFTPSteps. The counts are taken from the texts by CountSelection after each
// of those dialogs. The texts outlive the services dialog, so a count of 0 means that its text is
// not to be used, whatever it still holds.
char szRefreshDirs[SELECTION_SIZE];
char szDownloadFiles[SELECTION_SIZE];
char szUploadFiles[UPLOAD_TEXT_SIZE];
char szUploadDir[UPLOAD_TEXT_SIZE];
int16_t nRefreshCount = 0, nDownloadCount = 0, nUploadCount = 0;

namespace {

// The dialogs below share this one table. Controls 1 (Ok) and 2 (Cancel) are written as plain
// numbers in the handlers.
enum Control {
  IDC_SITES = 132,
  IDC_DELETE = 220,
  IDC_NEW = 147,
  IDC_REFRESH = 119,
  IDC_REFRESH_COUNT = 155,
  IDC_DOWNLOAD = 217,
  IDC_DOWNLOAD_COUNT = 122,
  IDC_UPLOAD = 121,
  IDC_UPLOAD_COUNT = 184,
  IDC_SUMMARY = 118,
  IDC_DONE = 100,
  IDC_HELP = 135,
  IDC_SITE_TITLE = 112,
  IDC_SELECTION = 173,
  IDC_BROWSE = 113,
  IDC_UPLOAD_DIR = 180,
  IDC_NEW_SITE = 133,
  IDC_ANONYMOUS = 134,
  IDC_NEW_USER = 136,
  IDC_NEW_PASSWORD = 137,
};

enum class StepKind { Refresh, Download, Upload };

bool BeginsNoCase(const char *text, const char *prefix) {
  // A text shorter than prefix fails at its terminator, so the loop does not read past its end.
  // The casts keep bytes above 127 within the range tolower accepts.
  for (; *prefix != '\0'; ++text, ++prefix)
    if (std::tolower(static_cast<unsigned char>(*text)) !=
        std::tolower(static_cast<unsigned char>(*prefix)))
      return false;
  return true;
}

// Splits a working copy of a selection at its ";" into items, keeping
// their order; one final ";" ends the last item rather than starting an
// empty one.
int SplitItems(char *text, char *items[], int maxItems) {
  size_t length = strlen(text);
  if (length > 0 && text[length - 1] == ';')
    text[length - 1] = '\0';
  if (text[0] == '\0')
    return 0;
  // The items point into text, where each ";" is replaced by a terminator, so text must live as
  // long as they are used. "a;b;" gives a and b; "a;;b" gives three items with an empty one in the
  // middle, which BuildStepRecord turns into no step.
  int count = 0;
  for (char *item = text; item != nullptr && count < maxItems; ++count) {
    items[count] = item;
    item = strchr(item, ';');
    if (item != nullptr)
      *item++ = '\0';
  }
  return count;
}

// The step record for one item of a selection. False when the item makes
// no step (a download without "/", an empty item) or when the record
// would not fit; tooLong tells which.
bool BuildStepRecord(StepKind kind, const char *site, const char *item, char *record,
                     size_t size, bool *tooLong) {
  *tooLong = false;
  if (item[0] == '\0')
    return false;
  bool fits = true;
  if (kind == StepKind::Refresh) {
    fits = FormatText(record, size, "%s,Refresh,%s", site, item);
  } else if (kind == StepKind::Upload) {
    // The receiving directory is read from szUploadDir rather than passed in, so an upload record
    // can only be built or measured once that text is final.
    fits = FormatText(record, size, "%s,Upload,%s,%s", site, szUploadDir, item);
  } else {
    // The last slash parts directory from file: "/pub/readme" becomes the directory /pub and the
    // file readme.
    const char *slash = strrchr(item, '/');
    if (slash == nullptr)
      return false;
    // For "/readme" nothing stands before the slash, so the root is written out; the general form
    // would leave the directory field empty.
    if (slash == item)
      fits = FormatText(record, size, "%s,Download,/,%s", site, slash + 1);
    else
      fits = FormatText(record, size, "%s,Download,%.*s,%s", site,
                        static_cast<int>(slash - item), item, slash + 1);
  }
  *tooLong = !fits;
  return fits;
}

// True when item can become a step of site; otherwise says so, naming it.
bool StepFits(StepKind kind, const char *site, const char *item) {
  char record[STEP_RECORD_SIZE];
  bool tooLong = false;
  // The result is ignored on purpose: an item that makes no step at all, such as a download
  // without "/", passes here, and only a record that is too long is refused.
  BuildStepRecord(kind, site, item, record, sizeof record, &tooLong);
  if (tooLong)
    ErrorMsg("The step for [%s] would be longer than 255 characters!", item);
  return !tooLong;
}

// True when every item of the selection text can become a step of site;
// the first that cannot is named in an error box.
bool SelectionFits(StepKind kind, const char *site, const char *text) {
  // SplitItems writes into what it splits, so it gets a copy and the caller's text stays whole.
  static char work[SELECTION_SIZE];
  // A non-empty item takes at least two characters with its separator, so half as many pointers as
  // characters are enough for a text without empty items.
  static char *items[SELECTION_SIZE / 2];
  CopyText(work, text);
  int count = SplitItems(work, items, static_cast<int>(SELECTION_SIZE / 2));
  for (int i = 0; i < count; ++i)
    if (!StepFits(kind, site, items[i]))
      return false;
  return true;
}

// Adds one step per item of the selection, from the last item to the first.
// False once the step table refused one; the rest are not offered.
bool AddSelectionSteps(StepKind kind, const char *site, const char *text) {
  static char work[SELECTION_SIZE];
  static char *items[SELECTION_SIZE / 2];
  CopyText(work, text);
  int count = SplitItems(work, items, static_cast<int>(SELECTION_SIZE / 2));
  char record[STEP_RECORD_SIZE];
  // Going backwards, a full step table costs the items at the front of the selection, as those are
  // offered last.
  for (int i = count - 1; i >= 0; --i) {
    bool tooLong = false;
    if (BuildStepRecord(kind, site, items[i], record, sizeof record, &tooLong)) {
      if (!AddAgendaStep(record))
        return false;
    } else if (tooLong) {
      // The length is checked again because the user may have picked another site since the
      // selection was made, and a longer site name can push a record over the limit. Such an item
      // costs only itself: the loop goes on, unlike after a refusal by the step table.
      ErrorMsg("The step for [%s] would be longer than 255 characters!", items[i]);
    }
  }
  return true;
}

void ShowCount(UiWindow *dlg, int id, int16_t count) {
  char text[32];
  if (count == 0)
    CopyText(text, "None selected");
  else
    FormatText(text, "%d selected", count);
  SetItemText(dlg, id, text);
}

// ---- FTP services --------------------------------------------------------

class FtpDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{IDC_DELETE, "ICONDELETE"},
                       {IDC_NEW, "ICONFTPSITE"},
                       {IDC_REFRESH, "ICONREFRESH"},
                       {IDC_DOWNLOAD, "ICONDOWNLOAD"},
                       {IDC_UPLOAD, "ICONUPLOAD"},
                       {IDC_DONE, "ICONOK"},
                       {IDC_HELP, "ICONHELP"},
                       {2, "ICONCANCEL"}});
    CenterDialog(dlg);
    // Only the counts are reset. A text left from an earlier use of the dialog is emptied when its
    // button is pressed with a count of 0, so it neither shows up again nor becomes steps.
    nUploadCount = nRefreshCount = nDownloadCount = 0;
    // The list comes first, because UpdateFTPStatus sets the buttons from the site selected in it.
    RefillFTPSites(dlg);
    UpdateFTPStatus(dlg);
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    switch (control) {
    case IDC_SITES:
      SiteChosen(dlg);
      break;
    case IDC_REFRESH:
      if (nRefreshCount == 0)
        szRefreshDirs[0] = '\0';
      RunSelectDialog(dlg, true);
      // Recounted after Cancel as well: that puts the former text back, so the former count
      // results.
      nRefreshCount = CountSelection(szRefreshDirs);
      UpdateFTPStatus(dlg);
      break;
    case IDC_DOWNLOAD:
      if (nDownloadCount == 0)
        szDownloadFiles[0] = '\0';
      RunSelectDialog(dlg, false);
      nDownloadCount = CountSelection(szDownloadFiles);
      UpdateFTPStatus(dlg);
      break;
    case IDC_UPLOAD:
      // The receiving directory stays as last typed.
      if (nUploadCount == 0)
        szUploadFiles[0] = '\0';
      RunUploadDialog(dlg);
      nUploadCount = CountSelection(szUploadFiles);
      UpdateFTPStatus(dlg);
      break;
    case IDC_NEW:
      // The dialog ends with a value other than 0 only when AddFTP took the site, so a cancelled
      // one leaves the list alone.
      if (RunNewFtpSiteDialog(dlg) != 0)
        RefillFTPSites(dlg);
      UpdateFTPStatus(dlg);
      break;
    case IDC_DELETE:
      DeleteSite(dlg);
      break;
    case IDC_DONE:
      // UpdateFTPStatus enables this button only with a site chosen and at least one count above
      // zero, so its state stands for both conditions here.
      if (!IsItemEnabled(dlg, IDC_DONE))
        break;
      // The site is read from the list, so the steps must be built before the dialog ends.
      BuildFTPSteps(dlg);
      EndDialog(dlg, 1);
      break;
    case IDC_HELP:
      ShowHelpTopic("FTP Services");
      break;
    case 2:
      EndDialog(dlg, 0);
      break;
    default:
      break;
    }
  }

private:
  static void SiteChosen(UiWindow *dlg) {
    // Cleared before the selection is looked up, so that without one no earlier site stays current
    // for the dialogs opened from here.
    szLastFTP[0] = '\0';
    int selected = ListGetSelected(dlg, IDC_SITES);
    if (selected == kListNone)
      return;
    ListGetText(dlg, IDC_SITES, selected, szLastFTP);
    UpdateFTPStatus(dlg);
  }

  static void DeleteSite(UiWindow *dlg) {
    szLastFTP[0] = '\0';
    int selected = ListGetSelected(dlg, IDC_SITES);
    if (selected == kListNone)
      return;
    char site[STEP_RECORD_SIZE];
    ListGetText(dlg, IDC_SITES, selected, site);
    // Set before the question is asked: the name was cleared above, and after a No it must again
    // match the site still selected in the list.
    CopyText(szLastFTP, site);
    if (!AskYesNo("Delete FTP Site [%s]\nAre you sure?", site))
      return;
    DeleteFTP(site);
    RefillFTPSites(dlg);
    UpdateFTPStatus(dlg);
  }
};

// ---- Selection -------------------------------------------------------------

class SelectDlgProc : public DialogProc {
public:
  // One class serves both pickers: refresh chooses directories and szRefreshDirs, otherwise it is
  // files and szDownloadFiles. text_ points at the shared text itself, so a change made through it
  // is visible outside at once.
  explicit SelectDlgProc(bool refresh)
      : refresh_(refresh), text_(refresh ? szRefreshDirs : szDownloadFiles) {}

  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{1, "ICONOK"}, {IDC_HELP, "ICONHELP"}, {2, "ICONCANCEL"}});
    char title[128];
    FormatText(title, "FTP site - %s", szLastFTP);
    SetItemText(dlg, IDC_SITE_TITLE, title);
    FillFileListBox(dlg, szLastFTP, refresh_ ? "D" : "F");
    LimitItemText(dlg, IDC_SELECTION, static_cast<int>(SELECTION_SIZE - 1));
    SetItemText(dlg, IDC_SELECTION, text_);
    PreselectEntries(dlg, text_);
    if (refresh_)
      SetDialogCaption(dlg, "Select Directories For Refresh");
    // RebuildSelection writes into text_ at each change in the list, long before Ok, so Cancel
    // needs this copy to restore the text.
    CopyText(kept_, text_);
    CenterDialog(dlg);
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    switch (control) {
    case IDC_FILE_LIST:
      RebuildSelection(dlg, text_, SELECTION_SIZE);
      break;
    case 1: {
      // The field is read into a buffer of its own: when an item does not fit, text_ is unchanged
      // and the dialog stays open for the user to shorten the selection.
      static char typed[SELECTION_SIZE];
      GetItemText(dlg, IDC_SELECTION, typed);
      if (!SelectionFits(Kind(), szLastFTP, typed))
        break;
      CopyText(text_, SELECTION_SIZE, typed);
      EndDialog(dlg, 1);
      break;
    }
    case 2:
      CopyText(text_, SELECTION_SIZE, kept_);
      EndDialog(dlg, 0);
      break;
    case IDC_HELP:
      ShowHelpTopic("Downloading a file");
      break;
    default:
      break;
    }
  }

  StepKind Kind() const { return refresh_ ? StepKind::Refresh : StepKind::Download; }

private:
  bool refresh_;
  char *text_;
  char kept_[SELECTION_SIZE];
};

// The kind of the open selection dialog, for RebuildSelection's checks.
StepKind pickedKind = StepKind::Download;

// ---- Upload ------------------------------------------------------------------

class UploadDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{1, "ICONOK"}, {IDC_BROWSE, "ICONFILES"}, {2, "ICONCANCEL"}});
    char title[128];
    FormatText(title, "FTP site - %s", szLastFTP);
    SetItemText(dlg, IDC_SITE_TITLE, title);
    // Browsing writes straight into szUploadFiles, and Ok fills both texts even if its check then
    // fails and the dialog stays open. Cancel can therefore come after either text has changed and
    // needs both copies.
    CopyText(keptFiles_, szUploadFiles);
    CopyText(keptDir_, szUploadDir);
    LimitItemText(dlg, IDC_SELECTION, static_cast<int>(UPLOAD_TEXT_SIZE - 1));
    LimitItemText(dlg, IDC_UPLOAD_DIR, static_cast<int>(UPLOAD_TEXT_SIZE - 1));
    SetItemText(dlg, IDC_SELECTION, szUploadFiles);
    SetItemText(dlg, IDC_UPLOAD_DIR, szUploadDir);
    UpdateOk(dlg);
    CenterDialog(dlg);
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    switch (control) {
    case IDC_SELECTION:
    case IDC_UPLOAD_DIR:
      UpdateOk(dlg);
      break;
    case IDC_BROWSE:
      BrowseUploadFiles(dlg, szUploadFiles, sizeof szUploadFiles);
      SetItemText(dlg, IDC_SELECTION, szUploadFiles);
      break;
    case 1:
      if (!IsItemEnabled(dlg, 1))
        break;
      Ok(dlg);
      break;
    case 2:
      CopyText(szUploadFiles, keptFiles_);
      CopyText(szUploadDir, keptDir_);
      EndDialog(dlg, 0);
      break;
    default:
      break;
    }
  }

private:
  static void UpdateOk(UiWindow *dlg) {
    // An upload record names a directory and a file, so one empty field is enough to block Ok.
    EnableItem(dlg, 1,
               GetItemTextLength(dlg, IDC_SELECTION) > 0 &&
                   GetItemTextLength(dlg, IDC_UPLOAD_DIR) > 0);
  }

  // The receiving directory goes into every step, so both fields are read
  // before the steps they would make are checked.
  void Ok(UiWindow *dlg) {
    GetItemText(dlg, IDC_SELECTION, szUploadFiles);
    GetItemText(dlg, IDC_UPLOAD_DIR, szUploadDir);
    if (!SelectionFits(StepKind::Upload, szLastFTP, szUploadFiles))
      return;
    EndDialog(dlg, 1);
  }

  char keptFiles_[UPLOAD_TEXT_SIZE];
  char keptDir_[UPLOAD_TEXT_SIZE];
};

// ---- New FTP site ------------------------------------------------------------

// The site text with its user: "user@host", "ftp://user@host".
void SiteWithUser(const char *name, const char *user, char (&site)[STEP_RECORD_SIZE]) {
  const char *scheme = strstr(name, "://");
  if (user[0] == '\0')
    CopyText(site, name);
  else if (scheme == nullptr)
    FormatText(site, "%s@%s", user, name);
  else
    FormatText(site, "%.*s%s@%s", static_cast<int>(scheme + 3 - name), name, user, scheme + 3);
}

// The password goes into the keyring only: never into the settings.
void StoreSitePassword(const char *site, const char *password) {
  SiteAddress address;
  // The key is made of the parsed parts, so without them there is nothing to store the password
  // under.
  if (!ParseSiteAddress(site, &address))
    return;
  char key[PASSWORD_KEY_SIZE];
  // The key the logins look up: an SSH site's and a protected site's are
  // their own.
  bool own = strcmp(address.szScheme, "ftps") == 0 || strcmp(address.szScheme, "sftp") == 0;
  // Other schemes, and a site without one, share the "ftp" key, so the same user, host and port
  // lead to one password however the site was written.
  FormatPasswordKey(own ? address.szScheme : "ftp", address.szUser, address.szHost,
                    address.szPort, key, sizeof key);
  // Found is the success result for storing too; after any other, the site stays in the catalogue
  // and only its password is missing.
  if (KeyringStore(PASSWORD_SERVICE, key, password) != KeyringResult::Found)
    ErrorMsg("No keyring: password not stored; put it in .netrc");
}

class NewFtpDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{1, "ICONOK"}, {2, "ICONCANCEL"}});
    CheckItem(dlg, IDC_ANONYMOUS, true);
    // Called directly after the mark is set, so that the fields agree with it from the start.
    ShowAccountFields(dlg);
    CenterDialog(dlg);
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    if (control == IDC_ANONYMOUS)
      ShowAccountFields(dlg);
    else if (control == 1)
      AddSite(dlg);
    else if (control == 2)
      EndDialog(dlg, 0);
  }

private:
  // An anonymous site has neither user nor password.
  static void ShowAccountFields(UiWindow *dlg) {
    bool anonymous = IsItemChecked(dlg, IDC_ANONYMOUS);
    if (anonymous) {
      SetItemText(dlg, IDC_NEW_USER, "");
      SetItemText(dlg, IDC_NEW_PASSWORD, "");
    }
    EnableItem(dlg, IDC_NEW_USER, !anonymous);
    EnableItem(dlg, IDC_NEW_PASSWORD, !anonymous);
  }

  static void AddSite(UiWindow *dlg) {
    char name[STEP_RECORD_SIZE], user[ACCOUNT_USER_SIZE], password[PASSWORD_SIZE];
    // Everything is read before AddFTP is asked. If it refuses the site, the dialog stays open
    // with the fields as typed.
    GetItemText(dlg, IDC_NEW_SITE, name);
    GetItemText(dlg, IDC_NEW_USER, user);
    GetItemText(dlg, IDC_NEW_PASSWORD, password);
    char site[STEP_RECORD_SIZE];
    SiteWithUser(name, IsItemChecked(dlg, IDC_ANONYMOUS) ? "" : user, site);
    // The new site becomes the current one: the user made it to work on.
    if (AddFTP(site)) {
      CopyText(szLastFTP, site);
      // ShowAccountFields empties both fields for an anonymous site, so nothing is stored for one.
      if (user[0] != '\0' && password[0] != '\0')
        StoreSitePassword(site, password);
      EndDialog(dlg, 1);
    }
    memset(password, 0, sizeof password);
  }
};

} // namespace

int16_t CountSelection(const char *text) {
  if (text[0] == '\0')
    return 0;
  // The count starts at 1 for the first item and grows with each ";" that has something after it:
  // "a;b;" gives 2, as the final ";" adds none. Items are counted, not steps, so "a;;b" gives 3
  // although its empty item makes no step.
  int16_t count = 1;
  for (const char *c = text; *c != '\0'; ++c)
    if (*c == ';' && c[1] != '\0')
      ++count;
  return count;
}

void RefillFTPSites(UiWindow *dlg) {
  // Clearing the list loses its selection, which is then found again through szLastFTP, so that
  // name must be right before the call. Callers follow with UpdateFTPStatus, since the buttons are
  // not touched here.
  ListClear(dlg, IDC_SITES);
  FillFTPSiteList(dlg);
  ListSelectPrefix(dlg, IDC_SITES, szLastFTP);
}

void UpdateFTPStatus(UiWindow *dlg) {
  int selected = ListGetSelected(dlg, IDC_SITES);
  bool siteChosen = selected != kListNone;
  for (int id : {IDC_UPLOAD, IDC_DOWNLOAD, IDC_REFRESH, IDC_DELETE})
    EnableItem(dlg, id, siteChosen);
  if (!siteChosen) {
    SetItemText(dlg, IDC_SUMMARY, "No operation defined");
    EnableItem(dlg, IDC_DONE, false);
    return;
  }
  ShowCount(dlg, IDC_REFRESH_COUNT, nRefreshCount);
  ShowCount(dlg, IDC_DOWNLOAD_COUNT, nDownloadCount);
  ShowCount(dlg, IDC_UPLOAD_COUNT, nUploadCount);
  if (nUploadCount == 0 && nDownloadCount == 0 && nRefreshCount == 0) {
    SetItemText(dlg, IDC_SUMMARY, "No operation defined");
    EnableItem(dlg, IDC_DONE, false);
    return;
  }
  char site[STEP_RECORD_SIZE];
  // The fixed words and three counts of five digits come to 85 characters, so 128 beyond the
  // site's own size are enough.
  char summary[STEP_RECORD_SIZE + 128];
  ListGetText(dlg, IDC_SITES, selected, site);
  FormatText(summary, "Connect to %s", site);
  if (nUploadCount != 0)
    AppendFormat(summary, sizeof summary, ", upload %d file(s)", nUploadCount);
  if (nDownloadCount != 0)
    AppendFormat(summary, sizeof summary, ", download %d file(s)", nDownloadCount);
  if (nRefreshCount != 0)
    AppendFormat(summary, sizeof summary, ", refresh %d file list(s)", nRefreshCount);
  SetItemText(dlg, IDC_SUMMARY, summary);
  EnableItem(dlg, IDC_DONE, true);
  SetDefaultButton(dlg, IDC_DONE);
}

void BuildFTPSteps(UiWindow *dlg) {
  int selected = ListGetSelected(dlg, IDC_SITES);
  if (selected == kListNone)
    return;
  char site[STEP_RECORD_SIZE];
  ListGetText(dlg, IDC_SITES, selected, site);
  // Uploads, then downloads, then refreshes: when the step table fills up,
  // this order decides which steps found room.
  if (nUploadCount != 0 && !AddSelectionSteps(StepKind::Upload, site, szUploadFiles))
    return;
  // The counts guard the texts: one with a count of 0 may still hold an earlier selection, which
  // must not become steps. A false result means the step table refused a step, so the kinds after
  // it are not tried.
  if (nDownloadCount != 0 && !AddSelectionSteps(StepKind::Download, site, szDownloadFiles))
    return;
  if (nRefreshCount != 0)
    AddSelectionSteps(StepKind::Refresh, site, szRefreshDirs);
}

int RunSelectDialog(UiWindow *owner, bool refresh) {
  SelectDlgProc proc(refresh);
  // RebuildSelection is a free function that does not see the dialog object, so the kind is left
  // here for it before the dialog can send its first command.
  pickedKind = proc.Kind();
  return RunDialog("SelectFileDirDlg", owner, proc);
}

void RebuildSelection(UiWindow *dlg, char *text, size_t size) {
  // The text is built anew from the selected rows, in list order, so whatever was typed into the
  // field by hand is replaced.
  text[0] = '\0';
  char entry[FILELIST_ROW_SIZE];
  char refused[FILELIST_ROW_SIZE] = "";
  int count = ListCount(dlg, IDC_FILE_LIST);
  for (int i = 0; i < count; ++i) {
    if (!ListIsSelected(dlg, IDC_FILE_LIST, i))
      continue;
    ListGetText(dlg, IDC_FILE_LIST, i, entry);
    // Only the part of a row before its tab is the path that a step needs.
    if (char *tab = strchr(entry, '\t'))
      *tab = '\0';
    // An entry that would not fit as a whole is left out and deselected,
    // so the text never holds a cut path; so is a name that would split
    // the step record or the selection.
    if (!NameFitsStep(entry)) {
      ErrorMsg("[%s] holds a comma, a semicolon, a tab or a line break: it cannot be a step!", entry);
      // Taking the mark off keeps list and text in agreement; a row left selected would be
      // reported again at the next change in the list.
      ListSetSelected(dlg, IDC_FILE_LIST, i, false);
      continue;
    }
    if (!StepFits(pickedKind, szLastFTP, entry)) {
      ListSetSelected(dlg, IDC_FILE_LIST, i, false);
      continue;
    }
    // Room is needed for the entry, its ";" and the terminator. With size 10 and "/a;" already
    // there, an entry of 5 characters makes 9 and fits, while one of 6 makes 10 and is refused.
    if (strlen(text) + strlen(entry) + 1 >= size) {
      ListSetSelected(dlg, IDC_FILE_LIST, i, false);
      // Only the first such entry is remembered, for one message after the loop instead of a box
      // for each. The loop goes on, as a shorter entry further down may still fit.
      if (refused[0] == '\0')
        CopyText(refused, entry);
      continue;
    }
    AppendText(text, size, entry);
    AppendText(text, size, ";");
  }
  SetItemText(dlg, IDC_SELECTION, text);
  if (refused[0] != '\0')
    ErrorMsg("There is no room in the selection for [%s]!", refused);
}

void PreselectEntries(UiWindow *dlg, const char *text) {
  ListSetSelected(dlg, IDC_FILE_LIST, kListNone, false);
  static char work[SELECTION_SIZE];
  static char *items[SELECTION_SIZE / 2];
  CopyText(work, text);
  int count = SplitItems(work, items, static_cast<int>(SELECTION_SIZE / 2));
  char entry[FILELIST_ROW_SIZE];
  for (int i = 0; i < count; ++i) {
    // Every row begins with an empty text, so the prefix search could pick a row nobody asked for.
    if (items[i][0] == '\0')
      continue;
    // The entry of exactly that path first: a prefix alone could pick
    // /pub/README for /pub/readme.
    int found = kListNone;
    char withTab[FILELIST_ROW_SIZE];
    // The tab closes the path, so /pub/a does not match a row for /pub/abc.
    FormatText(withTab, "%s\t", items[i]);
    // The walk relies on rows that differ only in letter case standing together: it ends at the
    // first row that does not begin with the path and tab in any case. If the search lands on
    // /pub/README and the item is /pub/readme, that row is passed over and the next one is
    // compared byte for byte.
    for (int n = ListFindPrefix(dlg, IDC_FILE_LIST, withTab);
         n != kListNone && n < ListCount(dlg, IDC_FILE_LIST); ++n) {
      ListGetText(dlg, IDC_FILE_LIST, n, entry);
      if (strncmp(entry, withTab, strlen(withTab)) == 0) {
        found = n;
        break;
      }
      if (!BeginsNoCase(entry, withTab))
        break;
    }
    // Without an exact row, one that merely begins with the item will do, so a path typed in part
    // can still mark a row.
    if (found == kListNone)
      found = ListFindPrefix(dlg, IDC_FILE_LIST, items[i]);
    if (found != kListNone)
      ListSetSelected(dlg, IDC_FILE_LIST, found, true);
  }
}

int RunUploadDialog(UiWindow *owner) {
  UploadDlgProc proc;
  return RunDialog("UploadDlg", owner, proc);
}

void BrowseUploadFiles(UiWindow *owner, char *text, size_t size) {
  // A browse replaces the earlier files rather than adding to them, and when no file is chosen the
  // text stays empty.
  text[0] = '\0';
  // "*" is every file here; the compressed kinds are those of the archives
  // the program's users exchange.
  int count = ChooseOpenFiles(owner, Options.szDownload,
                              {{"All files", "*"}, {"Compressed files", "*.zip;*.arj;*.arc"}},
                              true);
  if (count == 1) {
    // A single file is stored without a ";". If it does not fit, the text is emptied, because a
    // cut path would name a different file.
    if (!CopyText(text, size, ChosenFile(0))) {
      text[0] = '\0';
      ErrorMsg("There is no room in the selection for [%s]!", ChosenFile(0));
    }
    return;
  }
  for (int i = 0; i < count; ++i) {
    const char *file = ChosenFile(i);
    // The files that fitted so far are kept; the first that does not ends the loop, so there is
    // one message and the later files are left out.
    if (strlen(text) + strlen(file) + 1 >= size) {
      ErrorMsg("There is no room in the selection for [%s]!", file);
      return;
    }
    AppendText(text, size, file);
    AppendText(text, size, ";");
  }
}

int RunNewFtpSiteDialog(UiWindow *owner) {
  NewFtpDlgProc proc;
  return RunDialog("NewFTPDlg", owner, proc);
}

int RunFtpDialog(UiWindow *owner) {
  // RunDialog returns only when the dialog has ended, so a handler on the stack lives long enough.
  FtpDlgProc proc;
  return RunDialog("FTPDlg", owner, proc);
}
