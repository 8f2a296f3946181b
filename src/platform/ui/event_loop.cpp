// Pumping the event loop from inside a handler, and the wait cursor.
#include "platform/ui/event_loop.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

void PumpMessages() {
  if (QCoreApplication::instance())
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ShowHourglass() {
  if (QGuiApplication::overrideCursor() == nullptr)
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void ShowArrow() {
  while (QGuiApplication::overrideCursor() != nullptr)
    QGuiApplication::restoreOverrideCursor();
}
