// Settings file names. The main settings file, the log and the file list
// table have lower-case file names; the others keep the case they are built
// in. Only the file name is lower-cased, never the directory: on a
// case-sensitive file system a lower-cased directory would be another one.
#include "config/settings_files.h"

#include "platform/profile/file_names.h"
#include "platform/text/bounded_text.h"

#include <cctype>
#include <cstring>

char szModulePath[MAX_PATH_TEXT];
char szIniFile[MAX_PATH_TEXT];
char szLogFile[MAX_PATH_TEXT];
char szServicesFile[MAX_PATH_TEXT];
char szOptionsFile[MAX_PATH_TEXT];
char szFileListTable[MAX_PATH_TEXT];
char szMailListsFile[MAX_PATH_TEXT];
char szRecentFile[MAX_PATH_TEXT];
char szMailDir[MAX_PATH_TEXT];
char szWWWDir[MAX_PATH_TEXT];

namespace {

// The program path split as the names need it: directory with its trailing
// separator, and the base name without extension.
struct ModuleParts {
  char szDir[MAX_PATH_TEXT];
  char szBase[MAX_PATH_TEXT];
};

ModuleParts SplitModulePath(const char *path) {
  ModuleParts parts;
  const char *name = strrchr(path, '/');
  name = name == nullptr ? path : name + 1;
  CopyTextN(parts.szDir, sizeof parts.szDir, path, static_cast<size_t>(name - path));
  const char *dot = strrchr(name, '.');
  size_t baseLength = dot == nullptr || dot == name ? strlen(name) : static_cast<size_t>(dot - name);
  CopyTextN(parts.szBase, sizeof parts.szBase, name, baseLength);
  return parts;
}

void LowerFileName(char *path) {
  char *name = strrchr(path, '/');
  for (char *c = name == nullptr ? path : name + 1; *c != '\0'; ++c)
    *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
}

void BuildName(char *target, size_t size, const ModuleParts &parts, const char *base,
               const char *extension, bool lowerCase) {
  char built[MAX_PATH_TEXT];
  FormatText(built, "%s%s%s", parts.szDir, base, extension);
  if (lowerCase)
    LowerFileName(built);
  ResolveFileCase(built, target, size);
}

} // namespace

void DeriveSettingsNames(const char *modulePath) {
  CopyText(szModulePath, modulePath);
  ModuleParts parts = SplitModulePath(szModulePath);
  BuildName(szIniFile, sizeof szIniFile, parts, parts.szBase, ".Ini", true);
  BuildName(szLogFile, sizeof szLogFile, parts, parts.szBase, ".Log", true);
  BuildName(szServicesFile, sizeof szServicesFile, parts, "Services", ".Ini", false);
  BuildName(szOptionsFile, sizeof szOptionsFile, parts, parts.szBase, ".cfg", false);
  BuildName(szFileListTable, sizeof szFileListTable, parts, "TVLDB", "", true);
  BuildName(szMailListsFile, sizeof szMailListsFile, parts, "MailLsts", ".Ini", false);
  BuildName(szRecentFile, sizeof szRecentFile, parts, parts.szBase, ".RCF", false);
  BuildName(szMailDir, sizeof szMailDir, parts, "Mail", "", false);
  BuildName(szWWWDir, sizeof szWWWDir, parts, "WWW", "", false);
}

void BuildWWWSitesFile(char *buffer, size_t size) {
  ModuleParts parts = SplitModulePath(szModulePath);
  BuildName(buffer, size, parts, "WWWSites", ".Ini", false);
}

void BuildNewsGroupsFile(char *buffer, size_t size) {
  ModuleParts parts = SplitModulePath(szModulePath);
  BuildName(buffer, size, parts, "NewsGrps", ".Ini", false);
}

void BuildWWWPageFile(const char *name, char *buffer, size_t size) {
  if (name[0] == '/' || szWWWDir[0] == '\0')
    CopyText(buffer, size, name);
  else
    FormatText(buffer, size, "%s/%s", szWWWDir, name);
}

void BuildBackupName(const char *path, const char *extension, char *buffer, size_t size) {
  const char *name = strrchr(path, '/');
  name = name == nullptr ? path : name + 1;
  const char *dot = strrchr(name, '.');
  size_t stem = dot == nullptr || dot == name ? strlen(path) : static_cast<size_t>(dot - path);
  char built[MAX_PATH_TEXT];
  CopyTextN(built, sizeof built, path, stem);
  AppendText(built, extension);
  CopyText(buffer, size, built);
}
