// The FTP control connection: anonymous login and the working directory.
#pragma once

#include "platform/sockets/sockets.h"

#include <cstdint>

extern SocketHandle ctrl_skt; // the control connection, kNoSocket when none
extern int16_t bConnected;    // the login succeeded and the connection is open

// Connects to the site's "ftp" service and logs in anonymously with the
// user's mail address as the password; the control socket, or kNoSocket.
// A site written "ftps://host[:port]" is reached over explicit TLS (AUTH
// TLS before the login), its data connections protected too.
SocketHandle FtpOpen(const char *site);
// The code of the last reply / 100: 2 changed, 4 or 5 refused, 0 no reply.
int FtpChangeDir(SocketHandle s, const char *directory);
// Whether the server lists MLST among its features, so that MLSD gives a
// machine-readable listing; asked with FEAT once per connection.
bool FtpHasMachineListing(SocketHandle s);
