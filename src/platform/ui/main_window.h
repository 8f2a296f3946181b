// What a main window has beyond a dialog: buttons placed in pixels while it
// runs, a context menu, function keys, and being brought to the front. A
// main window is a dialog whose template has the "maximized" style; its
// RunDialog is the program's message loop and EndDialog ends the program.
#pragma once

struct UiWindow;

// An icon push button at x, y (pixels from the window's top left) that sends
// command id when clicked; visible, a tab stop, without a caption.
void AddPushButton(UiWindow *window, int id, int x, int y, int width, int height);

// Moves a control to x, y (pixels from the window's top left), keeping its
// size: a main window places its buttons again when its size changes.
void MoveItem(UiWindow *window, int id, int x, int y);

// An item of the window's context menu; choosing it posts command.
void AddContextMenuItem(UiWindow *window, int command, const char *text);

// Function key n alone or with Ctrl, Alt or Shift posts command.
void AddFunctionKeyCommand(UiWindow *window, int n, int command);

// Shows the window again if minimised and brings it to the front.
void RaiseWindow(UiWindow *window);

// Asks for the whole window to be painted again.
void InvalidateWindow(UiWindow *window);

// The size of the area inside the window's frame, in pixels.
void GetClientSize(UiWindow *window, int *width, int *height);

// Shows the named picture centred on the screen, drawn for the screen's
// pixel density, and takes it away after milliseconds. Returns once the
// picture is up: the program goes on meanwhile, and the picture stays
// above its windows until its time is over.
void ShowSplash(const char *pictureName, int milliseconds);
// Whether the picture is still on the screen.
bool SplashShowing();
