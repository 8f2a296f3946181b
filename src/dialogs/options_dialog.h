// The options dialog: edits the options record and writes the
// configuration file when the user confirms.
#pragma once

// Runs the dialog over owner; true after OK, false after Cancel.
bool RunOptionsDialog(struct UiWindow *owner);
