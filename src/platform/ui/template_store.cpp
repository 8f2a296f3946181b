// Dialog templates by name. The built-in files are read on the first
// look-up, so a program that opens no dialog never parses them.
#include "platform/ui/template_store.h"

#include "platform/ui/dialog.h"

#include <QDir>
#include <QFile>
#include <cctype>
#include <cstdio>
#include <map>

namespace {

using TemplateMap = std::map<std::string, std::shared_ptr<const DialogTemplate>>;

std::string Key(const std::string &name) {
  std::string key;
  for (char c : name)
    key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

bool AddTemplateFile(TemplateMap &templates, const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "Cannot read dialog templates %s\n",
                 path.toLocal8Bit().constData());
    return false;
  }
  std::vector<DialogTemplate> dialogs;
  std::string error;
  bool read = ParseDialogTemplates(file.readAll().toStdString(),
                                   path.toStdString(), dialogs, error);
  if (!read)
    std::fprintf(stderr, "Dialog template error: %s\n", error.c_str());
  for (DialogTemplate &dialog : dialogs) {
    std::string key = Key(dialog.name);
    templates[key] = std::make_shared<const DialogTemplate>(std::move(dialog));
  }
  return read;
}

TemplateMap &Templates() {
  static TemplateMap templates = [] {
    TemplateMap builtIn;
    QDir folder(":/dialogs");
    for (const QString &name : folder.entryList({"*.dlg"}, QDir::Files))
      AddTemplateFile(builtIn, folder.filePath(name));
    return builtIn;
  }();
  return templates;
}

} // namespace

std::shared_ptr<const DialogTemplate> FindDialogTemplate(const std::string &name) {
  auto found = Templates().find(Key(name));
  return found == Templates().end() ? nullptr : found->second;
}

bool LoadDialogTemplates(const char *path) {
  return AddTemplateFile(Templates(), QString::fromLocal8Bit(path));
}
