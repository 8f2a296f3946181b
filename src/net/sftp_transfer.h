// SFTP file transfers on a connected site: a remote file received through
// the shared copy into the file beside its target.
#pragma once

#include "net/sftp_client.h"
#include "net/stream_copy.h"

// Receives remote from in.lStartOffset on into in.file (the caller opened
// it, with in.lStartOffset bytes already there). in.lExpected is the rest
// the server's size promises, -1 when unknown. True when the data arrived
// whole; the file stays open for FinishIncomingStream, which logs the
// statistics line as for an FTP download and says whether it was stored.
bool SftpReceiveFile(SftpLink *link, const char *remote, IncomingStream &in);
