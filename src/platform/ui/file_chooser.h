// The desktop's chooser of existing files, for the dialogs that let the user
// pick local files; the test driver answers it in place of a user.
#pragma once

#include <initializer_list>

struct UiWindow;

// One entry of the chooser's type list: a name and its patterns separated by
// ";" ("*.zip;*.arj").
struct FileFilter {
  const char *name;
  const char *patterns;
};

// Shows the chooser modally over owner, starting in startDir, with filters
// (the first one active). Only existing files can be chosen; several when
// multiple is set. Returns how many were chosen, 0 when cancelled.
int ChooseOpenFiles(UiWindow *owner, const char *startDir,
                    std::initializer_list<FileFilter> filters, bool multiple);
// The full normalised path of chosen file index of the last ChooseOpenFiles,
// or nullptr past the last one.
const char *ChosenFile(int index);
