// Loading libcurl on demand. It stays loaded until the program ends, with
// the connections it keeps for the next page from the same host.
#include "platform/http/curl_calls.h"

#include "platform/loaded_library.h"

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
  if (!loaded)
    loaded = LoadLibraryCalls(kLibrary, FindCalls, [] { calls = CurlCalls(); }, reason, size);
  return loaded;
}

const CurlCalls &Curl() { return calls; }
