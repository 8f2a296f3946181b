// The FTP control connection: the login and the working directory.
#pragma once

#include "net/conversation.h"

#include <cstdint>

extern Conversation ftpControl; // the control connection; its socket is kNoSocket when none
extern int16_t bConnected;      // the login succeeded and the connection is open
// The last FtpOpen found no password for the site's user: trying again
// cannot help.
extern bool bPasswordMissing;

// Connects ctrl to the site's "ftp" service and logs in: a site written
// user@host as that user with the password from the keyring or .netrc
// (see FindPassword), any other anonymously with the user's mail address
// as the password; false, logged, when that failed (ctrl is then closed). A site written "ftps://host[:port]" is reached
// over explicit TLS (AUTH TLS before the login), its data connections
// protected too; "ftp://host[:port]" is a plain site.
bool FtpOpen(Conversation *ctrl, const char *site);
// The code of the last reply / 100: 2 changed, 4 or 5 refused, 0 no reply.
int FtpChangeDir(Conversation *ctrl, const char *directory);
// Whether the server lists MLST among its features, so that MLSD gives a
// machine-readable listing; asked with FEAT once per connection.
bool FtpHasMachineListing(Conversation *ctrl);
