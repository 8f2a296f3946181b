// The network settings opened from the options dialog: the mail and news
// accounts, their passwords kept in the desktop's keyring.
#pragma once

// Runs the dialog over owner; true after OK (the settings are written),
// false after Cancel.
bool RunNetworkDialog(struct UiWindow *owner);
