// Windows the user can size: which ones, where their controls go as they
// grow, and how the program remembers their places in its settings.
#include "config/program_state.h"
#include "config/settings_files.h"
#include "config/window_places.h"
#include "platform/profile/profile.h"
#include "platform/ui/dialog.h"
#include "platform/ui/main_window.h"
#include "platform/ui/test_driver.h"
#include "shell/main_window.h"
#include "support/log_messages.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QCheckBox>
#include <QSize>
#include <QRadioButton>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Runs the program's dialogs and its main window under a scripted driver, resizes them and
// compares where their controls stood before and after. Each test hands OnDialog a script and then
// starts the window; the script runs while the window is open and ends it with a button or Escape.
// Boxes are measured in the window's inside, so a distance to the right or bottom edge needs the
// window's box of the same moment. The fixture bases the settings on a temporary directory and
// connects the store of window places, through which one run of a dialog passes its place to the
// next.
struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  int Right(const Box &window) const { return window.width - (x + width); }
  int Bottom(const Box &window) const { return window.height - (y + height); }
};

// The window's inside, where its controls are placed.
Box Window(const DialogDriver &d) {
  Box box;
  GetClientSize(d.Dialog(), &box.width, &box.height);
  return box;
}

// Asks the live dialog on each call, so a box taken before a resize keeps the old geometry and a
// second call gives the new one.
Box Item(const DialogDriver &d, int id) {
  Box box;
  d.ItemGeometry(id, &box.x, &box.y, &box.width, &box.height);
  return box;
}

// Any command ends the dialog: the tests look at the window, not at what
// its buttons do.
class NoProc : public DialogProc {
  void OnCommand(UiWindow *dlg, int, Notify) override { EndDialog(dlg, 0); }
};

// Connects the dialogs to the settings file for the length of one test.
class WindowSizes : public ::testing::Test {
protected:
  WindowSizes() {
    // The member dir is built before this body runs, so the settings names can be derived from it.
    // They must be set before a dialog opens, because places are read and written through them.
    DeriveSettingsNames((dir / "tavrolin").c_str());
    SetWindowPlaceStore(ReadWindowPlace, WriteWindowPlace);
  }
  // Takes the store away while dir still exists, since members are destroyed after this body.
  // Dialogs opened later then do not go through these two functions.
  ~WindowSizes() override { SetWindowPlaceStore(nullptr, nullptr); }

  // A name without an entry gives the empty default, so an empty result means that no place is
  // kept.
  std::string Stored(const char *name) {
    char value[64];
    ReadProfileString(szIniFile, "Windows", name, "", value, sizeof value);
    return value;
  }

  TempDir dir;
  TestDriver driver;
  NoProc proc;
};

// A dialog's list, the controls that move with its right edge, those that
// move with its bottom edge, and those that keep their place.
struct GrowthCase {
  const char *dialog;
  std::vector<int> lists;
  std::vector<int> right;
  std::vector<int> bottom;
  std::vector<int> still;
};

