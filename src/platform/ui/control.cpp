// The controls of a dialog on Qt widgets. Lists keep their entries in a
// ListModel; the widgets only show it and turn clicks and keys into the
// same User* operations the test driver calls.
#include "platform/ui/control.h"

#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "platform/ui/list_accessible.h"
#include "platform/ui/ui_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <algorithm>
#include <cctype>

namespace {

// QString::fromStdString reads UTF-8 and toStdString writes it, so a text given to a widget here
// comes back from Text() in the same encoding.
QString ToQt(const std::string &text) { return QString::fromStdString(text); }

// A static text that labels no field shows "&x" as x: its mnemonic has no
// target.
QString WithoutMnemonics(const std::string &text) {
  std::string shown;
  // The character after an ampersand is taken as it is, even another ampersand: "&Name" gives
  // "Name", "A&&B" gives "A&B", and an ampersand at the very end stays.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size())
      ++i;
    shown += text[i];
  }
  return ToQt(shown);
}

// The multiple style wins when a template sets both it and the extended one; with neither, one
// entry at a time can be selected.
ListModel::Selection SelectionOf(const ControlTemplate &tmpl) {
  if (tmpl.styles & kStyleMultiple)
    return ListModel::Selection::Multiple;
  if (tmpl.styles & kStyleExtended)
    return ListModel::Selection::Extended;
  return ListModel::Selection::Single;
}

} // namespace

// ---- ListBoxWidget ---------------------------------------------------------

ListBoxWidget::ListBoxWidget(Control &control, QWidget *parent)
    : QAbstractScrollArea(parent), control_(control) {
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The viewport clears itself to the base colour before each paint. paintEvent fills only
  // selected rows, so without this the old text would show through.
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  MakeListBoxAccessible(this);
}

// Painting, hit testing, paging and the scroll range all divide the list by this one height; a
// different value in one of them would make clicks land on the wrong entry.
int ListBoxWidget::RowHeight() const { return fontMetrics().height(); }

const ListModel *ListBoxWidget::Model() const { return control_.List(); }

// Has to follow every change of the model, as the widget keeps no copy of the entries. The changes
// are reported before the offscreen test, so that happens without a display too.
void ListBoxWidget::ModelChanged() {
  ReportListBoxChanges(this);
  // Without a display the list is never seen: a batch run adds thousands
  // of log lines, and each would move a scroll bar nobody can use.
  if (UiRunsOffscreen())
    return;
  // The scroll bar counts rows, not pixels: 50 entries of height 16 in a viewport of 200 give 12
  // visible rows and a range of 0 to 38. At least one row counts as visible, even in a viewport
  // lower than a row.
  int rows = control_.List()->Count();
  int visible = std::max(1, viewport()->height() / RowHeight());
  verticalScrollBar()->setRange(0, std::max(0, rows - visible));
  verticalScrollBar()->setPageStep(visible);
  if (scrollsAcross_) {
    // A list emptied or shortened is filled anew: its old widths are gone.
    if (rows < rowsSeen_)
      widest_ = 0;
    rowsSeen_ = rows;
    SetAcrossRange();
  }
  viewport()->update();
}

void ListBoxWidget::ScrollAcross() {
  scrollsAcross_ = true;
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  horizontalScrollBar()->setSingleStep(fontMetrics().averageCharWidth());
  // Sets the new bar's range at once. Until a paint has measured an entry, widest_ is 0 and there
  // is nothing to scroll.
  ModelChanged();
}

