// The file list tools of the utility dialog: the recent-files query, which
// makes a download agenda of the files the user picks, and the file list
// manager. The utility dialog opens them through RunQueryDialog and
// RunFileManagerDialog (step_dialogs.h).
#pragma once

#include <cstddef>

struct UiWindow;

// The agendas the two tools make; each is replaced as a whole.
extern const char *const szQueryAgenda;
extern const char *const szFileManagerAgenda;

// Replaces agenda name by one holding the count records, in that order,
// and lists it in the agenda catalogue.
void MakeDownloadAgenda(const char *name, const char *const records[], size_t count);

// The query dialog's Agenda: one Download step per selected row.
void MakeQueryAgenda(UiWindow *dlg);
