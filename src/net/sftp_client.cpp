// Connecting to SFTP sites: host keys as known_hosts has them, and the
// logins tried in their order (agent, key files, password).
#include "net/sftp_client.h"

#include "config/log_levels.h"
#include "net/net_reports.h"
#include "net/passwords.h"
#include "net/site_address.h"
#include "platform/programs/external_programs.h"
#include "platform/text/bounded_text.h"

#include <cstdlib>
#include <cstring>

namespace {

// Taken when the site names no port. The log then shows the host alone, since ShownHost prints a
// port only when one was written.
constexpr uint16_t kStandardPort = 22;
constexpr size_t SECRET_SIZE = 512;
// The user's key files, tried in this order.
constexpr const char *kKeyFiles[] = {"id_ed25519", "id_ecdsa", "id_rsa"};

// The host as known_hosts and the log name it: host, or [host]:port.
void ShownHost(const SiteAddress &address, char *text, size_t size) {
  FormatSiteHost(address, text, size);
}

// An unknown key is taken only when the user says so; a changed key never.
bool CheckHostKey(SshHandle h, const char *host) {
  char fingerprint[128];
  // Known, or Unknown after the user's yes, returns true. Failed leaves the switch for the shared
  // message below it, so a key that cannot be checked counts as refused.
  switch (SshCheckHostKey(h, fingerprint, sizeof fingerprint)) {
  case SshHostKey::Known:
    return true;
  case SshHostKey::Changed:
    NetLog(LOG_NORMAL, "\tSFTP: HOST KEY OF %s HAS CHANGED - connection refused (%s)", host,
           fingerprint);
    return false;
  case SshHostKey::Unknown: {
    char question[512];
    FormatText(question, sizeof question,
               "The host key of %s is not known.\nIts fingerprint is %s.\n\n"
               "Connect and add it to known_hosts?",
               host, fingerprint);
    if (!NetAskYesNo(question)) {
      NetLog(LOG_NORMAL, "\tSFTP: Host key of %s is not known - %s", host, fingerprint);
      return false;
    }
    char reason[256] = "";
    // A failure to store the key is only logged: the user has already agreed to this connection,
    // so it goes on.
    if (!SshRememberHostKey(h, reason, sizeof reason))
      NetLog(LOG_NORMAL, "\tSFTP: Host key of %s not added to known_hosts (%s)", host, reason);
    return true;
  }
  case SshHostKey::Failed:
    break;
  }
  NetLog(LOG_NORMAL, "\tSFTP: Host key of %s could not be checked", host);
  return false;
}

// Each key file there is, with its passphrase from the keyring when it
// has one; a locked key without one is passed over.
bool LoginWithKeyFiles(SshHandle h, const char *sshDirectory, int64_t limit, bool *tried) {
  for (const char *name : kKeyFiles) {
    char path[1024];
    FormatText(path, sizeof path, "%s/%s", sshDirectory, name);
    char passphrase[SECRET_SIZE];
    bool known = FindKeyPassphrase(path, passphrase, sizeof passphrase);
    // A null passphrase tells a key without a keyring entry from one whose stored passphrase is
    // empty.
    SshKeyLogin result = SshLoginKeyFile(h, path, known ? passphrase : nullptr, limit);
    // Done before the result is looked at, so that no return or further round leaves the
    // passphrase in the buffer.
    ForgetPassword(passphrase, sizeof passphrase);
    // A locked or unreadable file counts as tried too; only a missing one does not.
    if (result != SshKeyLogin::Missing)
      *tried = true;
    if (result == SshKeyLogin::Accepted)
      return true;
    if (result == SshKeyLogin::NeedsPassphrase)
      NetLog(LOG_NORMAL, "\tSFTP: Key file %s skipped - its passphrase is not in the keyring",
             path);
    else if (result == SshKeyLogin::Unreadable)
      NetLog(LOG_NORMAL, "\tSFTP: Key file %s skipped - it cannot be read", path);
    // A session that broke during one key cannot carry the next. Login checks SshUsable again and
    // so skips the password as well.
    if (!SshUsable(h))
      return false;
  }
  return false;
}

// 1 let in, 0 refused, -1 no password to offer (logged).
int LoginWithPassword(SshHandle h, const SiteAddress &address, const char *user,
                      const char *shown, int64_t limit) {
  char password[SECRET_SIZE];
  // -1 keeps "password" out of the refusal's list, because nothing was sent to the server.
  if (!FindPassword("sftp", user, address.szHost, address.szPort, shown, password,
                    sizeof password))
    return -1;
  bool in = SshLoginPassword(h, password, limit);
  ForgetPassword(password, sizeof password);
  return in ? 1 : 0;
}

// The ways in, in their order; what was tried goes into the refusal.
bool Login(SshHandle h, const SiteAddress &address, const char *user, const char *sshDirectory,
           const char *shown, int64_t limit) {
  // Room for the longest list, "agent, key files, password", which is 26 characters.
  char tried[64] = "";
  char agent[512];
  EnvironmentValue("SSH_AUTH_SOCK", agent, sizeof agent);
  // Only whether the variable is set matters here; its value is not handed to SshLoginAgent.
  if (agent[0] != '\0') {
    if (SshLoginAgent(h, limit))
      return true;
    AppendText(tried, sizeof tried, "agent");
  }
  bool triedKeys = false;
  if (SshUsable(h) && LoginWithKeyFiles(h, sshDirectory, limit, &triedKeys))
    return true;
  if (triedKeys)
    AppendText(tried, sizeof tried, tried[0] != '\0' ? ", key files" : "key files");
  if (SshUsable(h)) {
    int answer = LoginWithPassword(h, address, user, shown, limit);
    if (answer > 0)
      return true;
    if (answer == 0)
      AppendText(tried, sizeof tried, tried[0] != '\0' ? ", password" : "password");
  }
  // A lost connection is told apart from a refusal, here for the log and in SftpConnect for
  // bRefused.
  if (!SshUsable(h) && SshLastError() != 0) {
    NetLog(LOG_NORMAL, "\tSFTP: Connection to %s lost while logging in", shown);
    return false;
  }
  NetLog(LOG_NORMAL, "\tSFTP: Login to %s refused (tried: %s)", shown,
         tried[0] != '\0' ? tried : "nothing - no agent, key file or password");
  return false;
}

} // namespace

