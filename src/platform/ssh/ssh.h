// SSH sessions and their SFTP file transfers. Every call that talks to the
// server runs on a helper thread while the caller waits in the event loop,
// bounded by its limit: a cancel or a limit that passes cuts the
// connection, and the session is then of no further use. Errors are errno
// values (EINTR cancelled, ETIMEDOUT limit passed); a reason text says
// what the server or the library answered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// A session handle; kNoSsh is "none".
using SshHandle = int;
constexpr SshHandle kNoSsh = -1;

// Connects to host (a name or numeric address) on port and runs the key
// exchange within limit milliseconds (0: none). sshDirectory holds the
// known_hosts file and the user's key files (the caller's $HOME/.ssh);
// nothing else of the system's or the user's SSH set-up is read.
// kNoSsh on failure, with SshLastError() and reason set.
SshHandle SshOpen(const char *host, uint16_t port, const char *user, const char *sshDirectory,
                  int64_t limit, char *reason, size_t size);

// How the server's host key stands in known_hosts. Other is a key of
// another kind than the one recorded, which is treated as changed.
enum class SshHostKey { Known, Unknown, Changed, Failed };
// The check, and the key's fingerprint as ssh prints it ("SHA256:...").
SshHostKey SshCheckHostKey(SshHandle h, char *fingerprint, size_t size);
// Records the server's key in known_hosts (after the user said Yes).
bool SshRememberHostKey(SshHandle h, char *reason, size_t size);

// Logins. Each returns true when the server let the user in.
bool SshLoginAgent(SshHandle h, int64_t limit);
enum class SshKeyLogin { Accepted, Refused, Missing, NeedsPassphrase, Unreadable, Failed };
// The private key file at path; passphrase may be null. Missing when there
// is no such file, NeedsPassphrase when it is encrypted and passphrase is
// null (or wrong), Failed when the connection failed.
SshKeyLogin SshLoginKeyFile(SshHandle h, const char *path, const char *passphrase, int64_t limit);
// A password, offered as such and as the one answer of keyboard-interactive.
bool SshLoginPassword(SshHandle h, const char *password, int64_t limit);
// Whether the connection still stands (a failed login does not end it; a
// cut or timed-out call does).
bool SshUsable(SshHandle h);

// Starts the file transfer subsystem after a login.
bool SshStartFiles(SshHandle h, int64_t limit, char *reason, size_t size);
// Whether the server offers the named SFTP extension.
bool SshOffersExtension(SshHandle h, const char *name);

// A directory entry or a file's attributes.
enum class SshKind { File, Directory, Link, Other };
struct SshEntry {
  char szName[1024];
  uint64_t size;
  int64_t modified; // seconds since 1970, UTC
  SshKind kind;
};
// Calls each(entry) for every entry of path but "." and "..", in the
// server's order; stops (returning false) when each returns false.
// Links are not followed. limit bounds each reply of the server.
bool SshListDirectory(SshHandle h, const char *path, const std::function<bool(const SshEntry &)> &each,
                      int64_t limit, char *reason, size_t size);
// The attributes of path (a link followed), false when it has none.
bool SshStat(SshHandle h, const char *path, SshEntry *entry, int64_t limit, char *reason,
             size_t size);

// Remote files open for reading or writing; kNoSshFile is "none".
using SshFile = int;
constexpr SshFile kNoSshFile = -1;
SshFile SshOpenRead(SshHandle h, const char *path, uint64_t offset, int64_t limit, char *reason,
                    size_t size);
// Creates or empties path for writing.
SshFile SshOpenWrite(SshHandle h, const char *path, int64_t limit, char *reason, size_t size);
// Up to length bytes from the file's position on, with several requests in
// flight; 0 at the end, -1 on failure. idleLimit bounds the time without
// any data arriving, not the whole call.
int64_t SshRead(SshHandle h, SshFile f, void *buffer, size_t length, int64_t idleLimit);
// Writes all of data; false on failure. idleLimit as for SshRead.
bool SshWrite(SshHandle h, SshFile f, const void *data, size_t length, int64_t idleLimit);
// Closes the file; false when the server refused (a write not kept).
bool SshCloseFile(SshHandle h, SshFile f, int64_t limit);
// Renames from to to; a server that offers posix-rename@openssh.com
// replaces an existing to, others refuse it.
bool SshRename(SshHandle h, const char *from, const char *to, int64_t limit, char *reason,
               size_t size);
bool SshRemove(SshHandle h, const char *path, int64_t limit);

// Ends the session: says goodbye when the connection takes it within
// limit, then closes everything. h is "none" afterwards.
void SshClose(SshHandle *h, int64_t limit);
// The local user's login name, as ssh logs in without a user written.
void SshLocalUser(char *name, size_t size);
int SshLastError();
