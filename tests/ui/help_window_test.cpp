// The help window beside a modal dialog: in front of the dialog that asked,
// usable while that dialog stays open, closed by Escape.
#include "platform/ui/help_window.h"
#include "platform/ui/ui_window.h"
#include "recorder.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {

QWidget *HelpWindow() {
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (widget->windowTitle() == "Tavrolin Help" && widget->isVisible())
      return widget;
  return nullptr;
}

class HelpWindowTest : public KitTest {
protected:
  ~HelpWindowTest() override { CloseHelp(); }
  Recorder proc;
};

TEST_F(HelpWindowTest, HelpStandsOnTheAskingDialogTakesKeysAndEscapeClosesIt) {
  proc.command = [](UiWindow *dlg, int control, Notify) {
    if (control == 211)
      OpenHelp("Options");
    else if (control == 1)
      EndDialog(dlg, 1);
  };
  driver.OnDialog("KitFormDlg", [](DialogDriver &d) {
    d.Press(211);
    QWidget *help = HelpWindow();
    ASSERT_NE(help, nullptr);
    ASSERT_NE(help->windowHandle(), nullptr);
    EXPECT_EQ(help->windowHandle()->transientParent(),
              d.Dialog()->Widget().windowHandle());
    // A key from the window system: Qt drops it when the modal dialog
    // blocks the help window.
    QTest::keyClick(help->windowHandle(), Qt::Key_Escape);
    DialogDriver::Settle();
    EXPECT_EQ(CurrentHelpTopic(), nullptr);
    EXPECT_TRUE(d.IsOpen());

    d.Press(211);
    ASSERT_STREQ(CurrentHelpTopic(), "Options");
    d.Press(1);
  });
  EXPECT_EQ(RunDialog("KitFormDlg", nullptr, proc), 1);
  // The dialog has gone; its help stays open on its own.
  QWidget *help = HelpWindow();
  ASSERT_NE(help, nullptr);
  EXPECT_STREQ(CurrentHelpTopic(), "Options");
  EXPECT_EQ(help->parentWidget(), nullptr);
}

} // namespace
