// Opening a document with the program the desktop has for its type (a text
// file in the user's editor). The editor runs on its own; nothing waits
// for it.
#pragma once

// Hands path to the desktop's opener. Returns a value above 32 when the
// opener took it, 32 or less when it could not (31: nothing is set up to
// open documents of this type, or the opener could not be started).
int OpenDocument(const char *path);

// Tests stand in for the desktop: while a hook is set, OpenDocument only
// calls it and returns its result. nullptr restores the desktop.
using OpenDocumentHook = int (*)(const char *path);
void SetOpenDocumentHook(OpenDocumentHook hook);
