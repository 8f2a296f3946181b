// Whatever a user's .netrc holds, the look-up keeps its promises: it ends,
// a password it finds ends inside the buffer it was given, and finding none
// leaves the buffer empty. The same text asked twice answers the same.
//
// An input is the host and the user asked for (each up to its first line
// end), the .netrc text after them, and the buffer's size in its last byte.
#include "config/netrc.h"
#include "fuzz_support.h"

#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

namespace {

constexpr size_t MOST_BUFFER = 128;

std::string TakeLine(FuzzedDataProvider &input) {
  std::string line;
  while (input.remaining_bytes() > 0) {
    char c = input.ConsumeBytesAsString(1)[0];
    if (c == '\n')
      break;
    line += c;
  }
  return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::string host = TakeLine(input);
  std::string user = TakeLine(input);
  size_t buffer = input.ConsumeIntegralInRange<size_t>(1, MOST_BUFFER);
  std::string text = input.ConsumeRemainingBytesAsString();

  // Guards around the buffer show a write past its end.
  std::vector<char> guarded(buffer + 16, '#');
  char *password = guarded.data() + 8;
  bool found = FindNetrcPassword(text.c_str(), host.c_str(), user.c_str(), password, buffer);
  for (size_t i = 0; i < 8; ++i) {
    FUZZ_CHECK(guarded[i] == '#');
    FUZZ_CHECK(guarded[8 + buffer + i] == '#');
  }
  FUZZ_CHECK(memchr(password, '\0', buffer) != nullptr);
  if (!found)
    FUZZ_CHECK(password[0] == '\0');
  else
    FUZZ_CHECK(text.find("machine") != std::string::npos || text.find("default") != std::string::npos);

  std::vector<char> again(buffer);
  FUZZ_CHECK(FindNetrcPassword(text.c_str(), host.c_str(), user.c_str(), again.data(), buffer) ==
             found);
  FUZZ_CHECK(strcmp(again.data(), password) == 0);
  return 0;
}
