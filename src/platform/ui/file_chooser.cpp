// The desktop's file chooser behind ChooseOpenFiles, and the paths it gave.
#include "platform/ui/file_chooser.h"

#include "platform/ui/kit_hooks.h"
#include "platform/ui/ui_window.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <string>
#include <vector>

namespace {

// Runs a modal file chooser, or lets installed hooks answer in its place, and keeps the resulting
// paths in one static list that is then read by index. Both routes fill the same answer, so
// trimming and path normalising apply to either. Each ChooseOpenFiles call replaces the list, even
// when the chooser is cancelled.
std::vector<std::string> &Chosen() {
  static std::vector<std::string> chosen;
  return chosen;
}

// "All files (*);;Compressed files (*.zip *.arj)": the desktop's form.
QString FilterText(const std::vector<FileChooserFilter> &filters) {
  QStringList entries;
  for (const FileChooserFilter &filter : filters) {
    QString patterns = QString::fromStdString(filter.patterns);
    // Qt wants blanks between the patterns of one filter and ";;" between filters, so
    // "*.zip;*.arj" becomes "*.zip *.arj" inside the brackets.
    patterns.replace(';', ' ');
    entries << QString::fromStdString(filter.name) + " (" + patterns + ")";
  }
  return entries.join(";;");
}

} // namespace

int ChooseOpenFiles(UiWindow *owner, const char *startDir,
                    std::initializer_list<FileFilter> filters, bool multiple) {
  FileChooserRequest request;
  request.startDir = startDir != nullptr ? startDir : "";
  for (const FileFilter &filter : filters)
    request.filters.push_back({filter.name, filter.patterns});
  request.multiple = multiple;

  std::vector<std::string> answer;
  if (KitHooks *hooks = GetKitHooks()) {
    hooks->AnswerFileChooser(request, answer);
  } else {
    // Exists is asked before owner is dereferenced; failing that, the chooser is parented to the
    // open modal dialog, if there is one.
    QWidget *parent = UiWindow::Exists(owner) ? &owner->Widget()
                                              : QApplication::activeModalWidget();
    QFileDialog chooser(parent, QString(), QString::fromStdString(request.startDir),
                        FilterText(request.filters));
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (chooser.exec() == QDialog::Accepted)
      for (const QString &file : chooser.selectedFiles())
        answer.push_back(file.toStdString());
  }
  // Hooks can fill in several files whatever the request says, so a single choice keeps the first.
  if (!multiple && answer.size() > 1)
    answer.resize(1);

  std::vector<std::string> &chosen = Chosen();
  chosen.clear();
  for (const std::string &file : answer)
    chosen.push_back(
        QDir::cleanPath(QFileInfo(QString::fromStdString(file)).absoluteFilePath()).toStdString());
  return static_cast<int>(chosen.size());
}

// The pointer leads into the static list: copy the text before the next ChooseOpenFiles call
// clears it.
const char *ChosenFile(int index) {
  const std::vector<std::string> &chosen = Chosen();
  return index >= 0 && index < static_cast<int>(chosen.size()) ? chosen[index].c_str() : nullptr;
}