// The scroll bar spans the widest entry shown so far: entries are measured
// as they are drawn, so a log of thousands of lines costs no more to open
// than the rows on the screen.
void ListBoxWidget::SetAcrossRange() {
  // With a widest entry of 500 pixels in a viewport of 300, the bar runs from 0 to 200, where the
  // entry's end meets the right edge.
  horizontalScrollBar()->setRange(0, std::max(0, widest_ - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
}

// Scrolls as little as possible. With 12 rows visible from row 10, index 22 moves the top to 11,
// index 5 moves it to 5, and index 15 moves nothing. A negative index means there is nothing to
// reveal. The bar limits values to its range, so ModelChanged must come first after entries were
// added.
void ListBoxWidget::EnsureVisible(int index) {
  if (index < 0 || UiRunsOffscreen())
    return;
  int visible = std::max(1, viewport()->height() / RowHeight());
  int top = verticalScrollBar()->value();
  if (index < top)
    verticalScrollBar()->setValue(index);
  else if (index >= top + visible)
    verticalScrollBar()->setValue(index - visible + 1);
}

void ListBoxWidget::SetTabStops(std::vector<int> pixels, int defaultInterval) {
  tabStops_ = std::move(pixels);
  defaultTabInterval_ = defaultInterval;
  widest_ = 0; // the entries' widths change with the stops
  if (scrollsAcross_)
    ModelChanged();
  viewport()->update();
}

// Several stops are fixed positions: the first one beyond x is taken, so they must be in ascending
// order, and past the last a tab is as wide as a space. A single stop, or the default when there
// is none, is an interval that repeats.
int ListBoxWidget::NextTabStop(int x) const {
  if (tabStops_.size() > 1) {
    for (int stop : tabStops_) {
      if (stop > x)
        return stop;
    }
    return x + fontMetrics().horizontalAdvance(' ');
  }
  int interval = tabStops_.size() == 1 ? tabStops_[0] : defaultTabInterval_;
  // The default interval is 0 until SetTabStops is called; this keeps the division below from
  // dividing by zero.
  if (interval <= 0)
    return x + fontMetrics().horizontalAdvance(' ');
  // Moves on even from a position exactly on a stop: with an interval of 40, x = 40 gives 80, and
  // so does x = 55.
  return (x / interval + 1) * interval;
}

// Returns the width the entry takes.
int ListBoxWidget::DrawEntry(QPainter &painter, const QRect &row,
                             const std::string &text) {
  QString line = ToQt(text);
  // Without the tab style a tab is drawn as a space. The replacement changes line itself, so the
  // width returned is that of the text drawn.
  if (!control_.Has(kStyleTabStops)) {
    painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter,
                     line.replace('\t', ' '));
    return fontMetrics().horizontalAdvance(line);
  }
  int x = 0;
  // Each column after the first stands behind one tab, so two tabs in a row make an empty column
  // that still advances to a further stop. x counts from the row's left edge, which lets the
  // columns move along when the list scrolls across.
  const QStringList columns = line.split('\t');
  for (qsizetype i = 0; i < columns.size(); ++i) {
    if (i > 0)
      x = NextTabStop(x);
    QRect cell(row.left() + x, row.top(), row.width() - x, row.height());
    painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, columns[i]);
    x += fontMetrics().horizontalAdvance(columns[i]);
  }
  return x;
}

void ListBoxWidget::paintEvent(QPaintEvent *) {
  QPainter painter(viewport());
  const ListModel &list = *control_.List();
  int height = RowHeight();
  int top = verticalScrollBar()->value();
  int left = scrollsAcross_ ? horizontalScrollBar()->value() : 0;
  // A row is as wide as the widest entry known, not just the viewport, so the highlight reaches
  // across however far the list is scrolled.
  int width = std::max(viewport()->width(), scrollsAcross_ ? widest_ : 0);
  bool wider = false;
  for (int i = top; i < list.Count(); ++i) {
    QRect row(-left, (i - top) * height, width, height);
    if (row.top() > viewport()->height())
      break;
    QPalette::ColorGroup group =
        isEnabled() ? QPalette::Active : QPalette::Disabled;
    bool selected = list.IsSelected(i);
    if (selected)
      painter.fillRect(row, palette().brush(group, QPalette::Highlight));
    painter.setPen(palette().color(
        group, selected ? QPalette::HighlightedText : QPalette::Text));
    // The text is inset by 2 pixels on each side, and the 4 added here put that margin back: a
    // text of 100 pixels needs a row of 104.
    int drawn = DrawEntry(painter, row.adjusted(2, 0, -2, 0), *list.Text(i)) + 4;
    if (scrollsAcross_ && drawn > widest_) {
      widest_ = drawn;
      wider = true;
    }
    if (hasFocus() && i == list.Caret()) {
      painter.setPen(QPen(palette().color(group, QPalette::Text), 1,
                          Qt::DotLine));
      // drawRect puts its right and bottom lines one pixel outside the given size; the adjustment
      // keeps them within the row.
      painter.drawRect(row.adjusted(0, 0, -1, -1));
    }
  }
  // The second paint requested here finds the same entries no wider than widest_, which only grows
  // while painting, so the repainting comes to an end.
  if (wider) {
    SetAcrossRange();
    viewport()->update(); // the rows drawn before were not as wide
  }
}

