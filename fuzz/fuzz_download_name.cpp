// A download's remote name comes from a step record or a server's listing.
// Whatever it is, the local name is a short name of the download directory
// itself (never a path that leads out of it) and names no existing file.
#include "fuzz_support.h"
#include "session/ftp_steps.h"

#include <cstring>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string directory = [] {
    std::string made = ScratchDir() + "/downloads";
    std::filesystem::create_directory(made);
    return made;
  }();
  std::string remoteName(reinterpret_cast<const char *>(data), size);
  remoteName.resize(strlen(remoteName.c_str()));
  char path[DOWNLOAD_PATH_SIZE];
  char localName[DOWNLOAD_NAME_SIZE];
  if (!BuildDownloadPath(directory.c_str(), remoteName.c_str(), path, localName))
    return 0;
  FUZZ_CHECK(localName[0] != '\0' && strlen(localName) <= 12);
  FUZZ_CHECK(strchr(localName, '/') == nullptr && strcmp(localName, ".") != 0 &&
             strcmp(localName, "..") != 0);
  FUZZ_CHECK(directory + "/" + localName == path);
  std::error_code error;
  FUZZ_CHECK(!std::filesystem::exists(path, error));
  // The name is taken now, as after a download; the directory is emptied
  // now and then so that it stays small.
  WriteWholeFile(path, "", 0);
  static int downloads = 0;
  if (++downloads % 200 == 0) {
    std::filesystem::remove_all(directory, error);
    std::filesystem::create_directory(directory, error);
  }
  return 0;
}
