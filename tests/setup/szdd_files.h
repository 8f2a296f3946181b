// Small files in the shipped compressed format, made in the test: every
// byte stored as a literal, which any SZDD reader must accept.
#pragma once

#include <cstdint>
#include <string>

inline std::string Szdd(const std::string &content, char missingChar, char method = 'A') {
  std::string file("SZDD\x88\xF0\x27\x33", 8);
  file += method;
  file += missingChar;
  uint32_t length = static_cast<uint32_t>(content.size());
  for (int shift = 0; shift < 32; shift += 8)
    file += static_cast<char>((length >> shift) & 0xFF);
  for (size_t at = 0; at < content.size(); at += 8) {
    std::string group = content.substr(at, 8);
    file += static_cast<char>((1u << group.size()) - 1); // one bit per literal
    file += group;
  }
  return file;
}
