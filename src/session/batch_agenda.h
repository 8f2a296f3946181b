// The check a batch run makes before it starts an agenda, shared by the
// program's start-up and the Connect dialog's unattended run.
#pragma once

// Whether a batch run can start the agenda: it has steps and the agenda
// list holds it. When not, logs why and that the program ends.
bool BatchAgendaRunnable(const char *agenda);