TEST_F(WindowSizes, ListsTakeTheRoomAndTheOtherControlsKeepTheirDistanceToTheEdges) {
  // The numbers are control ids. In ConnectDlg 207 is both a list and a right-edge control: it
  // widens and also keeps its distance to the right edge, while 107 only widens.
  const GrowthCase cases[] = {
      {"StatusDlg", {174}, {}, {157, 153, 2}, {}},
      {"RecentDlg", {154}, {}, {153, 2}, {}},
      {"AgendaDlg", {107}, {146, 127, 114, 220, 135, 2}, {}, {}},
      {"EditMailistDlg", {144}, {146, 101, 220, 135, 2, 1}, {}, {140}},
      {"SelectMemberDlg", {144}, {}, {189, 146, 127, 220, 2}, {}},
      {"SelectFileDirDlg", {131}, {}, {173, 1, 135, 2}, {112}},
      {"FileManDlg", {131}, {120, 221, 215, 123, 218}, {116, 220, 145, 160, 178, 2}, {164}},
      {"QueryDlg", {131}, {}, {205, 203, 206, 202, 108, 2}, {}},
      {"EditDlg", {175}, {}, {104, 113, 2, 159, 135, 220}, {112}},
      // Two lists side by side share the growth; the buttons between them
      // stay between them.
      {"ConnectDlg", {107, 207}, {207}, {159, 103, 104, 135, 2}, {}},
  };
  for (const GrowthCase &c : cases) {
    SCOPED_TRACE(c.dialog);
    driver.OnDialog(c.dialog, [&](DialogDriver &d) {
      // Everything is measured before the resize, because afterwards the dialog can only tell the
      // new geometry.
      Box before = Window(d);
      std::vector<Box> lists, right, bottom, still;
      for (int id : c.lists) lists.push_back(Item(d, id));
      for (int id : c.right) right.push_back(Item(d, id));
      for (int id : c.bottom) bottom.push_back(Item(d, id));
      for (int id : c.still) still.push_back(Item(d, id));
      d.Resize(before.width + 200, before.height + 120);
      Box after = Window(d);
      ASSERT_EQ(after.width, before.width + 200);
      ASSERT_EQ(after.height, before.height + 120);
      // One list gets the whole 200, two get 100 each. The width may be off by one for rounding
      // when the room is split, but the height must match exactly, since lists side by side each
      // take all 120.
      int share = 200 / static_cast<int>(c.lists.size());
      for (size_t i = 0; i < c.lists.size(); ++i) {
        Box grown = Item(d, c.lists[i]);
        EXPECT_NEAR(grown.width, lists[i].width + share, 1) << "list " << c.lists[i];
        EXPECT_EQ(grown.height, lists[i].height + 120) << "list " << c.lists[i];
      }
      // Right-edge controls are compared across and bottom-edge controls downwards only; a bottom
      // button may also move sideways without failing here.
      for (size_t i = 0; i < c.right.size(); ++i)
        EXPECT_EQ(Item(d, c.right[i]).Right(after), right[i].Right(before)) << "control " << c.right[i];
      for (size_t i = 0; i < c.bottom.size(); ++i)
        EXPECT_EQ(Item(d, c.bottom[i]).Bottom(after), bottom[i].Bottom(before)) << "control " << c.bottom[i];
      for (size_t i = 0; i < c.still.size(); ++i) {
        Box now = Item(d, c.still[i]);
        // Only the position counts here, so a control in this group may still change its size.
        EXPECT_EQ(now.x, still[i].x) << "control " << c.still[i];
        EXPECT_EQ(now.y, still[i].y) << "control " << c.still[i];
      }
      if (c.lists.size() == 2) {
        // Button 101 may touch either list but not overlap one.
        Box add = Item(d, 101), left = Item(d, 107), other = Item(d, 207);
        EXPECT_GE(add.x, left.x + left.width);
        EXPECT_LE(add.x + add.width, other.x);
      }
      // Asks for less than the size the dialog opened with. Nothing is stored for it yet in this
      // test, so that opening size is the one it was designed with.
      d.Resize(before.width - 100, before.height - 100);
      Box smallest = Window(d);
      EXPECT_EQ(smallest.width, before.width) << "never smaller than its layout";
      EXPECT_EQ(smallest.height, before.height);
      d.Press(2);
    });
    RunDialog(c.dialog, nullptr, proc);
  }
}

TEST_F(WindowSizes, DialogsWithoutAListKeepTheirSize) {
  for (const char *dialog : {"AboutDlg", "NameDlg", "OptionsDlg", "ProcessDlg"}) {
    SCOPED_TRACE(dialog);
    driver.OnDialog(dialog, [](DialogDriver &d) {
      Box before = Window(d);
      d.Resize(before.width + 150, before.height + 150);
      Box after = Window(d);
      EXPECT_EQ(after.width, before.width);
      EXPECT_EQ(after.height, before.height);
      d.PressKey(Key::Escape);
    });
    RunDialog(dialog, nullptr, proc);
    // Read after RunDialog has returned, so that a place written while closing would be seen too.
    EXPECT_EQ(Stored(dialog), "") << "a fixed window's place is not kept";
  }
}

