// The application object and its main loop, behind the program's own calls.
#pragma once

// Creates the application; must come before any window.
void UiInitApplication(int argc, char **argv);

// Shows an empty main window captioned caption and runs the event loop
// until it closes; returns the loop's exit code.
int UiRunEmptyMainWindow(const char *caption);
