// A dialog procedure for the kit's tests: it records every event it gets
// and runs the test's own handlers; without one, buttons 1 and 2 end the
// dialog with their number.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/test_driver.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class Recorder : public DialogProc {
public:
  std::vector<std::string> events;
  std::function<void(UiWindow *)> open;
  std::function<void(UiWindow *, int, Notify)> command;
  std::function<void(UiWindow *, int)> timer;
  std::function<void(UiWindow *)> close;

  void OnOpen(UiWindow *dlg) override {
    events.push_back("open");
    if (open)
      open(dlg);
  }
  void OnCommand(UiWindow *dlg, int control, Notify notify) override {
    static const char *const names[] = {"Clicked", "SelChange", "DoubleClick",
                                        "Change"};
    events.push_back("command " + std::to_string(control) + " " +
                     names[static_cast<int>(notify)]);
    if (command)
      command(dlg, control, notify);
    else if (control == 1 || control == 2)
      EndDialog(dlg, control);
  }
  void OnTimer(UiWindow *dlg, int number) override {
    events.push_back("timer " + std::to_string(number));
    if (timer)
      timer(dlg, number);
  }
  void OnClose(UiWindow *dlg) override {
    events.push_back("close");
    if (close)
      close(dlg);
    else
      DialogProc::OnClose(dlg);
  }
  void OnMessage(UiWindow *, int message) override {
    events.push_back("message " + std::to_string(message));
  }
};

// Every kit test drives its dialogs; the test templates are loaded once.
class KitTest : public ::testing::Test {
protected:
  KitTest() {
    static bool loaded = LoadDialogTemplates(TVL_KIT_TEMPLATES);
    EXPECT_TRUE(loaded);
  }
  TestDriver driver;
};
