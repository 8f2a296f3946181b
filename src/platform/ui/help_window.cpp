// The help window: a text browser on the help document built into the
// program, with anchors named by the help keywords.
#include "platform/ui/help_window.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBrowser>
#include <string>

namespace {

const char HELP_DOCUMENT[] = "qrc:/help/tavrolin.html";

// Escape closes the help as it closes a dialog.
class HelpBrowser : public QTextBrowser {
protected:
  void keyPressEvent(QKeyEvent *event) override {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
      close();
      return;
    }
    QTextBrowser::keyPressEvent(event);
  }
};

// The help window belongs to the window that asked for it: the window
// manager stacks it above that window, and the application-modal dialog
// that asked does not block it. When that window goes away the help stays
// open and passes to the window beneath.
class HelpOwnerWatch : public QObject {
public:
  bool eventFilter(QObject *watched, QEvent *event) override;
};

struct HelpState {
  QPointer<QTextBrowser> window;
  QPointer<QWidget> owner;
  HelpOwnerWatch watch;
  std::string topic;
};

HelpState &Help() {
  static HelpState help;
  return help;
}

void GiveHelpTo(QWidget *owner) {
  HelpState &help = Help();
  if (help.owner == owner && help.window->parentWidget() == owner)
    return;
  if (help.owner)
    help.owner->removeEventFilter(&help.watch);
  bool shown = help.window->isVisible();
  QRect geometry = help.window->geometry();
  help.window->setParent(owner, Qt::Window);
  help.window->setGeometry(geometry);
  help.owner = owner;
  if (owner)
    owner->installEventFilter(&help.watch);
  if (shown)
    help.window->show();
}

bool HelpOwnerWatch::eventFilter(QObject *watched, QEvent *event) {
  HelpState &help = Help();
  if (event->type() == QEvent::Hide && watched == help.owner && help.window) {
    QWidget *next = help.owner->parentWidget();
    GiveHelpTo(next ? next->window() : nullptr);
  }
  return false;
}

// The window that asked: the open dialog, else the active window.
QWidget *AskingWindow() {
  if (QWidget *modal = QApplication::activeModalWidget())
    return modal;
  return QApplication::activeWindow();
}

} // namespace

bool OpenHelp(const char *keyword) {
  if (!QFile::exists(":/help/tavrolin.html"))
    return false;
  HelpState &help = Help();
  if (!help.window) {
    help.window = new HelpBrowser;
    help.window->setWindowTitle("Tavrolin Help");
    help.window->setOpenLinks(true);
    help.window->resize(640, 720);
    help.window->setSource(QUrl(HELP_DOCUMENT));
    help.owner = nullptr;
  }
  QWidget *asking = AskingWindow();
  if (asking == help.window)
    asking = help.owner;
  GiveHelpTo(asking);
  help.topic = keyword != nullptr && *keyword != '\0' ? keyword : "contents";
  help.window->scrollToAnchor(QString::fromUtf8(help.topic.c_str()));
  help.window->show();
  help.window->raise();
  help.window->activateWindow();
  return true;
}

void CloseHelp() {
  HelpState &help = Help();
  if (help.owner)
    help.owner->removeEventFilter(&help.watch);
  delete help.window;
  help.owner = nullptr;
  help.topic.clear();
}

const char *CurrentHelpTopic() {
  HelpState &help = Help();
  return help.window && help.window->isVisible() ? help.topic.c_str() : nullptr;
}
