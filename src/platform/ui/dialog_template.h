// Dialog templates: the data a dialog is built from (sizes in dialog units),
// and the reader of the template files kept in resources/dialogs.
#pragma once

#include <string>
#include <vector>

enum class ControlKind {
  LeftText, CentreText, RightText, // static texts
  Frame,                           // black frame
  Rect,                            // black filled rectangle (lines)
  Icon,                            // static icon, text is the icon name
  Edit, ListBox, ComboBox, CheckBox, Radio, GroupBox,
  Button,                          // push button that can carry an icon
  Progress
};

// Style words of a control; which kinds accept which word is checked when
// the template is read, so that a misspelt style is an error, not a no-op.
enum ControlStyle : unsigned {
  kStyleDisabled = 1u << 0,
  kStyleHidden = 1u << 1,
  kStyleNoTab = 1u << 2,
  kStyleGroup = 1u << 3,     // a radio button that starts a new group
  kStyleReadOnly = 1u << 4,
  kStyleLowerCase = 1u << 5,
  kStyleUpperCase = 1u << 6,
  kStylePassword = 1u << 7,
  kStyleAutoHScroll = 1u << 8, // kept from the layouts; every field scrolls
  kStyleSort = 1u << 9,
  kStyleNotify = 1u << 10,
  kStyleExtended = 1u << 11, // click, shift-click and ctrl-click selection
  kStyleMultiple = 1u << 12, // every click toggles
  kStyleTabStops = 1u << 13, // tabs in entries align at tab stops
  kStyleDropDownList = 1u << 14, // combo box without an editable field
  kStyleDefault = 1u << 15,  // the button Enter presses
  kStyleMultiLine = 1u << 16, // an edit of many lines, for a whole text file
};

struct ControlTemplate {
  ControlKind kind = ControlKind::LeftText;
  int id = -1;
  std::string text;
  int x = 0, y = 0, width = 0, height = 0;
  unsigned styles = 0;
};

struct DialogTemplate {
  std::string name;
  std::string caption;
  int width = 0, height = 0;
  bool systemMenu = false; // gives the window its close button
  bool minimizeBox = false;
  // A main window: sizable, shown maximised, never modal; size is ignored.
  bool maximized = false;
  // A dialog the user may make larger than its template: its lists grow
  // and the controls beyond them keep their distance to the edges.
  bool sizable = false;
  std::vector<ControlTemplate> controls;
};

// For each control of the dialog, the index of the control that names it,
// or -1. A static text names the edit, combo box or list box that follows
// it in template order (frames, lines and icons between them aside) when it
// stands to its left on the same line or above it; failing a text, so does
// a button, check box or radio button right before an edit.
std::vector<int> FieldLabels(const DialogTemplate &dialog);

// Reads every dialog of a template file's text. On a fault returns false
// with error naming source and line; dialogs read before the fault are kept.
bool ParseDialogTemplates(const std::string &text, const std::string &source,
                          std::vector<DialogTemplate> &dialogs,
                          std::string &error);
// The names of the dialogs a template file's text declares, in order,
// without reading their controls.
std::vector<std::string> DeclaredDialogNames(const std::string &text);
