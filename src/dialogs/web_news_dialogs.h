// The step dialogs for web pages (WWWDlg), Usenet articles (UsenetDlg) and
// special services (SpecialServicesDlg); the step editor opens them through
// dialogs/step_dialogs.h.
#pragma once

struct UiWindow;

// Post (152) is usable exactly when group and subject are typed and the
// article file exists.
void UpdatePostButton(UiWindow *dlg, const char *articleFile);
// Adds the Usenet step of the dialog's fields; false (nothing added) while
// the group or the subject is empty.
bool AddUsenetStep(UiWindow *dlg, const char *articleFile);
// List 214: the services named by the services file's "[name]" lines.
void FillServices(UiWindow *dlg);
