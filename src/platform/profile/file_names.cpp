// Case-insensitive lookup of file names, for the program's own files.
#include "platform/profile/file_names.h"
#include "platform/profile/profile_document.h"
#include "platform/text/bounded_text.h"

#include <cstdlib>
#include <filesystem>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lets unique_ptr close the directory on every return path; a null handle from a failed opendir
// never reaches closedir.
struct DirectoryCloser {
  void operator()(DIR *dir) const { closedir(dir); }
};

} // namespace

std::string ResolveFileCase(const std::string &path) {
  struct stat info;
  // lstat does not follow links, so a link whose target is gone still counts as existing and keeps
  // its name.
  if (path.empty() || lstat(path.c_str(), &info) == 0)
    return path;
  size_t slash = path.rfind('/');
  // The slash stays with the directory, so "/A.CFG" searches "/"; a bare name searches "." but is
  // returned without a prefix.
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string wanted = LowerAscii(slash == std::string::npos ? path : path.substr(slash + 1));
  std::unique_ptr<DIR, DirectoryCloser> dir(opendir(directory.c_str()));
  if (!dir)
    return path;
  std::string best;
  while (dirent *entry = readdir(dir.get())) {
    std::string name = entry->d_name;
    // readdir gives no fixed order, so the smallest name bytewise wins: "A.cfg" before "a.cfg".
    if (LowerAscii(name) == wanted && (best.empty() || name < best))
      best = name;
  }
  if (best.empty())
    return path;
  return slash == std::string::npos ? best : directory + best;
}

bool ResolveFileCase(const char *path, char *buffer, size_t size) {
  return CopyText(buffer, size, ResolveFileCase(std::string(path == nullptr ? "" : path)).c_str());
}

bool IsWritableDirectory(const char *directory) {
  struct stat info;
  // Creating or replacing entries needs search permission as well as write permission.
  return stat(directory, &info) == 0 && S_ISDIR(info.st_mode) &&
         access(directory, W_OK | X_OK) == 0;
}

void UserDataDirectory(char *buffer, size_t size) {
  const char *data = getenv("XDG_DATA_HOME");
  // A relative value is ignored, as it would depend on the working directory.
  if (data != nullptr && data[0] == '/') {
    FormatText(buffer, size, "%s/tavrolin", data);
    return;
  }
  const char *home = getenv("HOME");
  FormatText(buffer, size, "%s/.local/share/tavrolin", home != nullptr ? home : "");
}

bool ChosenDataDirectory(char *buffer, size_t size) {
  const char *chosen = getenv("TAVROLIN_DATA");
  if (chosen == nullptr || chosen[0] == '\0')
    return false;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(chosen, error);
  if (error)
    return false;
  // Dot segments are resolved by text alone, without following links: "/a/../b" becomes "/b". A
  // path too long for buffer also gives false.
  return CopyText(buffer, size, absolute.lexically_normal().string().c_str());
}
