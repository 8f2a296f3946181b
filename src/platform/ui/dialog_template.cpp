// Reader of dialog template files. The format, one dialog per block:
//
//   # comment
//   dialog NAME WIDTH HEIGHT "Caption" [sysmenu] [minimize] [maximized]
//          [sizable]
//     KIND ID "Text" X Y WIDTH HEIGHT [style ...]
//   end
//
// KIND is ltext, ctext, rtext, frame, rect, icon, edit, listbox, combobox,
// checkbox, radio, groupbox, button or progress; sizes are dialog units.
// Texts take the escapes \n \t \\ and \".
#include "platform/ui/dialog_template.h"

#include <cctype>
#include <cstdlib>

namespace {

struct KindWord {
  const char *word;
  ControlKind kind;
};
// ReadControlLine looks words up here with an exact comparison, so letter case matters.
constexpr KindWord kKinds[] = {
    {"ltext", ControlKind::LeftText}, {"ctext", ControlKind::CentreText},
    {"rtext", ControlKind::RightText}, {"frame", ControlKind::Frame},
    {"rect", ControlKind::Rect},       {"icon", ControlKind::Icon},
    {"edit", ControlKind::Edit},       {"listbox", ControlKind::ListBox},
    {"combobox", ControlKind::ComboBox}, {"checkbox", ControlKind::CheckBox},
    {"radio", ControlKind::Radio},     {"groupbox", ControlKind::GroupBox},
    {"button", ControlKind::Button},   {"progress", ControlKind::Progress},
};

// Gives each kind its own bit so that a set of kinds fits one unsigned; the enum's values must
// stay below the number of bits in it.
constexpr unsigned KindBit(ControlKind kind) {
  return 1u << static_cast<unsigned>(kind);
}
constexpr unsigned kAnyKind = ~0u;
// Serves twice: it limits the notab style, and it tells LabelOf where to stop searching.
constexpr unsigned kFocusable =
    KindBit(ControlKind::Edit) | KindBit(ControlKind::ListBox) |
    KindBit(ControlKind::ComboBox) | KindBit(ControlKind::CheckBox) |
    KindBit(ControlKind::Radio) | KindBit(ControlKind::Button);

// kinds is the set of control kinds the style may stand on; ReadControlLine rejects the line when
// the control's bit is not in it.
struct StyleWord {
  const char *word;
  ControlStyle style;
  unsigned kinds;
};
constexpr StyleWord kStyles[] = {
    {"disabled", kStyleDisabled, kAnyKind},
    {"hidden", kStyleHidden, kAnyKind},
    {"notab", kStyleNoTab, kFocusable},
    {"group", kStyleGroup, KindBit(ControlKind::Radio)},
    {"readonly", kStyleReadOnly, KindBit(ControlKind::Edit)},
    {"lowercase", kStyleLowerCase, KindBit(ControlKind::Edit)},
    {"uppercase", kStyleUpperCase, KindBit(ControlKind::Edit)},
    {"password", kStylePassword, KindBit(ControlKind::Edit)},
    {"autohscroll", kStyleAutoHScroll, KindBit(ControlKind::Edit)},
    {"sort", kStyleSort,
     KindBit(ControlKind::ListBox) | KindBit(ControlKind::ComboBox)},
    {"notify", kStyleNotify, KindBit(ControlKind::ListBox)},
    {"extended", kStyleExtended, KindBit(ControlKind::ListBox)},
    {"multiple", kStyleMultiple, KindBit(ControlKind::ListBox)},
    {"tabs", kStyleTabStops, KindBit(ControlKind::ListBox)},
    {"dropdownlist", kStyleDropDownList, KindBit(ControlKind::ComboBox)},
    {"default", kStyleDefault, KindBit(ControlKind::Button)},
    {"multiline", kStyleMultiLine, KindBit(ControlKind::Edit)},
};

bool IsStaticText(ControlKind kind) {
  return kind == ControlKind::LeftText || kind == ControlKind::CentreText ||
         kind == ControlKind::RightText;
}

bool IsField(ControlKind kind) {
  return kind == ControlKind::Edit || kind == ControlKind::ComboBox ||
         kind == ControlKind::ListBox;
}

// Beside: the rows overlap and the text ends before the field begins.
// Above: the columns overlap and the text ends before the field's top.
bool StandsBefore(const ControlTemplate &label, const ControlTemplate &field) {
  // Take a label at x 10, y 20, 40 wide and 8 high, and a field at x 52, y 18, 12 high. The rows
  // overlap, as 20 < 30 and 18 < 28, and 10 + 40 <= 52 + 2, so the label stands beside the field.
  bool rowsOverlap = label.y < field.y + field.height && field.y < label.y + label.height;
  bool columnsOverlap = label.x < field.x + field.width && field.x < label.x + label.width;
  // The 2 is tolerance in dialog units: a text may reach that far into the field and still count
  // as ending before it.
  return (rowsOverlap && label.x + label.width <= field.x + 2) ||
         (columnsOverlap && label.y + label.height <= field.y + 2);
}

// Searches backwards in template order, so the closest earlier line that qualifies wins, not the
// closest on screen. Returns an index into controls, or -1.
int LabelOf(const DialogTemplate &dialog, size_t field) {
  // The test happens before the decrement takes effect in the body, so the unsigned index visits
  // field - 1 down to 0 and the body is skipped for field 0.
  for (size_t i = field; i-- > 0;) {
    const ControlTemplate &before = dialog.controls[i];
    // A check box, radio button or push button right before an edit names
    // it when no text does: "Search for String" above the text to search.
    if (KindBit(before.kind) & kFocusable) {
      bool names = dialog.controls[field].kind == ControlKind::Edit &&
                   !IsField(before.kind) && StandsBefore(before, dialog.controls[field]);
      // The first focusable control ends the search either way, so a text is not handed on past
      // another field: for a text followed by two edits, the second edit gets -1.
      return names ? static_cast<int>(i) : -1;
    }
    // A text with a number and no words yet gets them while the dialog is
    // open ("Subgroups for [comp] - 1 entries").
    bool text = !before.text.empty() || before.id != -1;
    // Texts that stand elsewhere, and frames, icons and the like, are passed over and the search
    // goes on.
    if (IsStaticText(before.kind) && text && StandsBefore(before, dialog.controls[field]))
      return static_cast<int>(i);
  }
  return -1;
}

// Splits one line into words; a quoted word keeps its blanks and escapes.
bool SplitLine(const std::string &line, std::vector<std::string> &words,
               std::vector<bool> &quoted, std::string &error) {
  // words and quoted grow together and share their indexes, so the caller hands in both empty. The
  // quoted flag later keeps a text from being taken for a number or a style.
  size_t i = 0;
  while (i < line.size()) {
    // isspace is undefined for negative values, which bytes of UTF-8 text would be where char is
    // signed.
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (std::isspace(c)) {
      ++i;
    } else if (c == '#') {
      // A # opens a comment only where a word could start; inside a quoted text or in the middle
      // of a bare word it is an ordinary character.
      break;
    } else if (c == '"') {
      std::string word;
      ++i;
      for (;;) {
        // Texts cannot run over the line end; a line break inside one is written as \n.
        if (i >= line.size()) {
          error = "unterminated text";
          return false;
        }
        char ch = line[i++];
        if (ch == '"')
          break;
        if (ch == '\\' && i < line.size()) {
          char escaped = line[i++];
          word += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
        } else {
          word += ch;
        }
      }
      // Added even when empty, since "" is a valid caption or control text and the fields are
      // counted by position.
      words.push_back(word);
      quoted.push_back(true);
    } else {
      size_t start = i;
      while (i < line.size() &&
             !std::isspace(static_cast<unsigned char>(line[i])))
        ++i;
      words.push_back(line.substr(start, i - start));
      quoted.push_back(false);
    }
  }
  return true;
}

// The line that starts at next, without its line feed; next moves past it.
bool NextLine(const std::string &text, size_t &next, std::string &line) {
  // A final line feed therefore yields no extra empty line. A carriage return stays in the line,
  // where SplitLine treats it as a blank outside quotes.
  if (next >= text.size())
    return false;
  size_t end = text.find('\n', next);
  if (end == std::string::npos)
    end = text.size();
  line.assign(text, next, end - next);
  // For a last line without a line feed this lands one past the size, which the test at the top
  // accepts as the end.
  next = end + 1;
  return true;
}

bool ReadNumber(const std::string &word, int &value) {
  if (word.empty())
    return false;
  char *end = nullptr;
  long number = std::strtol(word.c_str(), &end, 10);
  // The first test refuses leftovers such as in 12x. A number too large for long is clamped by
  // strtol to its limits and fails the range test, so errno need not be read. value is set only on
  // success.
  if (*end != '\0' || number < -32768 || number > 32767)
    return false;
  value = static_cast<int>(number);
  return true;
}

// The fields of one line after its first word, checked in order.
class LineReader {
public:
  // Keeps references to both vectors, so they must outlive the reader; ParseDialogTemplates makes
  // a new one for each line.
  LineReader(const std::vector<std::string> &words,
             const std::vector<bool> &quoted)
      : words_(words), quoted_(quoted) {}

