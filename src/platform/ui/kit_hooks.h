// The seam between the kit and its test driver: the driver is told of every
// dialog that opens and answers the message boxes and the file chooser in
// place of a user.
#pragma once

#include <string>
#include <vector>

struct UiWindow;

// Error and Information boxes have only an OK button; a Question has Yes and No.
enum class BoxKind { Error, Question, Information };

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
  // A document the program asks the desktop to open; returns the opener's
  // result (above 32 when it was opened).
  virtual int OpenDocument(const std::string &path) = 0;
};

void SetKitHooks(KitHooks *hooks);
KitHooks *GetKitHooks();
