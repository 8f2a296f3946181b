// The SFTP client's sessions: connecting to an sftp:// site, the host key
// check against the user's known_hosts, and the logins in their order.
#pragma once

#include "platform/ssh/ssh.h"

#include <cstddef>
#include <cstdint>

// An open session to one site, kept for the next step of the same site.
struct SftpLink {
  SshHandle hSsh;
  char szSite[512]; // as the step wrote it
  char szUser[128]; // the user logged in
  char szShown[300]; // user@host[:port] for the log
  // The host key or the login was refused: trying again would only be
  // refused again.
  bool bRefused;
};

// Connects to site (sftp://[user@]host[:port]), checks the host key and
// logs in, within limit milliseconds for each exchange. sshDirectory is
// the user's ~/.ssh (known_hosts and key files). False, logged, when any
// of it fails; link then holds no session.
bool SftpConnect(const char *site, const char *sshDirectory, int64_t limit, SftpLink *link);
// Closes the session, if one is open.
void SftpDisconnect(SftpLink *link, int64_t limit);
// The user's ~/.ssh from $HOME.
void SftpSshDirectory(char *path, size_t size);
