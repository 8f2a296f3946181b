/*
 * Drives the controls of modal dialogs and compares both the state they show and the events that
 * reach the dialog procedure. A test first gives driver.OnDialog a script, then calls RunDialog,
 * which opens the dialog, lets the script act and returns once the dialog has ended. The scripts
 * end it by pressing control 2. Recorder notes each event as a line of text, and tests that care
 * about notifications compare the whole list afterwards, so an extra event fails as surely as a
 * lost one.
 */
#include "platform/ui/dialog_units.h"
#include "platform/ui/icons.h"
#include "recorder.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

using Events = std::vector<std::string>;

TEST(DialogUnits, ConvertWithTheFontsAverageWidthAndHeight) {
  // A horizontal unit is a quarter of the average width and a vertical one an eighth of the
  // height, so Y(255) is 255 * 13 / 8 = 414.375, which rounds to 414.
  DialogUnits units{6, 13};
  EXPECT_EQ(units.X(339), 509); // 508.5 rounds up
  EXPECT_EQ(units.Y(255), 414);
  EXPECT_EQ(units.X(-2), -3);
  EXPECT_EQ(units.Y(0), 0);
}

class ControlsTest : public KitTest {
protected:
  Recorder proc;
};

TEST_F(ControlsTest, EditsReportEveryChangeOfTheirText) {
  proc.open = [](UiWindow *dlg) { SetItemText(dlg, 201, "start"); };
  driver.OnDialog("KitFormDlg", [](DialogDriver &d) {
    d.Type(201, "ab");
    d.Type(202, "MiXed");
    EXPECT_EQ(d.Text(202), "MIXED");
    char text[4];
    // The result counts the characters copied, three beside the terminator, while
    // GetItemTextLength below gives the full length of 5.
    EXPECT_EQ(GetItemText(d.Dialog(), 202, text), 3);
    EXPECT_STREQ(text, "MIX");
    EXPECT_EQ(GetItemTextLength(d.Dialog(), 202), 5);
    LimitItemText(d.Dialog(), 201, 3);
    d.Type(201, "abcdef");
    EXPECT_EQ(d.Text(201), "abc");
    d.Type(201, "");
    EXPECT_EQ(d.Text(201), "");
    EXPECT_EQ(d.Text(203), "fixed");
    d.Press(2);
  });
  RunDialog("KitFormDlg", nullptr, proc);
  // The first of these changes is the program's own SetItemText in open, the others are the typed
  // a and b. The first typed letter replaces "start" in the same change, so no separate event
  // tells of the removal.
  Events expected = {"open", "command 201 Change", "command 201 Change",
                     "command 201 Change"};
  for (int i = 0; i < 5; ++i)
    expected.push_back("command 202 Change");
  for (int i = 0; i < 3; ++i) // a, b, c; the limit refuses the rest
    expected.push_back("command 201 Change");
  expected.push_back("command 201 Change"); // emptied
  expected.push_back("command 2 Clicked");
  EXPECT_EQ(proc.events, expected);
}

TEST_F(ControlsTest, RadioButtonsClearTheOthersOfTheirGroupOnly) {
  driver.OnDialog("KitFormDlg", [](DialogDriver &d) {
    d.Press(205);
    d.Press(207);
    d.Press(206);
    EXPECT_FALSE(d.Checked(205));
    EXPECT_TRUE(d.Checked(206));
    EXPECT_TRUE(d.Checked(207)); // another group
    // A check made by the program also clears the rest of the group, here 207, but sends no
    // command, as the expected events show.
    CheckItem(d.Dialog(), 208, true);
    EXPECT_FALSE(d.Checked(207));
    CheckItem(d.Dialog(), 208, false);
    EXPECT_FALSE(IsItemChecked(d.Dialog(), 208));
    d.Press(204);
    EXPECT_TRUE(IsItemChecked(d.Dialog(), 204));
    CheckItem(d.Dialog(), 204, false);
    EXPECT_FALSE(d.Checked(204));
    d.Press(2);
  });
  RunDialog("KitFormDlg", nullptr, proc);
  EXPECT_EQ(proc.events, (Events{"open", "command 205 Clicked",
                                 "command 207 Clicked", "command 206 Clicked",
                                 "command 204 Clicked", "command 2 Clicked"}));
}

