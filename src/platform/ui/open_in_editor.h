// Handing a document to the program the desktop opens its kind with (for
// a text file, the user's editor), which then runs on its own.
#pragma once

// Opens path; a result above 32 when the desktop took it, 32 or less when
// not (2: there is no such file, 31: nothing opens it). directory is where
// the editor is meant to work; the desktop's opener decides that itself.
int OpenInEditor(const char *path, const char *directory);

// For tests: opens documents instead of the desktop (nullptr: the desktop
// again), so no test starts a real editor.
using EditorOpener = int (*)(const char *path, const char *directory);
void SetEditorOpener(EditorOpener opener);
