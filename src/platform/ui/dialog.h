// Modal dialogs built from named templates, and the operations on their
// controls by number. The program's dialog code includes this header (with
// message_box.h and event_loop.h) and never sees Qt.
#pragma once

#include <cstddef>
#include <initializer_list>

// An open dialog. Handles stay valid until RunDialog returns; "none" is
// nullptr.
struct UiWindow;
class QPainter;

// What a control reports with a command. Buttons, check boxes and radio
// buttons report Clicked; lists report SelChange and DoubleClick (only with
// the "notify" style); edits report Change on every change of their text,
// also one made by SetItemText; combo boxes report SelChange when the user
// picks an entry and Change when the user edits their field. Changes the
// program makes to selections and check marks report nothing.
enum class Notify { Clicked, SelChange, DoubleClick, Change };

// A dialog procedure: one handler per kind of event. Handlers run on the
// program's one thread and may be re-entered from PumpMessages or from a
// nested dialog.
class DialogProc {
public:
  virtual ~DialogProc() = default;
  // The controls exist and hold their template texts; the dialog is not
  // shown yet.
  virtual void OnOpen(UiWindow *dlg);
  // Also for Enter (the default button, or command 1 when there is none)
  // and Escape (command 2, whether or not control 2 exists).
  virtual void OnCommand(UiWindow *dlg, int control, Notify notify);
  virtual void OnTimer(UiWindow *dlg, int timer);
  // The window's close button (or Alt+F4); only templates with a system
  // menu have one. Unless overridden, ends the dialog with result 0.
  virtual void OnClose(UiWindow *dlg);
  // Messages of the program's own (SendDialogMessage, PostDialogMessage).
  virtual void OnMessage(UiWindow *dlg, int message);
  // Paints over the window's background (windows that draw their own face).
  virtual void OnPaint(UiWindow *dlg, QPainter &painter);
  // A character typed while no control took it; alt when Alt was held.
  // True when the character was handled.
  virtual bool OnChar(UiWindow *dlg, char c, bool alt);
  // The window's inside has a new size in pixels (windows that place
  // their own controls; a sizable dialog's controls move by themselves).
  virtual void OnSize(UiWindow *dlg, int width, int height);
};

// Runs the dialog of the named template (letter case ignored) modally over
// owner (nullptr: no owner) and returns the result given to EndDialog, or -1
// when the template cannot be found.
int RunDialog(const char *templateName, UiWindow *owner, DialogProc &proc);
// Ends the dialog with result once the running handler has returned.
void EndDialog(UiWindow *dlg, int result);

// Posted events are handled in the order they were posted, after the
// running handler has returned.
void PostCommand(UiWindow *dlg, int control, Notify notify = Notify::Clicked);
void PostDialogMessage(UiWindow *dlg, int message);
void SendDialogMessage(UiWindow *dlg, int message);

// Numbered timers call OnTimer every milliseconds until stopped; starting a
// running number again restarts it with the new period.
void StartTimer(UiWindow *dlg, int timer, int milliseconds);
void StopTimer(UiWindow *dlg, int timer);

// Moves the dialog, keeping its size, to the centre of the primary screen.
void CenterDialog(UiWindow *dlg);
void GetScreenSize(int *width, int *height);
void SetDialogCaption(UiWindow *dlg, const char *caption);
// Draws pending changes at once, for loops that do not return to the
// event loop between updates.
void RepaintNow(UiWindow *dlg);

// Where a window the user can size sat when it was last closed: its inside
// in pixels, and whether it filled the screen.
struct WindowPlace {
  int x = 0, y = 0, width = 0, height = 0;
  bool maximized = false;
};
// Where those places are kept between runs, by template name: read before
// such a window is shown, written when it closes. Without a store every
// window opens at its template's size.
using ReadWindowPlaceFn = bool (*)(const char *templateName, WindowPlace *place);
using WriteWindowPlaceFn = void (*)(const char *templateName, const WindowPlace *place);
void SetWindowPlaceStore(ReadWindowPlaceFn read, WriteWindowPlaceFn write);

// Adds the dialogs of a template file to those built into the program
// (a later dialog of the same name replaces an earlier one). False, with
// the reason on standard error, when the file cannot be read.
bool LoadDialogTemplates(const char *path);

#include "platform/ui/controls.h"
