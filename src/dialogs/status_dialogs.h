// The status log and recent-downloads viewers, the utility window and the
// about box: the small dialogs the main window opens.
#pragma once

struct UiWindow;

// "StatusDlg": shows the session log, newest line last; true when it ends.
int RunStatusDialog(UiWindow *owner);
// "RecentDlg": shows the recent-downloads file; true when it ends.
int RunRecentDialog(UiWindow *owner);
// "UtilityDlg": opens the query, the file list manager and the mail list
// editor; true when it ends.
int RunUtilityDialog(UiWindow *owner);
// "AboutDlg": the program's title between two turning emblems; 0.
int RunAboutDialog(UiWindow *owner);

// Fills list 174 of the status dialog with the log's lines: at most the
// list's capacity, the newest ones; posts command 709 when some are left out.
void FillStatusList(UiWindow *dlg);
// Fills list 154 of the recent-downloads dialog, one row per line of the
// file that holds a name, a size and a site.
void FillRecentList(UiWindow *dlg);
