// The options record: the whole content of the configuration file, 532
// bytes, numbers 16-bit little-endian, every byte scrambled with one fixed
// value. The setup program writes the same layout with the same value.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t OPTIONS_RECORD_SIZE = 532;

// The byte every stored byte is combined with (exclusive or). Changing it
// makes every existing configuration file unreadable.
constexpr unsigned char OPTIONS_SCRAMBLE = 0xA7;

struct OptionsRecord {
  char szUsername[64];
  char szLoginSite[64];
  char szMailHost[64];
  char szNewsHost[64];
  char szDownload[260];
  int16_t nDropCPS;
  int16_t nDropSeconds;
  int16_t nRetry;
  int16_t nRetryDelay;
  int16_t nTimeout;
  int16_t DropOnLow;
  int16_t Verbose;
  int16_t Backup;
};

extern OptionsRecord Options;

// Clears Options, then reads the first 532 bytes of file into it. A missing
// or short file leaves the missing bytes zero.
void ReadOptions(const char *file);

// Writes Options to file, replacing it. Returns false when the file could
// not be written; Options keeps its values either way.
bool WriteOptions(const char *file);

// The stored form of a record and back, scrambling included.
void EncodeOptions(const OptionsRecord &record, unsigned char stored[OPTIONS_RECORD_SIZE]);
void DecodeOptions(const unsigned char stored[OPTIONS_RECORD_SIZE], OptionsRecord &record);
