// The dialog interface the program calls, on top of UiWindow and Control.
#include "platform/ui/dialog.h"

#include "platform/text/bounded_text.h"
#include "platform/ui/kit_hooks.h"
#include "platform/ui/template_store.h"
#include "platform/ui/ui_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <cstring>

namespace {

// Stays nullptr until SetKitHooks is called. The pointer is kept without ownership, so whoever
// sets it must keep the object alive until another value is set.
KitHooks *kitHooks = nullptr;

// Asks Exists before touching dlg, so a handle it rejects gives the same nullptr as a control that
// is not found. Callers rely on that one test and turn such calls into no-ops or neutral results.
Control *Find(UiWindow *dlg, int id) {
  return UiWindow::Exists(dlg) ? dlg->Find(id) : nullptr;
}

// The control's list, or nullptr when the control has none.
Control *FindList(UiWindow *dlg, int id) {
  Control *control = Find(dlg, id);
  return control && control->List() ? control : nullptr;
}

// Counts what arrived in the buffer, not what text holds; a caller that needs the full length asks
// GetItemTextLength or ListTextLength first.
int CopyOut(const std::string &text, char *buffer, size_t size) {
  // Nothing can be written here, not even a terminator. The 0 looks the same to the caller as an
  // empty text.
  if (buffer == nullptr || size == 0)
    return 0;
  CopyText(buffer, size, text.c_str());
  return static_cast<int>(strlen(buffer));
}

} // namespace

void SetKitHooks(KitHooks *hooks) { kitHooks = hooks; }
KitHooks *GetKitHooks() { return kitHooks; }

void DialogProc::OnOpen(UiWindow *) {}
void DialogProc::OnCommand(UiWindow *, int, Notify) {}
void DialogProc::OnTimer(UiWindow *, int) {}
// The one default that acts. An override has to call EndDialog itself if the close button is still
// to end the dialog.
void DialogProc::OnClose(UiWindow *dlg) { EndDialog(dlg, 0); }
void DialogProc::OnMessage(UiWindow *, int) {}
void DialogProc::OnPaint(UiWindow *, QPainter &) {}
bool DialogProc::OnChar(UiWindow *, char, bool) { return false; }
void DialogProc::OnSize(UiWindow *, int, int) {}

// The window lives in this call's stack frame, which is why a handle is good only until RunDialog
// returns. proc is passed on by reference and must outlive the call.
int RunDialog(const char *templateName, UiWindow *owner, DialogProc &proc) {
  // Declared before window, so it is destroyed after it: the template the window was built from
  // stays alive as long as the window does.
  std::shared_ptr<const DialogTemplate> tmpl =
      FindDialogTemplate(templateName ? templateName : "");
  // A dialog that ends itself with -1 looks the same to the caller as a missing template, so that
  // result is best left unused by dialogs.
  if (tmpl == nullptr) {
    std::fprintf(stderr, "No dialog template named %s\n",
                 templateName ? templateName : "(none)");
    return -1;
  }
  UiWindow window(*tmpl, proc, owner);
  return window.Run();
}

void EndDialog(UiWindow *dlg, int result) {
  if (UiWindow::Exists(dlg))
    dlg->End(result);
}

// The event must come from new, because Qt takes ownership on posting and deletes it after
// delivery. The true marks a command; PostDialogMessage queues the same event class with false.
void PostCommand(UiWindow *dlg, int control, Notify notify) {
  if (UiWindow::Exists(dlg))
    QCoreApplication::postEvent(&dlg->Widget(),
                                new PostedEvent(true, control, notify));
}

void PostDialogMessage(UiWindow *dlg, int message) {
  if (UiWindow::Exists(dlg))
    QCoreApplication::postEvent(
        &dlg->Widget(), new PostedEvent(false, message, Notify::Clicked));
}

// Goes straight to the window instead of through the event queue, so it overtakes messages already
// posted and runs nested inside the handler that sends it.
void SendDialogMessage(UiWindow *dlg, int message) {
  if (UiWindow::Exists(dlg))
    dlg->Message(message);
}

void StartTimer(UiWindow *dlg, int timer, int milliseconds) {
  if (UiWindow::Exists(dlg))
    dlg->StartTimer(timer, milliseconds);
}

void StopTimer(UiWindow *dlg, int timer) {
  if (UiWindow::Exists(dlg))
    dlg->StopTimer(timer);
}