// With the bar at 10 and rows of height 16, y = 40 is entry 12. The empty space below the last
// entry gives -1, which the mouse handlers ignore.
int ListBoxWidget::IndexAt(int y) const {
  int index = verticalScrollBar()->value() + y / RowHeight();
  return index < control_.List()->Count() ? index : -1;
}

void ListBoxWidget::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  int index = IndexAt(event->position().toPoint().y());
  if (index >= 0)
    control_.UserClickEntry(index, event->modifiers() & Qt::ShiftModifier,
                            event->modifiers() & Qt::ControlModifier);
}

void ListBoxWidget::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  int index = IndexAt(event->position().toPoint().y());
  if (index >= 0)
    control_.UserDoubleClickEntry(index);
}

// The movement keys only work out a target, which may lie outside the list and is brought into
// range further down. Keys the list has no use for are passed on with ignore(), so the dialog can
// still act on them.
void ListBoxWidget::keyPressEvent(QKeyEvent *event) {
  ListModel &list = *control_.List();
  int count = list.Count();
  int caret = list.Caret();
  int page = std::max(1, viewport()->height() / RowHeight());
  int target = -1;
  switch (event->key()) {
  case Qt::Key_Up: target = caret - 1; break;
  case Qt::Key_Down: target = caret + 1; break;
  case Qt::Key_PageUp: target = caret - page; break;
  case Qt::Key_PageDown: target = caret + page; break;
  case Qt::Key_Home: target = 0; break;
  case Qt::Key_End: target = count - 1; break;
  // Handled ahead of the letter search, so a space never looks for an entry.
  case Qt::Key_Space:
    control_.UserToggleCaret();
    return;
  case Qt::Key_Left:
  case Qt::Key_Right:
    if (!scrollsAcross_) {
      event->ignore();
      return;
    }
    horizontalScrollBar()->triggerAction(event->key() == Qt::Key_Left
                                             ? QAbstractSlider::SliderSingleStepSub
                                             : QAbstractSlider::SliderSingleStepAdd);
    return;
  default: {
    // A typed letter moves to the next entry that begins with it.
    QString typed = event->text();
    if (typed.size() != 1 || !typed[0].isPrint() || count == 0) {
      event->ignore();
      return;
    }
    std::string letter = typed.toStdString();
    // The search starts behind the caret and wraps round, reaching the caret's own entry last:
    // with the caret at 2 of 5 entries it tries 3, 4, 0, 1, 2. Pressing the same letter again thus
    // walks through all entries that begin with it.
    for (int step = 1; step <= count && target < 0; ++step) {
      int i = (std::max(caret, 0) + step) % count;
      const std::string &text = *list.Text(i);
      if (!text.empty() && std::tolower(static_cast<unsigned char>(text[0])) ==
                               std::tolower(static_cast<unsigned char>(letter[0])))
        target = i;
    }
    if (target < 0)
      return;
  }
  }
  if (count == 0)
    return;
  // Up on the first entry gives -1 and stays at 0; a page down near the end stops at the last
  // entry.
  target = std::clamp(target, 0, count - 1);
  // In a multiple selection list the keys move the caret alone and leave the selection to the
  // space bar. As this path skips UserClickEntry, it has to scroll, repaint and report by itself,
  // and the dialog gets no notification.
  if (list.SelectionKind() == ListModel::Selection::Multiple) {
    list.SetCaret(target);
    EnsureVisible(target);
    viewport()->update();
    ReportListBoxChanges(this);
    return;
  }
  // In other lists a moving key acts as a click on the target, with Shift passed on. Control is
  // left out, so holding it makes no difference here.
  control_.UserClickEntry(target, event->modifiers() & Qt::ShiftModifier,
                          false);
}

