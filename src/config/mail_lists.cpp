// The mail lists file ("MailLsts.Ini" beside the program). Nothing of it is
// kept in memory: every fill reads the file again and every change is
// written at once, so the dialogs always show what the mail sender will use.
#include "config/mail_lists.h"

#include "config/settings_files.h"
#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"
#include "platform/text/text_compare.h"
#include "platform/ui/dialog.h"

#include <cstring>
#include <string>
#include <vector>

char szMailList[MAIL_LIST_NAME_SIZE];

namespace {

constexpr int IDC_LISTS = 140;
constexpr int IDC_MEMBERS = 144;
constexpr const char *LISTS_SECTION = "Mail Lists";
constexpr const char *MEMBERS_SECTION = "Members";
constexpr size_t KEY_LIST_SIZE = 8192;

// A list is stored in a section named after it: these names would make a
// list and the file's own sections one.
bool IsReservedListName(const char *name) {
  return EqualNoCase(name, LISTS_SECTION) || EqualNoCase(name, MEMBERS_SECTION);
}

bool ReadListName(int n, char (&name)[MAIL_LIST_NAME_SIZE]) {
  char key[32];
  FormatText(key, "List %d", n);
  return ReadProfileString(szMailListsFile, LISTS_SECTION, key, "", name, sizeof name) > 0;
}

} // namespace

void FillMailLists(UiWindow *dlg) {
  ListClear(dlg, IDC_LISTS);
  char name[MAIL_LIST_NAME_SIZE];
  for (int n = 0; ReadListName(n, name); ++n)
    ListAdd(dlg, IDC_LISTS, name);
  int selected = ListFindExact(dlg, IDC_LISTS, szMailList);
  if (selected == kListNone && ListCount(dlg, IDC_LISTS) > 0)
    selected = 0;
  ListSelect(dlg, IDC_LISTS, selected);
  // With no list at all there is no current list either: nothing can be
  // stored under a name the file does not hold.
  szMailList[0] = '\0';
  if (selected != kListNone)
    ListGetText(dlg, IDC_LISTS, selected, szMailList);
  FillListMembers(dlg, szMailList);
}

void FillListMembers(UiWindow *dlg, const char *list) {
  ListClear(dlg, IDC_MEMBERS);
  if (list[0] == '\0')
    return;
  char key[32], member[8192];
  for (int n = 0;; ++n) {
    FormatText(key, "Member %d", n);
    if (ReadProfileString(szMailListsFile, list, key, "", member, sizeof member) == 0)
      break;
    ListAdd(dlg, IDC_MEMBERS, member);
  }
}

void FillMembers(UiWindow *dlg) {
  ListClear(dlg, IDC_MEMBERS);
  static char names[KEY_LIST_SIZE];
  ListProfileKeys(szMailListsFile, MEMBERS_SECTION, names, sizeof names);
  for (const char *name = names; *name != '\0'; name += strlen(name) + 1) {
    char address[MEMBER_TEXT_SIZE], line[2 * MEMBER_TEXT_SIZE + KEY_LIST_SIZE];
    GetMemberAddress(name, address);
    FormatText(line, "%s\t%s", name, address);
    ListAdd(dlg, IDC_MEMBERS, line);
  }
}

bool SaveMembers(UiWindow *dlg) {
  std::vector<std::string> names, addresses;
  int count = ListCount(dlg, IDC_MEMBERS);
  for (int i = 0; i < count; ++i) {
    std::string line(static_cast<size_t>(ListTextLength(dlg, IDC_MEMBERS, i)) + 1, '\0');
    ListGetText(dlg, IDC_MEMBERS, i, line.data(), line.size());
    size_t tab = line.find('\t');
    if (tab == std::string::npos)
      continue;
    names.push_back(line.substr(0, tab));
    addresses.push_back(line.substr(tab + 1, line.find('\0') - tab - 1));
  }
  std::vector<const char *> keys, values;
  for (size_t i = 0; i < names.size(); ++i) {
    keys.push_back(names[i].c_str());
    values.push_back(addresses[i].c_str());
  }
  return ReplaceProfileSection(szMailListsFile, MEMBERS_SECTION, keys.data(), values.data(),
                               keys.size());
}

void GetMemberAddress(const char *member, char *address, size_t size) {
  char value[MEMBER_TEXT_SIZE];
  ReadProfileString(szMailListsFile, MEMBERS_SECTION, member, "", value, sizeof value);
  CopyText(address, size, value);
}

bool SaveMember(const char *name, const char *address) {
  return WriteProfileString(szMailListsFile, MEMBERS_SECTION, name, address);
}

int MailListSlot(const char *name, bool *exists) {
  *exists = false;
  char stored[MAIL_LIST_NAME_SIZE];
  int n = 0;
  for (; ReadListName(n, stored); ++n)
    if (strcmp(stored, name) == 0) {
      *exists = true;
      break;
    }
  return n;
}

bool StoreMailList(int slot, const char *name) {
  if (IsReservedListName(name))
    return false;
  // Emptied first: a name the file cannot hold as a section is then never
  // listed.
  if (!DeleteProfileSection(szMailListsFile, name))
    return false;
  char key[32];
  FormatText(key, "List %d", slot);
  return WriteProfileString(szMailListsFile, LISTS_SECTION, key, name);
}

bool SaveListMembers(UiWindow *dlg, const char *list) {
  if (list[0] == '\0' || IsReservedListName(list))
    return false;
  std::vector<std::string> keys, members;
  int count = ListCount(dlg, IDC_MEMBERS);
  for (int i = 0; i < count; ++i) {
    std::string member(static_cast<size_t>(ListTextLength(dlg, IDC_MEMBERS, i)) + 1, '\0');
    ListGetText(dlg, IDC_MEMBERS, i, member.data(), member.size());
    member.resize(member.find('\0'));
    keys.push_back("Member " + std::to_string(i));
    members.push_back(member);
  }
  std::vector<const char *> keyTexts, values;
  for (size_t i = 0; i < keys.size(); ++i) {
    keyTexts.push_back(keys[i].c_str());
    values.push_back(members[i].c_str());
  }
  return ReplaceProfileSection(szMailListsFile, list, keyTexts.data(), values.data(),
                               keyTexts.size());
}
