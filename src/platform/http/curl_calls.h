// The libcurl functions the web transfers call, loaded from the system's
// libcurl when the first web step runs: a run without one (a cron job's FTP
// downloads) starts without loading it and what it brings along.
#pragma once

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstddef>

#define TVL_CURL_CALLS(X)                                                                          \
  X(curl_easy_cleanup)                                                                             \
  X(curl_easy_getinfo)                                                                             \
  X(curl_easy_init)                                                                                \
  X(curl_easy_setopt)                                                                              \
  X(curl_easy_strerror)                                                                            \
  X(curl_free)                                                                                     \
  X(curl_multi_add_handle)                                                                         \
  X(curl_multi_cleanup)                                                                            \
  X(curl_multi_info_read)                                                                          \
  X(curl_multi_init)                                                                               \
  X(curl_multi_remove_handle)                                                                      \
  X(curl_multi_setopt)                                                                             \
  X(curl_multi_socket_action)                                                                      \
  X(curl_url)                                                                                      \
  X(curl_url_cleanup)                                                                              \
  X(curl_url_get)                                                                                  \
  X(curl_url_set)

struct CurlCalls {
#define TVL_CURL_POINTER(name) decltype(&::name) name = nullptr;
  TVL_CURL_CALLS(TVL_CURL_POINTER)
#undef TVL_CURL_POINTER
};

// Loads the library on the first call. False, with the reason in reason,
// when it or one of its functions is missing.
bool LoadCurl(char *reason, size_t size);
// The loaded calls: only after LoadCurl has succeeded.
const CurlCalls &Curl();
