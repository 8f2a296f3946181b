// The messages of a session log file, without their time stamps.
#pragma once

#include "support/temp_dir.h"

#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> LogMessagesIn(const std::string &logFile) {
  std::vector<std::string> messages;
  std::istringstream lines(ReadFile(logFile));
  for (std::string line; std::getline(lines, line);)
    messages.push_back(line.substr(line.find(" - ") + 3));
  return messages;
}
