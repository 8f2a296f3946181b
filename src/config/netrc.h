// The user's .netrc: machine, login and password entries, read from text.
#pragma once

#include <cstddef>

// The password of user on host from a .netrc text: the first "machine"
// entry for host (letter case aside) whose login is user or that names no
// login, else a "default" entry fitting the same way, wherever it stands.
// Tokens are separated by blanks and line ends, a token may be quoted
// ("a b", with \" and \\ inside), and a "macdef" runs to the next empty
// line unread. False, with password empty, when no entry fits or the
// password would not fit into size.
bool FindNetrcPassword(const char *text, const char *host, const char *user, char *password,
                       size_t size);
