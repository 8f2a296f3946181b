// Reading and writing the options record in its fixed stored layout,
// whatever the host's struct packing and byte order.
#include "config/options_record.h"
#include "config/stdio_file.h"
#include "platform/profile/profile.h"

#include <cstring>

OptionsRecord Options;

namespace {

// The texts are stored first, in field order; the numbers follow.
constexpr size_t NUMBERS_OFFSET = 516;

int16_t OptionsRecord::*const kNumbers[] = {
    &OptionsRecord::nDropCPS,  &OptionsRecord::nDropSeconds, &OptionsRecord::nRetry,
    &OptionsRecord::nRetryDelay, &OptionsRecord::nTimeout,   &OptionsRecord::DropOnLow,
    &OptionsRecord::Verbose,   &OptionsRecord::Backup};

char *TextAt(OptionsRecord &record, size_t index) {
  char *texts[] = {record.szUsername, record.szLoginSite, record.szMailHost,
                   record.szNewsHost, record.szDownload};
  return texts[index];
}

constexpr size_t kTextOffsets[] = {0, 64, 128, 192, 256};
constexpr size_t kTextWidths[] = {64, 64, 64, 64, 260};

} // namespace

void EncodeOptions(const OptionsRecord &record, unsigned char stored[OPTIONS_RECORD_SIZE]) {
  OptionsRecord copy = record;
  for (size_t i = 0; i < 5; ++i)
    memcpy(stored + kTextOffsets[i], TextAt(copy, i), kTextWidths[i]);
  for (size_t i = 0; i < 8; ++i) {
    uint16_t value = static_cast<uint16_t>(record.*kNumbers[i]);
    stored[NUMBERS_OFFSET + 2 * i] = static_cast<unsigned char>(value & 0xFF);
    stored[NUMBERS_OFFSET + 2 * i + 1] = static_cast<unsigned char>(value >> 8);
  }
  for (size_t i = 0; i < OPTIONS_RECORD_SIZE; ++i)
    stored[i] ^= OPTIONS_SCRAMBLE;
}

void DecodeOptions(const unsigned char stored[OPTIONS_RECORD_SIZE], OptionsRecord &record) {
  unsigned char plain[OPTIONS_RECORD_SIZE];
  for (size_t i = 0; i < OPTIONS_RECORD_SIZE; ++i)
    plain[i] = stored[i] ^ OPTIONS_SCRAMBLE;
  for (size_t i = 0; i < 5; ++i) {
    char *text = TextAt(record, i);
    memcpy(text, plain + kTextOffsets[i], kTextWidths[i]);
    // A text that fills its whole field would run into the next one.
    text[kTextWidths[i] - 1] = '\0';
  }
  for (size_t i = 0; i < 8; ++i) {
    uint16_t value = static_cast<uint16_t>(plain[NUMBERS_OFFSET + 2 * i] |
                                           plain[NUMBERS_OFFSET + 2 * i + 1] << 8);
    record.*kNumbers[i] = static_cast<int16_t>(value);
  }
}

void ReadOptions(const char *file) {
  memset(&Options, 0, sizeof Options);
  StdioFile in(fopen(file, "rb"));
  if (!in)
    return;
  // A missing tail reads as zero bytes, which unscramble to the fixed value:
  // start from the stored form of an all-zero record instead.
  unsigned char stored[OPTIONS_RECORD_SIZE];
  memset(stored, OPTIONS_SCRAMBLE, sizeof stored);
  if (fread(stored, 1, sizeof stored, in.get()) == 0)
    return;
  DecodeOptions(stored, Options);
}

bool WriteOptions(const char *file) {
  unsigned char stored[OPTIONS_RECORD_SIZE];
  EncodeOptions(Options, stored);
  // Replaced in one step: a copy killed while writing must not leave a
  // short record, which the next start would read as missing settings.
  return WriteWholeSettingsFile(file, stored, sizeof stored);
}
