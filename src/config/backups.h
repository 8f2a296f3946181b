// Start-up backups of the settings files.
#pragma once

// Copies source to target, replacing it. False when either file could not
// be opened or a write fell short ("Error writing to %s" is shown then).
bool BackupFile(const char *source, const char *target);

// The main settings file and the mail lists file to ".in0", the
// configuration file to ".cf0".
void BackupSettingsFiles();
