/*
 * Exercises text helpers that write into fixed buffers, compare without case and read numbers. A
 * buffer call is judged by two results together: the bool, which is false when text was cut, and
 * the terminated text left behind. The append and format checks build on what the previous call
 * left in the buffer, so their order matters.
 */
#include "platform/text/bounded_text.h"

#include <gtest/gtest.h>
#include <climits>
#include <cstring>

TEST(BoundedText, CopyCutsAtTheBufferAndAlwaysTerminates) {
  char buffer[6];
  // No zero byte is left in the buffer, so a terminator found later must come from CopyText.
  memset(buffer, 'x', sizeof buffer);
  EXPECT_TRUE(CopyText(buffer, "abcde"));
  EXPECT_STREQ(buffer, "abcde");
  EXPECT_FALSE(CopyText(buffer, "abcdefgh"));
  EXPECT_STREQ(buffer, "abcde");
  EXPECT_TRUE(CopyText(buffer, nullptr));
  EXPECT_STREQ(buffer, "");
}

TEST(BoundedText, CopyNStopsAtCountOrEnd) {
  char buffer[16];
  // Stopping at the count is no cut: three letters were asked for and all three fitted.
  EXPECT_TRUE(CopyTextN(buffer, sizeof buffer, "abcdef", 3));
  EXPECT_STREQ(buffer, "abc");
  EXPECT_TRUE(CopyTextN(buffer, sizeof buffer, "ab", 10));
  EXPECT_STREQ(buffer, "ab");
}

TEST(BoundedText, AppendAndFormatCutAtTheBuffer) {
  char buffer[8] = "abc";
  EXPECT_TRUE(AppendText(buffer, "de"));
  // Seven characters fit beside the terminator and five are in use, so only "fg" is added.
  EXPECT_FALSE(AppendText(buffer, "fghij"));
  EXPECT_STREQ(buffer, "abcdefg");
  EXPECT_FALSE(FormatText(buffer, "%d-%s", 12345, "long"));
  EXPECT_STREQ(buffer, "12345-l");
  EXPECT_TRUE(FormatText(buffer, "%02d", 7));
  EXPECT_FALSE(AppendFormat(buffer, sizeof buffer, "%s", "123456"));
  EXPECT_STREQ(buffer, "0712345");
}

TEST(BoundedText, ZeroSizedBufferIsNeverWritten) {
  char guard = 'g';
  EXPECT_FALSE(CopyText(&guard, 0, "a"));
  EXPECT_FALSE(FormatText(&guard, 0, "%s", "a"));
  EXPECT_EQ(guard, 'g');
}

#include "platform/text/text_compare.h"

TEST(TextCompare, IgnoresTheCaseOfAsciiLettersOnly) {
  EXPECT_TRUE(EqualNoCase("Download", "dOWNLOAD"));
  EXPECT_FALSE(EqualNoCase("Download", "Downloads"));
  EXPECT_FALSE(EqualNoCase("\xC4", "\xE4")); // not ASCII letters
  EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
  EXPECT_GT(CompareNoCase("b", "A"), 0);
}

#include "platform/text/text_numbers.h"

// Out-of-range values stop at the nearest limit of the result type, and a blank after the sign
// ends the reading with 0.
TEST(TextNumbers, ReadLikeTheRunTimeConversionWithinTheirRange) {
  struct Case {
    const char *text;
    long asLong;
    int16_t asShort;
  } cases[] = {{"30s", 30, 30},           {"abc", 0, 0},        {"  -12", -12, -12},
               {"+7", 7, 7},              {"", 0, 0},           {"40000", 40000, 32767},
               {"-40000", -40000, -32768}, {"99999999999999999999", LONG_MAX, 32767},
               {"- 5", 0, 0}};
  for (const Case &c : cases) {
    EXPECT_EQ(TextToLong(c.text), c.asLong) << c.text;
    EXPECT_EQ(TextToInt16(c.text), c.asShort) << c.text;
  }
}
