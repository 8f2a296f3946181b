// The status log and recent-downloads viewers, the utility window and the
// about box. The viewers read their files whole each time they open; the
// session log may be open for appending meanwhile, so Purge closes it first.
#include "dialogs/status_dialogs.h"

#include "config/program_state.h"
#include "config/settings_files.h"
#include "config/stdio_file.h"
#include "dialogs/recent_rows.h"
#include "dialogs/schedule_dialogs.h"
#include "dialogs/step_dialogs.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "session/session_log.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

enum Control {
  IDC_STATUS_LIST = 174,
  IDC_RECENT_LIST = 154,
  IDC_PURGE = 153,
  IDC_RECENT = 157,
  IDC_FILEMAN = 190,
  IDC_MAIL_LISTS = 191,
  IDC_QUERY = 202,
  IDC_SCHEDULES = 203,
  IDC_LEFT_EMBLEM = 136,
  IDC_RIGHT_EMBLEM = 137,
  IDC_TITLE = 300,
};

// Posted by FillStatusList once the dialog is up, so the message box opens
// over the filled list rather than in the middle of filling it.
constexpr int CMD_LOG_TOO_LARGE = 709;
constexpr int TIMER_EMBLEMS = 702;
constexpr int EMBLEM_PERIOD_MS = 150;

// One read takes at most 8191 characters; a longer line arrives in pieces.
constexpr size_t LINE_READ_SIZE = 8192;
// The status log shows at most its newest 32,767 lines.
constexpr long MAX_STATUS_LINES = 32767;

// The line feed a read ends with is not part of the line; the last line of
// a file may lack one, and a piece of an over-long line has none.
void DropLineFeed(char *line) {
  size_t length = strlen(line);
  if (length > 0 && line[length - 1] == '\n')
    line[length - 1] = '\0';
}

long CountReads(FILE *file, char *line, size_t size) {
  long reads = 0;
  while (fgets(line, static_cast<int>(size), file) != nullptr)
    ++reads;
  return reads;
}

// ---- Recent downloads --------------------------------------------------------

class RecentDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{2, "ICONOK"}, {IDC_PURGE, "ICONPURGE"}});
    ListSetTabStops(dlg, IDC_RECENT_LIST, {155, 160});
    CenterDialog(dlg);
    FillRecentList(dlg);
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    if (control == 2) {
      EndDialog(dlg, 1);
    } else if (control == IDC_PURGE) {
      if (!AskYesNo("Purge Recent Downloads Log?"))
        return;
      // The next download creates the file again.
      std::remove(szRecentFile);
      EndDialog(dlg, 1);
    }
  }
};

// ---- Status log --------------------------------------------------------------

class StatusDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{2, "ICONOK"}, {IDC_PURGE, "ICONPURGE"}, {IDC_RECENT, "ICONFILES"}});
    ListSetTabStops(dlg, IDC_STATUS_LIST, {41});
    ListScrollAcross(dlg, IDC_STATUS_LIST);
    CenterDialog(dlg);
    FillStatusList(dlg);
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    switch (control) {
    case 2:
      EndDialog(dlg, 1);
      break;
    case IDC_PURGE:
      Purge(dlg);
      break;
    case IDC_RECENT:
      RunRecentDialog(dlg);
      break;
    case CMD_LOG_TOO_LARGE:
      ErrorMsg("The Status log is too large to display entirely\n"
               "Please Purge the log when possible.");
      break;
    default:
      break;
    }
  }

private:
  static void Purge(UiWindow *dlg) {
    if (!AskYesNo("Purge entire Status Log?"))
      return;
    // The log holds its file open for appending; deleting it under the open
    // stream would send the next lines into the deleted file.
    CloseLogFile();
    std::remove(szLogFile);
    EndDialog(dlg, 1);
  }
};

// ---- Utilities ---------------------------------------------------------------

class UtilityDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    CenterDialog(dlg);
    SetItemIcons(dlg, {{IDC_FILEMAN, "ICONFILES"},
                       {IDC_MAIL_LISTS, "ICONMAIL"},
                       {IDC_QUERY, "ICONQUERY"},
                       {IDC_SCHEDULES, "ICONCLOCK"},
                       {2, "ICONOK"}});
  }

  // The window stays open after each tool, for the next one.
  void OnCommand(UiWindow *dlg, int control, Notify) override {
    switch (control) {
    case IDC_QUERY:
      RunQueryDialog(dlg);
      break;
    case IDC_FILEMAN:
      RunFileManagerDialog(dlg);
      break;
    case IDC_MAIL_LISTS:
      RunMailListEditor(dlg);
      break;
    case IDC_SCHEDULES:
      RunScheduledRunsDialog(dlg);
      break;
    case 2:
      EndDialog(dlg, 1);
      break;
    default:
      break;
    }
  }
};

// ---- About -------------------------------------------------------------------

// The emblem's four frames: the left one turns forwards, the right one back.
const char *const kEmblems[4] = {"IconTVL0", "IconTVL1", "IconTVL2", "IconTVL3"};

class AboutDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemText(dlg, IDC_TITLE, szClassName);
    SetItemIcons(dlg, {{1, "ICONOK"}});
    nLeft = 0;
    nRight = 0;
    StartTimer(dlg, TIMER_EMBLEMS, EMBLEM_PERIOD_MS);
    CenterDialog(dlg);
  }

  void OnTimer(UiWindow *dlg, int timer) override {
    if (timer != TIMER_EMBLEMS)
      return;
    if (nLeft > 3)
      nLeft = 0;
    if (nRight < 0)
      nRight = 3;
    SetItemIcon(dlg, IDC_LEFT_EMBLEM, kEmblems[nLeft]);
    SetItemIcon(dlg, IDC_RIGHT_EMBLEM, kEmblems[nRight]);
    ++nLeft;
    --nRight;
  }

  // Escape closes the box as Ok does: it has nothing to cancel.
  void OnCommand(UiWindow *dlg, int control, Notify) override {
    if (control != 1 && control != 2)
      return;
    StopTimer(dlg, TIMER_EMBLEMS);
    EndDialog(dlg, 0);
  }

private:
  int nLeft = 0;
  int nRight = 0;
};

} // namespace

// Only the newest lines fit when the log outgrows the list: the user opens
// the log to see what just happened. Counting first keeps memory flat
// however large the log has grown.
void FillStatusList(UiWindow *dlg) {
  ListClear(dlg, IDC_STATUS_LIST);
  StdioFile file(fopen(szLogFile, "r"));
  if (!file)
    return;
  char line[LINE_READ_SIZE];
  long skip = CountReads(file.get(), line, sizeof line) - MAX_STATUS_LINES;
  bool tooLarge = skip > 0;
  rewind(file.get());
  for (long i = 0; i < skip && fgets(line, sizeof line, file.get()) != nullptr; ++i) {
  }
  while (fgets(line, sizeof line, file.get()) != nullptr) {
    if (ListCount(dlg, IDC_STATUS_LIST) >= MAX_STATUS_LINES) {
      tooLarge = true; // lines written since the count
      break;
    }
    DropLineFeed(line);
    ListAdd(dlg, IDC_STATUS_LIST, line);
  }
  if (tooLarge)
    PostCommand(dlg, CMD_LOG_TOO_LARGE);
  ListSelect(dlg, IDC_STATUS_LIST, ListCount(dlg, IDC_STATUS_LIST) - 1);
}

void FillRecentList(UiWindow *dlg) {
  ListClear(dlg, IDC_RECENT_LIST);
  ForEachRecentRow(
      szRecentFile,
      [](const char *row, void *context) {
        ListAdd(static_cast<UiWindow *>(context), IDC_RECENT_LIST, row);
      },
      dlg);
}

int RunStatusDialog(UiWindow *owner) {
  StatusDlgProc proc;
  return RunDialog("StatusDlg", owner, proc);
}

int RunRecentDialog(UiWindow *owner) {
  RecentDlgProc proc;
  return RunDialog("RecentDlg", owner, proc);
}

int RunUtilityDialog(UiWindow *owner) {
  UtilityDlgProc proc;
  return RunDialog("UtilityDlg", owner, proc);
}

int RunAboutDialog(UiWindow *owner) {
  AboutDlgProc proc;
  return RunDialog("AboutDlg", owner, proc);
}
