// List entries and selection, with the case-insensitive order and prefix
// search that the program's lists rely on.
#include "platform/ui/list_model.h"

#include <algorithm>
#include <cctype>

namespace {

// Keeps a list's entries with their selected flags, and the caret and anchor from which clicks
// work. Ordering and searching ignore letter case. Caret and anchor are indexes, -1 for none, so
// inserting, deleting and sorting must adjust them. Two revision counters rise with changes to
// entries and to selection, letting a reader detect changes by comparing numbers. While filling_
// is set, a sorted list takes entries at its end, and EndFill sorts them in one go.
int CompareNoCase(const std::string &a, const std::string &b) {
  size_t length = std::min(a.size(), b.size());
  for (size_t i = 0; i < length; ++i) {
    // The cast matters: tolower is undefined for negative values, which bytes above 127 can be in
    // a signed char.
    int ca = std::tolower(static_cast<unsigned char>(a[i]));
    int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb)
      return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size())
    return 0;
  // With a common prefix the shorter text comes first: "ab" before "ABC".
  return a.size() < b.size() ? -1 : 1;
}

bool StartsWithNoCase(const std::string &text, const std::string &prefix) {
  return text.size() >= prefix.size() &&
         CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

} // namespace

int ListModel::Add(const std::string &text) {
  auto at = entries_.end();
  if (sorted_ && !filling_) {
    // The upper bound puts a text after its equals: "Beta" added to "alpha", "beta", "gamma" gets
    // index 2.
    at = std::upper_bound(entries_.begin(), entries_.end(), text,
                          [](const std::string &t, const Entry &e) {
                            return CompareNoCase(t, e.text) < 0;
                          });
  }
  // Taken before the insertion, which invalidates the iterator.
  int index = static_cast<int>(at - entries_.begin());
  entries_.insert(at, Entry{text, false});
  ++entriesRevision_;
  // Caret and anchor stay with their entries: a caret at 3 becomes 4 after an insertion at 3 or
  // before.
  if (caret_ >= index)
    ++caret_;
  if (anchor_ >= index)
    ++anchor_;
  return index;
}

void ListModel::EndFill() {
  if (!filling_)
    return;
  filling_ = false;
  ++entriesRevision_;
  ++selectionRevision_;
  if (!sorted_)
    return;
  // A stable sort keeps equal texts in the order added, the same result as sorted insertion one by
  // one. The selected flags travel with their entries, so Selected can find the new position
  // afterwards.
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry &a, const Entry &b) {
    return CompareNoCase(a.text, b.text) < 0;
  });
  // The caret and anchor named positions of the order added.
  caret_ = Selected();
  anchor_ = caret_;
}

// Returns the number of entries left, or -1 for an index out of range.
int ListModel::Delete(int index) {
  if (!InRange(index))
    return -1;
  entries_.erase(entries_.begin() + index);
  ++entriesRevision_;
  ++selectionRevision_;
  // Deleting row 1 moves a caret at 2 to 1. Deleting the last of three rows with the caret on it
  // also gives 1, and deleting the only row gives -1.
  if (caret_ > index || caret_ >= Count())
    --caret_;
  if (anchor_ > index || anchor_ >= Count())
    --anchor_;
  return Count();
}

void ListModel::Clear() {
  entries_.clear();
  ++entriesRevision_;
  ++selectionRevision_;
  caret_ = -1;
  anchor_ = -1;
}

const std::string *ListModel::Text(int index) const {
  return InRange(index) ? &entries_[index].text : nullptr;
}

int ListModel::FindPrefix(const std::string &prefix) const {
  // An empty prefix would match the first entry whatever its text.
  if (prefix.empty())
    return -1;
  for (int i = 0; i < Count(); ++i) {
    if (StartsWithNoCase(entries_[i].text, prefix))
      return i;
  }
  return -1;
}

int ListModel::FindExact(const std::string &text) const {
  for (int i = 0; i < Count(); ++i) {
    if (CompareNoCase(entries_[i].text, text) == 0)
      return i;
  }
  return -1;
}

// With several rows selected, this is the lowest index.
int ListModel::Selected() const {
  for (int i = 0; i < Count(); ++i) {
    if (entries_[i].selected)
      return i;
  }
  return -1;
}

bool ListModel::IsSelected(int index) const {
  return InRange(index) && entries_[index].selected;
}

int ListModel::SelectedCount() const {
  return static_cast<int>(std::count_if(
      entries_.begin(), entries_.end(), [](const Entry &e) { return e.selected; }));
}

// An index out of range, such as -1, clears the selection but leaves caret and anchor where they
// were.
int ListModel::Select(int index) {
  ++selectionRevision_;
  for (Entry &entry : entries_)
    entry.selected = false;
  if (!InRange(index))
    return -1;
  entries_[index].selected = true;
  caret_ = index;
  anchor_ = index;
  return index;
}

bool ListModel::SetSelected(int index, bool selected) {
  // Index -1 stands for all entries and leaves the caret alone; single-selection lists are refused
  // and must use Select.
  if (selection_ == Selection::Single || (index != -1 && !InRange(index)))
    return false;
  ++selectionRevision_;
  if (index == -1) {
    for (Entry &entry : entries_)
      entry.selected = selected;
  } else {
    entries_[index].selected = selected;
    caret_ = index;
  }
  return true;
}

void ListModel::SetCaret(int index) {
  if (InRange(index))
    caret_ = index;
}

std::vector<bool> ListModel::SelectionFlags() const {
  std::vector<bool> flags;
  for (const Entry &entry : entries_)
    flags.push_back(entry.selected);
  return flags;
}

bool ListModel::Click(int index, bool shift, bool control) {
  if (!InRange(index))
    return false;
  // A copy to compare with at the end, so that clicking the row already selected alone returns
  // false.
  std::vector<bool> before = SelectionFlags();
  if (selection_ == Selection::Multiple) {
    entries_[index].selected = !entries_[index].selected;
  } else if (selection_ == Selection::Single) {
    Select(index);
  } else if (shift && anchor_ >= 0) {
    // With the anchor at 5, a shift-click on 2 selects rows 2 to 5; control keeps the rows
    // selected elsewhere. The anchor stays, so the next shift-click spans from 5 again.
    if (!control) {
      for (Entry &entry : entries_)
        entry.selected = false;
    }
    for (int i = std::min(anchor_, index); i <= std::max(anchor_, index); ++i)
      entries_[i].selected = true;
  } else if (control) {
    entries_[index].selected = !entries_[index].selected;
    anchor_ = index;
  } else {
    Select(index);
  }
  caret_ = index;
  bool changed = SelectionFlags() != before;
  if (changed)
    ++selectionRevision_;
  return changed;
}

bool ListModel::ToggleCaret() {
  if (selection_ != Selection::Multiple || !InRange(caret_))
    return false;
  entries_[caret_].selected = !entries_[caret_].selected;
  ++selectionRevision_;
  return true;
}
