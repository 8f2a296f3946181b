// The modal run of one dialog and the routing of its events to the
// procedure.
#include "platform/ui/ui_window.h"

#include "platform/ui/application.h"
#include "platform/ui/kit_hooks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimerEvent>
#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace {
std::set<const UiWindow *> &Existing() {
  static std::set<const UiWindow *> windows;
  return windows;
}

ReadWindowPlaceFn readPlace = nullptr;
WriteWindowPlaceFn writePlace = nullptr;

// A main window is laid out for screens down to 640 by 480; a smaller
// screen's available area is the least it can have.
QSize SmallestMainWindow() {
  QSize smallest(640, 480);
  if (QScreen *screen = QGuiApplication::primaryScreen())
    smallest = smallest.boundedTo(screen->availableGeometry().size());
  return smallest;
}

// A remembered place, moved and shrunk as needed to lie whole on a screen
// that shows it now: the screen that holds its centre, else the primary.
QRect OnScreen(const WindowPlace &place, QSize smallest) {
  QRect wanted(place.x, place.y, place.width, place.height);
  QScreen *screen = QGuiApplication::screenAt(wanted.center());
  if (screen == nullptr)
    screen = QGuiApplication::primaryScreen();
  if (screen == nullptr)
    return wanted;
  QRect area = screen->availableGeometry();
  QSize size = wanted.size().expandedTo(smallest).boundedTo(area.size());
  int x = std::clamp(wanted.x(), area.left(), area.right() + 1 - size.width());
  int y = std::clamp(wanted.y(), area.top(), area.bottom() + 1 - size.height());
  return QRect(QPoint(x, y), size);
}
} // namespace

void SetWindowPlaceStore(ReadWindowPlaceFn read, WriteWindowPlaceFn write) {
  readPlace = read;
  writePlace = write;
}

DialogUnits DialogUnits::ForFont(const QFont &font) {
  // Measuring shapes a line of text; every window of a run uses the same
  // font, so each font is measured once.
  static std::map<QString, DialogUnits> measured;
  auto found = measured.find(font.key());
  if (found != measured.end())
    return found->second;
  QFontMetrics metrics(font);
  DialogUnits units;
  int letters = metrics.horizontalAdvance(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  units.charWidth = (letters + 26) / 52;
  units.charHeight = metrics.height();
  measured.emplace(font.key(), units);
  return units;
}

QEvent::Type PostedEvent::EventType() {
  static const QEvent::Type type =
      static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// ---- DialogWidget ----------------------------------------------------------

namespace {

// The character a key gives, as the program sees it: the typed character,
// or with Alt (which types none) the letter, digit or blank of the key.
char CharacterOf(const QKeyEvent *event, Qt::KeyboardModifiers modifiers) {
  if (modifiers == Qt::AltModifier) {
    int key = event->key();
    bool plain = (key >= Qt::Key_A && key <= Qt::Key_Z) ||
                 (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Space;
    return plain ? static_cast<char>(key) : '\0';
  }
  if ((modifiers & ~Qt::KeyboardModifiers(Qt::ShiftModifier)) != Qt::NoModifier)
    return '\0';
  QString text = event->text();
  if (text.size() != 1 || text[0].unicode() < 0x20 || text[0].unicode() > 0x7E)
    return '\0';
  return static_cast<char>(text[0].unicode());
}

} // namespace

DialogWidget::DialogWidget(UiWindow &window, QWidget *owner)
    : QDialog(owner), window_(window) {}

void DialogWidget::keyPressEvent(QKeyEvent *event) {
  Qt::KeyboardModifiers modifiers =
      event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
  if (modifiers == Qt::NoModifier) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // Enter on a focused push button presses that button.
      auto *button = qobject_cast<QPushButton *>(focusWidget());
      if (button != nullptr && button->isEnabled())
        button->click();
      else
        window_.Enter();
      return;
    }
    case Qt::Key_Escape:
      window_.Escape();
      return;
    default:
      break;
    }
  }
  char c = CharacterOf(event, modifiers);
  if (c != '\0' && window_.Char(c, modifiers == Qt::AltModifier))
    return;
  // Not QDialog's handler: it would close the dialog on Escape by itself.
  QWidget::keyPressEvent(event);
}

