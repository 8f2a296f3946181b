// Step records come from the main settings file, which the user may edit by
// hand: splitting and describing any line stays inside its buffers.
#include "config/agenda_steps.h"
#include "config/options_record.h"
#include "fuzz_support.h"
#include "platform/text/bounded_text.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string whole(reinterpret_cast<const char *>(data), size);
  whole.resize(strlen(whole.c_str()));
  // The session engine reads records into 256-byte buffers; the step editor
  // holds them whole. Both are tried.
  char record[STEP_RECORD_SIZE];
  CopyText(record, whole.c_str());

  for (const char *text : {whole.c_str(), static_cast<const char *>(record)}) {
    for (int n = 0; n < 6; ++n) {
      char site[STEP_SITE_SIZE];
      char command[STEP_COMMAND_SIZE];
      char argument[STEP_ARGUMENT_SIZE];
      char tiny[2];
      bool more = GetStepField(text, n, site);
      FUZZ_CHECK(GetStepField(text, n, command) == more);
      FUZZ_CHECK(GetStepField(text, n, argument) == more);
      FUZZ_CHECK(GetStepField(text, n, tiny) == more);
      FUZZ_CHECK(strchr(argument, ',') == nullptr);
      FUZZ_CHECK(strncmp(site, argument, strlen(site)) == 0 || n != 0);
    }
    char description[STEP_DESCRIPTION_SIZE];
    char small[40];
    bool described = DescribeStep(text, description);
    FUZZ_CHECK(DescribeStep(text, small) == described);
    FUZZ_CHECK(described || strcmp(description, "Undefined") == 0);
  }
  return 0;
}
