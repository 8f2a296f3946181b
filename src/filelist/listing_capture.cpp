// Directory listing capture: reads an "ls -l" style listing line by line and
// stores one file list entry per file, directory or link it names.
#include "filelist/listing_capture.h"

#include "filelist/file_list.h"
#include "platform/tablestore/tablestore.h"
#include "platform/text/text_numbers.h"
#include "shell/startup_state.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr int LISTING_WORDS = 9;
// Far more than nine words and a name that fits its field ever take.
constexpr size_t LISTING_LINE_KEPT = 64 * 1024;
constexpr size_t LISTING_BLOCK_SIZE = 16 * 1024;

enum Word { PERMISSIONS, LINKS, OWNER, GROUP, SIZE, MONTH, DAY, YEAR_OR_TIME, NAME };

struct Today {
  int16_t month;
  int16_t day;
  int16_t year;
};

enum class LineResult { Stored, Skipped, EndOfCapture, StoreFailed };

Today TakeToday() {
  time_t clock = time(nullptr);
  tm now = *localtime(&clock);
  return Today{static_cast<int16_t>(now.tm_mon + 1), static_cast<int16_t>(now.tm_mday),
               static_cast<int16_t>(now.tm_year + 1900)};
}

bool IsBlank(char c) { return c != '\0' && strchr(" \t\r\n\v\f", c) != nullptr; }

// The listing file, read in blocks: looking for line feeds in a block is
// far cheaper than asking the stream for every character of a long listing.
struct ListingFile {
  FILE *file;
  char block[LISTING_BLOCK_SIZE];
  size_t next;
  size_t end;
};

// Reads one line of any length, without its line feed; false at the end of
// the listing. A link's target or a long name may make a line longer than
// any fixed buffer, and the entry is still the listing's: whether its name
// fits is for its field to decide. Only the first LISTING_LINE_KEPT
// characters are kept, so a server cannot fill the memory with one endless
// line; cut tells that the line went on, so that a name is never stored cut.
bool ReadListingLine(ListingFile &listing, std::string &line, bool &cut) {
  line.clear();
  cut = false;
  bool readAny = false;
  bool ended = false;
  while (!ended) {
    if (listing.next == listing.end) {
      listing.next = 0;
      listing.end = fread(listing.block, 1, sizeof listing.block, listing.file);
      if (listing.end == 0)
        break;
    }
    const char *start = listing.block + listing.next;
    size_t available = listing.end - listing.next;
    const char *feed = static_cast<const char *>(memchr(start, '\n', available));
    size_t length = feed != nullptr ? static_cast<size_t>(feed - start) : available;
    size_t room = LISTING_LINE_KEPT - line.size();
    if (length > room)
      cut = true;
    line.append(start, length < room ? length : room);
    listing.next += feed != nullptr ? length + 1 : length;
    readAny = true;
    ended = feed != nullptr;
  }
  // Servers end their lines with a carriage return as well.
  if (!cut && !line.empty() && line.back() == '\r')
    line.pop_back();
  return readAny;
}

// Cuts the line into its first eight words in place; the ninth, the name,
// is all the rest of the line after the blanks that follow the eighth, so
// that "release notes.txt" stays one name and a trailing blank stays part of
// it. False when nothing follows the eighth word.
bool SplitWords(char *line, char *(&words)[LISTING_WORDS]) {
  char *next = line;
  for (int i = 0; i < NAME; ++i) {
    while (IsBlank(*next))
      ++next;
    if (*next == '\0')
      return false;
    words[i] = next;
    while (*next != '\0' && !IsBlank(*next))
      ++next;
    if (*next == '\0')
      return false;
    *next++ = '\0';
  }
  while (*next == ' ' || *next == '\t')
    ++next;
  words[NAME] = next;
  return *next != '\0';
}

// A link's name ends where its target begins; true when the arrow was found.
bool CutLinkTarget(char *name) {
  char *arrow = strstr(name, " -> ");
  if (arrow == nullptr)
    return false;
  *arrow = '\0';
  return true;
}

int16_t MonthNumber(const char *word) {
  for (int16_t month = 1; month <= 12; ++month)
    if (strcmp(word, szMonths[month - 1]) == 0)
      return month;
  return 0;
}

