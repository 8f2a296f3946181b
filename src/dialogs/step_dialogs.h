// The dialogs that other dialogs open by name: the step dialogs of the step
// editor and the tools of the utility dialog. Each runs modally over owner
// and returns the dialog's result.
#pragma once

struct UiWindow;

// Step dialogs: each adds zero or more steps to the step table.
int RunFtpDialog(UiWindow *owner);             // "FTPDlg": 1 after Done, 0 after Cancel
int RunWwwDialog(UiWindow *owner);             // "WWWDlg": 1 after Ok, 0 after Cancel
int RunSpecialServicesDialog(UiWindow *owner); // "SpecialServicesDlg": 1 after Ok, else 0
int RunUsenetDialog(UiWindow *owner);          // "UsenetDlg": always 0
int RunMailDialog(UiWindow *owner);            // "MailDlg": always 0
int RunWaitDialog(UiWindow *owner);            // "WaitDlg": 1 after Ok, 0 after Cancel

// Tools of the utility dialog.
int RunQueryDialog(UiWindow *owner);       // "QueryDlg": true when an agenda was made
int RunFileManagerDialog(UiWindow *owner); // "FileManDlg"
int RunMailListEditor(UiWindow *owner);    // "EditMailistDlg"
