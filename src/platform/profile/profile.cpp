// The profile file operations the program calls.
#include "platform/profile/profile.h"
#include "platform/profile/profile_document.h"
#include "platform/text/bounded_text.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

ProfileWriteFailureHandler writeFailureHandler = nullptr;

constexpr const char *UNSTORABLE_TEXT =
    "a name or value holds a line break or a character that marks the file's structure";

// Every way a write operation fails comes through here, once.
bool RefuseWrite(const char *file, const char *reason) {
  if (writeFailureHandler != nullptr)
    writeFailureHandler(file == nullptr ? "" : file, reason);
  return false;
}

bool HasLineBreak(const char *text) { return strpbrk(text, "\r\n") != nullptr; }

// A name of blanks alone would be stored as no name at all.
bool ValidSection(const char *section) {
  return section != nullptr && section[strspn(section, " \t")] != '\0' &&
         !HasLineBreak(section) && strchr(section, ']') == nullptr;
}

bool ValidKey(const char *key) {
  return key != nullptr && key[strspn(key, " \t")] != '\0' && !HasLineBreak(key) &&
         strchr(key, '=') == nullptr && key[strspn(key, " \t")] != '[' &&
         key[strspn(key, " \t")] != ';';
}

bool ValidValue(const char *value) { return value != nullptr && !HasLineBreak(value); }

std::string TrimValue(const char *value) {
  std::string trimmed = value;
  trimmed.erase(0, trimmed.find_first_not_of(" \t"));
  trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
  return trimmed;
}

// The file drops the blanks around a name when it is read back; so does
// every operation, or a name written with them could never be found again.
std::string TrimName(const char *name) { return TrimValue(name); }

// Applies edit to a fresh copy of the file and writes it back when edit
// reports a change. A missing file starts empty. An edit that changed one
// line alone and kept its length names it in keptLength (-1 otherwise):
// that line is written where it stands when the file allows it.
template <typename Edit>
bool EditProfile(const char *file, Edit edit, const long *keptLength = nullptr) {
  std::string path = ProfilePath(file);
  if (path.empty())
    return RefuseWrite(file, "no file named");
  ProfileDocument document;
  std::string failure;
  if (!LoadProfileForEdit(path, document, failure))
    return RefuseWrite(file, failure.c_str());
  if (!edit(document))
    return true;
  if (keptLength != nullptr && *keptLength >= 0 &&
      SaveLineInPlace(path, document, static_cast<size_t>(*keptLength)))
    return true;
  if (!SaveProfile(path, std::move(document), failure))
    return RefuseWrite(file, failure.c_str());
  return true;
}

} // namespace

size_t ReadProfileString(const char *file, const char *section, const char *key,
                         const char *defaultValue, char *buffer, size_t size) {
  const char *value = defaultValue;
  std::shared_ptr<const ProfileDocument> document;
  if (file != nullptr && section != nullptr && key != nullptr)
    document = LoadProfile(ProfilePath(file));
  if (document) {
    long line = document->FindKey(document->FindSection(TrimName(section)), TrimName(key));
    if (line >= 0)
      value = document->LineAt(static_cast<size_t>(line)).value.c_str();
  }
  CopyText(buffer, size, value);
  return size == 0 ? 0 : strlen(buffer);
}

size_t ListProfileKeys(const char *file, const char *section, char *buffer,
                       size_t size) {
  if (buffer == nullptr || size == 0)
    return 0;
  memset(buffer, 0, size < 2 ? size : 2);
  if (file == nullptr || section == nullptr || size < 2)
    return 0;
  std::shared_ptr<const ProfileDocument> document = LoadProfile(ProfilePath(file));
  long s = document ? document->FindSection(TrimName(section)) : -1;
  if (s < 0)
    return 0;
  // Room is kept for the zero byte that ends the whole list.
  size_t used = 0;
  for (size_t line : document->SectionAt(s).keyLines) {
    if (used >= size - 2)
      break;
    CopyText(buffer + used, size - 1 - used, document->LineAt(line).name.c_str());
    used += strlen(buffer + used) + 1;
  }
  buffer[used] = '\0';
  return used;
}

bool WriteProfileString(const char *file, const char *section, const char *key,
                        const char *value) {
  if (!ValidSection(section) || !ValidKey(key) || !ValidValue(value))
    return RefuseWrite(file, UNSTORABLE_TEXT);
  std::string sectionName = TrimName(section), keyName = TrimName(key);
  // A run's position changes a number of the same width at nearly every
  // step: that line alone is written, not the whole file.
  long keptLength = -1;
  return EditProfile(
      file,
      [&](ProfileDocument &document) {
        long line = document.FindKey(document.FindSection(sectionName), keyName);
        std::string trimmed = TrimValue(value);
        size_t oldLength = 0;
        if (line >= 0) {
          const ProfileLine &old = document.LineAt(static_cast<size_t>(line));
          if (old.value == trimmed)
            return false;
          oldLength = old.raw.size();
        }
        document.SetValue(sectionName, keyName, trimmed);
        if (line >= 0 && document.LineAt(static_cast<size_t>(line)).raw.size() == oldLength)
          keptLength = line;
        return true;
      },
      &keptLength);
}

bool ReplaceProfileSection(const char *file, const char *section, const char *const keys[],
                           const char *const values[], size_t count) {
  if (!ValidSection(section))
    return RefuseWrite(file, UNSTORABLE_TEXT);
  std::vector<std::pair<std::string, std::string>> entries;
  for (size_t i = 0; i < count; ++i) {
    if (!ValidKey(keys[i]) || !ValidValue(values[i]))
      return RefuseWrite(file, UNSTORABLE_TEXT);
    entries.emplace_back(TrimName(keys[i]), TrimValue(values[i]));
  }
  std::string sectionName = TrimName(section);
  return EditProfile(file, [&](ProfileDocument &document) {
    document.RemoveSection(sectionName);
    document.AppendSection(sectionName, entries);
    return true;
  });
}

bool DeleteProfileSection(const char *file, const char *section) {
  if (section == nullptr)
    return RefuseWrite(file, "no section named");
  return EditProfile(file, [&](ProfileDocument &document) {
    return document.RemoveSection(TrimName(section));
  });
}

bool DeleteProfileKey(const char *file, const char *section, const char *key) {
  if (section == nullptr || key == nullptr)
    return RefuseWrite(file, "no section or key named");
  return EditProfile(file, [&](ProfileDocument &document) {
    return document.RemoveKey(TrimName(section), TrimName(key));
  });
}

bool WriteWholeSettingsFile(const char *file, const void *data, size_t size) {
  std::string path = ProfilePath(file);
  if (path.empty())
    return RefuseWrite(file, "no file named");
  std::string failure;
  if (!CheckWritableTarget(path, failure) ||
      !ReplaceWholeFile(path, std::string(static_cast<const char *>(data), size), failure))
    return RefuseWrite(file, failure.c_str());
  return true;
}

void SetProfileWriteFailureHandler(ProfileWriteFailureHandler handler) {
  writeFailureHandler = handler;
}
