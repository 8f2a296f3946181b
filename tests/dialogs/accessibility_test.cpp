// What assistive technology learns of the dialogs through Qt's
// accessibility interfaces: the rows and selection of a list box, and a
// name for every field.
#include "config/settings_files.h"
#include "dialogs/status_dialogs.h"
#include "platform/ui/control.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/ui_window.h"
#include "session/session_log.h"
#include "support/temp_dir.h"

#include <QAccessible>
#include <QLabel>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using Texts = std::vector<std::string>;

// Walks the dialog's controls and returns the first widget whose id matches, or null when no
// control has it. Qt answers a null object with a null accessible interface, so a wrong id
// surfaces at the caller's ASSERT_NE and not as a crash here.
QWidget *WidgetOf(DialogDriver &d, int id) {
  for (const auto &control : d.Dialog()->Controls())
    if (control->Id() == id)
      return control->Widget();
  return nullptr;
}

// The names are collected in child index order, so a comparison with the result checks the order
// of the rows as well as their text.
Texts RowNames(QAccessibleInterface *list) {
  Texts rows;
  for (int i = 0; i < list->childCount(); ++i)
    rows.push_back(list->child(i)->text(QAccessible::Name).toStdString());
  return rows;
}

// Reads the selected flag from the state of each child, the way a screen reader polls it. An empty
// result means that no row is selected.
Texts SelectedRows(QAccessibleInterface *list) {
  Texts rows;
  for (int i = 0; i < list->childCount(); ++i)
    if (list->child(i)->state().selected)
      rows.push_back(list->child(i)->text(QAccessible::Name).toStdString());
  return rows;
}

class Accessibility : public ::testing::Test {
protected:
  // The settings names have to point into the temporary directory before the test body opens
  // szLogFile.
  Accessibility() {
    DeriveSettingsNames((dir / "tavrolin").c_str());
    nLogThreshold = LOG_NORMAL;
  }
  // A destructor's body runs before the members are destroyed, so the log is closed while the
  // temporary directory still exists.
  ~Accessibility() override { CloseLogFile(); }

  // Declared before the driver, so it is constructed first and destroyed last.
  TempDir dir;
  TestDriver driver;
};

TEST_F(Accessibility, TheSessionLogListReportsItsRowsAndSelection) {
  {
    // The inner block ends the stream's life, which flushes and closes the file before the dialog
    // reads it.
    std::ofstream log(szLogFile);
    log << "12/16/2026 12:00:00 Connecting to ftp.a.org\n"
        << "\tFile\treadme.txt unchanged - skipped\n"
        << "12/16/2026 12:00:05 Done\n";
  }
  // The script has to be registered before RunStatusDialog at the end of the test, because it runs
  // while that call has the dialog open.
  driver.OnDialog("StatusDlg", [](DialogDriver &d) {
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(WidgetOf(d, 174));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    // The second line is stored as "\tFile\treadme.txt" and is expected as "File readme.txt": the
    // leading tab leaves nothing behind and the inner one becomes a single blank.
    EXPECT_EQ(RowNames(list), (Texts{"12/16/2026 12:00:00 Connecting to ftp.a.org",
                                     "File readme.txt unchanged - skipped",
                                     "12/16/2026 12:00:05 Done"}))
        << "tabs read as blanks";
    EXPECT_EQ(list->child(1)->role(), QAccessible::ListItem);
    // Index, child and parent have to agree in both directions, since a screen reader walks the
    // tree up as well as down.
    EXPECT_EQ(list->indexOfChild(list->child(1)), 1);
    EXPECT_EQ(list->child(1)->parent(), list);
    EXPECT_EQ(SelectedRows(list), Texts{"12/16/2026 12:00:05 Done"}) << "the newest line";

    // Selection and caret, as the events sent with each change report
    // them (Qt sends events only while a screen reader listens).
    d.Click(174, 0);
    EXPECT_EQ(SelectedRows(list), Texts{"12/16/2026 12:00:00 Connecting to ftp.a.org"});
    EXPECT_TRUE(list->child(0)->state().focused);
    EXPECT_EQ(list->focusChild(), list->child(0));
    // Down moves the caret from row 0 to row 1 and the selection follows it. Row 0 must give up
    // its focused state, or two rows would claim the caret.
    d.PressKey(Key::Down);
    EXPECT_EQ(SelectedRows(list), Texts{"File readme.txt unchanged - skipped"});
    EXPECT_EQ(list->focusChild(), list->child(1));
    EXPECT_FALSE(list->child(0)->state().focused);
    // A line the log gains is a row at once.
    ListAdd(d.Dialog(), 174, "12/16/2026 12:00:09 Disconnected");
    // The same interface pointer is used as before the line was added, so it must count rows live:
    // three from the file plus one. The ASSERT stops the script before child(3) is dereferenced
    // when the row is absent.
    ASSERT_EQ(list->childCount(), 4);
    EXPECT_EQ(list->child(3)->text(QAccessible::Name).toStdString(),
              "12/16/2026 12:00:09 Disconnected");
    d.Press(2);
  });
  RunStatusDialog(nullptr);
}