TEST_F(ControlsTest, ButtonsIconsAndProgressKeepWhatTheyAreGiven) {
  proc.open = [](UiWindow *dlg) {
    // Icon names are found in any letter case, yet the control gives back the name as it was
    // spelled here.
    SetItemIcons(dlg, {{1, "ICONOK"}, {2, "iconcancel"}});
    EXPECT_FALSE(SetItemIcon(dlg, 211, "ICONNOSUCH"));
    EnableItem(dlg, 212, true);
    ShowItem(dlg, 209, false);
  };
  driver.OnDialog("KitFormDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Icon(1), "ICONOK");
    EXPECT_EQ(d.Icon(2), "iconcancel");
    EXPECT_EQ(d.Icon(211), "");
    EXPECT_EQ(d.Icon(210), "ICONTVL0"); // from the template
    EXPECT_TRUE(SetItemIcon(d.Dialog(), 210, "IconTVL3"));
    EXPECT_TRUE(d.Enabled(212));
    EXPECT_FALSE(d.Visible(209));
    // The value is kept as given and is not cut at 100.
    SetProgress(d.Dialog(), 209, 135);
    EXPECT_EQ(d.Progress(209), 135);
    EXPECT_TRUE(d.IsDefault(1));
    // A dialog has one default button at a time, so giving the role to 211 takes it from 1.
    SetDefaultButton(d.Dialog(), 211);
    EXPECT_TRUE(d.IsDefault(211));
    EXPECT_FALSE(d.IsDefault(1));
    // Operations on numbers the dialog lacks change nothing.
    SetItemText(d.Dialog(), 999, "x");
    EXPECT_EQ(ListAdd(d.Dialog(), 999, "x"), kListNone);
    // Control 201 exists but is an edit field, and a list call on it fails just like one on a
    // missing number.
    EXPECT_EQ(ListAdd(d.Dialog(), 201, "x"), kListNone);
    EXPECT_FALSE(IsItemEnabled(d.Dialog(), 999));
    d.Press(2);
  });
  RunDialog("KitFormDlg", nullptr, proc);
}

// Some pixel of the icon drawn at side pixels square is not transparent.
bool Drawn(const QIcon &icon, int side) {
  // QIcon may return a pixmap of another size than asked for, so the loops follow the image's own
  // size. A null icon gives an empty image, the loops do not run and the answer is false.
  QImage image = icon.pixmap(side, side).toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) != 0)
        return true;
  return false;
}

TEST_F(ControlsTest, EveryIconOfTheProgramIsBuiltInAndDrawnAtEverySize) {
  const char *names[] = {
      "ICONOK",      "ICONCANCEL",  "ICONHELP",     "ICONEDIT",
      "ICONEXIT",    "ICONNEW",     "ICONCOPY",     "ICONDELETE",
      "ICONADD",     "ICONREMOVE",  "ICONPLUS",     "ICONRUN",
      "ICONCLOCK",   "ICONAGENDA",  "ICONCONNECT",  "ICONSTATUS",
      "ICONCONFIG",  "ICONUTILITY", "ICONABOUT",    "ICONFTPSITE",
      "ICONREFRESH", "ICONDOWNLOAD", "ICONUPLOAD",  "ICONFILES",
      "ICONPURGE",   "ICONQUERY",   "ICONMAIL",     "ICONWWW",
      "ICONUSENET",  "ICONSPECIAL", "ICONTVL0",     "ICONTVL1",
      "ICONTVL2",    "ICONTVL3"};
  driver.OnDialog("KitFormDlg", [&](DialogDriver &d) {
    for (const char *name : names) {
      EXPECT_TRUE(SetItemIcon(d.Dialog(), 211, name)) << name;
      // SetItemIcon only tells that the name is known; looking at the pixels also catches an icon
      // that loads but draws nothing.
      EXPECT_TRUE(Drawn(IconNamed(name), 16)) << name;
      EXPECT_TRUE(Drawn(IconNamed(name), 48)) << name;
    }
    EXPECT_TRUE(IconNamed("NOSUCHICON").isNull());
    d.Press(2);
  });
  RunDialog("KitFormDlg", nullptr, proc);
}

TEST_F(ControlsTest, TheDriverRefusesWhatAUserCouldNotDo) {
  driver.OnDialog("KitFormDlg", [](DialogDriver &d) {
    // The macro passes only if the driver adds exactly one nonfatal failure containing the given
    // text, so the wording of the driver's messages is tied to these lines.
    EXPECT_NONFATAL_FAILURE(d.Press(212), "it is disabled");
    EXPECT_NONFATAL_FAILURE(d.Type(203, "x"), "not an editable field");
    EXPECT_NONFATAL_FAILURE(d.Press(998), "has no control 998");
    EXPECT_NONFATAL_FAILURE(d.Select(201, "x"), "no entry");
    d.Press(2);
  });
  RunDialog("KitFormDlg", nullptr, proc);
  // The refused actions must not have reached the procedure either.
  EXPECT_EQ(proc.events, (Events{"open", "command 2 Clicked"}));
}
