// The help window: a text browser on the help document built into the
// program, with anchors named by the help keywords.
#include "platform/ui/help_window.h"

#include <QFile>
#include <QTextBrowser>
#include <memory>
#include <string>

namespace {

const char HELP_DOCUMENT[] = "qrc:/help/tavrolin.html";

struct HelpState {
  std::unique_ptr<QTextBrowser> window;
  std::string topic;
};

HelpState &Help() {
  static HelpState help;
  return help;
}

} // namespace

bool OpenHelp(const char *keyword) {
  if (!QFile::exists(":/help/tavrolin.html"))
    return false;
  HelpState &help = Help();
  if (!help.window) {
    help.window = std::make_unique<QTextBrowser>();
    help.window->setWindowTitle("Tavrolin Help");
    help.window->setOpenLinks(true);
    help.window->resize(640, 720);
    help.window->setSource(QUrl(HELP_DOCUMENT));
  }
  help.topic = keyword != nullptr && *keyword != '\0' ? keyword : "contents";
  help.window->scrollToAnchor(QString::fromUtf8(help.topic.c_str()));
  help.window->show();
  help.window->raise();
  help.window->activateWindow();
  return true;
}

void CloseHelp() {
  HelpState &help = Help();
  help.window.reset();
  help.topic.clear();
}

const char *CurrentHelpTopic() {
  HelpState &help = Help();
  return help.window && help.window->isVisible() ? help.topic.c_str() : nullptr;
}
