// Temporary files created with an unguessable name and O_EXCL, so a file or
// link someone placed in a shared temporary directory is never written to.
#include "platform/profile/temp_files.h"

#include "platform/text/bounded_text.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

bool CreateTemporaryFile(const char *directory, const char *prefix, char *buffer, size_t size) {
  CopyText(buffer, size, "");
  std::string pattern = std::string(directory) + "/" + prefix + "XXXXXX";
  if (pattern.size() >= size)
    return false;
  int fd = mkstemp(pattern.data());
  if (fd < 0)
    return false;
  close(fd);
  return CopyText(buffer, size, pattern.c_str());
}

namespace {

// Only the pattern mkstemp fills in: a file the user named alike stays.
bool MadeWithPrefix(const std::string &name, const char *prefix) {
  size_t length = strlen(prefix);
  if (name.size() != length + 6 || name.compare(0, length, prefix) != 0)
    return false;
  for (size_t i = length; i < name.size(); ++i)
    if (!isalnum(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

} // namespace

int RemoveTemporaryFiles(const char *directory, const char *prefix) {
  namespace fs = std::filesystem;
  std::error_code error;
  int removed = 0;
  for (const fs::directory_entry &entry : fs::directory_iterator(directory, error)) {
    std::error_code ignored;
    if (MadeWithPrefix(entry.path().filename().string(), prefix) &&
        entry.is_regular_file(ignored) && !entry.is_symlink(ignored) &&
        fs::remove(entry.path(), ignored))
      ++removed;
  }
  return removed;
}
