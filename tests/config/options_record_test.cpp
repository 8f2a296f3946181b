/*
 * Checks the stored form of the options record and how it is read back from whole, short, long and
 * missing files. EncodeOptions and DecodeOptions convert between the struct and a scrambled byte
 * array of fixed size; WriteOptions and ReadOptions move the global Options to and from a file in
 * that form. Tests fill Options first, so that what a read leaves there can be told from what was
 * there before.
 */
#include "config/options_record.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <cstring>

#include "platform/text/bounded_text.h"

namespace {

OptionsRecord SampleRecord() {
  OptionsRecord record;
  // Clears padding and unset fields too, so no stray bytes get into the record.
  memset(&record, 0, sizeof record);
  CopyText(record.szUsername, "joe");
  CopyText(record.szLoginSite, "example.net");
  CopyText(record.szMailHost, "127.0.0.3");
  CopyText(record.szNewsHost, "127.0.0.4");
  CopyText(record.szDownload, "/home/joe/Downloads");
  record.nDropCPS = 200;
  record.nDropSeconds = 90;
  record.nRetry = 3;
  record.nRetryDelay = 2;
  record.nTimeout = -2; // stored as 0xFFFE: the sign survives
  record.DropOnLow = 1;
  record.Verbose = 0;
  record.Backup = 1;
  return record;
}

} // namespace

TEST(OptionsRecord, StoredLayoutIsFixedLittleEndianAndScrambled) {
  unsigned char stored[OPTIONS_RECORD_SIZE];
  EncodeOptions(SampleRecord(), stored);
  // XOR with the same value undoes the scrambling.
  auto plain = [&](size_t at) { return stored[at] ^ OPTIONS_SCRAMBLE; };
  EXPECT_EQ(plain(0), 'j');
  EXPECT_EQ(plain(64), 'e');
  EXPECT_EQ(plain(128), '1');
  EXPECT_EQ(plain(256), '/');
  // Numbers follow the texts, two bytes each with the low byte first. The download directory
  // starts at 256 and takes 260 bytes, so they begin at 516: 200 is stored as 200, 0. The timeout
  // of -2 is 0xFFFE and gives 0xFE, 0xFF at 524.
  EXPECT_EQ(plain(516), 200);
  EXPECT_EQ(plain(517), 0);
  EXPECT_EQ(plain(518), 90);
  EXPECT_EQ(plain(524), 0xFE);
  EXPECT_EQ(plain(525), 0xFF);
  EXPECT_EQ(plain(530), 1);
}

TEST(OptionsRecord, WriteThenReadGivesTheSameRecordAndTheSameBytes) {
  TempDir dir;
  std::string file = dir / "tavrolin.cfg";
  Options = SampleRecord();
  ASSERT_TRUE(WriteOptions(file.c_str()));
  std::string first = ReadFile(file);
  EXPECT_EQ(first.size(), OPTIONS_RECORD_SIZE);
  ReadOptions(file.c_str());
  EXPECT_STREQ(Options.szDownload, "/home/joe/Downloads");
  EXPECT_EQ(Options.nTimeout, -2);
  EXPECT_EQ(Options.nDropCPS, 200);
  ASSERT_TRUE(WriteOptions(file.c_str()));
  // Writing what was read must reproduce the file byte for byte, so nothing is lost or changed in
  // the round trip.
  EXPECT_EQ(ReadFile(file), first);
}

TEST(OptionsRecord, MissingShortAndLongFiles) {
  TempDir dir;
  Options = SampleRecord();
  ReadOptions((dir / "missing.cfg").c_str());
  OptionsRecord zero;
  memset(&zero, 0, sizeof zero);
  // A missing file clears the sample values instead of leaving them in place.
  EXPECT_EQ(memcmp(&Options, &zero, sizeof zero), 0);

  unsigned char stored[OPTIONS_RECORD_SIZE];
  EncodeOptions(SampleRecord(), stored);
  std::string bytes(reinterpret_cast<char *>(stored), sizeof stored);
  WriteFile(dir / "long.cfg", bytes + "trailing junk");
  ReadOptions((dir / "long.cfg").c_str());
  EXPECT_STREQ(Options.szUsername, "joe");
  EXPECT_EQ(Options.Backup, 1);

  // A file cut inside the numbers: what is missing reads as zero.
  WriteFile(dir / "short.cfg", bytes.substr(0, 520));
  // The 520 bytes end just after nDropSeconds at 518 and 519. Later numbers must be zero after
  // unscrambling; zero bytes filled in before it would come out as the scramble value.
  ReadOptions((dir / "short.cfg").c_str());
  EXPECT_STREQ(Options.szDownload, "/home/joe/Downloads");
  EXPECT_EQ(Options.nDropSeconds, 90);
  EXPECT_EQ(Options.nRetry, 0);
  EXPECT_EQ(Options.Backup, 0);
}

TEST(OptionsRecord, ATextFillingItsFieldIsCutNotRunOn) {
  unsigned char stored[OPTIONS_RECORD_SIZE];
  // Every byte decodes to "x", so no field has a terminator of its own. Decoding must end each
  // text inside its field: 63 of 64 characters, 259 of 260.
  memset(stored, 'x' ^ OPTIONS_SCRAMBLE, sizeof stored);
  DecodeOptions(stored, Options);
  EXPECT_EQ(strlen(Options.szUsername), 63u);
  EXPECT_EQ(strlen(Options.szDownload), 259u);
}

TEST(OptionsRecord, AnUnwritableFileIsReportedAndTheRecordKept) {
  TempDir dir;
  Options = SampleRecord();
  EXPECT_FALSE(WriteOptions((dir / "no/such/dir.cfg").c_str()));
  EXPECT_STREQ(Options.szUsername, "joe");
}