// ls -l shows a time of day instead of the year for the last six months.
// The year is kept whole, so dates after 1999 sort after older ones, and a
// time-of-day entry lies in the past year when its date would otherwise be
// after today (a December entry listed in January is last year's).
int16_t EntryYear(const char *yearOrTime, int16_t month, int16_t day, const Today &today) {
  if (strchr(yearOrTime, ':') == nullptr) {
    int32_t year = TextToInt32(yearOrTime);
    return static_cast<int16_t>(year >= 1 && year <= 9999 ? year : 0); // 0: no such date
  }
  bool afterToday = month > today.month || (month == today.month && day > today.day);
  return afterToday ? static_cast<int16_t>(today.year - 1) : today.year;
}

bool PutEntryTexts(const char *site, const char *dir, const char *type, const char *name) {
  return RecordPutText(hFileListRecord, fhSite, site) == TBL_OK &&
         RecordPutText(hFileListRecord, fhDir, dir) == TBL_OK &&
         RecordPutText(hFileListRecord, fhType, type) == TBL_OK &&
         RecordPutText(hFileListRecord, fhName, name) == TBL_OK;
}

// cut: the line went on past what was read, so its name is whole only when
// it is a link's, ended by the arrow before the cut.
LineResult CaptureLine(char *line, bool cut, const char *site, const char *dir,
                       const Today &today) {
  if (!(line[0] == '-' || (line[0] != '\0' && line[1] == 'r')))
    return LineResult::Skipped;
  const char *type;
  if (line[0] == '-' || line[0] == 's')
    type = "F";
  else if (line[0] == 'd' || line[0] == 'l')
    type = "D";
  else
    return LineResult::EndOfCapture; // devices, pipes and the like
  char *words[LISTING_WORDS];
  if (!SplitWords(line, words))
    return LineResult::Skipped;
  char *name = words[NAME];
  bool linkNamed = line[0] == 'l' && CutLinkTarget(name);
  if (cut && !linkNamed)
    return LineResult::Skipped;
  if (*name == '\0' || strcmp(name, ".") == 0 || strncmp(name, "..", 2) == 0)
    return LineResult::Skipped;
  int16_t month = MonthNumber(words[MONTH]);
  if (month == 0)
    return LineResult::Skipped;
  int32_t day = TextToInt32(words[DAY]);
  int32_t date = 0;
  if (day < 1 || day > 31 ||
      TableDateEncode(month, static_cast<int16_t>(day),
                      EntryYear(words[YEAR_OR_TIME], month, static_cast<int16_t>(day), today),
                      &date) != TBL_OK)
    return LineResult::Skipped;

  RecordClear(hFileListRecord);
  // A text too long for its field is refused rather than cut: a cut name
  // would be an entry that can never be downloaded.
  if (!PutEntryTexts(site, dir, type, name))
    return LineResult::Skipped;
  RecordPutLong(hFileListRecord, fhSize, TextToLong(words[SIZE]));
  RecordPutDate(hFileListRecord, fhDate, date);
  TableStatus status = RecordInsert(hFileListTable, hFileListRecord);
  // A name listed twice keeps its first line.
  if (status == TBL_OK || status == TBL_KEY_VIOLATION)
    return LineResult::Stored;
  return LineResult::StoreFailed;
}

// False when an entry could not be stored for a reason other than its own
// line, or the listing could not be read to its end.
bool CaptureLines(FILE *file, const char *site, const char *dir) {
  Today today = TakeToday();
  ListingFile listing;
  listing.file = file;
  listing.next = 0;
  listing.end = 0;
  std::string line;
  bool cut = false;
  while (ReadListingLine(listing, line, cut)) {
    LineResult result = CaptureLine(line.data(), cut, site, dir, today);
    if (result == LineResult::StoreFailed)
      return false;
    if (result == LineResult::EndOfCapture)
      break;
  }
  return ferror(file) == 0;
}

} // namespace

void CaptureListing(const char *site, const char *dir, const char *listingPath) {
  if (!OpenFileList())
    return;
  // The whole replacement is one batch: an unreadable listing or a failed
  // store leaves the directory's old entries, never an empty directory.
  FILE *listing = fopen(listingPath, "r");
  if (listing == nullptr)
    return;
  if (BatchBegin(hFileListTable) == TBL_OK) {
    DeleteDirEntries(site, dir);
    bool captured = CaptureLines(listing, site, dir);
    BatchEnd(hFileListTable, captured);
  }
  fclose(listing);
}
