// The seam between the kit and its test driver: the driver is told of every
// dialog that opens and answers the message boxes and the file chooser in
// place of a user.
#pragma once

#include <string>
#include <vector>

struct UiWindow;

enum class BoxKind { Error, Question };

// What a dialog asked the file chooser for.
struct FileChooserFilter {
  std::string name;
  std::string patterns;
};
struct FileChooserRequest {
  std::string startDir;
  std::vector<FileChooserFilter> filters;
  bool multiple = false;
};

class KitHooks {
public:
  virtual ~KitHooks() = default;
  // The dialog is shown and its event loop is about to run.
  virtual void DialogShown(UiWindow *dlg) = 0;
  // Returns true for Yes (questions) or OK (errors).
  virtual bool AnswerBox(BoxKind kind, const std::string &caption,
                         const std::string &text) = 0;
  // Fills chosen with the files picked (paths as a user would pick them);
  // none for a cancelled chooser.
  virtual void AnswerFileChooser(const FileChooserRequest &request,
                                 std::vector<std::string> &chosen) = 0;
};

void SetKitHooks(KitHooks *hooks);
KitHooks *GetKitHooks();
