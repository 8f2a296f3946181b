// The desktop's opener (xdg-open behind Qt); under the test driver the
// request is recorded instead, so tests never start other programs.
#include "platform/ui/document_open.h"

#include "platform/ui/kit_hooks.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

int OpenDocument(const char *path) {
  if (KitHooks *hooks = GetKitHooks())
    return hooks->OpenDocument(path);
  QString file = QString::fromLocal8Bit(path);
  if (!QFileInfo::exists(file))
    return 2; // the file was not found
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath())) ? 33
                                                                                           : 31;
}
