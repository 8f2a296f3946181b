// The recent-downloads file is the program's own, but a user may edit it
// and a copy killed while writing may leave a line half written. Any file
// gives rows that fit their buffer and are one line each; a download added
// after its last whole line is read back as the last row, with its name,
// size and site.
#include "config/recent_downloads.h"
#include "config/settings_files.h"
#include "dialogs/recent_rows.h"
#include "fuzz_support.h"
#include "platform/text/bounded_text.h"

#include <algorithm>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <vector>

namespace {

void Collect(const char *row, void *context) {
  static_cast<std::vector<std::string> *>(context)->push_back(row);
}

std::vector<std::string> Rows(const char *path) {
  std::vector<std::string> rows;
  ForEachRecentRow(path, Collect, &rows);
  for (const std::string &row : rows)
    FUZZ_CHECK(row.find('\n') == std::string::npos);
  return rows;
}

// Names and sites come from step records, which hold neither.
bool TravelsInALine(const std::string &text) {
  return text.size() == strlen(text.c_str()) && text.find_first_of("\t\n") == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = [] {
    std::string name = ScratchDir() + "/tavrolin.RCF";
    CopyText(szRecentFile, name.c_str());
    return name;
  }();
  FuzzedDataProvider input(data, size);
  int64_t listed = input.ConsumeIntegral<int64_t>();
  std::string name = input.ConsumeRandomLengthString(255);
  std::string site = input.ConsumeRandomLengthString(64);
  std::string text = input.ConsumeRemainingBytesAsString();
  WriteWholeFile(path, text.data(), text.size());

  // A line is a row only with two tabs, and a read is a line or a piece of
  // one: never more rows than tabs allow.
  std::vector<std::string> before = Rows(path.c_str());
  FUZZ_CHECK(before.size() * 2 <= static_cast<size_t>(std::count(text.begin(), text.end(), '\t')));

  AddRecentDownload(site.c_str(), name.c_str(), listed);
  std::vector<std::string> after = Rows(path.c_str());
  if (!TravelsInALine(name) || !TravelsInALine(site) || (!text.empty() && text.back() != '\n'))
    return 0;
  FUZZ_CHECK(after.size() == before.size() + 1);
  const std::string &row = after.back();
  // "MM/DD/YY HH:MM:SS name", tab, blanks and the size, tab, site.
  size_t sizeTab = row.find('\t');
  FUZZ_CHECK(sizeTab == 18 + name.size() && row.compare(18, name.size(), name) == 0);
  size_t siteTab = row.find('\t', sizeTab + 1);
  FUZZ_CHECK(siteTab != std::string::npos && row.substr(siteTab + 1) == site);
  std::string shown = row.substr(sizeTab + 1, siteTab - sizeTab - 1);
  FUZZ_CHECK(shown.substr(shown.find_first_not_of(' ')) == std::to_string(listed));
  return 0;
}
