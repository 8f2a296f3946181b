// The step editor: the steps of the current agenda, deleted here and added
// by the step dialogs it opens.
#pragma once

struct UiWindow;

// Runs the editor on szLastAgenda over owner; always 1. Its Run button
// sets bRunNow.
int RunStepEditor(UiWindow *owner);
// Run is usable while the agenda has a step, Delete while one is selected.
void UpdateStepButtons(UiWindow *dlg);
