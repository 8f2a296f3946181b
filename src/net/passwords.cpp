// The one look-up of account passwords, in its order: keyring, .netrc.
#include "net/passwords.h"

#include "config/accounts.h"
#include "config/netrc.h"
#include "net/net_reports.h"
#include "platform/keyring/keyring.h"
#include "platform/programs/external_programs.h"
#include "platform/text/bounded_text.h"

#include <cstring>

namespace {

constexpr size_t NETRC_TEXT_SIZE = 65536;

// Once the keyring did not answer, a run does not wait for it again at
// every step.
bool keyringSilent = false;

// Only Unavailable sets the flag; a key that is merely not found leaves the keyring in use.
// Account passwords and key passphrases share the flag, so silence met by one also stops the
// other.
bool FromKeyring(const char *key, char *password, size_t size) {
  if (keyringSilent)
    return false;
  KeyringResult result = KeyringRead(PASSWORD_SERVICE, key, password, size);
  if (result == KeyringResult::Unavailable)
    keyringSilent = true;
  return result == KeyringResult::Found;
}

void NetrcPath(char *path, size_t size) {
  // A NETRC value wins over HOME, and an empty one counts as not set.
  EnvironmentValue("NETRC", path, size);
  if (path[0] != '\0')
    return;
  char home[512];
  EnvironmentValue("HOME", home, sizeof home);
  FormatText(path, size, "%s/.netrc", home);
}

bool FromNetrc(const char *host, const char *user, char *password, size_t size) {
  char path[600];
  NetrcPath(path, sizeof path);
  static char text[NETRC_TEXT_SIZE];
  PrivateFileResult read = ReadPrivateTextFile(path, text, sizeof text);
  if (read == PrivateFileResult::OpenToOthers)
    NetLog(LOG_NORMAL, "\tPassword file %s not used: others can read or write it", path);
  else if (read == PrivateFileResult::Unreadable)
    NetLog(LOG_NORMAL, "\tPassword file %s not used: it cannot be read whole", path);
  // Results other than the two above get no log line of their own here.
  if (read != PrivateFileResult::Read)
    return false;
  bool found = FindNetrcPassword(text, host, user, password, size);
  // The static buffer outlives the call with the file's passwords in it, so it is cleared whether
  // or not an entry matched.
  memset(text, 0, sizeof text);
  return found;
}

} // namespace

bool FindPassword(const char *scheme, const char *user, const char *host, const char *port,
                  const char *shown, char *password, size_t size) {
  char key[PASSWORD_KEY_SIZE];
  FormatPasswordKey(scheme, user, host, port, key, sizeof key);
  // The file is opened only when the keyring gave nothing. Its look-up gets neither scheme nor
  // port, so one entry can serve several services on a host.
  if (FromKeyring(key, password, size) || FromNetrc(host, user, password, size))
    return true;
  NetLog(LOG_NORMAL, "\tNo password for %s - store it in the keyring or in .netrc", shown);
  return false;
}

bool AccountPassword(const char *client, const char *scheme, const char *user, const char *host,
                     const char *port, const char *standard, bool secured, char *account,
                     size_t accountSize, char *password, size_t size) {
  const char *keyPort = KeyPort(port, standard);
  // Filled before the encryption check, so the refusal can name the account. FindPassword builds
  // its key from the same four values, so its log line shows the key to store under.
  FormatPasswordKey(scheme, user, host, keyPort, account, accountSize);
  if (!secured) {
    NetLog(LOG_NORMAL, "\t%s: Refusing to send the password for %s without encryption", client,
           account);
    return false;
  }
  return FindPassword(scheme, user, host, keyPort, account, password, size);
}

bool FindKeyPassphrase(const char *path, char *passphrase, size_t size) {
  char key[PASSWORD_KEY_SIZE];
  FormatText(key, sizeof key, "sshkey:%s", path);
  // No fallback to .netrc and no log line on failure: telling the user is left to the caller. A
  // path of /k/id gives the key "sshkey:/k/id".
  return FromKeyring(key, passphrase, size);
}

void ForgetPassword(char *password, size_t size) {
  // volatile: the clearing of a buffer about to die must not be left out.
  volatile char *bytes = password;
  // Runs over the full size, past any terminator, so pass the buffer's size and not the text's
  // length.
  for (size_t at = 0; at < size; ++at)
    bytes[at] = '\0';
}
