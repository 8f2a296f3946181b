// The Agendas dialog and the two dialogs that name an agenda: the user's
// catalogue of agendas, from which the step editor and an immediate run
// start.
#pragma once

struct UiWindow;

// Runs the Agendas dialog over owner: 1 after Ok or when it closed itself
// for a run (bRunNow set), 0 when closed by the window's close button.
int RunAgendaDialog(UiWindow *owner);
// Edit, Copy and Delete are usable exactly while an agenda is selected.
void UpdateAgendaButtons(UiWindow *dlg);

// The New Agenda dialog: szLastAgenda holds the typed name after Ok (1) and
// is empty after Cancel (0).
int RunNameDialog(UiWindow *owner);
// The Copy Agenda dialog: copies the steps of szLastAgenda to the typed name,
// which becomes the current agenda; 1 after Ok, 0 after Cancel.
int RunCopyDialog(UiWindow *owner);
