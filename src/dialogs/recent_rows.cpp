// The recent-downloads file read as the rows of the recent-downloads list.
#include "dialogs/recent_rows.h"

#include "config/stdio_file.h"
#include "platform/text/bounded_text.h"
#include "platform/text/text_numbers.h"

#include <cstring>

namespace {

// One read takes at most 8191 characters; a longer line arrives in pieces.
constexpr size_t LINE_READ_SIZE = 8192;

// The sizes line up on their last digit: fewer digits, more spaces before.
struct SizeColumn {
  long nBelow;
  const char *szFormat;
};
const SizeColumn kSizeColumns[] = {
    {10, "%s\t            %ld\t%s"},    {100, "%s\t          %ld\t%s"},
    {1000, "%s\t        %ld\t%s"},      {10000, "%s\t      %ld\t%s"},
    {100000, "%s\t    %ld\t%s"},        {1000000, "%s\t  %ld\t%s"},
};

const char *RecentRowFormat(long size) {
  if (size >= 0)
    for (const SizeColumn &column : kSizeColumns)
      if (size < column.nBelow)
        return column.szFormat;
  return "%s\t%ld\t%s"; // a million and more, and negative sizes
}

} // namespace

bool FormatRecentRow(char *line, char *row, size_t size) {
  char *sizeTab = strchr(line, '\t');
  if (sizeTab == nullptr)
    return false;
  // Sizes are written in 64 bits: a file of 2 GiB and more keeps its size.
  long fileSize = TextToLong(sizeTab);
  *sizeTab = '\0';
  char *siteTab = strchr(sizeTab + 1, '\t');
  if (siteTab == nullptr)
    return false;
  char *site = siteTab + 1;
  site[strcspn(site, "\n")] = '\0';
  FormatText(row, size, RecentRowFormat(fileSize), line, fileSize, site);
  return true;
}

void ForEachRecentRow(const char *path, void (*each)(const char *row, void *context),
                      void *context) {
  StdioFile file(fopen(path, "r"));
  if (!file)
    return;
  char line[LINE_READ_SIZE];
  char row[LINE_READ_SIZE + 32];
  while (fgets(line, sizeof line, file.get()) != nullptr)
    if (FormatRecentRow(line, row, sizeof row))
      each(row, context);
}
