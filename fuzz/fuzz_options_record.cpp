// The configuration file holds the options record; any file of any length
// may stand in its place. Decoding must stay inside the record, end every
// text inside its field, and decode what it encodes back to the same values.
#include "config/options_record.h"
#include "fuzz_support.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string file = ScratchDir() + "/tavrolin.cfg";
  WriteWholeFile(file, data, size);
  ReadOptions(file.c_str());
  for (const char *text : {Options.szUsername, Options.szLoginSite, Options.szMailHost,
                           Options.szNewsHost})
    FUZZ_CHECK(strnlen(text, 64) < 64);
  FUZZ_CHECK(strnlen(Options.szDownload, 260) < 260);
  if (size == 0)
    FUZZ_CHECK(Options.szUsername[0] == '\0' && Options.nTimeout == 0);

  OptionsRecord read = Options;
  FUZZ_CHECK(WriteOptions(file.c_str()));
  ReadOptions(file.c_str());
  FUZZ_CHECK(memcmp(&read, &Options, sizeof Options) == 0);

  unsigned char stored[OPTIONS_RECORD_SIZE];
  EncodeOptions(read, stored);
  OptionsRecord decoded;
  DecodeOptions(stored, decoded);
  FUZZ_CHECK(memcmp(&read, &decoded, sizeof decoded) == 0);
  return 0;
}
