// The main window: gradient, title, tagline and the eight command buttons.
// Its run is the program's message loop.
#pragma once

// Creates and shows the main window and runs it until the program ends;
// returns the exit code. With a batch agenda, logs it and queues the Connect
// command, or ends at once when the agenda has no steps. showSplash shows
// the start-up picture first.
int RunMainWindow(const char *batchAgenda, bool showSplash);

// Brings the main window to the front (a later copy of the program asked).
void RaiseMainWindow();

// The close request: the main window goes and the program ends.
void CloseMainWindow();

// Where button i of the command table sits on a screen of the given size.
void MainButtonPosition(int i, int screenWidth, int screenHeight, int *x, int *y);
