// The seam between the kit and its test driver: the driver is told of every
// dialog that opens and answers the message boxes in place of a user.
#pragma once

#include <string>

struct UiWindow;

enum class BoxKind { Error, Question };

class KitHooks {
public:
  virtual ~KitHooks() = default;
  // The dialog is shown and its event loop is about to run.
  virtual void DialogShown(UiWindow *dlg) = 0;
  // Returns true for Yes (questions) or OK (errors).
  virtual bool AnswerBox(BoxKind kind, const std::string &caption,
                         const std::string &text) = 0;
};

void SetKitHooks(KitHooks *hooks);
KitHooks *GetKitHooks();
