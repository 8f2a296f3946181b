// A program directory of its own in /tmp for a benchmark that keeps a file
// list table: the settings names point into it, and it goes when done.
#pragma once

#include "config/settings_files.h"
#include "filelist/file_list.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

struct FileListDir {
  explicit FileListDir(const char *benchName) {
    std::string pattern = std::string("/tmp/") + benchName + ".XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
      abort();
    path = pattern;
    DeriveSettingsNames((path / "tavrolin").c_str());
  }
  ~FileListDir() {
    CloseFileList();
    std::filesystem::remove_all(path);
  }
  std::filesystem::path path;
};
