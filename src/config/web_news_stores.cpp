// The web sites file (a profile file: "WWW Sites", display name = "host
// path") and the newsgroups file (one newsgroup a line, sorted by major
// group), and the fills of the WWW and Usenet dialogs' lists from them.
#include "config/web_news_stores.h"

#include "config/settings_files.h"
#include "config/stdio_file.h"
#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/controls.h"

#include <cstring>

namespace {

constexpr int SITE_LIST = 223;
constexpr int SITE_ADDRESS = 163;
constexpr int MAJOR_GROUPS = 196;
constexpr int SUBGROUPS = 194;
constexpr int SUBGROUP_LABEL = 197;

constexpr size_t LIST_BUFFER = 8192; // key lists and addresses
constexpr size_t LINE_BUFFER = 8192; // 8191 characters of a newsgroups line
constexpr size_t MAJOR_SIZE = 64;    // 63 characters of a major group

char szLine[LINE_BUFFER];

// The major group of a newsgroup line: the text before its first dot.
// False for a line without a dot, and for a major group too long to be
// chosen in the dialog: such a line belongs to no group the user can pick.
bool MajorGroupOf(const char *line, char (&major)[MAJOR_SIZE]) {
  const char *dot = strchr(line, '.');
  if (dot == nullptr || static_cast<size_t>(dot - line) >= MAJOR_SIZE)
    return false;
  return CopyTextN(major, sizeof major, line, static_cast<size_t>(dot - line));
}

StdioFile OpenNewsGroupsFile() {
  char path[MAX_PATH_TEXT];
  BuildNewsGroupsFile(path, sizeof path);
  return StdioFile(fopen(path, "rb"));
}

} // namespace

bool ReadTextLine(FILE *file, char *buffer, size_t size) {
  size_t length = 0;
  int c = getc(file);
  if (c == EOF) {
    buffer[0] = '\0';
    return false;
  }
  for (; c != EOF && c != '\n'; c = getc(file))
    if (length + 1 < size)
      buffer[length++] = static_cast<char>(c);
  if (length > 0 && buffer[length - 1] == '\r')
    --length;
  buffer[length] = '\0';
  return true;
}

void FillWWWSites(UiWindow *dlg) {
  ListClear(dlg, SITE_LIST);
  char path[MAX_PATH_TEXT];
  BuildWWWSitesFile(path, sizeof path);
  static char names[LIST_BUFFER];
  ListProfileKeys(path, "WWW Sites", names, sizeof names);
  for (const char *name = names; *name != '\0'; name += strlen(name) + 1)
    ListAdd(dlg, SITE_LIST, name);
}

void ShowWWWSiteAddress(UiWindow *dlg) {
  int selected = ListGetSelected(dlg, SITE_LIST);
  if (selected == kListNone) {
    SetItemText(dlg, SITE_ADDRESS, "");
    return;
  }
  char name[LIST_BUFFER];
  ListGetText(dlg, SITE_LIST, selected, name);
  char path[MAX_PATH_TEXT];
  BuildWWWSitesFile(path, sizeof path);
  static char address[LIST_BUFFER];
  ReadProfileString(path, "WWW Sites", name, "", address, sizeof address);
  SetItemText(dlg, SITE_ADDRESS, address);
}

void FillMajorGroups(UiWindow *dlg) {
  ListClear(dlg, MAJOR_GROUPS);
  StdioFile file = OpenNewsGroupsFile();
  if (file == nullptr)
    return;
  // The file is sorted by major group, so each one is added when it first
  // appears; an unsorted file shows a major group once per run of lines.
  char previous[MAJOR_SIZE] = "";
  char major[MAJOR_SIZE];
  while (ReadTextLine(file.get(), szLine, sizeof szLine)) {
    if (!MajorGroupOf(szLine, major) || strcmp(major, previous) == 0)
      continue;
    ListAdd(dlg, MAJOR_GROUPS, major);
    CopyText(previous, major);
  }
  file.reset();
  if (ListSelect(dlg, MAJOR_GROUPS, 0) == kListNone)
    return;
  ListGetText(dlg, MAJOR_GROUPS, 0, major);
  FillSubgroups(dlg, major);
}

void FillSubgroups(UiWindow *dlg, const char *majorGroup) {
  ListClear(dlg, SUBGROUPS);
  StdioFile file = OpenNewsGroupsFile();
  if (file == nullptr)
    return;
  int count = 0;
  char major[MAJOR_SIZE];
  while (ReadTextLine(file.get(), szLine, sizeof szLine)) {
    if (!MajorGroupOf(szLine, major))
      continue;
    // Byte order, as the file is sorted: past the group, nothing more of it.
    int order = strcmp(major, majorGroup);
    if (order > 0)
      break;
    if (order == 0) {
      ListAdd(dlg, SUBGROUPS, szLine);
      ++count;
    }
  }
  file.reset();
  char label[128];
  FormatText(label, sizeof label, "Subgroups for [%s] - %d entries", majorGroup, count);
  SetItemText(dlg, SUBGROUP_LABEL, label);
}
