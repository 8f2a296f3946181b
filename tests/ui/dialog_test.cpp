/*
 * Runs modal dialogs from scripts and checks how they open, nest, take keys, deliver posted work,
 * tick, and end. Each script is registered by dialog name before RunDialog opens that dialog, and
 * it acts as the user while RunDialog is still waiting. Recorder notes every event and then calls
 * the handler a test has set. Without a command handler it ends the dialog itself on 1 or 2, but a
 * handler that is set takes over that duty and must call EndDialog. Message boxes, the cursor and
 * the style sheet are shared by the whole process, so tests that change such state put it back.
 */
#include "platform/ui/event_loop.h"
#include "platform/ui/main_window.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_window.h"
#include "recorder.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using Events = std::vector<std::string>;

class DialogTest : public KitTest {
protected:
  // GoogleTest builds a new fixture for each test, so events never carry over from one test to the
  // next. Within a test they add up over several RunDialog calls.
  Recorder proc;
};

TEST_F(DialogTest, AModalDialogOpensASecondOneAndBothAreDriven) {
  Recorder inner;
  inner.open = [](UiWindow *dlg) { ListAdd(dlg, 101, "inner entry"); };
  int innerResult = 0;
  proc.command = [&](UiWindow *dlg, int control, Notify) {
    if (control == 211) {
      // The second dialog runs inside the command handler of the first, so the text is set only
      // after the inner dialog has ended and its result is known.
      innerResult = RunDialog("KitListsDlg", dlg, inner);
      SetItemText(dlg, 201, "back");
    } else if (control == 1) {
      // The answer 7 differs from the control number, which shows that RunDialog returns what
      // EndDialog was given.
      EndDialog(dlg, 7);
    }
  };
  driver.OnDialog("KitFormDlg", [](DialogDriver &d) {
    d.Press(211); // returns once the inner dialog has ended
    EXPECT_EQ(d.Text(201), "back");
    d.Press(1);
  });
  // This script must be in place before the outer dialog opens, since the inner one appears in the
  // middle of the other script.
  driver.OnDialog("KitListsDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Caption(), "Kit Lists");
    d.Select(101, "inner entry");
    d.Press(1);
  });
  EXPECT_EQ(RunDialog("KitFormDlg", nullptr, proc), 7);
  // The inner recorder has no command handler, so pressing 1 ends that dialog with 1.
  EXPECT_EQ(innerResult, 1);
  EXPECT_EQ(inner.events, (Events{"open", "command 101 SelChange",
                                  "command 1 Clicked"}));
}

TEST_F(DialogTest, EnterPressesTheDefaultButtonAndEscapeSendsCommandTwo) {
  proc.command = [](UiWindow *dlg, int control, Notify) {
    if (control == 1 || control == 211)
      EndDialog(dlg, control);
  };
  driver.OnDialog("KitFormDlg", [](DialogDriver &d) {
    d.PressKey(Key::Escape); // the procedure ignores 2: the dialog stays
    EXPECT_TRUE(d.IsOpen());
    // Typing puts the focus in an edit field, and Enter there has to reach the default button,
    // control 1.
    d.Type(201, "x");
    d.PressKey(Key::Enter);
  });
  EXPECT_EQ(RunDialog("KitFormDlg", nullptr, proc), 1);

  driver.OnDialog("KitFormDlg", [](DialogDriver &d) {
    // The same key now gives 211, so Enter follows the current default button and not a fixed
    // number.
    SetDefaultButton(d.Dialog(), 211);
    FocusItem(d.Dialog(), 201);
    d.PressKey(Key::Enter);
  });
  EXPECT_EQ(RunDialog("KitFormDlg", nullptr, proc), 211);

  // With no default button Enter still sends command 1.
  Recorder lists;
  driver.OnDialog("KitFixedDlg", [](DialogDriver &d) { d.PressKey(Key::Enter); });
  lists.command = [](UiWindow *dlg, int control, Notify) {
    // Adding 100 shows that the handler made the answer: 101 means that command 1 arrived.
    EndDialog(dlg, 100 + control);
  };
  EXPECT_EQ(RunDialog("KitFixedDlg", nullptr, lists), 101);
}

