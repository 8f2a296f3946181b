// The plain text editor built into the program, so that a message or an
// article can be written where the desktop has no editor to open it in.
#include "dialogs/text_editor.h"

#include "config/settings_files.h"
#include "config/stdio_file.h"
#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/document_open.h"

#include <cstdio>
#include <string>

namespace {

constexpr int IDC_EDITOR_TEXT = 101;

// The file's whole text; a missing file is an empty text.
std::string ReadWholeText(const char *path) {
  std::string text;
  StdioFile file(fopen(path, "rb"));
  if (!file)
    return text;
  char block[8192];
  size_t got;
  while ((got = fread(block, 1, sizeof block, file.get())) > 0)
    text.append(block, got);
  return text;
}

class TextEditorDlgProc : public DialogProc {
public:
  explicit TextEditorDlgProc(const char *path) : path_(path) {}

  void OnOpen(UiWindow *dlg) override {
    char caption[MAX_PATH_TEXT + 16];
    FormatText(caption, "%s - Text Editor", path_);
    SetDialogCaption(dlg, caption);
    SetItemText(dlg, IDC_EDITOR_TEXT, ReadWholeText(path_).c_str());
    FocusItem(dlg, IDC_EDITOR_TEXT);
    CenterDialog(dlg);
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    if (control == 1)
      Save(dlg);
    else if (control == 2)
      EndDialog(dlg, 0);
  }

private:
  // The file is replaced whole or not at all; when it cannot be written the
  // editor stays open, so the text typed is not lost.
  void Save(UiWindow *dlg) {
    std::string text(static_cast<size_t>(GetItemTextLength(dlg, IDC_EDITOR_TEXT)) + 1, '\0');
    int length = GetItemText(dlg, IDC_EDITOR_TEXT, text.data(), text.size());
    if (WriteWholeSettingsFile(path_, text.data(), static_cast<size_t>(length)))
      EndDialog(dlg, 1);
  }

  const char *path_;
};

} // namespace

int RunTextEditor(UiWindow *owner, const char *path) {
  TextEditorDlgProc proc(path);
  return RunDialog("TextEditorDlg", owner, proc);
}

void EditTextFile(UiWindow *owner, const char *path) {
  if (OpenDocument(path) <= 32)
    RunTextEditor(owner, path);
}
