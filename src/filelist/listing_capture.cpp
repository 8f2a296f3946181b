// Directory listing capture: reads a listing line by line ("ls -l" style or
// the Windows servers' layout from LIST, or the facts of MLSD) and stores one
// file list entry per file, directory or link it names.
#include "filelist/listing_capture.h"

#include "config/program_state.h"
#include "filelist/file_list.h"
#include "platform/tablestore/tablestore.h"
#include "platform/text/bounded_text.h"
#include "platform/text/text_compare.h"
#include "platform/text/text_numbers.h"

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

// Blank, tab, line feed, vertical tab, form feed and carriage return.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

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
  // A zero byte would end the name early: such a line is as unreadable as
  // a cut one, never stored under part of its name.
  if (line.find('\0') != std::string::npos)
    cut = true;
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

// Stores one entry; a text too long for its field is refused rather than
// cut: a cut name would be an entry that can never be downloaded.
LineResult StoreEntry(const char *site, const char *dir, const char *type, const char *name,
                      int64_t size, int32_t date) {
  if (*name == '\0' || strcmp(name, ".") == 0 || strncmp(name, "..", 2) == 0)
    return LineResult::Skipped;
  RecordClear(hFileListRecord);
  if (!PutEntryTexts(site, dir, type, name))
    return LineResult::Skipped;
  RecordPutLong(hFileListRecord, fhSize, size);
  RecordPutDate(hFileListRecord, fhDate, date);
  // Staged for the directory's replacement, where a name listed twice keeps
  // its first line.
  if (RangeReplaceAdd(hFileListTable, hFileListRecord) == TBL_OK)
    return LineResult::Stored;
  return LineResult::StoreFailed;
}

// The next word of a line, cut off in place; null at the line's end.
char *NextWord(char *&at) {
  while (IsBlank(*at))
    ++at;
  if (*at == '\0')
    return nullptr;
  char *word = at;
  while (*at != '\0' && !IsBlank(*at))
    ++at;
  if (*at != '\0')
    *at++ = '\0';
  return word;
}

bool AllDigits(const char *text) {
  return *text != '\0' && strspn(text, "0123456789") == strlen(text);
}

// "01-05-24" or "01-05-2024" (month, day, year); two-digit years before 70
// are this century's.
bool DosDate(const char *word, int32_t *date) {
  size_t length = strlen(word);
  if ((length != 8 && length != 10) || word[2] != '-' || word[5] != '-')
    return false;
  char parts[3][5];
  CopyTextN(parts[0], sizeof parts[0], word, 2);
  CopyTextN(parts[1], sizeof parts[1], word + 3, 2);
  CopyTextN(parts[2], sizeof parts[2], word + 6, length - 6);
  for (const char *part : parts)
    if (!AllDigits(part))
      return false;
  int32_t year = TextToInt32(parts[2]);
  if (length == 8)
    year += year < 70 ? 2000 : 1900;
  return TableDateEncode(static_cast<int16_t>(TextToInt32(parts[0])),
                         static_cast<int16_t>(TextToInt32(parts[1])), static_cast<int16_t>(year),
                         date) == TBL_OK;
}

// The layout Windows servers send: date, time, "<DIR>" or the size, and
// the name, which is the rest of the line as in the Unix layout.
//   01-05-24  10:30AM       <DIR>          pub
//   01-05-2024  22:10              1234 read me.txt
LineResult CaptureDosLine(char *line, bool cut, const char *site, const char *dir) {
  char *at = line;
  char *dateWord = NextWord(at);
  char *timeWord = NextWord(at);
  char *sizeWord = NextWord(at);
  int32_t date = 0;
  if (sizeWord == nullptr || strchr(timeWord, ':') == nullptr || !DosDate(dateWord, &date))
    return LineResult::Skipped;
  bool directory = strcmp(sizeWord, "<DIR>") == 0;
  if (!directory && !AllDigits(sizeWord))
    return LineResult::Skipped;
  while (*at == ' ' || *at == '\t')
    ++at;
  if (cut)
    return LineResult::Skipped;
  return StoreEntry(site, dir, directory ? "D" : "F", at, directory ? 0 : TextToLong(sizeWord),
                    date);
}

// cut: the line went on past what was read, so its name is whole only when
// it is a link's, ended by the arrow before the cut.
LineResult CaptureLine(char *line, bool cut, const char *site, const char *dir,
                       const Today &today) {
  if (line[0] >= '0' && line[0] <= '9')
    return CaptureDosLine(line, cut, site, dir);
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
  return StoreEntry(site, dir, type, name, TextToLong(words[SIZE]), date);
}