TEST_F(DialogTest, TabMovesThroughTheControlsInTemplateOrder) {
  driver.OnDialog("KitFormDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.FocusedItem(), 201); // the first control that takes focus
    std::vector<int> order;
    // There are nine stops, so the ninth Tab comes round to 201 again. Going back from there wraps
    // the other way, to 2.
    for (int i = 0; i < 9; ++i) {
      d.PressKey(Key::Tab);
      order.push_back(d.FocusedItem());
    }
    // Texts, frames, the icon and disabled 212 are passed over; a group of
    // radio buttons is one stop, at its checked (or first) button.
    EXPECT_EQ(order,
              (std::vector<int>{202, 203, 204, 205, 207, 211, 1, 2, 201}));
    d.PressKey(Key::BackTab);
    EXPECT_EQ(d.FocusedItem(), 2);
    d.Press(2);
  });
  RunDialog("KitFormDlg", nullptr, proc);
}

TEST_F(DialogTest, AltAndTheMarkedLetterPressesAButton) {
  driver.OnDialog("KitFormDlg", [](DialogDriver &d) {
    d.PressAlt('v'); // check box "&Verbose"
    EXPECT_TRUE(d.Checked(204));
    // A disabled button swallows its letter: the expected events hold no command for it and the
    // dialog stays open for the next key.
    d.PressAlt('l'); // "&Later" is disabled
    d.PressAlt('c');
  });
  EXPECT_EQ(RunDialog("KitFormDlg", nullptr, proc), 2);
  EXPECT_EQ(proc.events, (Events{"open", "command 204 Clicked",
                                 "command 2 Clicked"}));
}

TEST_F(DialogTest, TheCloseButtonIsTheDialogsOwnEvent) {
  // No close handler is set yet, so closing ends the dialog with 0.
  driver.OnDialog("KitFormDlg", [](DialogDriver &d) { d.Close(); });
  EXPECT_EQ(RunDialog("KitFormDlg", nullptr, proc), 0); // the default answer

  proc.close = [](UiWindow *dlg) { EndDialog(dlg, 5); };
  driver.OnDialog("KitFormDlg", [](DialogDriver &d) { d.Close(); });
  EXPECT_EQ(RunDialog("KitFormDlg", nullptr, proc), 5);
  // The events of both runs are in the list, so only the last one is looked at.
  EXPECT_EQ(proc.events.back(), "close");
}

TEST_F(DialogTest, ADialogWithoutSystemMenuCannotBeClosedByTheWindow) {
  driver.OnDialog("KitFixedDlg", [this](DialogDriver &d) {
    EXPECT_FALSE(d.Dialog()->Widget().windowFlags() &
                 Qt::WindowCloseButtonHint);
    // A close event can reach a window that shows no close button. Sending one directly checks
    // that the dialog ignores it: it stays open and no "close" is recorded.
    QCloseEvent close;
    QCoreApplication::sendEvent(&d.Dialog()->Widget(), &close);
    EXPECT_NONFATAL_FAILURE(d.Close(), "has no close button");
    EXPECT_TRUE(d.IsOpen());
    d.PressKey(Key::Escape);
  });
  EXPECT_EQ(RunDialog("KitFixedDlg", nullptr, proc), 2);
  EXPECT_EQ(proc.events, (Events{"open", "command 2 Clicked"}));
}

TEST_F(DialogTest, PostedCommandsAndMessagesArriveInOrderAfterTheHandler) {
  proc.open = [this](UiWindow *dlg) {
    // Posted commands and messages share one queue. 301, 3009 and 302 wait until the open handler
    // has returned and then arrive in that order, while the sent message 3010 is handled before
    // "opened" is noted.
    PostCommand(dlg, 301);
    PostDialogMessage(dlg, 3009);
    PostCommand(dlg, 302, Notify::DoubleClick);
    SendDialogMessage(dlg, 3010); // at once
    proc.events.push_back("opened");
  };
  driver.OnDialog("KitFormDlg", [this](DialogDriver &d) {
    // Pumping from inside a handler delivers what was posted meanwhile.
    proc.command = [this](UiWindow *dlg, int control, Notify) {
      // The nested pump delivers 304 while the handler of 303 is still running, which is why
      // "command 304 Clicked" stands before "pumped".
      if (control == 303) {
        PostCommand(dlg, 304);
        PumpMessages();
        proc.events.push_back("pumped");
      }
      // This handler replaces the recorder's own ending of the dialog, so without these lines
      // pressing 2 would leave it open.
      if (control == 2)
        EndDialog(dlg, 2);
    };
    PostCommand(d.Dialog(), 303);
    d.Press(2);
  });
  RunDialog("KitFormDlg", nullptr, proc);
  EXPECT_EQ(proc.events,
            (Events{"open", "message 3010", "opened", "command 301 Clicked",
                    "message 3009", "command 302 DoubleClick",
                    "command 303 Clicked", "command 304 Clicked", "pumped",
                    "command 2 Clicked"}));
}

