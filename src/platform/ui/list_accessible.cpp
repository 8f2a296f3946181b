// The list box's rows for assistive technology: one interface for the list
// and one for each row asked for, kept until the entries change.
#include "platform/ui/list_accessible.h"

#include "platform/ui/control.h"

#include <QScrollBar>

namespace {

// Presents a list box to Qt's accessibility as a list with one child per entry. Children are
// created on request and cached by index; each holds only its list and row number, and reads text,
// place and state from the box and its model when asked. ReportChanges compares the model's
// revision counters and caret with those last reported, drops the cached rows when the entries
// changed, and sends the matching events. MakeListBoxAccessible registers the interface that
// ReportListBoxChanges later looks up.
class ListRowAccessible : public QAccessibleInterface {
public:
  ListRowAccessible(const ListBoxAccessible *list, int row) : list_(list), row_(row) {}

  // The list can shrink before DropRows runs; a row number past the new count then marks this
  // interface as invalid.
  bool isValid() const override { return row_ < list_->childCount(); }
  // A row has no QObject behind it, so Qt can reach it only through the id under which child
  // registers it.
  QObject *object() const override { return nullptr; }
  QWindow *window() const override { return list_->window(); }
  QAccessibleInterface *parent() const override {
    return const_cast<ListBoxAccessible *>(list_);
  }
  QAccessibleInterface *child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface *) const override { return -1; }
  QAccessibleInterface *childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? list_->RowText(row_) : QString();
  }
  void setText(QAccessible::Text, const QString &) override {}
  QRect rect() const override { return list_->RowRect(row_); }
  QAccessible::Role role() const override { return QAccessible::ListItem; }

  QAccessible::State state() const override {
    QAccessible::State state;
    const ListModel &list = *list_->Box()->Model();
    state.selectable = true;
    state.focusable = true;
    state.selected = list.IsSelected(row_);
    state.focused = list_->Box()->hasFocus() && list.Caret() == row_;
    // RowRect is empty when the row is scrolled out of view or the box is hidden, so both flags
    // follow from it.
    state.invisible = rect().isEmpty();
    state.offscreen = state.invisible;
    state.disabled = !list_->Box()->isEnabled();
    return state;
  }

  int Row() const { return row_; }

private:
  const ListBoxAccessible *list_;
  int row_;
};

} // namespace

ListBoxAccessible::ListBoxAccessible(ListBoxWidget *box)
    : QAccessibleWidget(box, QAccessible::List) {}

// The rows hold a bare pointer to this list, so they must be deleted before it goes.
ListBoxAccessible::~ListBoxAccessible() { DropRows(); }

ListBoxWidget *ListBoxAccessible::Box() const { return static_cast<ListBoxWidget *>(widget()); }

int ListBoxAccessible::childCount() const { return Box()->Model()->Count(); }

// Asking twice for the same row gives the same interface until DropRows runs. An index out of
// range, such as a caret of -1, gives nullptr, which focusChild and childAt rely on.
QAccessibleInterface *ListBoxAccessible::child(int index) const {
  if (index < 0 || index >= childCount())
    return nullptr;
  auto known = rows_.find(index);
  if (known != rows_.end())
    return QAccessible::accessibleInterface(known->second);
  auto *row = new ListRowAccessible(this, index);
  // Registering hands ownership to Qt's accessibility cache; the id kept here is what DropRows
  // needs to delete the row.
  rows_[index] = QAccessible::registerAccessibleInterface(row);
  return row;
}

int ListBoxAccessible::indexOfChild(const QAccessibleInterface *child) const {
  // These checks guard the cast below: an interface with this list as parent and the ListItem role
  // is taken to be a ListRowAccessible.
  if (child == nullptr || child->parent() != this || child->role() != QAccessible::ListItem)
    return -1;
  return static_cast<const ListRowAccessible *>(child)->Row();
}

