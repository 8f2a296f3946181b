// An options record that passes the configuration check, written as the
// configuration file of a program directory, for tests that run the
// program itself. Tests change what they need before writing it.
#pragma once

#include "config/options_record.h"
#include "platform/text/bounded_text.h"
#include "support/temp_dir.h"

#include <string>

inline OptionsRecord ConfiguredOptions(const std::string &downloadDir) {
  OptionsRecord options{};
  CopyText(options.szUsername, "tester");
  CopyText(options.szLoginSite, "example.org");
  CopyText(options.szMailHost, "127.0.0.1");
  CopyText(options.szNewsHost, "127.0.0.1");
  CopyText(options.szDownload, downloadDir.c_str());
  return options;
}

inline void WriteOptionsFile(const std::string &path, const OptionsRecord &options) {
  unsigned char stored[OPTIONS_RECORD_SIZE];
  EncodeOptions(options, stored);
  WriteFile(path, std::string(reinterpret_cast<char *>(stored), sizeof stored));
}
