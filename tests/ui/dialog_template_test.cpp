/*
 * Checks the dialog template format on two levels. ParseDialogTemplates turns a whole text into
 * records or fails with one message that names the file and the line, and DeclaredDialogNames
 * picks out just the names; both work on text in memory. FindDialogTemplate and
 * LoadDialogTemplates share a store that outlives the single call, so the dialogs loaded by the
 * store test stay replaced for whatever runs later in the same process.
 */
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/template_store.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

TEST(DialogTemplate, ReadsDialogsControlsTextsAndStyles) {
  const char *text = R"(# two dialogs
dialog FirstDlg 339 189 "Tavrolin - \"Connect\"" sysmenu minimize
  ctext   -1 "All\tAgendas\\"  10  6 150  8
  listbox 107 ""               10 18 150 120 sort notify extended   # trailing
  button  101 "&Add"          170 40  44  26 default disabled
end

dialog SecondDlg 100 50 "Plain"
end
)";
  std::vector<DialogTemplate> dialogs;
  std::string error;
  // The fatal form is needed here and for the sizes, because the lines after them index into the
  // vectors.
  ASSERT_TRUE(ParseDialogTemplates(text, "test.dlg", dialogs, error)) << error;
  ASSERT_EQ(dialogs.size(), 2u);

  const DialogTemplate &first = dialogs[0];
  EXPECT_EQ(first.name, "FirstDlg");
  EXPECT_EQ(first.caption, "Tavrolin - \"Connect\"");
  EXPECT_EQ(first.width, 339);
  EXPECT_EQ(first.height, 189);
  EXPECT_TRUE(first.systemMenu);
  EXPECT_TRUE(first.minimizeBox);
  ASSERT_EQ(first.controls.size(), 3u);
  EXPECT_EQ(first.controls[0].kind, ControlKind::CentreText);
  EXPECT_EQ(first.controls[0].id, -1);
  EXPECT_EQ(first.controls[0].text, "All\tAgendas\\");
  const ControlTemplate &list = first.controls[1];
  EXPECT_EQ(list.kind, ControlKind::ListBox);
  EXPECT_EQ(list.id, 107);
  EXPECT_EQ(list.x, 10);
  EXPECT_EQ(list.y, 18);
  EXPECT_EQ(list.width, 150);
  EXPECT_EQ(list.height, 120);
  // The style words combine as flags. Comparing the whole value also fails when a flag that was
  // not written is set.
  EXPECT_EQ(list.styles, kStyleSort | kStyleNotify | kStyleExtended);
  EXPECT_EQ(first.controls[2].styles, kStyleDefault | kStyleDisabled);

  EXPECT_FALSE(dialogs[1].systemMenu);
  EXPECT_TRUE(dialogs[1].controls.empty());
}

TEST(DialogTemplate, ReportsTheFaultAndItsLine) {
  struct Case {
    const char *name;
    const char *text;
    const char *error;
  };
  // The line reported is where the fault shows: a missing end is noticed at the last line of the
  // text, or at the next dialog line if one comes first. A missing number and one out of range
  // share a wording that names the field. In "missing size" the numbers 0 0 1 fill x, y and width,
  // so the height is the one that lacks.
  const Case cases[] = {
      {"unknown kind", "dialog D 10 10 \"c\"\n  slider 1 \"\" 0 0 1 1\nend",
       "t.dlg:2: unknown control kind 'slider'"},
      {"style of another kind",
       "dialog D 10 10 \"c\"\n  edit 1 \"\" 0 0 1 1 sort\nend",
       "t.dlg:2: style 'sort' does not apply to edit"},
      {"missing end", "dialog D 10 10 \"c\"\n  edit 1 \"\" 0 0 1 1\n",
       "t.dlg:2: dialog D has no end"},
      {"dialog inside dialog", "dialog D 10 10 \"c\"\ndialog E 1 1 \"d\"\n",
       "t.dlg:2: dialog D has no end"},
      {"unterminated text", "dialog D 10 10 \"caption\n",
       "t.dlg:1: unterminated text"},
      {"control outside", "edit 1 \"\" 0 0 1 1\n",
       "t.dlg:1: control outside a dialog"},
      {"text not quoted", "dialog D 10 10 caption\n",
       "t.dlg:1: expected a quoted caption"},
      {"number out of range", "dialog D 10 10 \"c\"\n  edit 99999 \"\" 0 0 1 1\n",
       "t.dlg:2: expected a number for the control number"},
      {"missing size", "dialog D 10 10 \"c\"\n  edit 1 \"\" 0 0 1\n",
       "t.dlg:2: expected a number for the height"},
      {"unknown dialog style", "dialog D 10 10 \"c\" closebox\n",
       "t.dlg:1: unknown dialog style 'closebox'"},
      {"stray end", "end\n", "t.dlg:1: end without dialog"},
  };
  for (const Case &c : cases) {
    // A fresh vector and string for each case keep an earlier message from passing for a later
    // one.
    std::vector<DialogTemplate> dialogs;
    std::string error;
    EXPECT_FALSE(ParseDialogTemplates(c.text, "t.dlg", dialogs, error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

// The built-in dialogs are found in any letter case, each file parsed when
// a dialog of it is first wanted; a file loaded later replaces a built-in
// dialog of the same name whether or not it was used before.
TEST(DialogTemplateStore, FindsBuiltInDialogsAndLetsALoadedFileReplaceThem) {
  // This lookup also makes ConnectDlg the dialog already used when the file is loaded below;
  // MainWindow is left untouched until then.
  std::shared_ptr<const DialogTemplate> connect = FindDialogTemplate("connectdlg");
  ASSERT_NE(connect, nullptr);
  EXPECT_EQ(connect->caption, "Tavrolin - Connect");
  EXPECT_NE(FindDialogTemplate("ProcessDlg"), nullptr);
  EXPECT_EQ(FindDialogTemplate("NoSuchDlg"), nullptr);

  // The process number in the name keeps test runs going on at the same time from writing the same
  // file.
  std::filesystem::path file = std::filesystem::temp_directory_path() /
                               ("tvl-templates-" + std::to_string(getpid()) + ".dlg");
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before it is loaded.
  std::ofstream(file) << "dialog ConnectDlg 10 10 \"Used before\"\nend\n"
                         "dialog MainWindow 10 10 \"Not used before\"\nend\n";
  ASSERT_TRUE(LoadDialogTemplates(file.c_str()));
  // The lookups below come after the removal, so loading must have taken in all that they need.
  std::filesystem::remove(file);
  EXPECT_EQ(FindDialogTemplate("ConnectDlg")->caption, "Used before");
  EXPECT_EQ(FindDialogTemplate("MainWindow")->caption, "Not used before");
  // A built-in dialog that the loaded file does not name is still found.
  EXPECT_NE(FindDialogTemplate("ProcessDlg"), nullptr);
}

// The names are read as the parser reads them: a commented-out dialog line
// declares nothing, and leading blanks do not matter.
TEST(DialogTemplate, NamesTheDialogsATextDeclares) {
  // The words "dialog Not" stand inside the quoted text of a control and must not count as a
  // declaration.
  const char *text = "dialog First 10 10 \"a\"\nend\n"
                     "# dialog Hidden 10 10 \"b\"\n"
                     "   dialog Second 10 10 \"c\"\n  ltext -1 \"dialog Not\" 0 0 1 1\nend\n";
  EXPECT_EQ(DeclaredDialogNames(text), (std::vector<std::string>{"First", "Second"}));
}
