// Operations on a dialog's controls, addressed by control number. When
// several controls share a number, the first in template order is meant.
// Operations on a number the dialog lacks do nothing and return -1, 0 or
// false.
#pragma once

#include <cstddef>
#include <initializer_list>

struct UiWindow;

// Texts: edits, static texts, buttons, check boxes, group frames, and the
// field of a combo box (for a drop-down list, its selected entry).
void SetItemText(UiWindow *dlg, int id, const char *text);
// Copies the text, cut to fit size bytes; returns the length copied.
int GetItemText(UiWindow *dlg, int id, char *buffer, size_t size);
template <size_t N> int GetItemText(UiWindow *dlg, int id, char (&buffer)[N]) {
  return GetItemText(dlg, id, buffer, N);
}
int GetItemTextLength(UiWindow *dlg, int id);
// Edits accept at most maxChars characters from the user (0: no limit).
void LimitItemText(UiWindow *dlg, int id, int maxChars);

void EnableItem(UiWindow *dlg, int id, bool enable);
bool IsItemEnabled(UiWindow *dlg, int id);
void ShowItem(UiWindow *dlg, int id, bool show);
bool IsItemVisible(UiWindow *dlg, int id);
void FocusItem(UiWindow *dlg, int id);

// Check boxes and radio buttons; checking a radio button clears the others
// of its group.
void CheckItem(UiWindow *dlg, int id, bool checked);
bool IsItemChecked(UiWindow *dlg, int id);

// Icons by name (letter case ignored), on buttons and icon controls;
// false when the program has no icon of that name.
bool SetItemIcon(UiWindow *dlg, int id, const char *iconName);
struct ItemIcon {
  int id;
  const char *iconName;
};
void SetItemIcons(UiWindow *dlg, std::initializer_list<ItemIcon> icons);
// Makes the button the one Enter presses, and no other.
void SetDefaultButton(UiWindow *dlg, int id);
// Progress bars keep any percentage, also above 100; only the drawing stops
// at a full bar.
void SetProgress(UiWindow *dlg, int id, int percent);

// Lists: list boxes and the list of a combo box. Indexes count from 0.
constexpr int kListNone = -1; // no such entry, no selection

// Returns the new entry's index (sorted lists place it in order without
// regard to letter case). A list holds any number of entries.
int ListAdd(UiWindow *dlg, int id, const char *text);
// Filling a list with many entries: between these a sorted list orders its
// entries once, at ListEndFill (ListAdd returns the index in the order
// added), and the window shows the list once.
void ListBeginFill(UiWindow *dlg, int id);
void ListEndFill(UiWindow *dlg, int id);
// Returns the number of entries left, or kListNone for a bad index.
int ListDelete(UiWindow *dlg, int id, int index);
void ListClear(UiWindow *dlg, int id);
int ListCount(UiWindow *dlg, int id);
// Copies the entry's text, cut to fit; returns its length or kListNone.
int ListGetText(UiWindow *dlg, int id, int index, char *buffer, size_t size);
template <size_t N>
int ListGetText(UiWindow *dlg, int id, int index, char (&buffer)[N]) {
  return ListGetText(dlg, id, index, buffer, N);
}
int ListTextLength(UiWindow *dlg, int id, int index);

// First entry beginning with prefix / equal to text, letter case ignored;
// kListNone when none (an empty prefix finds nothing).
int ListFindPrefix(UiWindow *dlg, int id, const char *prefix);
int ListFindExact(UiWindow *dlg, int id, const char *text);

// The selected entry (the first of several), or kListNone.
int ListGetSelected(UiWindow *dlg, int id);
// Makes index the only selected entry and scrolls it into view; kListNone
// clears the selection. Returns index, or kListNone when out of range.
int ListSelect(UiWindow *dlg, int id, int index);
// ListFindPrefix, then ListSelect; returns the index or kListNone.
int ListSelectPrefix(UiWindow *dlg, int id, const char *prefix);
// Lists with several selections: select or deselect one entry, or every
// entry with index kListNone.
bool ListSetSelected(UiWindow *dlg, int id, int index, bool selected);
bool ListIsSelected(UiWindow *dlg, int id, int index);
int ListSelectedCount(UiWindow *dlg, int id);
// Tab stops in dialog units for lists with the "tabs" style; without any,
// tabs align every 32 units.
void ListSetTabStops(UiWindow *dlg, int id, std::initializer_list<int> stops);
// A list box whose entries are added at its end (a log): entries wider
// than the list are shown whole, with a scroll bar across.
void ListScrollAcross(UiWindow *dlg, int id);
