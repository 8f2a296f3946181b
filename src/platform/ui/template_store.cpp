// Dialog templates by name. The built-in files are read on the first
// look-up and a file is parsed when one of its dialogs is first wanted: a
// run without a display opens three dialogs of the program's many.
#include "platform/ui/template_store.h"

#include "platform/ui/dialog.h"

#include <QDirIterator>
#include <QFile>
#include <QResource>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <vector>

namespace {

using TemplateMap = std::map<std::string, std::shared_ptr<const DialogTemplate>>;

std::string Key(const std::string &name) {
  std::string key;
  for (char c : name)
    key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

bool ReadTemplateFile(const QString &path, std::string &text) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "Cannot read dialog templates %s\n", path.toLocal8Bit().constData());
    return false;
  }
  text = file.readAll().toStdString();
  return true;
}

// The dialogs of a template file's text, as far as it could be read.
std::vector<DialogTemplate> ParseTemplates(const std::string &text, const std::string &source,
                                           bool &read) {
  std::vector<DialogTemplate> dialogs;
  std::string error;
  read = ParseDialogTemplates(text, source, dialogs, error);
  if (!read)
    std::fprintf(stderr, "Dialog template error: %s\n", error.c_str());
  return dialogs;
}

struct BuiltInFile {
  std::string path;
  std::string text;
  bool parsed = false;
};

struct Store {
  std::vector<BuiltInFile> builtIn;
  // A dialog's key and the built-in file that declares it; of two files
  // declaring one name, the later in name order wins.
  std::map<std::string, size_t> declaredIn;
  TemplateMap templates;
};

Store &Templates() {
  static Store store = [] {
    Store made;
    std::vector<QString> paths;
    // Filtering by hand: a name filter would compile a pattern for it.
    QDirIterator folder(":/dialogs", QDir::Files);
    while (folder.hasNext()) {
      QString path = folder.next();
      if (path.endsWith(".dlg"))
        paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    for (const QString &path : paths) {
      BuiltInFile file{path.toStdString(), QResource(path).uncompressedData().toStdString(), false};
      for (const std::string &name : DeclaredDialogNames(file.text))
        made.declaredIn[Key(name)] = made.builtIn.size();
      made.builtIn.push_back(std::move(file));
    }
    return made;
  }();
  return store;
}

} // namespace

std::shared_ptr<const DialogTemplate> FindDialogTemplate(const std::string &name) {
  Store &store = Templates();
  std::string key = Key(name);
  auto found = store.templates.find(key);
  if (found != store.templates.end())
    return found->second;
  auto declared = store.declaredIn.find(key);
  if (declared == store.declaredIn.end())
    return nullptr;
  BuiltInFile &file = store.builtIn[declared->second];
  if (file.parsed)
    return nullptr;
  file.parsed = true;
  bool read = false;
  for (DialogTemplate &dialog : ParseTemplates(file.text, file.path, read)) {
    // A dialog loaded from a file of its own stays; so does the built-in
    // dialog of a later file of the same name.
    std::string dialogKey = Key(dialog.name);
    auto declarer = store.declaredIn.find(dialogKey);
    if (declarer != store.declaredIn.end() && declarer->second == declared->second)
      store.templates.emplace(dialogKey, std::make_shared<const DialogTemplate>(std::move(dialog)));
  }
  found = store.templates.find(key);
  return found == store.templates.end() ? nullptr : found->second;
}

bool LoadDialogTemplates(const char *path) {
  std::string text;
  QString file = QString::fromLocal8Bit(path);
  if (!ReadTemplateFile(file, text))
    return false;
  bool read = false;
  TemplateMap &templates = Templates().templates;
  for (DialogTemplate &dialog : ParseTemplates(text, file.toStdString(), read)) {
    std::string key = Key(dialog.name);
    templates[key] = std::make_shared<const DialogTemplate>(std::move(dialog));
  }
  return read;
}