void DialogWidget::paintEvent(QPaintEvent *event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  window_.Paint(painter);
}

void DialogWidget::resizeEvent(QResizeEvent *event) {
  QDialog::resizeEvent(event);
  window_.Resized();
}

void DialogWidget::closeEvent(QCloseEvent *event) {
  // Only the procedure ends a dialog.
  event->ignore();
  window_.Close();
}

void DialogWidget::timerEvent(QTimerEvent *event) {
  window_.Timer(event->timerId());
}

namespace {

struct HeldEvent {
  UiWindow *window;
  bool isCommand;
  int number;
  Notify notify;
};

bool holdingPosted = false;

std::vector<HeldEvent> &HeldEvents() {
  static std::vector<HeldEvent> held;
  return held;
}

} // namespace

void HoldPostedEvents(bool hold) {
  holdingPosted = hold;
  if (hold)
    return;
  std::vector<HeldEvent> held;
  held.swap(HeldEvents());
  for (const HeldEvent &event : held)
    if (UiWindow::Exists(event.window))
      QCoreApplication::postEvent(&event.window->Widget(),
                                  new PostedEvent(event.isCommand, event.number, event.notify));
}

void DialogWidget::customEvent(QEvent *event) {
  if (event->type() != PostedEvent::EventType())
    return;
  auto *posted = static_cast<PostedEvent *>(event);
  if (holdingPosted) {
    HeldEvents().push_back({&window_, posted->isCommand, posted->number, posted->notify});
    return;
  }
  if (posted->isCommand)
    window_.Command(posted->number, posted->notify);
  else
    window_.Message(posted->number);
}

// ---- UiWindow --------------------------------------------------------------

UiWindow::UiWindow(const DialogTemplate &tmpl, DialogProc &proc,
                   UiWindow *owner)
    : tmpl_(tmpl), proc_(proc),
      widget_(std::make_unique<DialogWidget>(
          *this, Exists(owner) ? owner->widget_.get() : nullptr)) {
  Qt::WindowFlags flags =
      (tmpl.maximized ? Qt::Window : Qt::Dialog) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (tmpl.systemMenu)
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (tmpl.minimizeBox || tmpl.maximized)
    flags |= Qt::WindowMinimizeButtonHint;
  if (tmpl.maximized)
    flags |= Qt::WindowMaximizeButtonHint;
  if (tmpl.sizable)
    flags |= Qt::WindowMaximizeButtonHint;
  widget_->setWindowFlags(flags);
  widget_->setWindowTitle(QString::fromStdString(tmpl.caption));
  units_ = DialogUnits::ForFont(widget_->font());
  // Painting a window nobody can see costs a batch run half its time.
  if (UiRunsOffscreen())
    widget_->setUpdatesEnabled(false);
  BuildControls();
  if (tmpl.maximized) {
    widget_->setMinimumSize(SmallestMainWindow());
  } else {
    QSize size = FitCaptions(controls_, QSize(units_.X(tmpl.width), units_.Y(tmpl.height)));
    layout_.Plan(controls_, size);
    if (tmpl.sizable) {
      widget_->setMinimumSize(size);
      widget_->resize(size);
    } else {
      widget_->setFixedSize(size);
    }
  }
  Existing().insert(this);
}

UiWindow::~UiWindow() {
  Existing().erase(this);
  StopAllTimers();
  widget_.reset();
}

bool UiWindow::Exists(const UiWindow *dlg) {
  return dlg != nullptr && Existing().count(dlg) != 0;
}

