// SFTP file transfers on a connected site: a remote file received through
// the shared copy into the file beside its target.
#pragma once

#include "net/sftp_client.h"
#include "net/stream_copy.h"

#include <cstddef>
#include <cstdio>

// Receives remote from in.lStartOffset on into in.file (the caller opened
// it, with in.lStartOffset bytes already there). in.lExpected is the rest
// the server's size promises, -1 when unknown. True when the data arrived
// whole; the file stays open for FinishIncomingStream, which logs the
// statistics line as for an FTP download and says whether it was stored.
bool SftpReceiveFile(SftpLink *link, const char *remote, IncomingStream &in);

// Sends the local file at path into remote (created or emptied), logging
// the statistics line as for an FTP upload. True when every byte went out
// and the server kept the file.
bool SftpSendFile(SftpLink *link, const char *path, const char *remote);

// The attributes of remote (a link followed); false, logged, when it has
// none.
bool SftpAttributes(SftpLink *link, const char *remote, SshEntry *entry);

// A modification time as YYYYMMDDHHMMSS in UTC, as MDTM and MLSD write
// it; empty when the time cannot be shown.
void FormatModifiedTime(int64_t seconds, char *text, size_t size);

// The machine listing line of one entry, as an MLSD line reads
// ("type=file;size=N;modify=YYYYMMDDHHMMSS; name"): the listing capture
// stores it as it stores an FTP server's. False for an entry no line can
// hold (a name with a line break, or one too long for line).
bool FormatEntryFacts(const SshEntry &entry, char *line, size_t size);
// Writes every entry of directory as such a line into listing; false,
// logged, when the directory could not be read to its end.
bool SftpWriteListing(SftpLink *link, const char *directory, FILE *listing);
