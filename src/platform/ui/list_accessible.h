// What assistive technology (screen readers) learns of a list box: its
// rows, which are selected, and where the keyboard is. The list box is
// painted by the kit itself, so it describes its rows through these
// interfaces and reports each change of entries, selection and caret.
#pragma once

#include <QAccessibleWidget>
#include <unordered_map>

class ListBoxWidget;

class ListBoxAccessible : public QAccessibleWidget {
public:
  explicit ListBoxAccessible(ListBoxWidget *box);
  ~ListBoxAccessible() override;

  int childCount() const override;
  QAccessibleInterface *child(int index) const override;
  int indexOfChild(const QAccessibleInterface *child) const override;
  QAccessibleInterface *childAt(int x, int y) const override;
  QAccessibleInterface *focusChild() const override;
  QAccessible::State state() const override;

  // Tells assistive technology what changed since it was last told; focus
  // also names the row with the caret when the list has just got the focus.
  void ReportChanges(bool focusArrived);

  // The row as a reader says it: the entry, its tab-separated columns
  // joined by blanks.
  QString RowText(int index) const;
  QRect RowRect(int index) const;
  ListBoxWidget *Box() const;

private:
  void DropRows() const;

  mutable std::unordered_map<int, QAccessible::Id> rows_;
  unsigned entriesRevision_ = 0;
  unsigned selectionRevision_ = 0;
  int caret_ = -1;
};

// Gives the list box its interface; from then on Qt's accessibility finds it.
void MakeListBoxAccessible(ListBoxWidget *box);
// Reports the list's changes when assistive technology listens.
void ReportListBoxChanges(ListBoxWidget *box, bool focusArrived = false);
