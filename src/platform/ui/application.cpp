// The Qt application object, created once at start-up, and the main loop.
#include "platform/ui/application.h"

#include <QApplication>
#include <QFile>
#include <cstdlib>
#include <memory>

namespace {
std::unique_ptr<QApplication> app;
int appArgc = 0;

bool Set(const char *name) {
  const char *value = std::getenv(name);
  return value != nullptr && *value != '\0';
}
} // namespace

bool UiDisplayAvailable() {
  return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM");
}

namespace {
bool runsOffscreen = false;
} // namespace

bool UiRunsOffscreen() { return runsOffscreen; }

void UiInitApplication(int argc, char **argv, bool offscreen) {
  runsOffscreen = offscreen;
  // Nothing is drawn without a display: the minimal platform, whose fonts
  // are plain boxes, spares a batch run reading the font configuration,
  // and Qt's own event dispatcher spares it starting GLib's main loop (no
  // dialog of another toolkit can open there, the only user of that loop).
  if (offscreen) {
    setenv("QT_QPA_PLATFORM", "minimal", 1);
    setenv("QT_NO_GLIB", "1", 1);
  }
  appArgc = argc;
  app = std::make_unique<QApplication>(appArgc, argv);
}

void UiEndApplication() { app.reset(); }

void UiLoadLook(const char *path) {
  QFile look(QString::fromLocal8Bit(path));
  auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
  if (application == nullptr || !look.open(QIODevice::ReadOnly | QIODevice::Text))
    return;
  application->setStyleSheet(QString::fromUtf8(look.readAll()));
}
