// The desktop's document opener (xdg-open behind QDesktopServices).
#include "platform/ui/open_in_editor.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

// Opens a local file through the desktop, or through a replacement function when one is set, and
// reports the outcome as a number.
constexpr int OPEN_DONE = 33;
constexpr int OPEN_NO_FILE = 2;
constexpr int OPEN_NO_PROGRAM = 31;

EditorOpener replacement = nullptr;

} // namespace

int OpenInEditor(const char *path, const char *directory) {
  // The replacement is asked before the existence check, so it also receives paths of missing
  // files.
  if (replacement != nullptr)
    return replacement(path, directory);
  QFileInfo file(QString::fromLocal8Bit(path));
  if (!file.exists())
    return OPEN_NO_FILE;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath())) ? OPEN_DONE
                                                                                 : OPEN_NO_PROGRAM;
}

void SetEditorOpener(EditorOpener opener) { replacement = opener; }