// The day of an MLSD time value, YYYYMMDDHHMMSS[.sss] in UTC.
bool FactDate(const char *value, int32_t *date) {
  if (strspn(value, "0123456789") < 8)
    return false;
  char year[5], month[3], day[3];
  CopyTextN(year, sizeof year, value, 4);
  CopyTextN(month, sizeof month, value + 4, 2);
  CopyTextN(day, sizeof day, value + 6, 2);
  return TableDateEncode(static_cast<int16_t>(TextToInt32(month)),
                         static_cast<int16_t>(TextToInt32(day)),
                         static_cast<int16_t>(TextToInt32(year)), date) == TBL_OK;
}

// "OS.unix=slink:target" or "OS.unix=symlink", as servers write a link.
bool IsLinkType(const char *value) {
  char slink[14], symlink[16];
  CopyTextN(slink, sizeof slink, value, 13);
  CopyTextN(symlink, sizeof symlink, value, 15);
  return EqualNoCase(slink, "OS.unix=slink") || EqualNoCase(symlink, "OS.unix=symlink");
}

// One MLSD line: facts ("type=file;size=1234;modify=20240105103000;"),
// one blank, and the name, which may hold blanks of its own. Fact names
// and the type's value ignore letter case. The current and parent
// directory entries and entries of other types are not stored; a link is
// a directory, as in the Unix layout.
LineResult CaptureFactsLine(char *line, bool cut, const char *site, const char *dir,
                            const Today &) {
  char *blank = strchr(line, ' ');
  if (blank == nullptr || cut)
    return LineResult::Skipped;
  *blank = '\0';
  const char *name = blank + 1;
  const char *type = nullptr;
  int64_t size = 0;
  int32_t date = 0;
  for (char *fact = line; *fact != '\0';) {
    char *end = strchr(fact, ';');
    if (end != nullptr)
      *end = '\0';
    char *equals = strchr(fact, '=');
    if (equals != nullptr) {
      *equals = '\0';
      const char *value = equals + 1;
      if (EqualNoCase(fact, "type")) {
        if (EqualNoCase(value, "file"))
          type = "F";
        else if (EqualNoCase(value, "dir") || IsLinkType(value))
          type = "D";
      } else if (EqualNoCase(fact, "size")) {
        size = TextToLong(value);
      } else if (EqualNoCase(fact, "modify")) {
        FactDate(value, &date);
      }
    }
    if (end == nullptr)
      break;
    fact = end + 1;
  }
  if (type == nullptr)
    return LineResult::Skipped;
  return StoreEntry(site, dir, type, name, size, date);
}

using LineCapture = LineResult (*)(char *line, bool cut, const char *site, const char *dir,
                                   const Today &today);

// False when an entry could not be stored for a reason other than its own
// line, or the listing could not be read to its end.
bool CaptureLines(FILE *file, const char *site, const char *dir, LineCapture capture) {
  Today today = TakeToday();
  ListingFile listing;
  listing.file = file;
  listing.next = 0;
  listing.end = 0;
  std::string line;
  bool cut = false;
  while (ReadListingLine(listing, line, cut)) {
    LineResult result = capture(line.data(), cut, site, dir, today);
    if (result == LineResult::StoreFailed)
      return false;
    if (result == LineResult::EndOfCapture)
      break;
  }
  return ferror(file) == 0;
}

// The directory's entries are replaced by the listing's as a whole: a
// Refresh of a big directory that barely changed then writes only what did.
// A site or directory too long for its field names no stored entries, and
// no entry of its listing can be stored either.
bool CaptureIntoDirectory(FILE *listing, const char *site, const char *dir, LineCapture capture) {
  RecordClear(hFileListRecord);
  if (RecordPutText(hFileListRecord, fhSite, site) != TBL_OK ||
      RecordPutText(hFileListRecord, fhDir, dir) != TBL_OK)
    return true;
  if (RangeReplaceBegin(hFileListTable, hFileListRecord, 2) != TBL_OK)
    return false;
  bool captured = CaptureLines(listing, site, dir, capture);
  return RangeReplaceEnd(hFileListTable, captured) == TBL_OK && captured;
}

bool CaptureFile(const char *site, const char *dir, const char *listingPath,
                 LineCapture capture) {
  if (!OpenFileList())
    return false;
  // The whole replacement is one batch: an unreadable listing or a failed
  // store leaves the directory's old entries, never an empty directory.
  FILE *listing = fopen(listingPath, "r");
  if (listing == nullptr)
    return false;
  bool stored = false;
  if (BatchBegin(hFileListTable) == TBL_OK) {
    bool captured = CaptureIntoDirectory(listing, site, dir, capture);
    stored = BatchEnd(hFileListTable, captured) == TBL_OK && captured;
  }
  fclose(listing);
  return stored;
}

} // namespace

bool CaptureListing(const char *site, const char *dir, const char *listingPath) {
  return CaptureFile(site, dir, listingPath, CaptureLine);
}

bool CaptureMachineListing(const char *site, const char *dir, const char *listingPath) {
  return CaptureFile(site, dir, listingPath, CaptureFactsLine);
}
