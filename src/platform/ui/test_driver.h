// Drives dialogs in tests the way a user would: by control number, by the
// keyboard, and by answering message boxes, with no display and no real
// input. A test sets up a TestDriver, gives a script for each dialog it
// expects to open (by template name, in opening order), lists the answers
// to the questions it expects, then calls the code that opens the dialogs.
// Anything a user could not do (press a disabled button, type into a
// read-only field, leave a dialog open) is reported as a test failure.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/kit_hooks.h"

#include <climits>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

class Control;
class QPlainTextEdit;

enum class Keys { None, Shift, Ctrl };
enum class Key { Enter, Escape, Tab, BackTab, Space, Up, Down, F1 };

// One open dialog, as seen and handled by the test.
class DialogDriver {
public:
  static constexpr int kNoItem = INT_MIN;

  explicit DialogDriver(UiWindow *dlg);
  UiWindow *Dialog() const { return dlg_; }
  std::string TemplateName() const;
  bool IsOpen() const;

  // Clicks a button, check box or radio button.
  void Press(int id);
  // Replaces the text of an edit (or an editable combo box) key by key.
  void Type(int id, const std::string &text);
  // Clicks the first list entry equal to entry, or the entry at index.
  void Select(int id, const std::string &entry) { Click(id, entry); }
  void Click(int id, const std::string &entry, Keys keys = Keys::None);
  void Click(int id, int index, Keys keys = Keys::None);
  void DoubleClick(int id, const std::string &entry);
  // Picks an entry from a combo box's list.
  void Choose(int id, const std::string &entry);
  // Keys go to the control that has the focus.
  void PressKey(Key key);
  void PressAlt(char letter);
  // Types one character on the window itself, with Alt held when alt.
  void TypeChar(char c, bool alt = false);
  // The window's close button (or Alt+F4).
  void Close();
  // The timer's tick, now; it must be running.
  void FireTimer(int timer);
  // Lets real time pass with the event loop running.
  void Wait(int milliseconds);
  bool WaitUntilClosed(int milliseconds);
  // Handles everything that is waiting, as a user who pauses would let it.
  static void Settle();

  std::string Caption() const;
  std::string Text(int id) const;
  bool Enabled(int id) const;
  bool Visible(int id) const;
  bool Checked(int id) const;
  std::vector<std::string> Entries(int id) const;
  std::vector<std::string> SelectedEntries(int id) const;
  std::string Icon(int id) const;
  bool IsDefault(int id) const;
  int Progress(int id) const;
  // Control number of the control with the keyboard focus, or kNoItem.
  int FocusedItem() const;
  bool TimerRunning(int timer) const;
  // A picture of the dialog as it looks now, as a PNG file.
  bool SaveScreenshot(const std::string &path) const;
  // Position and size of the dialog in pixels.
  void Geometry(int *x, int *y, int *width, int *height) const;
  // Tab stop positions of a list, in pixels.
  std::vector<int> TabStopPixels(int id) const;
  // Drags the window's edge to make its inside width by height pixels, as
  // far as the window lets itself be sized.
  void Resize(int width, int height);
  // Position (from the dialog's top left) and size of a control in pixels.
  void ItemGeometry(int id, int *x, int *y, int *width, int *height) const;
  // Whether a list shows a scroll bar across for entries wider than itself.
  bool ScrollsAcross(int id) const;

private:
  // Settles, then reports a dialog that has ended.
  bool Ready(const std::string &action) const;
  void SendKey(int key, bool shift, bool alt);
  void TypeLines(QPlainTextEdit *area, const std::string &text);
  Control *Usable(int id, const char *action) const;
  Control *Existing(int id, const char *action) const;
  Control *ListEntryControl(int id, const std::string &entry, int *index,
                            const char *action) const;

  UiWindow *dlg_;
};

struct BoxRecord {
  BoxKind kind;
  std::string caption;
  std::string text;
};

class TestDriver : private KitHooks {
public:
  TestDriver();
  ~TestDriver() override;
  TestDriver(const TestDriver &) = delete;
  TestDriver &operator=(const TestDriver &) = delete;

  // The script for the next opening of the named dialog. It runs once the
  // dialog is shown and has handled what it posted to itself while opening;
  // it must end the dialog.
  void OnDialog(const std::string &templateName,
                std::function<void(DialogDriver &)> script);
  // Answers for the coming questions, in order. Error boxes need none.
  void AnswerYes() { answers_.push_back(true); }
  void AnswerNo() { answers_.push_back(false); }
  // Answers for the coming file choosers, in order: the files a user picks
  // (none: the user cancels).
  void ChooseFiles(std::vector<std::string> files) { chooserAnswers_.push_back(std::move(files)); }
  void CancelChooser() { chooserAnswers_.emplace_back(); }

  const std::vector<BoxRecord> &Boxes() const { return boxes_; }
  std::vector<std::string> BoxTexts() const;
  // Every file chooser shown, with what it was asked for.
  const std::vector<FileChooserRequest> &Choosers() const { return choosers_; }
  // Documents the program asked the desktop to open; none is opened.
  const std::vector<std::string> &Documents() const { return documents_; }
  // What the desktop's opener answers from now on (above 32: opened).
  void AnswerDocumentOpens(int result) { openResult_ = result; }

private:
  void DialogShown(UiWindow *dlg) override;
  bool AnswerBox(BoxKind kind, const std::string &caption,
                 const std::string &text) override;
  void AnswerFileChooser(const FileChooserRequest &request,
                         std::vector<std::string> &chosen) override;
  int OpenDocument(const std::string &path) override;
  void RunScript(UiWindow *dlg, const std::function<void(DialogDriver &)> &script);

  std::map<std::string, std::deque<std::function<void(DialogDriver &)>>> scripts_;
  std::deque<bool> answers_;
  std::vector<BoxRecord> boxes_;
  std::deque<std::vector<std::string>> chooserAnswers_;
  std::vector<FileChooserRequest> choosers_;
  std::vector<std::string> documents_;
  int openResult_ = 33;
};