// Reports the whole primary screen, including room taken by task bars, or 640 by 480 when Qt has
// no screen. Either pointer may be nullptr when only one measure is wanted.
void GetScreenSize(int *width, int *height) {
  QScreen *screen = QGuiApplication::primaryScreen();
  QRect area = screen ? screen->geometry() : QRect(0, 0, 640, 480);
  if (width)
    *width = area.width();
  if (height)
    *height = area.height();
}

void CenterDialog(UiWindow *dlg) {
  if (UiWindow::Exists(dlg))
    dlg->Centre();
}

void SetDialogCaption(UiWindow *dlg, const char *caption) {
  if (UiWindow::Exists(dlg))
    dlg->Widget().setWindowTitle(QString::fromUtf8(caption ? caption : ""));
}

// repaint paints before it returns, where Qt's update would only queue the painting for the event
// loop.
void RepaintNow(UiWindow *dlg) {
  if (UiWindow::Exists(dlg))
    dlg->Widget().repaint();
}

// ---- Controls ----------------------------------------------------------------

void SetItemText(UiWindow *dlg, int id, const char *text) {
  if (Control *control = Find(dlg, id))
    control->SetText(text ? text : "");
}

// A missing control reads as empty text, so the buffer is still overwritten and no earlier content
// is mistaken for the answer.
int GetItemText(UiWindow *dlg, int id, char *buffer, size_t size) {
  Control *control = Find(dlg, id);
  return CopyOut(control ? control->Text() : std::string(), buffer, size);
}

// Counts bytes of the stored string, not characters, and leaves out the terminator: a buffer for
// the whole text needs one more.
int GetItemTextLength(UiWindow *dlg, int id) {
  Control *control = Find(dlg, id);
  return control ? static_cast<int>(control->Text().size()) : 0;
}

void LimitItemText(UiWindow *dlg, int id, int maxChars) {
  if (Control *control = Find(dlg, id))
    control->SetLimit(maxChars);
}

void EnableItem(UiWindow *dlg, int id, bool enable) {
  if (Control *control = Find(dlg, id))
    control->Widget()->setEnabled(enable);
}

// Qt also counts the parents, so a control inside a disabled parent reads as disabled even after
// EnableItem turned it on.
bool IsItemEnabled(UiWindow *dlg, int id) {
  Control *control = Find(dlg, id);
  return control && control->Widget()->isEnabled();
}

void ShowItem(UiWindow *dlg, int id, bool show) {
  if (Control *control = Find(dlg, id))
    control->Widget()->setHidden(!show);
}

// Asks for the control's own hidden flag. Qt's isVisible would be false for every control until
// the dialog is on screen, and so give wrong answers in OnOpen.
bool IsItemVisible(UiWindow *dlg, int id) {
  Control *control = Find(dlg, id);
  return control && !control->Widget()->isHidden();
}

void FocusItem(UiWindow *dlg, int id) {
  if (Control *control = Find(dlg, id))
    control->Widget()->setFocus(Qt::OtherFocusReason);
}

void CheckItem(UiWindow *dlg, int id, bool checked) {
  if (Control *control = Find(dlg, id))
    control->SetChecked(checked);
}

bool IsItemChecked(UiWindow *dlg, int id) {
  Control *control = Find(dlg, id);
  return control && control->Checked();
}

bool SetItemIcon(UiWindow *dlg, int id, const char *iconName) {
  Control *control = Find(dlg, id);
  return control && control->SetIcon(iconName ? iconName : "");
}

// Results are dropped, so one icon that cannot be set does not keep the rest from being tried.
void SetItemIcons(UiWindow *dlg, std::initializer_list<ItemIcon> icons) {
  for (const ItemIcon &icon : icons)
    SetItemIcon(dlg, icon.id, icon.iconName);
}

// A number that is missing or not a button leaves the present default as it is.
void SetDefaultButton(UiWindow *dlg, int id) {
  Control *chosen = Find(dlg, id);
  if (chosen == nullptr || chosen->Kind() != ControlKind::Button)
    return;
  // Goes through all controls, not just the chosen one, so that the former default is told to give
  // up its role.
  for (const auto &control : dlg->Controls())
    control->SetDefault(control.get() == chosen);
}

void SetProgress(UiWindow *dlg, int id, int percent) {
  if (Control *control = Find(dlg, id))
    control->SetProgress(percent);
}

// ---- Lists -------------------------------------------------------------------