void SftpSshDirectory(char *path, size_t size) {
  char home[512];
  EnvironmentValue("HOME", home, sizeof home);
  FormatText(path, size, "%s/.ssh", home);
}

bool SftpConnect(const char *site, const char *sshDirectory, int64_t limit, SftpLink *link) {
  *link = SftpLink{};
  // Set before the first return, so that SftpDisconnect finds no session to close after any
  // failure.
  link->hSsh = kNoSsh;
  SiteAddress address;
  if (!ParseSiteAddress(site, &address) || strcmp(address.szScheme, "sftp") != 0 ||
      address.szPath[0] != '\0') {
    NetLog(LOG_NORMAL, "\tCan't get [%s] host entry", site);
    return false;
  }
  CopyText(link->szSite, site);
  // The name is settled before SshOpen, which needs it, as do the password look-up and the log.
  if (address.szUser[0] != '\0')
    CopyText(link->szUser, address.szUser);
  else
    SshLocalUser(link->szUser, sizeof link->szUser);
  char host[SITE_HOST_SIZE + SITE_PORT_SIZE + 4];
  ShownHost(address, host, sizeof host);
  FormatText(link->szShown, sizeof link->szShown, "%s@%s", link->szUser, host);
  // The cast loses nothing: ParseSiteAddress accepts only ports from 1 to 65535.
  uint16_t port = address.szPort[0] != '\0' ? static_cast<uint16_t>(atoi(address.szPort))
                                            : kStandardPort;
  char reason[256] = "";
  SshHandle h = SshOpen(address.szHost, port, link->szUser, sshDirectory, limit, reason,
                        sizeof reason);
  if (h == kNoSsh) {
    NetLog(LOG_NORMAL, "\tSFTP: Can't connect to %s (%s)", host, reason);
    return false;
  }
  // A failed login counts as refused only while the session still works. If the connection dropped
  // during the login, refused stays false and bRefused does not rule out another try.
  bool refused = !CheckHostKey(h, host) ||
                 (!Login(h, address, link->szUser, sshDirectory, link->szShown, limit) &&
                  SshUsable(h));
  // The order matters: file transfer is started only on a session whose key and login were
  // accepted. SshUsable catches the login that failed through a lost connection, which refused
  // leaves out.
  if (refused || !SshUsable(h) || !SshStartFiles(h, limit, reason, sizeof reason)) {
    link->bRefused = refused;
    // Host key and login failures have already logged their own lines.
    if (reason[0] != '\0')
      NetLog(LOG_NORMAL, "\tSFTP: %s offers no file transfer (%s)", host, reason);
    // Closes the local handle; link->hSsh is still kNoSsh, as it is assigned only on success.
    SshClose(&h, limit);
    return false;
  }
  link->hSsh = h;
  return true;
}

void SftpDisconnect(SftpLink *link, int64_t limit) {
  // The link must have been through SftpConnect, whose first steps give hSsh a defined value.
  if (link->hSsh != kNoSsh)
    SshClose(&link->hSsh, limit);
}
