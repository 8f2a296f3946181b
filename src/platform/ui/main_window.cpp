#include "platform/ui/main_window.h"

#include "platform/ui/ui_window.h"

#include <QAction>
#include <QApplication>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <algorithm>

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

void MoveItem(UiWindow *window, int id, int x, int y) {
  if (!UiWindow::Exists(window))
    return;
  if (Control *control = window->Find(id))
    control->Widget()->move(x, y);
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

// The picture drawn from its SVG at the size it is shown, in the screen's
// device pixels, by Qt's SVG image reader (a plugin, loaded only by a start
// that shows the picture).
class SplashWidget : public QWidget {
public:
  explicit SplashWidget(const QString &path)
      : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
        path_(path) {
    setAttribute(Qt::WA_DeleteOnClose);
    QImageReader reader(path_);
    size_ = reader.size();
  }
  bool Valid() const { return size_.isValid() && !size_.isEmpty(); }
  QSize PictureSize() const { return size_; }

protected:
  void paintEvent(QPaintEvent *) override {
    qreal ratio = devicePixelRatioF();
    if (picture_.isNull() || picture_.devicePixelRatio() != ratio) {
      QImageReader reader(path_);
      reader.setScaledSize(size_ * ratio);
      picture_ = reader.read();
      picture_.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.drawImage(rect(), picture_);
  }

private:
  QString path_;
  QSize size_;
  QImage picture_;
};

// The picture on the screen, if any; it deletes itself when its time is up.
QPointer<QWidget> shownSplash;

} // namespace

bool SplashShowing() { return shownSplash && shownSplash->isVisible(); }

void ShowSplash(const char *pictureName, int milliseconds) {
  QString name = QString::fromUtf8(pictureName).toLower();
  auto *splash = new SplashWidget(":/pictures/" + name + ".svg");
  if (!splash->Valid()) {
    delete splash;
    return;
  }
  QSize size = splash->PictureSize();
  QRect screen = QGuiApplication::primaryScreen()->geometry();
  splash->setGeometry(screen.width() / 2 - size.width() / 2,
                      screen.height() / 2 - size.height() / 2, size.width(), size.height());
  // The flush that puts the picture on the screen runs the event loop:
  // what is waiting for the windows waits for the picture to be drawn.
  HoldPostedEvents(true);
  splash->show();
  splash->repaint();
  QApplication::sync();
  HoldPostedEvents(false);
  // The picture's time runs on the event loop: the window thread keeps
  // handling events, and the picture closes (and deletes itself) then.
  delete shownSplash;
  shownSplash = splash;
  QTimer::singleShot(std::max(milliseconds, 0), splash, &QWidget::close);
}