int ListAdd(UiWindow *dlg, int id, const char *text) {
  Control *control = FindList(dlg, id);
  if (control == nullptr)
    return kListNone;
  int index = control->List()->Add(text ? text : "");
  // During a fill the refresh is left to ListEndFill: adding 1000 entries then costs one
  // ListChanged instead of 1000.
  if (!control->List()->Filling())
    control->ListChanged();
  return index;
}

// Needs a matching ListEndFill, since ListAdd announces nothing while the list reports that it is
// filling.
void ListBeginFill(UiWindow *dlg, int id) {
  if (Control *control = FindList(dlg, id))
    control->List()->BeginFill();
}

void ListEndFill(UiWindow *dlg, int id) {
  if (Control *control = FindList(dlg, id)) {
    control->List()->EndFill();
    control->ListChanged();
  }
}

// ListChanged follows whatever Delete answers, so the control is also refreshed when index matched
// no entry.
int ListDelete(UiWindow *dlg, int id, int index) {
  Control *control = FindList(dlg, id);
  if (control == nullptr)
    return kListNone;
  int left = control->List()->Delete(index);
  control->ListChanged();
  return left;
}

void ListClear(UiWindow *dlg, int id) {
  if (Control *control = FindList(dlg, id)) {
    control->List()->Clear();
    control->ListChanged();
  }
}

int ListCount(UiWindow *dlg, int id) {
  Control *control = FindList(dlg, id);
  return control ? control->List()->Count() : 0;
}

int ListGetText(UiWindow *dlg, int id, int index, char *buffer, size_t size) {
  Control *control = FindList(dlg, id);
  const std::string *text = control ? control->List()->Text(index) : nullptr;
  // The buffer is emptied even on failure. An entry that exists but has no text takes the other
  // path and returns 0.
  if (text == nullptr) {
    CopyOut(std::string(), buffer, size);
    return kListNone;
  }
  return CopyOut(*text, buffer, size);
}

int ListTextLength(UiWindow *dlg, int id, int index) {
  Control *control = FindList(dlg, id);
  const std::string *text = control ? control->List()->Text(index) : nullptr;
  return text ? static_cast<int>(text->size()) : kListNone;
}

int ListFindPrefix(UiWindow *dlg, int id, const char *prefix) {
  Control *control = FindList(dlg, id);
  return control ? control->List()->FindPrefix(prefix ? prefix : "")
                 : kListNone;
}

int ListFindExact(UiWindow *dlg, int id, const char *text) {
  Control *control = FindList(dlg, id);
  return control ? control->List()->FindExact(text ? text : "") : kListNone;
}

int ListGetSelected(UiWindow *dlg, int id) {
  Control *control = FindList(dlg, id);
  return control ? control->List()->Selected() : kListNone;
}

// What Select settled on, not the index asked for, goes both to ListChanged and to the caller.
int ListSelect(UiWindow *dlg, int id, int index) {
  Control *control = FindList(dlg, id);
  if (control == nullptr)
    return kListNone;
  int selected = control->List()->Select(index);
  control->ListChanged(selected);
  return selected;
}

// Without a match ListSelect is not reached, so the present selection stays.
int ListSelectPrefix(UiWindow *dlg, int id, const char *prefix) {
  int index = ListFindPrefix(dlg, id, prefix);
  return index == kListNone ? kListNone : ListSelect(dlg, id, index);
}

// The control is refreshed only after the list has accepted the change; a refused one returns
// false and leaves the display alone.
bool ListSetSelected(UiWindow *dlg, int id, int index, bool selected) {
  Control *control = FindList(dlg, id);
  if (control == nullptr || !control->List()->SetSelected(index, selected))
    return false;
  control->ListChanged(index);
  return true;
}

bool ListIsSelected(UiWindow *dlg, int id, int index) {
  Control *control = FindList(dlg, id);
  return control && control->List()->IsSelected(index);
}

int ListSelectedCount(UiWindow *dlg, int id) {
  Control *control = FindList(dlg, id);
  return control ? control->List()->SelectedCount() : 0;
}

// Having a list does not imply being a ListBoxWidget. For any other widget the cast yields nullptr
// and the call does nothing.
void ListScrollAcross(UiWindow *dlg, int id) {
  Control *control = FindList(dlg, id);
  if (auto *box = control ? dynamic_cast<ListBoxWidget *>(control->Widget()) : nullptr)
    box->ScrollAcross();
}

void ListSetTabStops(UiWindow *dlg, int id, std::initializer_list<int> stops) {
  if (Control *control = FindList(dlg, id))
    control->SetTabStops(std::vector<int>(stops));
}
