// Server replies, names from listings and settings reach the session log.
// Whatever they hold, a log line is one line of at most 255 characters,
// with no control character a terminal would obey (tab alone is kept).
#include "config/settings_files.h"
#include "fuzz_support.h"
#include "platform/text/bounded_text.h"
#include "session/session_log.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string file = ScratchDir() + "/tavrolin.log";
  CopyText(szLogFile, file.c_str());
  nLogThreshold = 0;
  std::string message(reinterpret_cast<const char *>(data), size);
  message.resize(strlen(message.c_str()));
  LogMessage(LOG_DETAIL, "\t\t%s", message.c_str());
  CloseLogFile();

  FILE *in = fopen(file.c_str(), "rb");
  FUZZ_CHECK(in != nullptr);
  std::string line;
  char block[1024];
  size_t got;
  while ((got = fread(block, 1, sizeof block, in)) > 0)
    line.append(block, got);
  fclose(in);
  remove(file.c_str());
  FUZZ_CHECK(!line.empty() && line.back() == '\n');
  line.pop_back();
  FUZZ_CHECK(line.size() <= 255);
  for (size_t i = 0; i < line.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    FUZZ_CHECK(c == '\t' || (c >= 0x20 && c != 0x7F));
    // The C1 controls in UTF-8 (U+0080 to U+009F) are shown, not written.
    if (c == 0xC2 && i + 1 < line.size())
      FUZZ_CHECK(static_cast<unsigned char>(line[i + 1]) < 0x80 ||
                 static_cast<unsigned char>(line[i + 1]) > 0x9F);
  }
  return 0;
}
