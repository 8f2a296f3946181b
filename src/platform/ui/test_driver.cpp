// The test driver: scripts run inside each dialog's own modal loop, so a
// press that opens a nested dialog returns only when that dialog (driven by
// its own script) has ended, exactly as for a user.
#include "platform/ui/test_driver.h"

#include "platform/ui/template_store.h"
#include "platform/ui/ui_window.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cctype>
#include <gtest/gtest.h>

namespace {

// Plays the user for dialogs under test and answers message boxes and file choosers from queues
// filled beforehand. TestDriver registers itself as the kit's hooks; a shown dialog takes the next
// script queued under its name, letter case ignored, and the script acts on it through a
// DialogDriver. An action on a control first lets pending events run, checks that the dialog is
// open and the control fits, acts, and settles again. A failed check is recorded as a test failure
// and the call returns, so the script goes on. Boxes and choosers are recorded as they are asked.
std::string NameKey(const std::string &name) {
  std::string key;
  for (char c : name)
    key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

void EnsureApplication() {
  // QApplication keeps referring to argc and argv for as long as it lives, so they are static and
  // not locals of this call.
  static int argc = 1;
  static char name[] = "tavrolin-test";
  static char *argv[] = {name, nullptr};
  // Never deleted: Qt cannot be torn down from an exit handler.
  if (QApplication::instance() == nullptr)
    new QApplication(argc, argv);
}

} // namespace

// Fontconfig, and on a real X server the D-Bus library the window system
// plug-in loads, keep a few allocations of their own for the life of the
// process; the leak checker of the sanitizer builds is told so.
extern "C" const char *__lsan_default_suppressions() {
  // LeakSanitizer finds this function by its name, hence the C linkage. It takes one pattern per
  // line and drops leaks whose call stack matches one.
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}


// ---- DialogDriver ------------------------------------------------------------

DialogDriver::DialogDriver(UiWindow *dlg) : dlg_(dlg) {}

std::string DialogDriver::TemplateName() const {
  return dlg_->Template().name;
}

bool DialogDriver::IsOpen() const { return !dlg_->Ended(); }

void DialogDriver::Settle() {
  // Handling an event can post further ones, which a later pass picks up. The number of passes is
  // fixed, so this does not wait for a timer that is due later.
  for (int pass = 0; pass < 3; ++pass)
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

Control *DialogDriver::Existing(int id, const char *action) const {
  // Ready runs pending events and reports a dialog that has ended, so the control is looked up
  // only while the dialog is open. Hidden and disabled controls are still returned; Usable rules
  // them out.
  if (!Ready(std::string(action) + " " + std::to_string(id)))
    return nullptr;
  Control *control = dlg_->Find(id);
  if (control == nullptr)
    ADD_FAILURE() << "dialog " << TemplateName() << " has no control " << id
                  << " to " << action;
  return control;
}

Control *DialogDriver::Usable(int id, const char *action) const {
  Control *control = Existing(id, action);
  if (control == nullptr)
    return nullptr;
  QWidget *widget = control->Widget();
  // isHidden asks whether the control itself was hidden, not whether it can be seen on a screen,
  // so a control under a parent that is not shown still passes. isEnabled also turns false when a
  // parent is disabled.
  if (!widget->isEnabled() || widget->isHidden()) {
    ADD_FAILURE() << "cannot " << action << " control " << id << " of "
                  << TemplateName() << ": it is "
                  << (widget->isHidden() ? "hidden" : "disabled");
    return nullptr;
  }
  return control;
}

void DialogDriver::Press(int id) {
  Control *control = Usable(id, "press");
  if (control == nullptr)
    return;
  auto *button = qobject_cast<QAbstractButton *>(control->Widget());
  if (button == nullptr) {
    ADD_FAILURE() << "control " << id << " of " << TemplateName()
                  << " is not a button";
    return;
  }
  // click() alone leaves the focus where it was. A user's click moves it first, so whatever reacts
  // to losing the focus runs before the button does.
  button->setFocus(Qt::MouseFocusReason);
  button->click();
  Settle();
}

void DialogDriver::Type(int id, const std::string &text) {
  Control *control = Usable(id, "type into");
  if (control == nullptr)
    return;
  if (auto *area = qobject_cast<QPlainTextEdit *>(control->Widget())) {
    TypeLines(area, text);
    return;
  }
  QLineEdit *edit = qobject_cast<QLineEdit *>(control->Widget());
  // A combo box without an editable field has no line edit; edit is then null and the check below
  // reports it.
  if (auto *combo = qobject_cast<QComboBox *>(control->Widget()))
    edit = combo->lineEdit();
  if (edit == nullptr || edit->isReadOnly()) {
    ADD_FAILURE() << "cannot type into control " << id << " of "
                  << TemplateName() << ": not an editable field";
    return;
  }
  edit->setFocus(Qt::MouseFocusReason);
  edit->selectAll();
  // With everything selected, the first key typed replaces the old text. An empty text sends no
  // key at all and would leave the old text standing, so Delete removes it; a field that is
  // already empty gets no key.
  if (text.empty() && !edit->text().isEmpty())
    QTest::keyClick(edit, Qt::Key_Delete);
  else
    QTest::keyClicks(edit, QString::fromStdString(text));
  Settle();
}

// A text of many lines replaces the whole text; a line feed is the Enter key.
void DialogDriver::TypeLines(QPlainTextEdit *area, const std::string &text) {
  if (area->isReadOnly()) {
    ADD_FAILURE() << "cannot type into a read-only text of " << TemplateName();
    return;
  }
  area->setFocus(Qt::MouseFocusReason);
  area->selectAll();
  QTest::keyClick(area, Qt::Key_Delete);
  const QStringList lines = QString::fromStdString(text).split('\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    // Enter goes between lines, not after each: "ab\ncd" types ab, Enter, cd. A text ending in a
    // line feed splits into a last empty line, so its final Enter is still pressed.
    if (i > 0)
      QTest::keyClick(area, Qt::Key_Return);
    QTest::keyClicks(area, lines[i]);
  }
  Settle();
}

Control *DialogDriver::ListEntryControl(int id, const std::string &entry,
                                        int *index, const char *action) const {
  Control *control = Usable(id, action);
  if (control == nullptr)
    return nullptr;
  if (control->List() == nullptr) {
    ADD_FAILURE() << "control " << id << " of " << TemplateName()
                  << " has no entry \"" << entry << "\": it is not a list";
    return nullptr;
  }
  for (int i = 0; i < control->List()->Count(); ++i) {
    // The comparison is exact, letter case included, and the first of several equal entries is
    // taken. index is written only on a match.
    if (*control->List()->Text(i) == entry) {
      *index = i;
      return control;
    }
  }
  ADD_FAILURE() << "list " << id << " of " << TemplateName()
                << " has no entry \"" << entry << "\"";
  return nullptr;
}

void DialogDriver::Click(int id, const std::string &entry, Keys keys) {
  int index = 0;
  // The name is only turned into an index here; the other Click checks the kind of control and
  // does the clicking.
  if (ListEntryControl(id, entry, &index, "click an entry of"))
    Click(id, index, keys);
}

void DialogDriver::Click(int id, int index, Keys keys) {
  Control *control = Usable(id, "click an entry of");
  if (control == nullptr)
    return;
  // The kind is tested first, so List() is followed only for a list box. A null Text means that
  // there is no entry at this index.
  if (control->Kind() != ControlKind::ListBox ||
      control->List()->Text(index) == nullptr) {
    ADD_FAILURE() << "control " << id << " of " << TemplateName()
                  << " is not a list with an entry " << index;
    return;
  }
  control->Widget()->setFocus(Qt::MouseFocusReason);
  // keys holds a single value, so Shift and Ctrl are never passed as held together.
  control->UserClickEntry(index, keys == Keys::Shift, keys == Keys::Ctrl);
  Settle();
}

void DialogDriver::DoubleClick(int id, const std::string &entry) {
  int index = 0;
  Control *control =
      ListEntryControl(id, entry, &index, "double-click an entry of");
  if (control == nullptr)
    return;
  // The first click of a double-click selects, as any click does.
  control->Widget()->setFocus(Qt::MouseFocusReason);
  control->UserClickEntry(index, false, false);
  // Settle comes only after both calls, so the script does not run events between the two clicks.
  control->UserDoubleClickEntry(index);
  Settle();
}

void DialogDriver::Choose(int id, const std::string &entry) {
  int index = 0;
  Control *control = ListEntryControl(id, entry, &index, "choose from");
  if (control == nullptr)
    return;
  // ListEntryControl accepts any control with a list, a list box too, so the kind still has to be
  // checked.
  if (control->Kind() != ControlKind::ComboBox) {
    ADD_FAILURE() << "control " << id << " of " << TemplateName()
                  << " is not a combo box";
    return;
  }
  control->UserChooseEntry(index);
  Settle();
}

bool DialogDriver::Ready(const std::string &action) const {
  // Events run before the check because one still pending may end the dialog. The action text
  // serves only the failure message.
  Settle();
  if (!IsOpen())
    ADD_FAILURE() << "cannot " << action << ": dialog " << TemplateName()
                  << " has ended";
  return IsOpen();
}

void DialogDriver::SendKey(int key, bool shift, bool alt) {
  // This is the widget that holds the focus within the dialog, even while the window is not the
  // active one. It is null when no widget has it, and the key then goes to the dialog itself.
  QWidget *target = dlg_->Widget().focusWidget();
  Qt::KeyboardModifiers modifiers;
  if (shift)
    modifiers |= Qt::ShiftModifier;
  if (alt)
    modifiers |= Qt::AltModifier;
  QTest::keyClick(target ? target : &dlg_->Widget(), static_cast<Qt::Key>(key),
                  modifiers);
  Settle();
}

void DialogDriver::PressKey(Key key) {
  // at() below throws for a key without a row, so a new Key value needs one here. BackTab is sent
  // with Shift as well, as a keyboard does.
  static const std::map<Key, Qt::Key> keys = {
      {Key::Enter, Qt::Key_Return}, {Key::Escape, Qt::Key_Escape},
      {Key::Tab, Qt::Key_Tab},      {Key::BackTab, Qt::Key_Backtab},
      {Key::Space, Qt::Key_Space},  {Key::Up, Qt::Key_Up},
      {Key::Down, Qt::Key_Down},    {Key::F1, Qt::Key_F1}};
  if (Ready("press a key"))
    SendKey(keys.at(key), key == Key::BackTab, false);
}

void DialogDriver::PressAlt(char letter) {
  if (!Ready(std::string("press Alt+") + letter))
    return;
  // Mnemonics answer only in the active window, as on a desktop; the key
  // codes of letters and digits are their upper-case characters.
  QApplication::setActiveWindow(&dlg_->Widget());
  SendKey(std::toupper(static_cast<unsigned char>(letter)), false, true);
}

bool DialogDriver::SaveScreenshot(const std::string &path) const {
  // grab() has the widget and its children paint themselves into a picture, so other windows lying
  // over the dialog do not appear in it. False means the file could not be written.
  return dlg_->Widget().grab().save(QString::fromStdString(path), "PNG");
}

void DialogDriver::TypeChar(char c, bool alt) {
  if (!Ready(std::string("type ") + c))
    return;
  // Unlike SendKey, this addresses the dialog's own widget and not the one with the focus.
  QTest::keyClick(&dlg_->Widget(), c, alt ? Qt::AltModifier : Qt::NoModifier);
  Settle();
}

void DialogDriver::Close() {
  if (!Ready("close"))
    return;
  // close() would work on any widget, but a user can close only a dialog whose template has the
  // system menu.
  if (!dlg_->Template().systemMenu) {
    ADD_FAILURE() << "dialog " << TemplateName() << " has no close button";
    return;
  }
  dlg_->Widget().close();
  Settle();
}

void DialogDriver::FireTimer(int timer) {
  if (!Ready("fire timer " + std::to_string(timer)))
    return;
  // The timer is fired directly, so a script need not wait for its interval; it must be running,
  // since a stopped timer would not fire for a user either.
  if (!dlg_->TimerRunning(timer)) {
    ADD_FAILURE() << "timer " << timer << " of " << TemplateName()
                  << " is not running";
    return;
  }
  dlg_->FireTimer(timer);
  Settle();
}

void DialogDriver::Wait(int milliseconds) {
  // Events keep being handled during the wait, so timers run and the dialog may end meanwhile.
  QTest::qWait(milliseconds);
}

bool DialogDriver::WaitUntilClosed(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  // Waiting in short slices returns soon after the dialog ends. The limit is looked at only
  // between slices, so a limit of 12 takes about three of them, 15 ms; a limit of 0 just reports
  // the present state.
  while (IsOpen() && clock.elapsed() < milliseconds)
    QTest::qWait(5);
  return !IsOpen();
}

std::string DialogDriver::Caption() const {
  return dlg_->Widget().windowTitle().toStdString();
}

std::string DialogDriver::Text(int id) const {
  // This and the other look-ups down to Progress read the present state without running events or
  // reporting a failure. A missing control gives an empty text, false, 0 or no entries, so an
  // expected false also holds for a wrong id.
  Control *control = dlg_->Find(id);
  return control ? control->Text() : std::string();
}

bool DialogDriver::Enabled(int id) const {
  Control *control = dlg_->Find(id);
  return control && control->Widget()->isEnabled();
}

bool DialogDriver::Visible(int id) const {
  Control *control = dlg_->Find(id);
  return control && !control->Widget()->isHidden();
}

bool DialogDriver::Checked(int id) const {
  Control *control = dlg_->Find(id);
  return control && control->Checked();
}

std::vector<std::string> DialogDriver::Entries(int id) const {
  std::vector<std::string> entries;
  Control *control = dlg_->Find(id);
  // The condition also covers a missing control and one without a list: the loop ends before its
  // first step and the result stays empty.
  for (int i = 0; control && control->List() && i < control->List()->Count(); ++i)
    entries.push_back(*control->List()->Text(i));
  return entries;
}

std::vector<std::string> DialogDriver::SelectedEntries(int id) const {
  std::vector<std::string> entries;
  Control *control = dlg_->Find(id);
  for (int i = 0; control && control->List() && i < control->List()->Count(); ++i) {
    if (control->List()->IsSelected(i))
      entries.push_back(*control->List()->Text(i));
  }
  return entries;
}

std::string DialogDriver::Icon(int id) const {
  Control *control = dlg_->Find(id);
  return control ? control->IconName() : std::string();
}

bool DialogDriver::IsDefault(int id) const {
  Control *control = dlg_->Find(id);
  return control && control->IsDefault();
}

int DialogDriver::Progress(int id) const {
  Control *control = dlg_->Find(id);
  return control ? control->Progress() : 0;
}

int DialogDriver::FocusedItem() const {
  QWidget *focus = dlg_->Widget().focusWidget();
  for (const auto &control : dlg_->Controls()) {
    // The focus may sit on an inner widget, such as the line edit of an editable combo box; the
    // control is then found as its ancestor.
    if (focus != nullptr &&
        (focus == control->Widget() || control->Widget()->isAncestorOf(focus)))
      return control->Id();
  }
  return kNoItem;
}

bool DialogDriver::TimerRunning(int timer) const {
  return dlg_->TimerRunning(timer);
}

void DialogDriver::Geometry(int *x, int *y, int *width, int *height) const {
  // The window's frame is included here, while Resize sets the size without it, so the two can
  // differ by the frame.
  QRect frame = dlg_->Widget().frameGeometry();
  *x = frame.x();
  *y = frame.y();
  *width = frame.width();
  *height = frame.height();
}

std::vector<int> DialogDriver::TabStopPixels(int id) const {
  Control *control = dlg_->Find(id);
  auto *box = control ? dynamic_cast<ListBoxWidget *>(control->Widget()) : nullptr;
  std::vector<int> stops;
  // Each stop found is the starting point for the next, so x runs along the line. If the stops lay
  // 40 pixels apart, the result would be 40, 80, 120, 160.
  for (int x = 0, i = 0; box && i < 4; ++i)
    stops.push_back(x = box->NextTabStop(x));
  return stops;
}

void DialogDriver::Resize(int width, int height) {
  if (!Ready("resize"))
    return;
  QWidget &widget = dlg_->Widget();
  // Keeps the size within the limits a user dragging the frame would meet. With a minimum of 300
  // by 200 and a maximum of 800 by 600, asking for 1000 by 100 gives 800 by 200.
  QSize wanted = QSize(width, height).expandedTo(widget.minimumSize()).boundedTo(widget.maximumSize());
  widget.resize(wanted);
  Settle();
}

void DialogDriver::ItemGeometry(int id, int *x, int *y, int *width, int *height) const {
  Control *control = Existing(id, "measure");
  // The position is relative to the control's parent widget. A missing control is reported by
  // Existing and gives 0 for all four values.
  QRect place = control ? control->Widget()->geometry() : QRect();
  *x = place.x();
  *y = place.y();
  *width = place.width();
  *height = place.height();
}

bool DialogDriver::ScrollsAcross(int id) const {
  Control *control = dlg_->Find(id);
  auto *box = control ? dynamic_cast<ListBoxWidget *>(control->Widget()) : nullptr;
  // A maximum above 0 means the content is wider than the view. The bar keeps that range even when
  // its policy never shows it, so the policy is asked as well.
  return box != nullptr && box->horizontalScrollBar()->maximum() > 0 &&
         box->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

// ---- TestDriver --------------------------------------------------------------

TestDriver::TestDriver() {
  EnsureApplication();
  // The hooks point at this object until the destructor sets them to null, whichever driver is
  // registered then, so the lifetimes of two drivers must not overlap.
  SetKitHooks(this);
}

TestDriver::~TestDriver() {
  SetKitHooks(nullptr);
  for (const auto &[name, waiting] : scripts_) {
    // DialogShown leaves an empty queue behind for each name it looks up, so only queues that
    // still hold scripts count as dialogs that failed to open.
    if (!waiting.empty())
      ADD_FAILURE() << "dialog " << name << " never opened for "
                    << waiting.size() << " script(s)";
  }
  if (!answers_.empty())
    ADD_FAILURE() << answers_.size() << " answer(s) left without a question";
  if (!chooserAnswers_.empty())
    ADD_FAILURE() << chooserAnswers_.size() << " file choice(s) left without a chooser";
}

void TestDriver::OnDialog(const std::string &templateName,
                          std::function<void(DialogDriver &)> script) {
  // Each opening of the dialog uses up one script, in the order added; a dialog opened twice needs
  // two.
  scripts_[NameKey(templateName)].push_back(std::move(script));
}

std::vector<std::string> TestDriver::BoxTexts() const {
  std::vector<std::string> texts;
  for (const BoxRecord &box : boxes_)
    texts.push_back(box.text);
  return texts;
}

void TestDriver::DialogShown(UiWindow *dlg) {
  std::function<void(DialogDriver &)> script;
  auto &waiting = scripts_[NameKey(dlg->Template().name)];
  // The script is taken when the dialog is shown, not when it runs, so a nested dialog of the same
  // name gets the next one. Without a script the call is still posted, and RunScript reports the
  // lack and ends the dialog.
  if (!waiting.empty()) {
    script = std::move(waiting.front());
    waiting.pop_front();
  }
  // A posted call, not a timer: nested event loops inside the script (a
  // step that waits) still get their timers, which they would not inside
  // a timer's own callback.
  QMetaObject::invokeMethod(
      &dlg->Widget(), [this, dlg, script] { RunScript(dlg, script); }, Qt::QueuedConnection);
}

void TestDriver::RunScript(UiWindow *dlg,
                           const std::function<void(DialogDriver &)> &script) {
  DialogDriver driver(dlg);
  DialogDriver::Settle();
  if (!driver.IsOpen()) {
    // A dialog that ends by itself while events settle needs no script; it is a failure only when
    // one was waiting for it.
    if (script)
      ADD_FAILURE() << "dialog " << driver.TemplateName()
                    << " ended before its script ran";
    return;
  }
  if (!script) {
    ADD_FAILURE() << "dialog " << driver.TemplateName()
                  << " opened without a script";
  } else {
    // The driver is a local of this call, so a script must not keep a reference to it for later.
    script(driver);
    if (driver.IsOpen())
      ADD_FAILURE() << "dialog " << driver.TemplateName()
                    << " still open after its script";
  }
  // Never leave a test hanging in a dialog nobody will end.
  dlg->End(-1);
}

int TestDriver::OpenDocument(const std::string &path) {
  // Nothing is opened: the path is recorded and the preset result returned.
  documents_.push_back(path);
  return openResult_;
}

bool TestDriver::AnswerBox(BoxKind kind, const std::string &caption,
                           const std::string &text) {
  // Recorded before any answer is looked for, so a question without one is listed too.
  boxes_.push_back(BoxRecord{kind, caption, text});
  if (kind != BoxKind::Question)
    return true;
  // A missing answer fails the test but still returns No, so the program under test can carry on.
  if (answers_.empty()) {
    ADD_FAILURE() << "no answer for the question \"" << text << "\"";
    return false;
  }
  bool yes = answers_.front();
  answers_.pop_front();
  return yes;
}

void TestDriver::AnswerFileChooser(const FileChooserRequest &request,
                                   std::vector<std::string> &chosen) {
  choosers_.push_back(request);
  // Without a prepared answer, chosen keeps what the caller passed in.
  if (chooserAnswers_.empty()) {
    ADD_FAILURE() << "no answer for the file chooser";
    return;
  }
  chosen = std::move(chooserAnswers_.front());
  chooserAnswers_.pop_front();
}