  // A number in quotes is refused. On failure the position does not move and error says which
  // field was expected.
  bool Number(const char *what, int &value, std::string &error) {
    if (next_ >= words_.size() || quoted_[next_] ||
        !ReadNumber(words_[next_], value)) {
      error = std::string("expected a number for ") + what;
      return false;
    }
    ++next_;
    return true;
  }
  bool Text(const char *what, std::string &value, std::string &error) {
    if (next_ >= words_.size() || !quoted_[next_]) {
      error = std::string("expected a quoted ") + what;
      return false;
    }
    value = words_[next_++];
    return true;
  }
  bool Word(const char *what, std::string &value, std::string &error) {
    if (next_ >= words_.size() || quoted_[next_]) {
      error = std::string("expected ") + what;
      return false;
    }
    value = words_[next_++];
    return true;
  }
  bool AtEnd() const { return next_ >= words_.size(); }

private:
  const std::vector<std::string> &words_;
  const std::vector<bool> &quoted_;
  // Starts at 1 because the first word has already been used to choose the kind of line.
  size_t next_ = 1;
};

bool ReadDialogLine(LineReader &line, DialogTemplate &dialog,
                    std::string &error) {
  // The chain stops at the first field that fails, so error describes that one. Styles can only
  // follow the caption.
  if (!line.Word("a dialog name", dialog.name, error) ||
      !line.Number("the width", dialog.width, error) ||
      !line.Number("the height", dialog.height, error) ||
      !line.Text("caption", dialog.caption, error))
    return false;
  while (!line.AtEnd()) {
    std::string word;
    if (!line.Word("a dialog style", word, error))
      return false;
    if (word == "sysmenu") {
      dialog.systemMenu = true;
    } else if (word == "minimize") {
      dialog.minimizeBox = true;
    } else if (word == "maximized") {
      dialog.maximized = true;
    } else if (word == "sizable") {
      dialog.sizable = true;
    } else {
      error = "unknown dialog style '" + word + "'";
      return false;
    }
  }
  return true;
}

bool ReadControlLine(const std::string &kindWord, LineReader &line,
                     ControlTemplate &control, std::string &error) {
  bool known = false;
  // The kind has to be settled before the styles are read, because each style is checked against
  // it.
  for (const KindWord &kind : kKinds) {
    if (kindWord == kind.word) {
      control.kind = kind.kind;
      known = true;
    }
  }
  if (!known) {
    error = "unknown control kind '" + kindWord + "'";
    return false;
  }
  // The number may be -1, which LabelOf takes to mean that the control has none.
  if (!line.Number("the control number", control.id, error) ||
      !line.Text("control text", control.text, error) ||
      !line.Number("x", control.x, error) ||
      !line.Number("y", control.y, error) ||
      !line.Number("the width", control.width, error) ||
      !line.Number("the height", control.height, error))
    return false;
  while (!line.AtEnd()) {
    std::string word;
    if (!line.Word("a control style", word, error))
      return false;
    const StyleWord *style = nullptr;
    for (const StyleWord &candidate : kStyles) {
      if (word == candidate.word)
        style = &candidate;
    }
    // An unknown word and a style on the wrong kind share one message. sort on an edit fails
    // because its mask holds only the list box and combo box bits.
    if (style == nullptr || (style->kinds & KindBit(control.kind)) == 0) {
      error = "style '" + word + "' does not apply to " + kindWord;
      return false;
    }
    // Styles add up as flags, so repeating one changes nothing.
    control.styles |= style->style;
  }
  return true;
}

} // namespace