// The start-up picture handles nothing while it is up, though putting it on
// the screen runs the event loop: a command posted before it is handled
// after it.
TEST_F(DialogTest, TheStartUpPictureHandlesNoCommandWhileItIsUp) {
  proc.command = [this](UiWindow *dlg, int control, Notify) {
    if (control == 300) {
      // Command 301 is already waiting when the picture goes up. Were it handled during the
      // picture, its event would stand before "picture gone".
      ShowSplash("SPLASH", 10);
      proc.events.push_back("picture gone");
    } else {
      EndDialog(dlg, control);
    }
  };
  driver.OnDialog("KitFormDlg", [](DialogDriver &d) {
    PostCommand(d.Dialog(), 300);
    PostCommand(d.Dialog(), 301);
    // Both commands are only posted, so the script has to let the event loop run. The dialog then
    // ends through 301 without a press.
    DialogDriver::Settle();
  });
  RunDialog("KitFormDlg", nullptr, proc);
  EXPECT_EQ(proc.events,
            (Events{"open", "command 300 Clicked", "picture gone", "command 301 Clicked"}));
}

TEST_F(DialogTest, NumberedTimersTickUntilStoppedOrTheDialogEnds) {
  int ticks = 0;
  proc.open = [](UiWindow *dlg) {
    // The short timer ticks by itself during the wait below, until the handler stops it at the
    // third tick. The other interval is far longer than the wait, so timer 10 speaks only when the
    // driver fires it.
    StartTimer(dlg, 702, 5);
    StartTimer(dlg, 10, 60000);
  };
  proc.timer = [&](UiWindow *dlg, int timer) {
    if (timer == 702 && ++ticks == 3)
      StopTimer(dlg, 702);
  };
  driver.OnDialog("KitFormDlg", [&](DialogDriver &d) {
    d.Wait(200);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(d.TimerRunning(702));
    EXPECT_NONFATAL_FAILURE(d.FireTimer(702), "not running");
    // Firing by hand runs the handler once and leaves the timer running.
    d.FireTimer(10);
    EXPECT_TRUE(d.TimerRunning(10));
    d.Press(2);
  });
  RunDialog("KitFormDlg", nullptr, proc);
  EXPECT_EQ(proc.events, (Events{"open", "timer 702", "timer 702", "timer 702",
                                 "timer 10", "command 2 Clicked"}));
}

TEST_F(DialogTest, MessageBoxesAreAnsweredFromTheScriptAndRecorded) {
  // Each value starts as the opposite of the expected answer, so a question that was never
  // answered fails the test.
  bool first = false, second = true;
  proc.command = [&](UiWindow *dlg, int control, Notify) {
    if (control != 211)
      return;
    ErrorMsg("Agenda [%s] already exists!", "Daily");
    first = AskYesNo("Delete Agenda [%s]\nAre you sure?", "Daily");
    second = AskYesNo("Purge entire Status Log?");
    // The text of a box is cut to 255 characters, as the last check shows.
    ErrorMsg("%s", std::string(300, 'x').c_str());
    EndDialog(dlg, 1);
  };
  // The answers are used in the order given, one for each question. The error boxes take none,
  // though they are recorded along with the questions.
  driver.AnswerYes();
  driver.AnswerNo();
  driver.OnDialog("KitFormDlg", [](DialogDriver &d) { d.Press(211); });
  RunDialog("KitFormDlg", nullptr, proc);
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  ASSERT_EQ(driver.Boxes().size(), 4u);
  EXPECT_EQ(driver.BoxTexts()[0], "Agenda [Daily] already exists!");
  EXPECT_EQ(driver.BoxTexts()[1], "Delete Agenda [Daily]\nAre you sure?");
  EXPECT_EQ(driver.Boxes()[1].kind, BoxKind::Question);
  EXPECT_EQ(driver.Boxes()[0].kind, BoxKind::Error);
  EXPECT_EQ(driver.Boxes()[0].caption, "Error Message");
  EXPECT_EQ(driver.BoxTexts()[3], std::string(255, 'x'));
}

