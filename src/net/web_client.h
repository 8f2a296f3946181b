// The transfer the web client runs for each request of a WWW step. It is
// HttpFetch in the program; a fuzz target hands its own, which plays a
// fetch's callbacks and end from memory, so the web client's decisions
// (the result, each redirect, the page's file) run without a server.
#pragma once

#include "platform/http/http_transfer.h"

using WebFetchFunction = HttpOutcome (*)(const HttpRequest &request, const HttpEvents &events);
extern WebFetchFunction pfnWebFetch;
