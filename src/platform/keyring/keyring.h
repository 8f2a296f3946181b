// The desktop's keyring (Secret Service over the session's D-Bus): secrets
// kept under a service name and a key. Optional at run time: without a
// D-Bus session or a keyring service the calls say so within a bounded wait.
#pragma once

#include <cstddef>

enum class KeyringResult {
  Found,       // read or stored
  Missing,     // the keyring holds nothing under the key
  Unavailable, // no keyring reachable (no session bus, no service, no answer in time)
};

// The secret under service and key into secret (cut at size, then cleared
// and Missing, as a cut secret is a wrong one).
KeyringResult KeyringRead(const char *service, const char *key, char *secret, size_t size);
// Keeps secret under service and key, replacing an earlier one.
KeyringResult KeyringStore(const char *service, const char *key, const char *secret);