void ListBoxWidget::focusInEvent(QFocusEvent *event) {
  QAbstractScrollArea::focusInEvent(event);
  ReportListBoxChanges(this, true);
}

void ListBoxWidget::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  // The number of visible rows depends on the height, and the range across on the width, so both
  // bars are set again.
  ModelChanged();
}

// ---- IconButton ------------------------------------------------------------

IconButton::IconButton(QWidget *parent) : ClickOnMnemonic(parent) {
  // Qt lets a dialog's auto-default buttons become the default one when they get the focus. Turned
  // off, the default changes only through SetDefault.
  setAutoDefault(false);
}

void IconButton::resizeEvent(QResizeEvent *event) {
  QPushButton::resizeEvent(event);
  // A button 30 high gets an icon of 20; heights of 26 or less give 16, and 58 or more give 48.
  // Beside a caption the icon takes at most half the width, which may bring it below 16.
  int side = std::clamp(height() - 10, 16, 48);
  if (!text().isEmpty())
    side = std::min(side, width() / 2);
  setIconSize(QSize(side, side));
}

// ---- Control ---------------------------------------------------------------

Control::Control(UiWindow &window, const ControlTemplate &tmpl,
                 const DialogUnits &units, QWidget *parent)
    : window_(window), tmpl_(tmpl), units_(units) {
  // The model has to exist before the widget is created, as a ListBoxWidget reaches its entries
  // through List().
  if (tmpl.kind == ControlKind::ListBox || tmpl.kind == ControlKind::ComboBox)
    list_ = std::make_unique<ListModel>(Has(kStyleSort), SelectionOf(tmpl));
  widget_ = Create(parent);
  QRect area(units.X(tmpl.x), units.Y(tmpl.y), units.X(tmpl.width),
             units.Y(tmpl.height));
  if (auto *combo = qobject_cast<QComboBox *>(widget_)) {
    // The template's height includes the dropped-down list.
    int field = combo->sizeHint().height();
    // A template height of 100 with a field of 24 and a font height of 16 leaves room for 4 rows
    // in the dropped-down list; a height too small still shows one.
    int rows = (area.height() - field) / std::max(1, combo->fontMetrics().height());
    combo->setMaxVisibleItems(std::max(1, rows));
    area.setHeight(field);
  }
  widget_->setGeometry(area);
  if (TakesFocus())
    widget_->setFocusPolicy(Has(kStyleNoTab) ? Qt::ClickFocus
                                             : Qt::StrongFocus);
  if (Has(kStyleDisabled))
    widget_->setEnabled(false);
  // Hidden explicitly, the widget stays hidden when its dialog is shown, which would otherwise
  // show its children too.
  if (Has(kStyleHidden))
    widget_->setHidden(true);
  if (Has(kStyleDefault))
    SetDefault(true);
  // An icon control's template text is the name of its icon, not a caption.
  if (tmpl.kind == ControlKind::Icon)
    SetIcon(tmpl.text);
}

bool Control::TakesFocus() const {
  switch (tmpl_.kind) {
  case ControlKind::Edit:
  case ControlKind::ListBox:
  case ControlKind::ComboBox:
  case ControlKind::CheckBox:
  case ControlKind::Radio:
  case ControlKind::Button:
    return true;
  default:
    return false;
  }
}