TEST_F(WindowSizes, ASizedDialogOpensAsItWasLeft) {
  int left = 0, top = 0;
  // The first run carries its position out through left and top; the second run has to find the
  // same position by way of the settings alone.
  driver.OnDialog("StatusDlg", [&](DialogDriver &d) {
    d.Resize(600, 400);
    int w, h;
    d.Geometry(&left, &top, &w, &h);
    d.Press(2);
  });
  RunDialog("StatusDlg", nullptr, proc);
  EXPECT_NE(Stored("StatusDlg"), "");
  // The size ends the stored text, as in 40,30,600,400. Looking for the comma before 600 as well
  // keeps a width such as 1600 from matching.
  EXPECT_NE(Stored("StatusDlg").find(",600,400"), std::string::npos) << Stored("StatusDlg");
  driver.OnDialog("StatusDlg", [&](DialogDriver &d) {
    int x, y, w, h;
    d.Geometry(&x, &y, &w, &h);
    EXPECT_EQ(x, left);
    EXPECT_EQ(y, top);
    EXPECT_EQ(Window(d).width, 600);
    EXPECT_EQ(Window(d).height, 400);
    EXPECT_GT(Item(d, 174).width, 550) << "the list has the room";
    d.Press(2);
  });
  RunDialog("StatusDlg", nullptr, proc);
}

// Places from the settings file are kept on the screen and never below the
// dialog's own size; what cannot be read opens the dialog as designed.
TEST_F(WindowSizes, StoredPlacesAreKeptOnTheScreen) {
  int screenWidth, screenHeight;
  GetScreenSize(&screenWidth, &screenHeight);
  int designedWidth = 0, designedHeight = 0;
  // With nothing stored yet, this run shows the template's own size, which is the lower bound for
  // the cases below.
  driver.OnDialog("RecentDlg", [&](DialogDriver &d) {
    Box box = Window(d);
    designedWidth = box.width;
    designedHeight = box.height;
    d.Press(2);
  });
  RunDialog("RecentDlg", nullptr, proc);
  ASSERT_TRUE(DeleteProfileSection(szIniFile, "Windows"));

  struct PlaceCase {
    const char *value;
    bool designed; // opens at the template's size
  };
  // The first place is beyond the screen and larger than it, the second is left of and above it
  // and too small. Both must be moved and sized to fit, so only bounds are checked. Letters, an
  // empty text and a size of zero must all give the template's size.
  const PlaceCase cases[] = {
      {"5000,4000,300000,200000", false},
      {"-900,-700,10,10", false},
      {"12,34,x,y", true},
      {"", true},
      {"1,2,0,0", true},
  };
  for (const PlaceCase &c : cases) {
    SCOPED_TRACE(c.value);
    // Written anew for each case, because a dialog can store its own place under this key when it
    // closes.
    ASSERT_TRUE(WriteProfileString(szIniFile, "Windows", "RecentDlg", c.value));
    driver.OnDialog("RecentDlg", [&](DialogDriver &d) {
      int x, y, w, h;
      d.Geometry(&x, &y, &w, &h);
      EXPECT_GE(x, 0);
      EXPECT_GE(y, 0);
      EXPECT_LE(x + w, screenWidth);
      EXPECT_LE(y + h, screenHeight);
      // From here w and h hold the size of the inside, since the designed size was measured that
      // way too; the screen bounds above used Geometry.
      w = Window(d).width;
      h = Window(d).height;
      EXPECT_GE(w, designedWidth);
      EXPECT_GE(h, designedHeight);
      if (c.designed) {
        EXPECT_EQ(w, designedWidth);
        EXPECT_EQ(h, designedHeight);
      }
      d.Press(2);
    });
    RunDialog("RecentDlg", nullptr, proc);
  }
}

