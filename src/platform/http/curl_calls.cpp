// Loading libcurl on demand. It stays loaded until the program ends, with
// the connections it keeps for the next page from the same host.
#include "platform/http/curl_calls.h"

#include "platform/text/bounded_text.h"

#include <dlfcn.h>

namespace {

constexpr char kLibrary[] = "libcurl.so.4";

CurlCalls calls;
bool loaded = false;

const char *FindCalls(void *library) {
#define TVL_CURL_FIND(name)                                                                        \
  calls.name = reinterpret_cast<decltype(calls.name)>(dlsym(library, #name));                      \
  if (calls.name == nullptr)                                                                       \
    return #name;
  TVL_CURL_CALLS(TVL_CURL_FIND)
#undef TVL_CURL_FIND
  return nullptr;
}

} // namespace

bool LoadCurl(char *reason, size_t size) {
  if (loaded)
    return true;
  void *library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    FormatText(reason, size, "%s not loaded: %s", kLibrary, dlerror());
    return false;
  }
  if (const char *missing = FindCalls(library)) {
    FormatText(reason, size, "%s has no %s", kLibrary, missing);
    calls = CurlCalls();
    dlclose(library);
    return false;
  }
  loaded = true;
  return true;
}

const CurlCalls &Curl() { return calls; }
