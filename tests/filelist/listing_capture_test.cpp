/*
 * Feeds directory listings to the capture code and compares what ends up in the file list table. A
 * test writes a listing to a temporary file or names a recorded one, captures it for ftp.site
 * /pub, and reads that directory back through InPub. Entries put in beforehand with Store carry a
 * 1995 date, so they can be told from captured ones, and they show whether a capture replaced the
 * old content or left it alone. Expected entries stand in key order, directories before files, and
 * not in the order of the listing.
 */
#include "file_list_fixture.h"

#include "config/program_state.h"
#include "filelist/listing_capture.h"

#include <ctime>
#include <filesystem>

namespace {

// Both helpers are tied to one site and directory, so a test can store entries elsewhere and see
// that a capture leaves them alone.
class ListingCapture : public FileListTest {
protected:
  // Captures text as the listing of ftp.site /pub.
  void Capture(const std::string &text) {
    WriteFile(dir / "listing", text);
    CaptureListing("ftp.site", "/pub", (dir / "listing").c_str());
  }
  // The stored entries of ftp.site /pub, as "type name size date".
  static Entries InPub() {
    Entries entries;
    // The space that ends the prefix keeps /pub/sub out. The prefix is 14 characters long, which
    // is where the cut below begins.
    for (const std::string &entry : Stored())
      if (entry.starts_with("ftp.site /pub "))
        entries.push_back(entry.substr(14));
    return entries;
  }
};

struct Today {
  int month, day, year;
};

Today TakeToday() {
  time_t clock = time(nullptr);
  tm now = *localtime(&clock);
  // The C library counts months from 0 and years from 1900; the expected dates need calendar
  // numbers.
  return {now.tm_mon + 1, now.tm_mday, now.tm_year + 1900};
}

// The year ls -l leaves out: this year unless the date is still to come.
std::string RecentDate(int month, int day) {
  Today today = TakeToday();
  // Today itself is not later, so it keeps this year. On 10 March, 16 December is still to come
  // and gets last year's number, while 9 March gets this year's.
  bool later = month > today.month || (month == today.month && day > today.day);
  char text[16];
  FormatText(text, "%04d-%02d-%02d", later ? today.year - 1 : today.year, month, day);
  return text;
}

// A link line whose target makes it exactly length characters long.
std::string LongLinkLine(size_t length) {
  std::string line = "lrwxrwxrwx 1 0 0 7 Mar 04 2019 bin -> /very/long/";
  // The fixed part is 49 characters long, so a length of 600 adds 551 letters. A length below 49
  // would wrap around in the unsigned subtraction. The newline is not counted.
  return line + std::string(length - line.size(), 't') + "\n";
}

// Most cases place a line the capture must refuse beside one it must keep, so a failure shows
// whether a line was lost or the reading went out of step. A device line differs from other
// refused lines: it ends the capture, so "a" before it is stored and "b" after it is not. In the
// 64 KiB case the name starts after 65530 characters, so only six of its twenty letters lie in the
// first 65536, and storing those six would invent a file.
TEST_F(ListingCapture, ListingLines) {
  // Exactly as long as the name field allows; one more character makes the capture skip the line
  // instead of cutting the name.
  const std::string name255(255, 'n');
  // Placed around oversized and unreadable lines to show that reading goes on at the next real
  // line start and not somewhere inside the long line.
  const std::string normal = "-rw-r--r-- 1 o g 1 Jan 3 1994 normal\n";
  struct Case {
    const char *name;
    // A std::string, because some listings hold a zero byte. Those are built with an explicit
    // length, since building from a plain literal would stop at the zero: 38 counts the whole line
    // with its newline.
    std::string listing;
    Entries stored;
  } cases[] = {
      {"the summary line is skipped",
       "total 12\n-rw-r--r-- 1 own grp 5 Jan 3 1994 a.txt\n", {"F a.txt 5 1994-01-03"}},
      {"a directory", "drwxr-xr-x 2 own grp 512 Jan 3 1994 pub\n", {"D pub 512 1994-01-03"}},
      {"dot entries and names beginning with two dots are never stored",
       "drwxr-xr-x 2 o g 1 Jan 3 1994 .\ndrwxr-xr-x 2 o g 1 Jan 3 1994 ..\n"
       "-rw-r--r-- 1 o g 1 Jan 3 1994 ..hidden\n-rw-r--r-- 1 o g 1 Jan 3 1994 .profile\n",
       {"F .profile 1 1994-01-03"}},
      {"a directory its owner cannot read is skipped, a file is not",
       "d-wx------ 2 own grp 512 Jan 3 1994 secret\n--w------- 1 own grp 9 Jan 3 1994 drop\n",
       {"F drop 9 1994-01-03"}},
      {"a symbolic link is a directory named before the arrow",
       "lrwxrwxrwx 1 own grp 7 May 5 1995 bin -> usr/bin\n", {"D bin 7 1995-05-05"}},
      {"a socket is a file", "srwxrwxrwx 1 own grp 0 May 5 1995 sock\n",
       {"F sock 0 1995-05-05"}},
      {"a device line ends the capture",
       "-rw-r--r-- 1 o g 1 Jan 3 1994 a\ncrw-rw-rw- 1 own grp 1, 3 Jan 1 1995 null\n"
       "-rw-r--r-- 1 o g 1 Jan 3 1994 b\n",
       {"F a 1 1994-01-03"}},
      {"the layout of Windows servers",
       "01-02-95  10:00AM       <DIR>          pub\r\n01-05-24  10:30AM   1234 read me.txt\r\n"
       "12-31-2024  22:10       5000000000 dvd.iso\r\n",
       {"D pub 0 1995-01-02", "F dvd.iso 5000000000 2024-12-31", "F read me.txt 1234 2024-01-05"}},
      {"lines of the Windows layout that do not parse are skipped",
       "13-45-24  10:30AM  12 baddate\n01-05-24  10:30AM  12k badsize\n01-05-24  12 noclock\n"
       "01-05-24  10:30AM  12\n",
       {}},
      {"a name keeps its inner spaces, one or several",
       "-rw-r--r-- 1 own grp 2 Mar 4 2019 release notes.txt\n"
       "-rw-r--r-- 1 own grp 3 Mar 4 2019 release plan.txt\n"
       "-rw-r--r-- 1 own grp 4 Mar 4 2019 two  spaces   three\n",
       {"F release notes.txt 2 2019-03-04", "F release plan.txt 3 2019-03-04",
        "F two  spaces   three 4 2019-03-04"}},
      {"a trailing space is part of the name, the line end is not",
       "-rw-r--r-- 1 own grp 2 Mar 4 2019 spaced \r\n-rw-r--r-- 1 own grp 3 Mar 4 2019 crlf\r\n",
       {"F crlf 3 2019-03-04", "F spaced  2 2019-03-04"}},
      {"blanks between the date and the name are not part of it",
       "-rw-r--r-- 1 own grp 2 Mar 4  2019   \tname\n", {"F name 2 2019-03-04"}},
      {"a link's name ends at its arrow, whatever its target holds",
       "lrwxrwxrwx 1 own grp 7 May 5 1995 my docs -> /home/me/My Documents\n",
       {"D my docs 7 1995-05-05"}},
      {"an arrow in a file's name is part of the name",
       "-rw-r--r-- 1 own grp 2 Mar 4 2019 a -> b.txt\n", {"F a -> b.txt 2 2019-03-04"}},
      {"a line that ends at its date has no name",
       "-rw-r--r-- 1 own grp 2 Mar 4 2019   \n", {}},
      {"a line without its group column is skipped",
       "-rw-r--r-- 1 own 5 Jan 3 1994 a.txt\n", {}},
      {"month names match exactly", "-rw-r--r-- 1 own grp 5 jan 3 1994 a.txt\n", {}},
      {"a day the month does not have skips the line",
       "-rw-r--r-- 1 o g 5 Feb 30 1994 a\n-rw-r--r-- 1 o g 5 Feb 29 1996 b\n",
       {"F b 5 1996-02-29"}},
      {"years keep all four digits",
       "-rw-r--r-- 1 o g 1 Dec 31 1999 old\n-rw-r--r-- 1 o g 1 Jan 1 2001 new\n"
       "-rw-r--r-- 1 o g 1 Jan 1 1970 epoch\n",
       {"F epoch 1 1970-01-01", "F new 1 2001-01-01", "F old 1 1999-12-31"}},
      {"sizes past 32 bits are stored exactly",
       "-rw-r--r-- 1 o g 5000000000 Jan 3 2024 dvd.iso\n-rw-r--r-- 1 o g 3221225472 Jan 3 2024 "
       "3gib.img\n",
       {"F 3gib.img 3221225472 2024-01-03", "F dvd.iso 5000000000 2024-01-03"}},
      {"a name listed twice keeps its first line",
       "-rw-r--r-- 1 o g 1 Jan 3 1994 twice\n-rw-r--r-- 1 o g 2 Jan 3 1994 twice\n",
       {"F twice 1 1994-01-03"}},
      {"a name that fills its field is kept whole, a longer one is skipped",
       "-rw-r--r-- 1 o g 1 Jan 3 1994 " + name255 + "\n-rw-r--r-- 1 o g 1 Jan 3 1994 " +
           name255 + "x\n",
       {"F " + name255 + " 1 1994-01-03"}},
      {"a long line is one line: what follows its date is all its name",
       "-rw-r--r-- 1 o g 1 Jan 3 1994 a" + std::string(600, ' ') +
           "-rw-r--r-- 1 o g 1 Jan 3 1994 b\n-rw-r--r-- 1 o g 1 Jan 3 1994 c",
       {"F c 1 1994-01-03"}},
      {"a link with a target 600 characters long", LongLinkLine(600) + normal,
       {"D bin 7 2019-03-04", "F normal 1 1994-01-03"}},
      {"a link with a target 5000 characters long, and the line after it",
       normal + LongLinkLine(5000) + "-rw-r--r-- 1 o g 2 Feb 4 1995 after\n",
       {"D bin 7 2019-03-04", "F after 2 1995-02-04", "F normal 1 1994-01-03"}},
      {"a link with a target past the first 64 KiB of its line",
       LongLinkLine(100000) + normal, {"D bin 7 2019-03-04", "F normal 1 1994-01-03"}},
      {"a name reaching past the first 64 KiB of its line is not stored cut",
       "-rw-r--r-- 1 " + std::string(65501, 'o') + " g 1 Jan 3 1994 " +
           std::string(20, 'n') + "\n" + normal,
       {"F normal 1 1994-01-03"}},
      {"a zero byte makes its line unreadable, never a name cut at it",
       std::string("-rw-r--r-- 1 o g 1 Jan 3 1994 a\0b c d\n", 38) + normal,
       {"F normal 1 1994-01-03"}},
      {"a name too long for its field skips its line only",
       "-rw-r--r-- 1 o g 1 Jan 3 1994 " + std::string(600, 'n') + "\n" + normal,
       {"F normal 1 1994-01-03"}},
  };
  for (const Case &c : cases) {
    // Gives every case an old entry to replace. The cases that expect nothing thereby show that a
    // readable listing without a usable line still empties the directory.
    Store("ftp.site", "/pub", "F", "old.txt", 1);
    Capture(c.listing);
    EXPECT_EQ(InPub(), c.stored) << c.name;
    // Starts the next case from an empty directory even when this capture failed, since a leftover
    // old.txt would make the next Store break the key.
    DeleteDirEntries("ftp.site", "/pub");
  }
  EXPECT_TRUE(driver.Boxes().empty());
}

// Storing and using a name are separate matters: the table keeps these names unchanged, and
// NameFitsStep tells which of them a step cannot carry. A comma, for one, separates the fields of
// a step.
TEST_F(ListingCapture, NamesThatCannotTravelInAStepAreStoredAsListedAndTold) {
  Capture("-rw-r--r-- 1 o g 1 Jan 3 1994 a,b.txt\n-rw-r--r-- 1 o g 2 Jan 3 1994 tab\there\n"
          "-rw-r--r-- 1 o g 3 Jan 3 1994 semi;colon\n-rw-r--r-- 1 o g 4 Jan 3 1994 plain name\n");
  EXPECT_EQ(InPub(), (Entries{"F a,b.txt 1 1994-01-03", "F plain name 4 1994-01-03",
                              "F semi;colon 3 1994-01-03", "F tab\there 2 1994-01-03"}));
  // A line break cannot arrive inside a listed name, because it ends the line, so the function is
  // asked directly.
  struct Case {
    const char *name;
    bool fits;
  } cases[] = {{"plain name", true}, {"a,b.txt", false}, {"tab\there", false},
               {"semi;colon", false}, {"line\nbreak", false}, {"carriage\rreturn", false}};
  for (const Case &c : cases)
    EXPECT_EQ(NameFitsStep(c.name), c.fits) << c.name;
}

// The facts may come in any order and in any letter case, and a directory without a size is stored
// with 0. One space separates the facts from the name and the rest belongs to the name, so "read
// me.txt " keeps its trailing space and two spaces stand before 1234. The day is taken from the
// time as written, without a shift to local time: 23:59:59 on December 31 stays December 31.
TEST_F(ListingCapture, MachineReadableListings) {
  struct Case {
    const char *name;
    std::string listing;
    Entries stored;
  } cases[] = {
      {"files, directories and links with exact sizes and UTC days",
       "type=cdir;modify=20240105103000; .\r\n"
       "type=pdir;modify=20240105103000; ..\r\n"
       "type=file;size=5000000000;modify=20241231235959.123; dvd.iso\r\n"
       "Type=Dir;Modify=19950102100000;Perm=el; pub\r\n"
       "modify=20240105103000;size=1234;type=file;unix.mode=0644; read me.txt \r\n"
       "type=OS.unix=slink:/usr/bin;size=7;modify=19950505000000; bin\r\n",
       {"D bin 7 1995-05-05", "D pub 0 1995-01-02", "F dvd.iso 5000000000 2024-12-31",
        "F read me.txt  1234 2024-01-05"}},
      {"lines without a type this table keeps, or without facts, are skipped",
       "type=OS.unix=chr-1/3;modify=19950101000000; null\r\nno-facts-here\r\n"
       "size=5;modify=19950101000000; untyped\r\n",
       {}},
      {"a zero byte in a name makes its line unreadable",
       std::string("type=file;size=1;modify=19950101000000; a\0b\r\n", 45) +
           "type=file;size=2;modify=19950101000000; whole\r\n",
       {"F whole 2 1995-01-01"}},
  };
  // The same steps as for ls listings, written out here because Capture calls the other parser.
  for (const Case &c : cases) {
    Store("ftp.site", "/pub", "F", "old.txt", 1);
    WriteFile(dir / "listing", c.listing);
    CaptureMachineListing("ftp.site", "/pub", (dir / "listing").c_str());
    EXPECT_EQ(InPub(), c.stored) << c.name;
    DeleteDirEntries("ftp.site", "/pub");
  }
}

TEST_F(ListingCapture, ListingsOfRealServers) {
  // The recorded listings give these entries a time of day instead of a year, so the expected year
  // depends on the day the test runs.
  Entries common = {"D incoming 4096 " + RecentDate(12, 16),
                    "D latest 10 " + RecentDate(12, 16),
                    "D win3 4096 2003-11-15",
                    "F archive.tar.gz 123456 2019-03-04",
                    "F my notes.txt 2 " + RecentDate(12, 16),
                    "F readme.txt 6 " + RecentDate(12, 16)};
  CaptureListing("ftp.site", "/pub", TVL_LISTINGS "/vsftpd.txt");
  EXPECT_EQ(InPub(), common) << "vsftpd";

  Entries withHidden = common;
  // Position 3 is just behind the three directories, and a dot sorts before letters, so this is
  // where key order puts the hidden file. The second capture replaces the first, so nothing has to
  // be deleted in between.
  withHidden.insert(withHidden.begin() + 3, "F .hidden 0 " + RecentDate(12, 16));
  CaptureListing("ftp.site", "/pub", TVL_LISTINGS "/pyftpdlib.txt");
  EXPECT_EQ(InPub(), withHidden) << "pyftpdlib";
}

// The three lines cover both ends of the year and its present day. January 1 is never still to
// come and keeps this year, while December 31 belongs to last year except on that day itself.
TEST_F(ListingCapture, TimesOfDayDateRecentEntriesInThePastYear) {
  Today today = TakeToday();
  char todayLine[64];
  // Only the day decides, not the clock: in a morning run 12:45 is still ahead, yet the entry must
  // get today's date and not last year's. The month table starts at 0, hence the subtraction.
  FormatText(todayLine, "-rw-r--r-- 1 o g 1 %s %d 12:45 today\n", szMonths[today.month - 1],
             today.day);
  Capture(std::string("-rw-r--r-- 1 o g 0 Jan 1 00:00 newyear\n") + todayLine +
          "-rw-r--r-- 1 o g 3 Dec 31 23:59 eve\n");
  char todayDate[16];
  FormatText(todayDate, "%04d-%02d-%02d", today.year, today.month, today.day);
  EXPECT_EQ(InPub(), (Entries{"F eve 3 " + RecentDate(12, 31),
                              "F newyear 0 " + std::to_string(today.year) + "-01-01",
                              std::string("F today 1 ") + todayDate}));
}

TEST_F(ListingCapture, ARefreshReplacesOnlyItsOwnDirectory) {
  Store("ftp.site", "/pub/sub", "F", "inner", 1);
  Store("ftp.other", "/pub", "F", "other", 2);
  // "first" is missing from the second listing and has to vanish. "both" must change its size from
  // 2 to 3, which works only if the old entries go before the new ones come in, because a key that
  // is already present is not overwritten.
  Capture("-rw-r--r-- 1 o g 1 Jan 3 1994 first\n-rw-r--r-- 1 o g 2 Jan 3 1994 both\n");
  Capture("-rw-r--r-- 1 o g 3 Jan 3 1994 both\n-rw-r--r-- 1 o g 4 Jan 3 1994 second\n");
  EXPECT_EQ(Stored(), (Entries{"ftp.other /pub F other 2 1995-01-01",
                               "ftp.site /pub F both 3 1994-01-03",
                               "ftp.site /pub F second 4 1994-01-03",
                               "ftp.site /pub/sub F inner 1 1995-01-01"}));
}

// A failed capture must not leave the directory empty or half filled, so the one old entry is
// checked after each kind of failure.
TEST_F(ListingCapture, AListingThatCannotBeReadOrStoredKeepsTheOldEntries) {
  Store("ftp.site", "/pub", "F", "old.txt", 1);
  const std::string listing = "-rw-r--r-- 1 o g 1 Jan 3 1994 new.txt\n";

  CaptureListing("ftp.site", "/pub", (dir / "no such listing").c_str());
  EXPECT_EQ(InPub(), (Entries{"F old.txt 1 1995-01-01"})) << "missing file";

  // The path exists, unlike the one before, so this failure comes from reading and not from a
  // missing name.
  std::filesystem::create_directory(dir / "a directory");
  CaptureListing("ftp.site", "/pub", (dir / "a directory").c_str());
  EXPECT_EQ(InPub(), (Entries{"F old.txt 1 1995-01-01"})) << "read error";

  // Another user of the table holds it for writing.
  int16_t other = 0;
  // Store above has already started the engine and created the table, so a second handle can be
  // opened on it here.
  ASSERT_EQ(TableOpen(szFileListTable, &other, 0, 0), TBL_OK);
  ASSERT_EQ(BatchBegin(other), TBL_OK);
  Capture(listing);
  // The second handle has to let go before the final capture, which would otherwise meet the same
  // lock.
  BatchEnd(other, false);
  TableClose(other);
  EXPECT_EQ(InPub(), (Entries{"F old.txt 1 1995-01-01"})) << "table busy";

  // The same listing now goes in, which shows that the lock and not the text stopped it before,
  // and that the failed attempt left nothing in the way.
  Capture(listing);
  EXPECT_EQ(InPub(), (Entries{"F new.txt 1 1994-01-03"})) << "then a good one";
  // None of the three failures shows a message box; the caller's user sees only the old entries.
  EXPECT_TRUE(driver.Boxes().empty());
}

} // namespace
