// The entries and selection of a list box or of a combo box's list. They
// live here rather than in the widget, so that sorting, searching and
// selecting behave the same with or without a display.
#pragma once

#include <string>
#include <vector>

class ListModel {
public:
  enum class Selection { Single, Multiple, Extended };

  ListModel(bool sorted, Selection selection)
      : sorted_(sorted), selection_(selection) {}

  bool Sorted() const { return sorted_; }
  Selection SelectionKind() const { return selection_; }

  // Returns the new entry's index. A sorted list places it by
  // case-insensitive order, after entries that compare equal; while the
  // list is being filled it returns the index in the order added.
  int Add(const std::string &text);
  // Between these, a sorted list takes entries as they come and orders them
  // all at the end, in one pass: placing each of 100,000 entries on its own
  // moves the ones after it every time. The order is the one single adds
  // would give.
  void BeginFill() { filling_ = true; }
  void EndFill();
  bool Filling() const { return filling_; }
  // Numbers that change with every change of the entries / of the
  // selection, for those who show the list elsewhere.
  unsigned EntriesRevision() const { return entriesRevision_; }
  unsigned SelectionRevision() const { return selectionRevision_; }
  // Returns the number of entries left, or -1 for an index out of range.
  int Delete(int index);
  void Clear();

  int Count() const { return static_cast<int>(entries_.size()); }
  const std::string *Text(int index) const;

  // First entry that begins with prefix / equals text, letter case ignored;
  // -1 when none does (an empty prefix finds nothing).
  int FindPrefix(const std::string &prefix) const;
  int FindExact(const std::string &text) const;

  // The selected entry; in a list with several selections the first one.
  int Selected() const;
  bool IsSelected(int index) const;
  int SelectedCount() const;
  // Makes index the only selected entry; -1 or an index out of range
  // clears the selection and returns -1.
  int Select(int index);
  // Selects or deselects one entry of a list with several selections; -1
  // means every entry. False for a single-selection list or a bad index.
  bool SetSelected(int index, bool selected);

  int Caret() const { return caret_; }
  void SetCaret(int index);

  // A user's click on an entry; true when the selection changed.
  bool Click(int index, bool shift, bool control);
  // Space in a multiple-selection list toggles the entry at the caret.
  bool ToggleCaret();

private:
  struct Entry {
    std::string text;
    bool selected = false;
  };
  std::vector<bool> SelectionFlags() const;
  bool InRange(int index) const { return index >= 0 && index < Count(); }

  bool sorted_;
  Selection selection_;
  std::vector<Entry> entries_;
  int caret_ = -1;
  int anchor_ = -1;
  bool filling_ = false;
  unsigned entriesRevision_ = 0;
  unsigned selectionRevision_ = 0;
};