TEST_F(DialogTest, WithoutADisplayBoxesGoToStandardErrorAndTheLog) {
  // The log callback captures nothing, so the list it fills needs static storage.
  static std::vector<std::string> logged;
  SetNoDisplay(true, [](const char *text) { logged.push_back(text); });
  testing::internal::CaptureStderr();
  ErrorMsg("Cannot open %s", "tavrolin.cfg");
  bool yes = AskYesNo("Configure now?");
  std::string written = testing::internal::GetCapturedStderr();
  // Without this, later tests in the same process would write their boxes to standard error
  // instead of asking the driver.
  SetNoDisplay(false, nullptr);
  // With nobody to ask, a question counts as answered with no.
  EXPECT_FALSE(yes);
  EXPECT_EQ(written, "Cannot open tavrolin.cfg\nConfigure now?\n");
  EXPECT_EQ(logged, (Events{"Cannot open tavrolin.cfg", "Configure now?"}));
  EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(DialogTest, CenterDialogPlacesItInTheMiddleOfTheScreen) {
  proc.open = [](UiWindow *dlg) { CenterDialog(dlg); };
  driver.OnDialog("KitFormDlg", [](DialogDriver &d) {
    int screenWidth, screenHeight, x, y, width, height;
    GetScreenSize(&screenWidth, &screenHeight);
    d.Geometry(&x, &y, &width, &height);
    // The division drops a half pixel: a width of 501 on a screen of 1024 gives 523 / 2 = 261.
    EXPECT_EQ(x, (screenWidth - width) / 2);
    EXPECT_EQ(y, (screenHeight - height) / 2);
    d.Press(2);
  });
  RunDialog("KitFormDlg", nullptr, proc);
}

TEST_F(DialogTest, UnknownTemplatesAndUnscriptedDialogsEndAtOnce) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunDialog("NoSuchDlg", nullptr, proc), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("NoSuchDlg"),
            std::string::npos);
  // A start value other than -1 shows that the result comes from RunDialog.
  int result = 0;
  EXPECT_NONFATAL_FAILURE(result = RunDialog("KitFormDlg", nullptr, proc),
                          "opened without a script");
  EXPECT_EQ(result, -1);
}

TEST_F(DialogTest, AHandleKeptPastItsDialogDoesNothing) {
  UiWindow *kept = nullptr;
  // The handler keeps the pointer so that it can be used after RunDialog has returned and the
  // dialog is gone.
  proc.open = [&](UiWindow *dlg) { kept = dlg; };
  driver.OnDialog("KitListsDlg", [](DialogDriver &d) { d.Press(1); });
  RunDialog("KitListsDlg", nullptr, proc);
  ASSERT_NE(kept, nullptr);
  SetItemText(kept, 201, "late");
  EXPECT_EQ(ListAdd(kept, 101, "late"), kListNone);
  // Counting through a dead handle gives 0, not kListNone, so a loop over the entries simply does
  // not run.
  EXPECT_EQ(ListCount(kept, 101), 0);
  PostCommand(kept, 1);
  StartTimer(kept, 5, 1);
  EndDialog(kept, 3);
  // Pumping gives the posted command and the timer their chance to arrive. The expected events
  // hold neither of them.
  PumpMessages();
  // Used as an owner, it counts as none.
  driver.OnDialog("KitFixedDlg", [](DialogDriver &d) { d.PressKey(Key::Escape); });
  EXPECT_EQ(RunDialog("KitFixedDlg", kept, proc), 2);
  EXPECT_EQ(proc.events, (Events{"open", "command 1 Clicked", "open",
                                 "command 2 Clicked"}));
}

// Qt keeps override cursors on a stack, one restore for each set. Two calls of ShowHourglass may
// therefore put only one cursor there, or a single ShowArrow would leave the hourglass up.
TEST_F(DialogTest, TheHourglassDoesNotNest) {
  ShowHourglass();
  ShowHourglass();
  EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
  ShowArrow();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

#include "platform/ui/application.h"
#include "support/temp_dir.h"

#include <QApplication>

namespace {

TEST_F(DialogTest, TheInstalledLookStylesEveryWindowAndItsAbsenceChangesNothing) {
  TempDir dir;
  const std::string look = "QPushButton { border: 2px outset #808080; }";
  WriteFile(dir / "look3d.qss", look);
  // The missing file is tried first, while the style sheet is still empty, so any change it made
  // would show.
  UiLoadLook((dir / "missing.qss").c_str());
  EXPECT_EQ(qApp->styleSheet().toStdString(), "");
  UiLoadLook((dir / "look3d.qss").c_str());
  EXPECT_EQ(qApp->styleSheet().toStdString(), look);
  // The style sheet belongs to the application and would otherwise stay on for the tests that
  // follow.
  qApp->setStyleSheet("");
}

} // namespace