// The parent given to each widget owns it. The handlers connected here capture this Control, so it
// must stay in place for as long as its widget can send signals.
QWidget *Control::Create(QWidget *parent) {
  const QString text = ToQt(tmpl_.text);
  switch (tmpl_.kind) {
  case ControlKind::LeftText:
  case ControlKind::CentreText:
  case ControlKind::RightText: {
    auto *label = new QLabel(WithoutMnemonics(tmpl_.text), parent);
    // Keeps Qt from taking a text that looks like markup for rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    Qt::Alignment horizontal =
        tmpl_.kind == ControlKind::LeftText     ? Qt::AlignLeft
        : tmpl_.kind == ControlKind::CentreText ? Qt::AlignHCenter
                                                : Qt::AlignRight;
    label->setAlignment(horizontal | Qt::AlignTop);
    return label;
  }
  // Frames and lines take the colour of text from the desktop's palette,
  // so that they show in a dark theme as in a light one.
  case ControlKind::Frame: {
    auto *frame = new QFrame(parent);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(1);
    frame->setForegroundRole(QPalette::WindowText);
    // A frame may lie over the controls it surrounds; mouse events pass through it to them.
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    return frame;
  }
  case ControlKind::Rect: {
    auto *rect = new QFrame(parent);
    rect->setBackgroundRole(QPalette::WindowText);
    rect->setAutoFillBackground(true);
    return rect;
  }
  case ControlKind::Icon: {
    auto *icon = new QLabel(parent);
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return icon;
  }
  case ControlKind::Edit: {
    if (Has(kStyleMultiLine))
      return CreateTextArea(parent);
    auto *edit = new QLineEdit(text, parent);
    edit->setReadOnly(Has(kStyleReadOnly));
    if (Has(kStylePassword))
      edit->setEchoMode(QLineEdit::Password);
    // textEdited is sent for the user's typing but not for setText, so forcing the letter case
    // below does not call this handler again. The dialog is notified after that, and reads the
    // text in its final case.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [this, edit] {
      if (Has(kStyleUpperCase) || Has(kStyleLowerCase)) {
        QString forced = Has(kStyleUpperCase) ? edit->text().toUpper()
                                              : edit->text().toLower();
        if (forced != edit->text()) {
          // setText puts the cursor at the end; without restoring it, typing in the middle of a
          // word would jump there.
          int cursor = edit->cursorPosition();
          edit->setText(forced);
          edit->setCursorPosition(cursor);
        }
      }
      Notify(Notify::Change);
    });
    return edit;
  }
  case ControlKind::ListBox:
    return new ListBoxWidget(*this, parent);
  case ControlKind::ComboBox: {
    auto *combo = new QComboBox(parent);
    // A blank placeholder keeps the stock combo box from selecting the
    // first entry added to an empty list by itself.
    combo->setPlaceholderText(" ");
    if (!Has(kStyleDropDownList)) {
      combo->setEditable(true);
      // By default Enter in an editable combo box adds the typed text as an entry, which the model
      // in list_ would know nothing of.
      combo->setInsertPolicy(QComboBox::NoInsert);
      combo->setCompleter(nullptr);
      QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo,
                       [this] { Notify(Notify::Change); });
    }
    // activated is sent only when the user picks an entry, also when it is the one already
    // selected; changes made by the program do not come through here.
    QObject::connect(combo, &QComboBox::activated, combo,
                     [this](int index) { UserChooseEntry(index); });
    return combo;
  }
  case ControlKind::CheckBox:
  case ControlKind::Radio: {
    QAbstractButton *button;
    if (tmpl_.kind == ControlKind::CheckBox) {
      button = new ClickOnMnemonic<QCheckBox>(text, parent);
    } else {
      button = new ClickOnMnemonic<QRadioButton>(text, parent);
      button->setAutoExclusive(false); // the group of the template decides
    }
    // clicked follows a user's click or a call of click(), not setChecked, so SetChecked changes
    // the button without notifying the dialog.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [this] { Notify(Notify::Clicked); });
    return button;
  }
  case ControlKind::GroupBox: {
    auto *group = new QGroupBox(text, parent);
    group->setAttribute(Qt::WA_TransparentForMouseEvents);
    return group;
  }
  case ControlKind::Button: {
    auto *button = new IconButton(parent);
    button->setText(text);
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [this] { Notify(Notify::Clicked); });
    return button;
  }
  case ControlKind::Progress: {
    auto *bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
  }
  }
  return new QWidget(parent);
}

// A whole text file's lines. It tells the dialog nothing as the user types:
// the dialog reads the text when it is saved.
QWidget *Control::CreateTextArea(QWidget *parent) {
  auto *area = new QPlainTextEdit(ToQt(tmpl_.text), parent);
  area->setReadOnly(Has(kStyleReadOnly));
  area->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Tab moves on to the next control instead of being typed into the text.
  area->setTabChangesFocus(true);
  return area;
}

// The parameter needs the leading :: because inside the class the plain name means this method.
// The window's Command runs before this returns, so callers bring model and widget up to date
// first.
void Control::Notify(::Notify notify) { window_.Command(Id(), notify); }

