// One web request at a time on libcurl, driven by the program's own event
// loop (libcurl's multi interface, its sockets and timer waited on in the
// sockets layer's waits), so windows stay alive, timers fire and a cancel
// ends the wait at once. Connections stay open for the next request to the
// same host; redirects are the caller's, one request per hop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct HttpRequest {
  std::string url;
  std::string host; // the Host header: the site's name as the user wrote it
  // "": the environment's http_proxy, https_proxy and no_proxy; "none":
  // no proxy at all; otherwise the proxy's URL.
  std::string proxy;
  std::string trustDirectory; // the user's own trusted certificates
  bool decode = true;         // ask for compressed bodies and undo the compression
  int64_t connectLimit = 0;   // milliseconds to connect (0: none)
};

// The connection a request goes out on, told before the request is sent.
struct HttpConnection {
  int socket = -1;
  const char *localAddress = "";
  int localPort = 0;
  bool fresh = false;         // made for this request, not kept from an earlier one
  const char *tls = "";       // a fresh protected connection's "TLSv1.3, cipher[, resumed]"
};

struct HttpEvents {
  std::function<void(const HttpConnection &)> connected;
  // Every header line as it came (status lines of interim answers too, the
  // empty line that ends each head); false stops the transfer.
  std::function<bool(const char *line, size_t length)> header;
  // The body as it arrives, decoded as asked; false stops the transfer.
  std::function<bool(const char *data, size_t length)> body;
  // Milliseconds the next wait may last at most (0: no limit of the
  // caller's), and after each wait whether the transfer goes on.
  std::function<int64_t()> waitLimit;
  std::function<bool(bool timedOut)> keepGoing;
};

enum class HttpEnd {
  Done,       // the answer arrived whole as its framing announced
  Stopped,    // the caller stopped it, or the wait was cancelled
  NotConnected,    // no connection to the server (or the proxy) came about
  HandshakeFailed, // the TLS handshake failed (reason says why)
  NotTrusted,      // the server's certificate was refused (reason says why)
  Failed           // anything else once connected (reason says what)
};

struct HttpOutcome {
  HttpEnd end = HttpEnd::Failed;
  bool timedOut = false; // libcurl's own connect limit ended it
  char reason[256] = "";
};

// Runs the request to its end. libcurl is loaded on the first call.
HttpOutcome HttpFetch(const HttpRequest &request, const HttpEvents &events);

// The parts of an http or https address.
struct HttpTarget {
  std::string url; // whole, normalised
  std::string scheme;
  std::string host; // IPv6 without brackets
  std::string port; // "" when none was written
  std::string path; // with query, from its "/" on
};

// location resolved against base as a browser resolves a link (relative,
// scheme-relative, dot segments); false when the result is no address at
// all (control characters, bad syntax) or libcurl cannot be loaded.
bool HttpResolve(const char *base, const char *location, HttpTarget *target);

// Closes every kept connection and forgets the TLS sessions.
void HttpForgetConnections();
