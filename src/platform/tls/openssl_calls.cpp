// Loading OpenSSL on demand. The library stays loaded until the program
// ends: OpenSSL cleans up after itself at exit, and sessions and contexts
// are kept between connections.
#include "platform/tls/openssl_calls.h"

#include "platform/loaded_library.h"

namespace {

#define TVL_TEXT(x) #x
#define TVL_NUMBER_TEXT(x) TVL_TEXT(x)
// The library of the major version the program was built against.
constexpr char kLibrary[] = "libssl.so." TVL_NUMBER_TEXT(OPENSSL_VERSION_MAJOR);

OpenSslCalls calls;
bool loaded = false;

// Every function, found through the library and the libcrypto it loads;
// the name of the first one missing otherwise.
const char *FindCalls(void *library) {
#define TVL_OPENSSL_FIND(name)                                                                     \
  calls.name = reinterpret_cast<decltype(calls.name)>(dlsym(library, #name));                      \
  if (calls.name == nullptr)                                                                       \
    return #name;
  TVL_OPENSSL_CALLS(TVL_OPENSSL_FIND)
#undef TVL_OPENSSL_FIND
  return nullptr;
}

} // namespace

bool LoadOpenSsl(char *reason, size_t size) {
  if (!loaded)
    loaded = LoadLibraryCalls(kLibrary, FindCalls, [] { calls = OpenSslCalls(); }, reason, size);
  return loaded;
}

const OpenSslCalls &Ssl() { return calls; }