void Control::LabelField(const Control &field) {
  auto *label = qobject_cast<QLabel *>(widget_);
  // A labelling control that is no QLabel, such as a group box, has no buddy to set; it lends the
  // field only its name, without the ampersands.
  if (label == nullptr) {
    field.Widget()->setAccessibleName(WithoutMnemonics(tmpl_.text));
    return;
  }
  // A label's buddy lends the field its name, and follows the label's text.
  label->setBuddy(field.Widget());
  // Create removed the ampersands from the label; with a buddy the mnemonic has a target, so the
  // template's text goes back whole: "&Name" now answers to Alt+N.
  label->setText(ToQt(tmpl_.text));
}

void LinkLabelsToFields(const DialogTemplate &tmpl,
                        const std::vector<std::unique_ptr<Control>> &controls) {
  // labels[i] is the index of the control that labels control i, negative when it has none. Both
  // lists follow the order of the template.
  std::vector<int> labels = FieldLabels(tmpl);
  for (size_t i = 0; i < labels.size() && i < controls.size(); ++i) {
    if (labels[i] >= 0)
      controls[static_cast<size_t>(labels[i])]->LabelField(*controls[i]);
  }
}

void Control::SetText(const std::string &text) {
  tmpl_.text = text;
  if (auto *edit = qobject_cast<QLineEdit *>(widget_)) {
    edit->setText(ToQt(text));
    // Qt sends no textEdited for setText, so the dialog is told here. Of all the kinds only the
    // single-line edit notifies from SetText.
    Notify(Notify::Change);
  } else if (auto *area = qobject_cast<QPlainTextEdit *>(widget_)) {
    area->setPlainText(ToQt(text));
  } else if (auto *combo = qobject_cast<QComboBox *>(widget_)) {
    if (combo->isEditable()) {
      combo->lineEdit()->setText(ToQt(text));
    } else {
      // The field of a drop-down list cannot be typed in, so a text is set by selecting the entry
      // equal to it in the model and showing that.
      list_->Select(list_->FindExact(text));
      SyncCombo();
    }
  } else if (auto *label = qobject_cast<QLabel *>(widget_)) {
    if (tmpl_.kind == ControlKind::Icon)
      SetIcon(text);
    else
      label->setText(label->buddy() ? ToQt(text) : WithoutMnemonics(text));
  } else if (auto *button = qobject_cast<QAbstractButton *>(widget_)) {
    button->setText(ToQt(text));
  } else if (auto *group = qobject_cast<QGroupBox *>(widget_)) {
    group->setTitle(ToQt(text));
  }
}

// Fields the user can change are read from the widget or the model, as typing does not update
// tmpl_.text. The other kinds return the text last set, with its ampersands, even where the screen
// shows none.
std::string Control::Text() const {
  if (auto *edit = qobject_cast<QLineEdit *>(widget_))
    return edit->text().toStdString();
  if (auto *area = qobject_cast<QPlainTextEdit *>(widget_))
    return area->toPlainText().toStdString();
  if (auto *combo = qobject_cast<QComboBox *>(widget_)) {
    if (combo->isEditable())
      return combo->lineEdit()->text().toStdString();
    const std::string *entry = list_->Text(list_->Selected());
    return entry ? *entry : std::string();
  }
  return tmpl_.text;
}

void Control::SetLimit(int maxChars) {
  QLineEdit *edit = qobject_cast<QLineEdit *>(widget_);
  if (auto *combo = qobject_cast<QComboBox *>(widget_))
    edit = combo->lineEdit();
  // 32767 is Qt's own default length, so a limit of 0 or less lifts an earlier one. A drop-down
  // list has no line edit and is left alone.
  if (edit)
    edit->setMaxLength(maxChars > 0 ? maxChars : 32767);
}

void Control::SetChecked(bool checked) {
  auto *button = qobject_cast<QAbstractButton *>(widget_);
  if (button == nullptr || !button->isCheckable())
    return;
  QButtonGroup *group = window_.RadioGroupOf(*this);
  if (group && !checked) {
    // An exclusive group refuses to clear its checked button.
    group->setExclusive(false);
    button->setChecked(false);
    // Exclusive again at once, so that the next button checked clears the others; until then the
    // group may have none checked.
    group->setExclusive(true);
  } else {
    button->setChecked(checked);
  }
}

