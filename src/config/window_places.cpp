// The windows' places in the main settings file, for the dialog kit to
// open each window as the user left it.
#include "config/window_places.h"

#include "config/settings_files.h"
#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char *WINDOWS_SECTION = "Windows";

// Four numbers of at most 11 characters, three commas and ",maximized" make 57 characters, so 64
// bytes hold any place.
void FormatPlace(const WindowPlace &place, char (&value)[64]) {
  FormatText(value, "%d,%d,%d,%d%s", place.x, place.y, place.width, place.height,
             place.maximized ? ",maximized" : "");
}

} // namespace

bool ReadWindowPlace(const char *templateName, WindowPlace *place) {
  char value[64];
  ReadProfileString(szIniFile, WINDOWS_SECTION, templateName, "", value, sizeof value);
  WindowPlace read;
  char rest[16] = "";
  // "10,20,640,480" yields 4 fields, and 5 with ",maximized"; %15s leaves room for the terminator
  // in rest.
  int fields = sscanf(value, "%d,%d,%d,%d,%15s", &read.x, &read.y, &read.width, &read.height, rest);
  // Checked before *place is assigned, so a failed read leaves the caller's place untouched.
  if (fields < 4 || read.width <= 0 || read.height <= 0)
    return false;
  read.maximized = fields == 5 && strcmp(rest, "maximized") == 0;
  *place = read;
  return true;
}

void WriteWindowPlace(const char *templateName, const WindowPlace *place) {
  char value[64];
  FormatPlace(*place, value);
  char stored[64];
  ReadProfileString(szIniFile, WINDOWS_SECTION, templateName, "", stored, sizeof stored);
  // Texts are compared, not numbers: a stored "10, 20,640,480" is rewritten without its blank.
  if (strcmp(stored, value) != 0)
    WriteProfileString(szIniFile, WINDOWS_SECTION, templateName, value);
}
