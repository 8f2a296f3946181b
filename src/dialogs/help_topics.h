// Opening the program's help at a keyword, for the main window and every
// dialog's Help button.
#pragma once

// The keyword help was last opened at ("" for the contents).
extern char szHelpKeyword[64];

// Opens the help at keyword (nullptr: the contents), remembers the keyword
// and notes that help was used, so it is closed at program end.
void ShowHelpTopic(const char *keyword);