void UiWindow::BuildControls() {
  QButtonGroup *group = nullptr;
  for (const ControlTemplate &tmpl : tmpl_.controls) {
    auto control = std::make_unique<Control>(*this, tmpl, units_, widget_.get());
    if (tmpl.kind == ControlKind::Radio) {
      bool continues = !controls_.empty() &&
                       controls_.back()->Kind() == ControlKind::Radio &&
                       !(tmpl.styles & kStyleGroup);
      if (group == nullptr || !continues)
        group = new QButtonGroup(widget_.get());
      group->addButton(static_cast<QAbstractButton *>(control->Widget()));
      radioGroups_.emplace_back(control.get(), group);
    }
    if (tmpl.kind == ControlKind::GroupBox)
      control->Widget()->lower(); // behind the controls it frames
    controls_.push_back(std::move(control));
  }
  LinkLabelsToFields(tmpl_, controls_);
}

QButtonGroup *UiWindow::RadioGroupOf(const Control &radio) {
  for (auto &[control, group] : radioGroups_) {
    if (control == &radio)
      return group;
  }
  return nullptr;
}

Control *UiWindow::Find(int id) {
  for (auto &control : controls_) {
    if (control->Id() == id)
      return control.get();
  }
  return nullptr;
}

// Shows the window as its template asks. Without a display nobody sees a
// window: put up, every change to it (a log line, the progress bar of each
// transfer) would cost a batch run its layout and show events, so it stays
// down and only runs its events.
void UiWindow::PutUp() {
  if (UiRunsOffscreen())
    return;
  if (PutWhereLastClosed()) {
    widget_->show();
    KeepFrameOnScreen();
  } else if (tmpl_.maximized) {
    // A main window blocks nothing: the help window beside it stays usable.
    // Without a window manager nothing maximises the window: it takes the
    // screen's available area itself, and a window manager that is there
    // maximises it as usual.
    if (QScreen *screen = QGuiApplication::primaryScreen())
      widget_->setGeometry(screen->availableGeometry());
    widget_->showMaximized();
  } else {
    widget_->setWindowModality(Qt::ApplicationModal);
    widget_->show();
  }
  if (centred_)
    Centre();
  widget_->activateWindow();
}

int UiWindow::Run() {
  Dispatch([this] { proc_.OnOpen(this); });
  if (!ended_) {
    if (widget_->focusWidget() == nullptr) {
      for (auto &control : controls_) {
        QWidget *widget = control->Widget();
        if (control->TakesFocus() && widget->isEnabled() &&
            !widget->isHidden() && (widget->focusPolicy() & Qt::TabFocus)) {
          widget->setFocus();
          break;
        }
      }
    }
    PutUp();
    if (KitHooks *hooks = GetKitHooks())
      hooks->DialogShown(this);
    if (!ended_)
      loop_.exec(QEventLoop::DialogExec);
  }
  widget_->hide();
  return result_;
}

// A window the user can size opens as it was last closed: sized, moved or
// maximised. True when it was placed so.
bool UiWindow::PutWhereLastClosed() {
  WindowPlace place;
  if (!(tmpl_.sizable || tmpl_.maximized) || readPlace == nullptr ||
      !readPlace(tmpl_.name.c_str(), &place) || place.width <= 0 || place.height <= 0)
    return false;
  widget_->setGeometry(OnScreen(place, widget_->minimumSize()));
  if (!tmpl_.maximized)
    widget_->setWindowModality(Qt::ApplicationModal);
  else if (place.maximized)
    widget_->setWindowState(Qt::WindowMaximized);
  centred_ = false;
  return true;
}