// A caption too wide for its box is widened up to the next control on its
// row, or with the dialog; a text of several lines wraps in its box.
TEST_F(WindowSizes, CaptionsAreShownWhole) {
  ASSERT_TRUE(LoadDialogTemplates(TVL_CAPTIONS_TEMPLATES));
  driver.OnDialog("NarrowCaptionsDlg", [](DialogDriver &d) {
    // A free button with the same text tells how wide the current style and font need it to be, so
    // no pixel width has to be written down here.
    QRadioButton radio(QString::fromStdString(d.Text(10)));
    EXPECT_GE(Item(d, 10).width, radio.sizeHint().width());
    Box label = Item(d, 13), edit = Item(d, 11);
    EXPECT_GT(label.width, 30) << "widened";
    EXPECT_LE(label.x + label.width, edit.x) << "not over the field beside it";
    QCheckBox check(QString::fromStdString(d.Text(12)));
    EXPECT_GE(Item(d, 12).width, check.sizeHint().width());
    EXPECT_LE(Item(d, 12).x + Item(d, 12).width, Window(d).width) << "the dialog grew";
    EXPECT_LE(Item(d, 14).width, 100) << "a wrapped text keeps its box";
    d.Press(2);
  });
  RunDialog("NarrowCaptionsDlg", nullptr, proc);
}

// The main window places its buttons for the size it has, down to 640 by
// 480, and is never made smaller than that.
TEST_F(WindowSizes, TheMainWindowLaysItselfOutForItsSize) {
  // The order matters: the index into this array is the button number given to MainButtonPosition.
  const int commands[8] = {108, 703, 705, 704, 706, 708, 135, 700};
  driver.OnDialog("MainWindow", [&](DialogDriver &d) {
    // The last size is below the minimum in both directions, so 320 by 200 must end as 640 by 480.
    for (QSize size : {QSize(640, 480), QSize(700, 560), QSize(320, 200)}) {
      d.Resize(size.width(), size.height());
      Box window = Window(d);
      EXPECT_EQ(window.width, std::max(size.width(), 640));
      EXPECT_EQ(window.height, std::max(size.height(), 480));
      for (int i = 0; i < 8; ++i) {
        int x, y;
        // The expected place comes from the program's own layout function, called with the size
        // the window really got. This checks that the buttons follow that function on a resize,
        // not the numbers it gives.
        MainButtonPosition(i, window.width, window.height, &x, &y);
        EXPECT_EQ(Item(d, commands[i]).x, x) << "button " << i << " at " << window.width;
        EXPECT_EQ(Item(d, commands[i]).y, y) << "button " << i << " at " << window.height;
      }
    }
    d.Press(700);
  });
  RunMainWindow(nullptr, false);
  EXPECT_NE(Stored("MainWindow"), "") << "the main window's place is kept";
}

// Takes pictures for a person to look at and is skipped unless the variable is set. A file is
// named after its dialog, such as FileManDlg-sized.png.
TEST_F(WindowSizes, Screenshots) {
  const char *target = std::getenv("TVL_SCREENSHOTS");
  if (target == nullptr)
    GTEST_SKIP() << "set TVL_SCREENSHOTS to a directory to take the pictures";
  for (const char *dialog : {"FileManDlg", "ConnectDlg", "EditMailistDlg"}) {
    driver.OnDialog(dialog, [&](DialogDriver &d) {
      Box designed = Window(d);
      d.Resize(designed.width + 200, designed.height + 120);
      EXPECT_TRUE(d.SaveScreenshot(std::string(target) + "/" + dialog + "-sized.png"));
      d.PressKey(Key::Escape);
    });
    RunDialog(dialog, nullptr, proc);
  }
}

} // namespace
