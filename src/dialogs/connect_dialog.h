// The Connect dialog: the user picks agendas and starts a run of them.
#pragma once

struct UiWindow;

// Runs the dialog over owner: 1 after Exit or a batch run, 0 when closed
// by the window's close button.
int RunConnectDialog(UiWindow *owner);

void UpdateConnectButtons(UiWindow *dlg);
// Writes the run order to the "Session" section and runs it.
void StartRun(UiWindow *dlg);