QAccessibleInterface *ListBoxAccessible::childAt(int x, int y) const {
  QPoint inside = Box()->viewport()->mapFromGlobal(QPoint(x, y));
  if (!Box()->viewport()->rect().contains(inside))
    return nullptr;
  // The scroll bar counts in rows, not pixels: at value 10, with rows 20 pixels high, y 45 gives
  // 10 + 2, row 12. A point below the last entry yields nullptr from child.
  return child(Box()->verticalScrollBar()->value() + inside.y() / Box()->RowHeight());
}

QAccessibleInterface *ListBoxAccessible::focusChild() const {
  return Box()->hasFocus() ? child(Box()->Model()->Caret()) : nullptr;
}

QAccessible::State ListBoxAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  ListModel::Selection kind = Box()->Model()->SelectionKind();
  state.multiSelectable = kind == ListModel::Selection::Multiple;
  state.extSelectable = kind == ListModel::Selection::Extended;
  return state;
}

QString ListBoxAccessible::RowText(int index) const {
  const std::string *text = Box()->Model()->Text(index);
  // Simplifying also trims the ends and folds runs of blanks, so an empty column leaves no gap:
  // "a\t\tb" is read as "a b".
  return text ? QString::fromStdString(*text).replace('\t', ' ').simplified() : QString();
}

QRect ListBoxAccessible::RowRect(int index) const {
  const ListBoxWidget *box = Box();
  // The reverse of childAt: row 12 at scroll value 10 and height 20 starts 40 pixels down the
  // viewport. Rows above the first visible one get a negative top and fail the intersection test
  // once wholly outside.
  int top = (index - box->verticalScrollBar()->value()) * box->RowHeight();
  QRect row(0, top, box->viewport()->width(), box->RowHeight());
  if (!box->isVisible() || !box->viewport()->rect().intersects(row))
    return QRect();
  return QRect(box->viewport()->mapToGlobal(row.topLeft()), row.size());
}

void ListBoxAccessible::DropRows() const {
  for (const auto &[row, id] : rows_)
    QAccessible::deleteAccessibleInterface(id);
  rows_.clear();
}

void ListBoxAccessible::ReportChanges(bool focusArrived) {
  ListBoxWidget *box = Box();
  const ListModel &list = *box->Model();
  // Entries go first, because the selection and focus events below name rows by their new numbers
  // and must not meet cached rows of the old entries.
  if (list.EntriesRevision() != entriesRevision_) {
    entriesRevision_ = list.EntriesRevision();
    DropRows();
    QAccessibleTableModelChangeEvent reset(box, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&reset);
  }
  if (list.SelectionRevision() != selectionRevision_) {
    selectionRevision_ = list.SelectionRevision();
    bool single = list.SelectionKind() == ListModel::Selection::Single;
    // A single selection can name its one row; in the other modes several rows may have changed,
    // so the event only says that the selection within the list did.
    QAccessibleEvent selection(box, single ? QAccessible::Selection : QAccessible::SelectionWithin);
    if (single)
      selection.setChild(list.Selected());
    QAccessible::updateAccessibility(&selection);
  }
  if (box->hasFocus() && (focusArrived || list.Caret() != caret_) && list.Caret() >= 0) {
    QAccessibleEvent focus(box, QAccessible::Focus);
    focus.setChild(list.Caret());
    QAccessible::updateAccessibility(&focus);
  }
  // Stored even without the focus, so a caret moved meanwhile is not reported as a later move;
  // focusArrived announces the row when the focus comes.
  caret_ = list.Caret();
}

void MakeListBoxAccessible(ListBoxWidget *box) {
  QAccessible::registerAccessibleInterface(new ListBoxAccessible(box));
}

// Without a listener Qt drops each event at once; the revisions compared
// before it cost nothing either.
void ReportListBoxChanges(ListBoxWidget *box, bool focusArrived) {
  if (auto *list = dynamic_cast<ListBoxAccessible *>(QAccessible::queryAccessibleInterface(box)))
    list->ReportChanges(focusArrived);
}
