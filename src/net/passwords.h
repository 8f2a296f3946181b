// Where the program finds the password of an account: the desktop's
// keyring first, then the user's .netrc. Passwords found here are sent to
// their server only, never logged or written anywhere.
#pragma once

#include <cstddef>

// The password of user at host (port "" when none was written) for scheme
// (ftp, ftps, smtp, nntp) into password. False when neither the keyring
// nor .netrc has one; then "No password for SHOWN - ..." is logged, shown
// being how the step names the account.
bool FindPassword(const char *scheme, const char *user, const char *host, const char *port,
                  const char *shown, char *password, size_t size);

// Clears a password buffer once it is no longer needed.
void ForgetPassword(char *password, size_t size);
