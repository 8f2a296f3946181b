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

// The password of a mail or news account (scheme smtp or nntp, standard
// its protocol's port) into password, and the account's key into account
// for the log. Never over a connection without TLS (secured false):
// "CLIENT: Refusing to send the password for ... without encryption" is
// logged instead. False, logged, when there is none to send.
bool AccountPassword(const char *client, const char *scheme, const char *user, const char *host,
                     const char *port, const char *standard, bool secured, char *account,
                     size_t accountSize, char *password, size_t size);

// The passphrase of the SSH key file at path, from the keyring only (key
// "sshkey:<path>"): a passphrase is never kept in a file. False when the
// keyring has none.
bool FindKeyPassphrase(const char *path, char *passphrase, size_t size);

// Clears a password buffer once it is no longer needed.
void ForgetPassword(char *password, size_t size);
