// The web sites file and the newsgroups file: the choice lists of the WWW
// and Usenet dialogs, read again at every fill. Both files are only read.
#pragma once

#include <cstddef>
#include <cstdio>

struct UiWindow;

// List 223: the display names of the web sites file's "WWW Sites".
void FillWWWSites(UiWindow *dlg);
// Field 163: the address of the site chosen in list 223, empty without one.
void ShowWWWSiteAddress(UiWindow *dlg);
// Combo 196: the major groups of the newsgroups file; the first is chosen
// and its subgroups are shown.
void FillMajorGroups(UiWindow *dlg);
// List 194: the newsgroups of majorGroup; label 197 counts them.
void FillSubgroups(UiWindow *dlg, const char *majorGroup);

// One line of a text file without its line end (LF or CR LF), cut at
// size - 1 characters; the rest of a longer line is skipped. False at the
// end of the file.
bool ReadTextLine(FILE *file, char *buffer, size_t size);
