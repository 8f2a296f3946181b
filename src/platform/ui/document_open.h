// Opening a document in the program the desktop chooses for it (its
// opener), as a user's double-click in a file manager would.
#pragma once

// Asks the desktop to open the file at path. Returns a value above 32 when
// the opener took it, 32 or less when it could not (no opener, no file).
int OpenDocument(const char *path);
