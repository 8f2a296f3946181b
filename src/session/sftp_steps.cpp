// SFTP sites under the FTP step operations: one session kept while the
// steps name its site, remote names taken in the step's directory, and
// uploads that replace the target only once they are whole.
#include "session/sftp_steps.h"

#include "config/log_levels.h"
#include "config/options_record.h"
#include "config/stdio_file.h"
#include "net/sftp_client.h"
#include "net/sftp_transfer.h"
#include "net/socket_calls.h"
#include "platform/text/bounded_text.h"
#include "session/ftp_steps.h"
#include "session/session_log.h"

#include <cstdio>
#include <cstring>

// The step operations open a site into the one link kept here, then change directory, look up,
// fetch, send or list over it until the site is closed. Remote names pass through RemotePath,
// which puts the step's directory before them, so SftpChangeDirectory has to come before the
// transfers that rely on it. Opening and changing directory answer 1 or 0, while transfers answer
// 2 for a whole file and 4 or 5 for a failure.
bool bSftpSession = false;

namespace {

SftpLink sftpLink{};
// The directory the step named, as the server takes paths: relative ones
// from the login directory.
char szSftpDir[STEP_ARGUMENT_SIZE] = "";

// The time-out in milliseconds, read anew at each call: 65 seconds give 65000. The LL keeps the
// product in 64 bits.
int64_t ExchangeLimit() { return Options.nTimeout * 1000LL; }

// name in the current directory.
bool RemotePath(const char *name, char *path, size_t size) {
  // Without a directory the name goes out bare, so the server takes it from the login directory;
  // the test also keeps length - 1 below from wrapping.
  if (szSftpDir[0] == '\0')
    return CopyText(path, size, name);
  size_t length = strlen(szSftpDir);
  // "pub" and "a" give "pub/a", while "/" and "a" give "/a" without a doubled slash.
  const char *slash = szSftpDir[length - 1] == '/' ? "" : "/";
  return FormatText(path, size, "%s%s%s", szSftpDir, slash, name);
}

} // namespace

int SftpOpenSite(const char *site, bool *final) {
  char sshDirectory[1024];
  SftpSshDirectory(sshDirectory, sizeof sshDirectory);
  bool open = SftpConnect(site, sshDirectory, ExchangeLimit(), &sftpLink);
  *final = sftpLink.bRefused;
  bSftpSession = open;
  // A new session starts in the login directory, so the directory of the last site must not carry
  // over.
  CopyText(szSftpDir, "");
  return open ? 1 : 0;
}

void SftpCloseSite(bool killed) {
  SftpDisconnect(&sftpLink, killed ? FAREWELL_MILLISECONDS : ExchangeLimit());
  bSftpSession = false;
  CopyText(szSftpDir, "");
}

bool SftpSessionUsable() { return sftpLink.hSsh != kNoSsh && SshUsable(sftpLink.hSsh); }

// Asks for the attributes of "." only to make the server reply; the entry and the reason are
// dropped.
bool SftpStillAnswers() {
  SshEntry entry;
  char reason[256];
  return SshStat(sftpLink.hSsh, ".", &entry, ExchangeLimit(), reason, sizeof reason);
}

int SftpChangeDirectory(const char *directory) {
  SshEntry entry;
  // The directory is not joined to the one before: "a" and then "b" leads to "b" under the login
  // directory, not "a/b". On failure the former directory stays set.
  if (!SftpAttributes(&sftpLink, directory, &entry))
    return 0;
  if (entry.kind != SshKind::Directory) {
    LogMessage(LOG_NORMAL, "\tSFTP: %s is not a directory", directory);
    return 0;
  }
  CopyText(szSftpDir, directory);
  return 1;
}

bool SftpFileIdentity(const char *name, int64_t *size, char *date, size_t dateSize) {
  char path[STEP_ARGUMENT_SIZE * 2];
  SshEntry entry;
  if (!RemotePath(name, path, sizeof path) || !SftpAttributes(&sftpLink, path, &entry))
    return false;
  *size = static_cast<int64_t>(entry.size);
  FormatModifiedTime(entry.modified, date, dateSize);
  return true;
}

int SftpFetchFile(const char *name, const char *partPath, int64_t offset, int64_t remoteSize) {
  char path[STEP_ARGUMENT_SIZE * 2];
  if (!RemotePath(name, path, sizeof path))
    return 4;
  // Appending keeps the offset bytes already there; from offset 0 whatever the part file held is
  // emptied.
  StdioFile file(fopen(partPath, offset > 0 ? "ab" : "wb"));
  if (file == nullptr) {
    LogFailedOpen(partPath);
    return 4;
  }
  if (offset > 0)
    LogMessage(LOG_NORMAL, "\tResuming %s at %lld bytes", name, static_cast<long long>(offset));
  IncomingStream in;
  in.file = file.release(); // FinishIncomingStream closes it
  in.szPath = partPath;
  in.lStartOffset = offset;
  // Only the rest is expected: 1000 bytes resumed at 400 leave 600. A negative remoteSize means
  // the size is unknown and is passed on as -1.
  in.lExpected = remoteSize >= 0 ? remoteSize - offset : -1;
  SftpReceiveFile(&sftpLink, path, in);
  return FinishIncomingStream(in) ? 2 : 4;
}

int SftpUploadFile(const char *localPath, const char *remoteName) {
  char target[STEP_ARGUMENT_SIZE * 2];
  // The 8 extra bytes leave room for ".part" after the longest target that fits.
  char temporary[STEP_ARGUMENT_SIZE * 2 + 8];
  if (!RemotePath(remoteName, target, sizeof target) ||
      !FormatText(temporary, sizeof temporary, "%s.part", target))
    return 5;
  char reason[256] = "";
  if (!SshOffersExtension(sftpLink.hSsh, "posix-rename@openssh.com")) {
    // Without a rename that replaces, a failed upload must not leave a
    // cut file under the target's name.
    LogMessage(LOG_NORMAL, "\tSFTP: The server cannot replace a file by renaming - writing %s directly",
               remoteName);
    if (SftpSendFile(&sftpLink, localPath, target))
      return 2;
    // Removing needs a working session, so it is skipped after a call that was cut or timed out.
    if (SftpSessionUsable())
      SshRemove(sftpLink.hSsh, target, ExchangeLimit());
    return 4;
  }
  bool sent = SftpSendFile(&sftpLink, localPath, temporary);
  if (sent && SshRename(sftpLink.hSsh, temporary, target, ExchangeLimit(), reason, sizeof reason))
    return 2;
  if (sent)
    LogMessage(LOG_NORMAL, "\tSFTP: Can't rename %s to %s (%s)", temporary, target, reason);
  // Reached when the sending failed as well as when only the rename did; the target itself was not
  // written in either case.
  if (SftpSessionUsable())
    SshRemove(sftpLink.hSsh, temporary, ExchangeLimit());
  return 4;
}

bool SftpListDirectory(const char *listingPath) {
  StdioFile listing(fopen(listingPath, "w"));
  if (listing == nullptr) {
    LogFailedOpen(listingPath);
    return false;
  }
  bool written = SftpWriteListing(&sftpLink, szSftpDir[0] != '\0' ? szSftpDir : ".", listing.get());
  // fclose stands first so that it runs even after a failed listing, and its own failure to write
  // out the last lines counts too. release gives up ownership, so the file is not closed twice.
  return fclose(listing.release()) == 0 && written;
}