// Once shown the window has its frame: the frame too must lie on the screen.
void UiWindow::KeepFrameOnScreen() {
  QScreen *screen = widget_->screen();
  if (screen == nullptr || widget_->isMaximized())
    return;
  QRect area = screen->availableGeometry();
  QRect frame = widget_->frameGeometry();
  QSize margins = frame.size() - widget_->size();
  if (frame.width() > area.width() || frame.height() > area.height())
    widget_->resize(widget_->size().boundedTo(area.size() - margins));
  frame = widget_->frameGeometry();
  int x = std::clamp(frame.x(), area.left(), std::max(area.left(), area.right() + 1 - frame.width()));
  int y = std::clamp(frame.y(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
  if (x != frame.x() || y != frame.y())
    widget_->move(x, y);
}

void UiWindow::RememberPlace() {
  if (!(tmpl_.sizable || tmpl_.maximized) || writePlace == nullptr || !widget_->isVisible())
    return;
  QRect normal = widget_->isMaximized() ? widget_->normalGeometry() : widget_->geometry();
  if (!normal.isValid())
    normal = widget_->geometry();
  WindowPlace place;
  place.x = normal.x();
  place.y = normal.y();
  place.width = normal.width();
  place.height = normal.height();
  place.maximized = widget_->isMaximized();
  writePlace(tmpl_.name.c_str(), &place);
}

void UiWindow::End(int result) {
  if (ended_)
    return;
  RememberPlace();
  ended_ = true;
  result_ = result;
  StopAllTimers();
  widget_->hide();
  loop_.exit();
}

void UiWindow::Dispatch(const std::function<void()> &handler) {
  if (!ended_)
    handler();
}

void UiWindow::Command(int id, Notify notify) {
  Dispatch([&] { proc_.OnCommand(this, id, notify); });
}

void UiWindow::Message(int message) {
  Dispatch([&] { proc_.OnMessage(this, message); });
}

void UiWindow::Timer(int qtTimerId) {
  for (auto &[number, id] : timers_) {
    if (id == qtTimerId) {
      int timer = number;
      Dispatch([&] { proc_.OnTimer(this, timer); });
      return;
    }
  }
}

void UiWindow::Paint(QPainter &painter) {
  Dispatch([&] { proc_.OnPaint(this, painter); });
}

bool UiWindow::Char(char c, bool alt) {
  bool handled = false;
  Dispatch([&] { handled = proc_.OnChar(this, c, alt); });
  return handled;
}

Control *UiWindow::AddControl(const ControlTemplate &tmpl) {
  DialogUnits pixels; // the default units are one pixel each
  controls_.push_back(std::make_unique<Control>(*this, tmpl, pixels, widget_.get()));
  controls_.back()->Widget()->show();
  return controls_.back().get();
}

void UiWindow::FireTimer(int timer) {
  Dispatch([&] { proc_.OnTimer(this, timer); });
}

void UiWindow::Close() {
  if (tmpl_.systemMenu)
    Dispatch([&] { proc_.OnClose(this); });
}

void UiWindow::Resized() {
  QSize size = widget_->size();
  if (tmpl_.sizable)
    layout_.Apply(controls_, size);
  Dispatch([&] { proc_.OnSize(this, size.width(), size.height()); });
}

void UiWindow::Enter() {
  for (auto &control : controls_) {
    if (control->IsDefault()) {
      if (control->Widget()->isEnabled())
        Command(control->Id(), Notify::Clicked);
      return;
    }
  }
  Command(1, Notify::Clicked);
}

void UiWindow::Escape() { Command(2, Notify::Clicked); }

void UiWindow::Centre() {
  centred_ = true;
  int screenWidth = 0, screenHeight = 0;
  GetScreenSize(&screenWidth, &screenHeight);
  QSize size = widget_->frameGeometry().size();
  widget_->move((screenWidth - size.width()) / 2,
                (screenHeight - size.height()) / 2);
}

void UiWindow::StartTimer(int timer, int milliseconds) {
  StopTimer(timer);
  if (!ended_)
    timers_[timer] = widget_->startTimer(std::max(milliseconds, 1));
}

void UiWindow::StopTimer(int timer) {
  auto found = timers_.find(timer);
  if (found == timers_.end())
    return;
  widget_->killTimer(found->second);
  timers_.erase(found);
}

void UiWindow::StopAllTimers() {
  for (auto &[number, id] : timers_)
    widget_->killTimer(id);
  timers_.clear();
}