// Reads no further than the name, so a listed dialog can still fail in ParseDialogTemplates.
// Malformed lines are skipped without a report.
std::vector<std::string> DeclaredDialogNames(const std::string &text) {
  std::vector<std::string> names;
  size_t next = 0;
  std::string line;
  while (NextLine(text, next, line)) {
    // Only a dialog line is split into words: that is the whole saving.
    size_t first = line.find_first_not_of(" \t\r");
    // A cheap prefix test that also lets a word like dialogs through; the comparison of the whole
    // first word below sorts those out.
    if (first == std::string::npos || line.compare(first, 6, "dialog") != 0)
      continue;
    std::vector<std::string> words;
    std::vector<bool> quoted;
    std::string problem;
    if (SplitLine(line, words, quoted, problem) && words.size() > 1 && words[0] == "dialog" &&
        !quoted[1])
      names.push_back(words[1]);
  }
  return names;
}

// Stops at the first error. Finished dialogs are appended as their end lines are met, so after a
// failure the ones before the error are still in dialogs.
bool ParseDialogTemplates(const std::string &text, const std::string &source,
                          std::vector<DialogTemplate> &dialogs,
                          std::string &error) {
  size_t next = 0;
  std::string line;
  int lineNumber = 0;
  bool inDialog = false;
  DialogTemplate dialog;
  // Returns false so that callers can report and leave in one statement. It reads lineNumber by
  // reference and gives messages such as main.txt:12: end without dialog.
  auto fail = [&](const std::string &what) {
    error = source + ":" + std::to_string(lineNumber) + ": " + what;
    return false;
  };
  while (NextLine(text, next, line)) {
    ++lineNumber;
    std::vector<std::string> words;
    std::vector<bool> quoted;
    std::string problem;
    if (!SplitLine(line, words, quoted, problem))
      return fail(problem);
    // Blank lines and lines with only a comment have no words; they are skipped after being
    // counted, which keeps the reported numbers right.
    if (words.empty())
      continue;
    LineReader reader(words, quoted);
    if (words[0] == "dialog") {
      if (inDialog)
        return fail("dialog " + dialog.name + " has no end");
      // Starts from a fresh object, or the controls and styles of the previous block would carry
      // over into this one.
      dialog = DialogTemplate();
      if (!ReadDialogLine(reader, dialog, problem))
        return fail(problem);
      inDialog = true;
    } else if (words[0] == "end") {
      if (!inDialog)
        return fail("end without dialog");
      dialogs.push_back(dialog);
      inDialog = false;
    } else if (!inDialog) {
      return fail("control outside a dialog");
    } else {
      ControlTemplate control;
      if (!ReadControlLine(words[0], reader, control, problem))
        return fail(problem);
      dialog.controls.push_back(control);
    }
  }
  // Catches a block still open when the text runs out; the message carries the number of the last
  // line.
  if (inDialog)
    return fail("dialog " + dialog.name + " has no end");
  return true;
}

// The result runs parallel to dialog.controls: each entry is the index of the control that names
// the field, or -1 when there is none or the control is not a field.
std::vector<int> FieldLabels(const DialogTemplate &dialog) {
  std::vector<int> labels(dialog.controls.size(), -1);
  for (size_t i = 0; i < dialog.controls.size(); ++i) {
    if (IsField(dialog.controls[i].kind))
      labels[i] = LabelOf(dialog, i);
  }
  return labels;
}
