// An open dialog: the template it was built from, its procedure, its
// controls and timers, and the modal loop that runs it. Every event reaches
// the procedure through Dispatch, which drops events once the dialog has
// ended.
#pragma once

#include "platform/ui/control.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_layout.h"
#include "platform/ui/dialog_template.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QButtonGroup;

class DialogWidget : public QDialog {
public:
  DialogWidget(UiWindow &window, QWidget *owner);

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void timerEvent(QTimerEvent *event) override;
  void customEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  UiWindow &window_;
};

struct UiWindow {
  UiWindow(const DialogTemplate &tmpl, DialogProc &proc, UiWindow *owner);
  ~UiWindow();
  UiWindow(const UiWindow &) = delete;
  UiWindow &operator=(const UiWindow &) = delete;

  // Whether the handle belongs to a dialog that still exists. Handles kept
  // past their dialog's end then do nothing instead of touching freed memory.
  static bool Exists(const UiWindow *dlg);

  // Builds and shows the dialog, runs it modally, returns its result.
  int Run();
  void End(int result);
  bool Ended() const { return ended_; }
  const DialogTemplate &Template() const { return tmpl_; }
  DialogWidget &Widget() { return *widget_; }
  const DialogUnits &Units() const { return units_; }

  Control *Find(int id);
  const std::vector<std::unique_ptr<Control>> &Controls() const {
    return controls_;
  }
  QButtonGroup *RadioGroupOf(const Control &radio);

  // Events for the procedure.
  void Command(int id, Notify notify);
  void Message(int message);
  void Paint(QPainter &painter);
  bool Char(char c, bool alt);
  // Controls made by the program while it runs, placed in pixels.
  Control *AddControl(const ControlTemplate &tmpl);
  void Timer(int qtTimerId);
  void Close();
  void Resized();
  void Enter();
  void Escape();

  // Centres the dialog on the primary screen, again once it is shown and
  // its frame is known.
  void Centre();

  void StartTimer(int timer, int milliseconds);
  void StopTimer(int timer);
  bool TimerRunning(int timer) const { return timers_.count(timer) != 0; }
  // The timer's event as if it had fired now.
  void FireTimer(int timer);

private:
  void Dispatch(const std::function<void()> &handler);
  void BuildControls();
  void PutUp();
  bool PutWhereLastClosed();
  void KeepFrameOnScreen();
  void RememberPlace();
  void StopAllTimers();

  const DialogTemplate &tmpl_;
  DialogProc &proc_;
  std::unique_ptr<DialogWidget> widget_;
  DialogUnits units_;
  std::vector<std::unique_ptr<Control>> controls_;
  DialogLayout layout_;
  std::vector<std::pair<const Control *, QButtonGroup *>> radioGroups_;
  std::map<int, int> timers_; // timer number -> Qt timer id
  QEventLoop loop_;
  bool centred_ = false;
  bool ended_ = false;
  int result_ = 0;
};

// A command or message posted to a dialog, delivered in posting order.
class PostedEvent : public QEvent {
public:
  static QEvent::Type EventType();
  PostedEvent(bool isCommand, int number, Notify notify)
      : QEvent(EventType()), isCommand(isCommand), number(number),
        notify(notify) {}
  const bool isCommand;
  const int number; // control number or message number
  const Notify notify;
};

// While held, the commands and messages that reach dialogs wait instead of
// being handled: a window system flush that has to run the event loop (the
// start-up picture's) handles none of them. Releasing posts them again, in
// their order.
void HoldPostedEvents(bool hold);
