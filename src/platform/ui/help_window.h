// The program's help: one document of topics, shown in a window of its own
// beside the program and opened at a topic by its keyword.
#pragma once

// Opens the help window at the topic named keyword, or at the contents
// when keyword is empty or nullptr. False when the help document is missing.
bool OpenHelp(const char *keyword);

// Closes the help window if it is open.
void CloseHelp();

// The keyword of the topic last opened while the window is open, else
// nullptr ("contents" for the contents).
const char *CurrentHelpTopic();
