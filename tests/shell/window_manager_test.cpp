// The program's windows on a desktop with a window manager (openbox on
// Xvfb): where the window manager stacks the help, which windows it lets
// the user size, and a sized window's place at the next start.
#include "config/program_state.h"
#include "platform/ui/dialog.h"
#include "platform/ui/help_window.h"
#include "platform/ui/main_window.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/ui_window.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What xprop prints for a property, on one line.
std::string Xprop(const std::string &arguments) {
  std::string command = "xprop " + arguments + " 2>/dev/null";
  std::string output;
  if (FILE *pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
      output.append(buffer, got);
    pclose(pipe);
  }
  return output;
}

// The managed windows from bottom to top, as the window manager stacks them.
std::vector<unsigned long> StackingOrder() {
  std::string line = Xprop("-root _NET_CLIENT_LIST_STACKING");
  std::vector<unsigned long> windows;
  size_t at = line.find('#');
  if (at == std::string::npos)
    return windows;
  std::istringstream ids(line.substr(at + 1));
  std::string id;
  while (std::getline(ids, id, ','))
    windows.push_back(std::stoul(id, nullptr, 16));
  return windows;
}

std::string AllowedActions(const QWidget &window) {
  std::ostringstream id;
  id << "0x" << std::hex << window.winId();
  return Xprop("-id " + id.str() + " _NET_WM_ALLOWED_ACTIONS");
}

int StackPosition(const QWidget &window) {
  std::vector<unsigned long> order = StackingOrder();
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i] == window.winId())
      return static_cast<int>(i);
  return -1;
}

QWidget *HelpWindow() {
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (widget->windowTitle() == "Tavrolin Help" && widget->isVisible())
      return widget;
  return nullptr;
}

// The main window, maximised by the window manager, opens one command's
// dialog and then ends the program.
void FromTheMainWindow(TestDriver &driver, int command) {
  driver.OnDialog("MainWindow", [command](DialogDriver &d) {
    d.Wait(500);
    d.Press(command);
    d.Press(700);
  });
}

class WindowManager : public ::testing::Test {
protected:
  WindowManager() { EXPECT_TRUE(InitApplication((dir / "tavrolin").c_str())); }
  ~WindowManager() override {
    CloseHelp();
    ShutdownApplication();
  }

  TempDir dir;
  TestDriver driver;
};

// Help asked for from a dialog over the maximised main window comes up in
// front of both, and the dialog stays usable under it.
TEST_F(WindowManager, HelpComesUpInFrontOfTheDialogThatAskedForIt) {
  FromTheMainWindow(driver, 108);
  driver.OnDialog("AgendaDlg", [](DialogDriver &d) {
    d.Wait(500);
    d.Press(135);
    d.Wait(500); // the window manager maps and stacks the help
    QWidget *help = HelpWindow();
    ASSERT_NE(help, nullptr);
    int main = StackPosition(hwndMain->Widget());
    int dialog = StackPosition(d.Dialog()->Widget());
    EXPECT_GE(main, 0);
    EXPECT_GT(dialog, main);
    EXPECT_GT(StackPosition(*help), dialog) << Xprop("-root _NET_CLIENT_LIST_STACKING");
    EXPECT_TRUE(d.IsOpen());
    d.Press(2);
  });
  RunMainWindow(nullptr, false);
}

// The window manager offers to size and maximise a window whose content is a
// list, and neither for a dialog of fixed fields.
TEST_F(WindowManager, OnlyDialogsOfListsCanBeSizedOrMaximised) {
  FromTheMainWindow(driver, 108);
  driver.OnDialog("AgendaDlg", [](DialogDriver &d) {
    d.Wait(500);
    std::string sizable = AllowedActions(d.Dialog()->Widget());
    EXPECT_NE(sizable.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << sizable;
    EXPECT_NE(sizable.find("_NET_WM_ACTION_MAXIMIZE_HORZ"), std::string::npos) << sizable;
    d.Press(146);
    d.Press(2);
  });
  driver.OnDialog("NameDlg", [](DialogDriver &d) {
    d.Wait(500);
    std::string fixed = AllowedActions(d.Dialog()->Widget());
    EXPECT_NE(fixed.find("_NET_WM_ALLOWED_ACTIONS"), std::string::npos) << "openbox manages it";
    EXPECT_EQ(fixed.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << fixed;
    EXPECT_EQ(fixed.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << fixed;
    d.Press(2);
  });
  RunMainWindow(nullptr, false);
}

// One start sizes the status log; the next start opens it at that size.
TEST_F(WindowManager, AResizedStatusLogKeepsItsSizeAtTheNextStart) {
  FromTheMainWindow(driver, 705);
  driver.OnDialog("StatusDlg", [](DialogDriver &d) {
    d.Wait(300);
    d.Resize(700, 460);
    d.Wait(500); // the window manager applies the size
    int width, height;
    GetClientSize(d.Dialog(), &width, &height);
    EXPECT_EQ(width, 700);
    EXPECT_EQ(height, 460);
    d.Press(2);
  });
  RunMainWindow(nullptr, false);
  ShutdownApplication();

  ASSERT_TRUE(InitApplication((dir / "tavrolin").c_str()));
  FromTheMainWindow(driver, 705);
  driver.OnDialog("StatusDlg", [](DialogDriver &d) {
    d.Wait(500);
    int width, height;
    GetClientSize(d.Dialog(), &width, &height);
    EXPECT_EQ(width, 700);
    EXPECT_EQ(height, 460);
    int x, y, w, h;
    d.Geometry(&x, &y, &w, &h);
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + w, 800);
    EXPECT_LE(y + h, 600);
    d.Press(2);
  });
  RunMainWindow(nullptr, false);
}

} // namespace
