// The pieces of the file list rows: padded sizes, dates, joined paths, and
// the month arithmetic of the file list manager.
#include "filelist/file_list_views.h"
#include "platform/tablestore/tablestore.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The encoder's status is not looked at, so callers must pass a real calendar date.
int32_t Day(int month, int day, int year) {
  int32_t date = 0;
  TableDateEncode(static_cast<int16_t>(month), static_cast<int16_t>(day),
                  static_cast<int16_t>(year), &date);
  return date;
}

// The padding is two spaces for each character short of eleven, the length of the smallest 32-bit
// number. 123 has three characters and gets 2 * (11 - 3) = 16 spaces; a minus sign counts as a
// character, so -1 gets 18.
TEST(FileListRows, SizesAreRightAlignedByTwoSpacesPerMissingDigit) {
  struct Case {
    int32_t size;
    int spaces;
  } cases[] = {{0, 20},          {7, 20},          {123, 16},         {-1, 18},
               {1000000000, 2}, {2147483647, 2}, {-2147483647 - 1, 0}};
  for (const Case &c : cases) {
    char text[32];
    FormatListedSize(c.size, text, sizeof text);
    EXPECT_EQ(text, std::string(c.spaces, ' ') + std::to_string(c.size)) << c.size;
  }
}

TEST(FileListRows, DatesAreMonthDayAndTwoDigitYear) {
  struct Case {
    int32_t date;
    const char *text;
  } cases[] = {{Day(3, 15, 1995), "03/15/95"}, {Day(12, 1, 2001), "12/01/01"},
               {Day(1, 9, 2000), "01/09/00"}};
  for (const Case &c : cases) {
    char text[16];
    FormatListedDate(c.date, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
}

TEST(FileListRows, PathsJoinWithOneSlash) {
  struct Case {
    const char *dir, *name, *path;
  } cases[] = {{"/", "readme", "/readme"},
               {"/pub", "readme", "/pub/readme"},
               {"/pub/", "readme", "/pub/readme"},
               {"", "readme", "/readme"}};
  for (const Case &c : cases) {
    char path[FILELIST_PATH_SIZE];
    JoinListedPath(c.dir, c.name, path, sizeof path);
    EXPECT_STREQ(path, c.path) << '"' << c.dir << '"';
  }
  // The widest directory and name are joined whole.
  std::string dir = "/" + std::string(254, 'd'), name(255, 'n');
  // Directory and name have 255 characters each, so with the slash the path is 511 long and needs
  // 512 bytes with its terminator.
  char path[FILELIST_PATH_SIZE];
  JoinListedPath(dir.c_str(), name.c_str(), path, sizeof path);
  EXPECT_EQ(path, dir + "/" + name);
}

// 26 months before March 1995 is two years back to March 1993, then two months more to January.
// The leap year 1996 lets the step from May 31 end on February 29 instead of 28.
TEST(FileListRows, MonthsBackKeepTheDayOrTakeTheLastOfAShorterMonth) {
  struct Case {
    int32_t from;
    int16_t months;
    int32_t to;
  } cases[] = {{Day(6, 30, 1995), 3, Day(3, 30, 1995)},
               {Day(5, 31, 1995), 3, Day(2, 28, 1995)},
               {Day(5, 31, 1996), 3, Day(2, 29, 1996)},
               {Day(1, 15, 1995), 1, Day(12, 15, 1994)},
               {Day(3, 1, 1995), 26, Day(1, 1, 1993)}};
  for (const Case &c : cases)
    EXPECT_EQ(MonthsBefore(c.from, c.months), c.to) << c.months;
}

} // namespace
