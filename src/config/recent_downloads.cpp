// The recent-downloads file: appended to after each download, never trimmed
// except by the user's purge.
#include "config/recent_downloads.h"

#include "config/settings_files.h"
#include "platform/text/bounded_text.h"

#include <cstdio>
#include <ctime>

bool AddRecentDownload(const char *site, const char *name, int64_t size) {
  time_t clock = time(nullptr);
  tm now;
  localtime_r(&clock, &now); // the time zone is looked up once, not at every download
  char szDate[9];
  char szTime[9];
  FormatText(szDate, "%02d/%02d/%02d", now.tm_mon + 1, now.tm_mday, now.tm_year % 100);
  FormatText(szTime, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
  FILE *file = fopen(szRecentFile, "a+");
  if (file == nullptr)
    return false;
  // A line cut short (a full disk, a killed run) must not swallow the new one.
  bool cutShort = fseek(file, -1, SEEK_END) == 0 && fgetc(file) != '\n';
  bool written = (!cutShort || fputc('\n', file) != EOF) &&
                 fprintf(file, "%s %s %s\t%lld\t%s\n", szDate, szTime, name,
                         static_cast<long long>(size), site) > 0;
  bool closed = fclose(file) == 0; // a full disk shows here, when the line is flushed
  return closed && written;
}
