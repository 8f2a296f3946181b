// Settings files are text the user may edit by hand. Any file, then a round
// of writes and reads: every read answers within its buffer, a write that
// succeeds is read back as written, and no write changes another key.
#include "fuzz_support.h"
#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"

#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <vector>

namespace {

constexpr size_t VALUE_SIZE = 8192;

std::string Trimmed(const std::string &text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos)
    return "";
  return text.substr(begin, text.find_last_not_of(" \t") + 1 - begin);
}

bool SameName(const std::string &a, const std::string &b) {
  std::string x = Trimmed(a), y = Trimmed(b);
  return x.size() == y.size() && strncasecmp(x.c_str(), y.c_str(), x.size()) == 0;
}

std::string Read(const char *file, const std::string &section, const std::string &key) {
  char value[VALUE_SIZE];
  size_t length = ReadProfileString(file, section.c_str(), key.c_str(), "\x01", value, sizeof value);
  FUZZ_CHECK(length == strlen(value) && length < sizeof value);
  return value;
}

// Names short and from a small alphabet, so that the writes meet the
// sections and keys the file already has.
std::string Name(FuzzedDataProvider &input) {
  std::string name = input.ConsumeRandomLengthString(12);
  name.resize(strlen(name.c_str()));
  return name;
}

// The same text under a new inode, so the next read parses the file again.
void Reload(const std::string &path) {
  std::string text;
  if (FILE *in = fopen(path.c_str(), "rb")) {
    char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, in)) > 0)
      text.append(block, got);
    fclose(in);
  }
  std::string copy = path + ".copy";
  WriteWholeFile(copy, text.data(), text.size());
  FUZZ_CHECK(rename(copy.c_str(), path.c_str()) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = ScratchDir() + "/tavrolin.ini";
  const char *file = path.c_str();
  FuzzedDataProvider input(data, size);
  std::string text = input.ConsumeRandomLengthString(4096);
  WriteWholeFile(path, text.data(), text.size());

  while (input.remaining_bytes() > 0) {
    int operation = input.ConsumeIntegralInRange(0, 6);
    std::string section = Name(input), key = Name(input), value = Name(input);
    // A witness elsewhere in the file that only its own writes may change.
    std::string otherSection = Name(input), otherKey = Name(input);
    bool witnessHit = SameName(otherSection, section) && (operation != 0 || SameName(otherKey, key));
    std::string witness = Read(file, otherSection, otherKey);

    char keys[VALUE_SIZE];
    switch (operation) {
    case 0: {
      size_t used = ListProfileKeys(file, section.c_str(), keys, sizeof keys);
      FUZZ_CHECK(used < sizeof keys && keys[used] == '\0');
      break;
    }
    case 1:
      if (WriteProfileString(file, section.c_str(), key.c_str(), value.c_str()))
        FUZZ_CHECK(Read(file, section, key) == Trimmed(value));
      break;
    case 2:
      if (DeleteProfileSection(file, section.c_str())) {
        FUZZ_CHECK(Read(file, section, key) == "\x01");
        FUZZ_CHECK(ListProfileKeys(file, section.c_str(), keys, sizeof keys) == 0);
      }
      break;
    case 3:
      if (DeleteProfileKey(file, section.c_str(), key.c_str()))
        FUZZ_CHECK(Read(file, section, key) == "\x01");
      break;
    case 4: {
      const char *names[] = {key.c_str(), value.c_str()};
      const char *values[] = {value.c_str(), key.c_str()};
      if (ReplaceProfileSection(file, section.c_str(), names, values, 2)) {
        FUZZ_CHECK(Read(file, section, key) == Trimmed(value));
        if (!SameName(key, value))
          FUZZ_CHECK(Read(file, section, value) == Trimmed(key));
        size_t used = ListProfileKeys(file, section.c_str(), keys, sizeof keys);
        FUZZ_CHECK(used == strlen(keys) + 1 + strlen(keys + strlen(keys) + 1) + 1);
      }
      break;
    }
    case 5: {
      // The file read afresh from disk, as after a restart, says the same.
      std::string before = Read(file, section, key);
      size_t used = ListProfileKeys(file, section.c_str(), keys, sizeof keys);
      std::string listed(keys, used);
      Reload(path);
      FUZZ_CHECK(Read(file, section, key) == before);
      used = ListProfileKeys(file, section.c_str(), keys, sizeof keys);
      FUZZ_CHECK(std::string(keys, used) == listed);
      break;
    }
    default: {
      // A value read into a small buffer is cut, never overrun.
      char small[5];
      size_t length = ReadProfileString(file, section.c_str(), key.c_str(), "", small, sizeof small);
      FUZZ_CHECK(length < sizeof small && length == strlen(small));
      break;
    }
    }
    if (!witnessHit)
      FUZZ_CHECK(Read(file, otherSection, otherKey) == witness);
  }
  return 0;
}
