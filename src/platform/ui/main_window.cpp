#include "platform/ui/main_window.h"

#include "platform/ui/ui_window.h"

#include <QAction>
#include <QApplication>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QThread>
#include <QWidget>

void AddPushButton(UiWindow *window, int id, int x, int y, int width, int height) {
  if (!UiWindow::Exists(window))
    return;
  ControlTemplate button;
  button.kind = ControlKind::Button;
  button.id = id;
  button.x = x;
  button.y = y;
  button.width = width;
  button.height = height;
  window->AddControl(button);
}

void AddContextMenuItem(UiWindow *window, int command, const char *text) {
  if (!UiWindow::Exists(window))
    return;
  QWidget &widget = window->Widget();
  auto *action = new QAction(QString::fromUtf8(text), &widget);
  QObject::connect(action, &QAction::triggered,
                   [window, command]() { PostCommand(window, command); });
  widget.setContextMenuPolicy(Qt::ActionsContextMenu);
  widget.addAction(action);
}

void AddFunctionKeyCommand(UiWindow *window, int n, int command) {
  if (!UiWindow::Exists(window) || n < 1 || n > 35)
    return;
  int key = Qt::Key_F1 + (n - 1);
  for (int modifier : {0, int(Qt::CTRL), int(Qt::ALT), int(Qt::SHIFT)}) {
    auto *shortcut = new QShortcut(QKeySequence(key | modifier), &window->Widget());
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated,
                     [window, command]() { PostCommand(window, command); });
  }
}

void RaiseWindow(UiWindow *window) {
  if (!UiWindow::Exists(window))
    return;
  QWidget &widget = window->Widget();
  if (widget.isMinimized())
    widget.showMaximized();
  widget.raise();
  widget.activateWindow();
}

void InvalidateWindow(UiWindow *window) {
  if (UiWindow::Exists(window))
    window->Widget().update();
}

void GetClientSize(UiWindow *window, int *width, int *height) {
  QSize size = UiWindow::Exists(window) ? window->Widget().size() : QSize();
  if (width)
    *width = size.width();
  if (height)
    *height = size.height();
}

namespace {

class SplashWidget : public QWidget {
public:
  // The picture at its own size, drawn by Qt's image reader for SVG files
  // (a plugin, loaded only by a start that shows the picture).
  explicit SplashWidget(const QString &path)
      : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
        picture_(QImageReader(path).read()) {}
  bool Valid() const { return !picture_.isNull(); }
  QSize PictureSize() const { return picture_.size(); }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.drawImage(rect(), picture_);
  }

private:
  QImage picture_;
};

} // namespace

void ShowSplash(const char *pictureName, int milliseconds) {
  QString name = QString::fromUtf8(pictureName).toLower();
  SplashWidget splash(":/pictures/" + name + ".svg");
  if (!splash.Valid())
    return;
  QSize size = splash.PictureSize();
  QRect screen = QGuiApplication::primaryScreen()->geometry();
  splash.setGeometry(screen.width() / 2 - size.width() / 2,
                     screen.height() / 2 - size.height() / 2, size.width(), size.height());
  // The flush that puts the picture on the screen runs the event loop:
  // what is waiting for the windows waits for the picture too.
  HoldPostedEvents(true);
  splash.show();
  splash.repaint();
  QApplication::sync();
  HoldPostedEvents(false);
  // The picture stays for its time with every event left waiting, as a
  // start-up picture does; the windows repaint over it afterwards.
  QThread::msleep(static_cast<unsigned long>(milliseconds));
}
