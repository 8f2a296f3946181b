// The application object and its main loop, behind the program's own calls.
#pragma once

// Whether a window system is there to show windows on: DISPLAY or
// WAYLAND_DISPLAY is set, or QT_QPA_PLATFORM names a platform.
bool UiDisplayAvailable();

// Creates the application; must come before any window. With offscreen set
// the program runs without a display (windows exist but are never shown).
void UiInitApplication(int argc, char **argv, bool offscreen = false);

// True when the application runs without a display (UiInitApplication with
// offscreen): windows then exist and run their events but are never put up
// or painted, as nobody sees them.
bool UiRunsOffscreen();

// Ends the application object at the end of the program, while everything
// it relies on still exists.
void UiEndApplication();

// Gives every window the look described by the style sheet at path (the
// bevelled buttons and frames the setup program installs); nothing happens
// when there is no such file.
void UiLoadLook(const char *path);
