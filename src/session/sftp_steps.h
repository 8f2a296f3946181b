// The steps of an agenda on sftp:// sites: the session kept from one step
// to the next while the steps name the same site, the directory a step
// names, and the remote side of its download, upload and refresh. The
// FTP step operations call these when the current site is an SFTP site, so
// the log, the local files and the recent downloads stay those of FTP.
#pragma once

#include <cstddef>
#include <cstdint>

// The open connection, if any, is an SFTP session.
extern bool bSftpSession;

// 1 when connected and logged in to site; the failure is logged. *final
// tells that trying again would be refused again (a host key or a login
// refused).
int SftpOpenSite(const char *site, bool *final);
// Ends the session: with the server's goodbye within the time-out, or, when
// killed, at once.
void SftpCloseSite(bool killed);
// Whether the session still stands after a step: a call that was cut or
// ran out of time leaves it of no further use.
bool SftpSessionUsable();
// Whether the server still answers (a session that rested may be gone).
bool SftpStillAnswers();
// 1 when directory is a directory of the server; remote names of the
// following transfers are taken in it.
int SftpChangeDirectory(const char *directory);

// The size and modification time (YYYYMMDDHHMMSS, UTC) of name in the
// current directory; false when the server tells none.
bool SftpFileIdentity(const char *name, int64_t *size, char *date, size_t dateSize);
// Receives name into partPath from offset on (offset bytes are there
// already); remoteSize is the file's whole size. 2 when it arrived whole, 4
// when it did not.
int SftpFetchFile(const char *name, const char *partPath, int64_t offset, int64_t remoteSize);
// Sends the local file as remoteName: into a temporary name renamed over
// the target where the server can do that, else straight into the target,
// which a failed upload then removes. 2 when the server kept it whole.
int SftpUploadFile(const char *localPath, const char *remoteName);
// Writes the current directory's entries into listingPath as machine
// listing lines; false when it could not be read whole.
bool SftpListDirectory(const char *listingPath);
