// Pumping the event loop from inside a handler, and the wait cursor.
#include "platform/ui/event_loop.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <algorithm>

void PumpMessages() {
  if (QCoreApplication::instance())
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Not a nested QEventLoop: after the first such loop inside an event
// handler has ended, Qt's GLib dispatcher stops delivering timer events to
// the later ones, and the windows' timers must keep running during a wait.
void WaitMessages(int milliseconds) {
  if (QCoreApplication::instance() == nullptr)
    return;
  QDeadlineTimer deadline(std::max(milliseconds, 0), Qt::PreciseTimer);
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  wake.start(std::max(milliseconds, 0));
  do
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  while (!deadline.hasExpired());
}

long long MillisecondClock() {
  static QElapsedTimer clock;
  if (!clock.isValid())
    clock.start();
  return clock.elapsed();
}

void ShowHourglass() {
  if (QGuiApplication::overrideCursor() == nullptr)
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void ShowArrow() {
  while (QGuiApplication::overrideCursor() != nullptr)
    QGuiApplication::restoreOverrideCursor();
}