// The letter after a label's single "&", or 0.
char AltLetter(const QString &text) {
  // Stopping one short of the end keeps text[i + 1] in range. A trailing "&" has no letter and an
  // empty text skips the loop, so both give 0.
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&')
      continue;
    // A doubled "&" is a literal ampersand, so both characters are skipped. In "A&&B &Name" the
    // pair at 1 and 2 is passed over and the "&" at 5 yields 'n'.
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(text[i + 1].toLower().unicode());
  }
  return 0;
}

// A label shows its letter underlined and Alt with it moves to its field.
void CheckLabelLetters(DialogDriver &d, std::vector<std::string> &unreached, int &pressed) {
  for (const auto &control : d.Dialog()->Controls()) {
    auto *label = qobject_cast<QLabel *>(control->Widget());
    if (label == nullptr || label->buddy() == nullptr)
      continue;
    char letter = AltLetter(label->text());
    QWidget *field = label->buddy();
    // A disabled or hidden field cannot take the focus, so its label is left out of both the count
    // and the list of misses.
    if (letter == 0 || !field->isEnabled() || field->isHidden())
      continue;
    d.PressAlt(letter);
    ++pressed;
    if (!field->hasFocus())
      unreached.push_back(d.TemplateName() + " " + label->text().toStdString());
  }
}

// Opens every dialog of the program's templates and asks each edit field
// for its name, as a screen reader would.
TEST(AccessibleNames, EveryEditFieldOfEveryTemplateIsNamedAndReachedByItsLabel) {
  TestDriver driver;
  std::vector<std::string> unnamed, unreached;
  int edits = 0, pressed = 0;
  // The iteration order of a directory is unspecified. That does no harm here, as the collected
  // lists are compared with empty ones.
  for (const auto &file : std::filesystem::directory_iterator(TVL_TEMPLATE_DIR)) {
    if (file.path().extension() != ".dlg")
      continue;
    std::ifstream in(file.path());
    std::stringstream text;
    text << in.rdbuf();
    std::vector<DialogTemplate> dialogs;
    std::string error;
    ASSERT_TRUE(ParseDialogTemplates(text.str(), file.path().string(), dialogs, error)) << error;
    for (const DialogTemplate &dialog : dialogs) {
      if (dialog.maximized)
        continue; // the main window is no dialog
      // Capturing by reference is sound because RunDialog below runs the script within the same
      // iteration, while dialog and the counters are alive.
      driver.OnDialog(dialog.name, [&](DialogDriver &d) {
        for (const auto &control : d.Dialog()->Controls()) {
          if (control->Kind() != ControlKind::Edit)
            continue;
          ++edits;
          QAccessibleInterface *field = QAccessible::queryAccessibleInterface(control->Widget());
          // Trimming makes a name of nothing but blanks count as no name.
          if (field->text(QAccessible::Name).trimmed().isEmpty())
            unnamed.push_back(dialog.name + " " + std::to_string(control->Id()));
        }
        CheckLabelLetters(d, unreached, pressed);
        EndDialog(d.Dialog(), 0);
      });
      // The procedure is left default-constructed, so the dialog opens from its template alone and
      // the script has to close it through EndDialog.
      DialogProc nothing;
      RunDialog(dialog.name.c_str(), nullptr, nothing);
    }
  }
  // These lower bounds keep the test from passing on nothing: with no templates found, both lists
  // below would be empty too.
  EXPECT_GT(edits, 40);
  EXPECT_GT(pressed, 40);
  EXPECT_EQ(unnamed, Texts{});
  EXPECT_EQ(unreached, Texts{}) << "labels whose Alt+letter misses their field";
}

} // namespace
