// Writing a message or article file: in the desktop's editor when it has
// one, else in the plain text editor built into the program.
#pragma once

struct UiWindow;

// Opens the file in the desktop's editor; when the desktop has none, or it
// fails, in the built-in editor over owner.
void EditTextFile(UiWindow *owner, const char *path);

// The built-in editor: 1 after Save wrote the file whole, 0 after Cancel
// (the file is left as it was).
int RunTextEditor(UiWindow *owner, const char *path);
