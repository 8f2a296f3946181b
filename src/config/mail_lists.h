// The mail lists file: named mailing lists, the member names of each, and
// the address book that maps member names to mail addresses. The mail
// dialogs fill their lists from it and write it; the mail sender looks
// addresses up in it.
#pragma once

#include <cstddef>

constexpr size_t MAIL_LIST_NAME_SIZE = 32; // a list name is at most 31 characters
constexpr size_t MEMBER_TEXT_SIZE = 128;   // member names and addresses: at most 127

// The mailing list the mail dialogs work on; lives on between them.
extern char szMailList[MAIL_LIST_NAME_SIZE];

struct UiWindow;

// Fills combo box 140 with the list names, selects szMailList (or the
// first list), takes the selection as szMailList and fills its members.
void FillMailLists(UiWindow *dlg);
// Fills list box 144 with the member names of the list.
void FillListMembers(UiWindow *dlg, const char *list);
// Fills list box 144 with one "name<TAB>address" line per address book entry.
void FillMembers(UiWindow *dlg);
// Rewrites the address book from the "name<TAB>address" lines of list box
// 144; lines without a tab are left out. False when nothing was written.
bool SaveMembers(UiWindow *dlg);

// The member's address, empty when the address book has none.
void GetMemberAddress(const char *member, char *address, size_t size);
template <size_t N> void GetMemberAddress(const char *member, char (&address)[N]) {
  GetMemberAddress(member, address, N);
}
// Writes one address book entry; false when it could not be stored.
bool SaveMember(const char *name, const char *address);

// The key number under which a new list of this name goes: the number of
// the list of that name (*exists set), else the first free one.
int MailListSlot(const char *name, bool *exists);
// Stores the list name under its key number and empties the list.
bool StoreMailList(int slot, const char *name);
// Replaces the list's members by the entries of list box 144, in list order.
bool SaveListMembers(UiWindow *dlg, const char *list);
