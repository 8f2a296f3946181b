// Opening documents through the desktop's opener (xdg-open on Linux).
#include "platform/ui/document_open.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace {

OpenDocumentHook openHook = nullptr;

constexpr int OPENED = 33;
constexpr int NO_OPENER = 31;

} // namespace

int OpenDocument(const char *path) {
  if (openHook != nullptr)
    return openHook(path);
  QUrl url = QUrl::fromLocalFile(QString::fromLocal8Bit(path));
  return QDesktopServices::openUrl(url) ? OPENED : NO_OPENER;
}

void SetOpenDocumentHook(OpenDocumentHook hook) { openHook = hook; }