bool Control::Checked() const {
  auto *button = qobject_cast<QAbstractButton *>(widget_);
  return button != nullptr && button->isChecked();
}

bool Control::SetIcon(const std::string &name) {
  QIcon icon = IconNamed(name);
  // An unknown name leaves the present icon and its recorded name as they were.
  if (icon.isNull())
    return false;
  iconName_ = name;
  if (auto *button = qobject_cast<QPushButton *>(widget_))
    button->setIcon(icon);
  else if (auto *label = qobject_cast<QLabel *>(widget_))
    label->setPixmap(icon.pixmap(32, 32));
  else
    return false;
  return true;
}

void Control::SetDefault(bool isDefault) {
  if (auto *button = qobject_cast<QPushButton *>(widget_)) {
    isDefault_ = isDefault;
    button->setDefault(isDefault);
  }
}

void Control::SetProgress(int percent) {
  // The value is kept as given and only the bar is limited: 130 fills the bar, yet Progress()
  // returns 130.
  progress_ = percent;
  if (auto *bar = qobject_cast<QProgressBar *>(widget_))
    bar->setValue(std::clamp(percent, 0, 100));
}

// Rebuilds the stock combo box from list_, which holds the true entries and selection. Its signals
// are blocked so that the rebuilding does not look like a change of choice.
void Control::SyncCombo() {
  auto *combo = qobject_cast<QComboBox *>(widget_);
  QSignalBlocker blocker(combo);
  // clear() also empties the field of an editable combo box. Text typed there is saved first and
  // put back when no entry is selected; otherwise the selected entry's text stands in the field.
  QString field = combo->isEditable() ? combo->lineEdit()->text() : QString();
  combo->clear();
  for (int i = 0; i < list_->Count(); ++i)
    combo->addItem(ToQt(*list_->Text(i)));
  combo->setCurrentIndex(list_->Selected());
  if (combo->isEditable() && list_->Selected() < 0)
    combo->lineEdit()->setText(field);
}

void Control::ListChanged(int reveal) {
  // ListBoxWidget declares no Q_OBJECT, which qobject_cast would need, hence dynamic_cast. The
  // range is updated before scrolling, so that an entry just added can be reached.
  if (auto *box = dynamic_cast<ListBoxWidget *>(widget_)) {
    box->ModelChanged();
    box->EnsureVisible(reveal);
  } else if (list_) {
    SyncCombo();
  }
}

void Control::SetTabStops(const std::vector<int> &units) {
  auto *box = dynamic_cast<ListBoxWidget *>(widget_);
  if (box == nullptr)
    return;
  std::vector<int> pixels;
  for (int stop : units)
    pixels.push_back(units_.X(stop));
  // The stops arrive in horizontal dialog units and leave in pixels; the default interval of 32
  // units is converted the same way.
  box->SetTabStops(pixels, units_.X(32));
}

// The order matters: the model changes, the widget shows it, and only then is the dialog told, so
// a handler that asks for the selection gets the new one. A click that changes nothing still
// redraws the list but sends no notification.
void Control::UserClickEntry(int index, bool shift, bool control) {
  bool changed = list_->Click(index, shift, control);
  ListChanged(index);
  if (changed && Has(kStyleNotify))
    Notify(Notify::SelChange);
}

void Control::UserDoubleClickEntry(int index) {
  // Nothing is selected here: the first press of a double click has already gone through
  // UserClickEntry.
  if (list_->Text(index) != nullptr && Has(kStyleNotify))
    Notify(Notify::DoubleClick);
}

void Control::UserToggleCaret() {
  if (list_->ToggleCaret()) {
    ListChanged(list_->Caret());
    if (Has(kStyleNotify))
      Notify(Notify::SelChange);
  }
}

// Unlike the list box operations, a choice in a combo box is notified without asking for
// kStyleNotify.
void Control::UserChooseEntry(int index) {
  list_->Select(index);
  SyncCombo();
  Notify(Notify::SelChange);
}
