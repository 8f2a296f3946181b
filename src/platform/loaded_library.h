// Loading a system library on demand, for the platform layers that call a
// library only some runs need (OpenSSL, libcurl).
#pragma once

#include "platform/text/bounded_text.h"

#include <cstddef>
#include <dlfcn.h>

// Opens library and hands it to findCalls, which fills the layer's table
// of calls and returns the name of the first one missing (null when none
// is). False, with the reason in reason, when the library or a call is
// missing; forget then empties the table.
inline bool LoadLibraryCalls(const char *library, const char *(*findCalls)(void *library),
                             void (*forget)(), char *reason, size_t size) {
  void *opened = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (opened == nullptr) {
    FormatText(reason, size, "%s not loaded: %s", library, dlerror());
    return false;
  }
  if (const char *missing = findCalls(opened)) {
    FormatText(reason, size, "%s has no %s", library, missing);
    forget();
    dlclose(opened);
    return false;
  }
  return true;
}
