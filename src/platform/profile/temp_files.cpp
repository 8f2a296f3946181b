// Temporary files created with an unguessable name and O_EXCL, so a file or
// link someone placed in a shared temporary directory is never written to.
#include "platform/profile/temp_files.h"

#include "platform/text/bounded_text.h"

#include <cstdlib>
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
