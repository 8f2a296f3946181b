#include "platform/ui/application.h"

#include <QApplication>
#include <QMainWindow>
#include <memory>

namespace {
std::unique_ptr<QApplication> app;
int appArgc = 0;
}

void UiInitApplication(int argc, char **argv) {
  appArgc = argc;
  app = std::make_unique<QApplication>(appArgc, argv);
}

int UiRunEmptyMainWindow(const char *caption) {
  QMainWindow window;
  window.setWindowTitle(QString::fromUtf8(caption));
  window.showMaximized();
  return app->exec();
}
