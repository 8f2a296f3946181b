// SSH connections, host key checks and logins on libssh, each call run on
// a helper thread under the caller's bounded wait.
#include "platform/ssh/ssh.h"
#include "platform/ssh/ssh_state.h"

#include "platform/sockets/blocking_wait.h"
#include "platform/text/bounded_text.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::map<int, std::unique_ptr<SshState>> sessions;
// Sessions closed while one of their calls was still running below the
// close (a kill from the event loop of that call's wait): they go once no
// call of theirs runs any more.
std::vector<std::unique_ptr<SshState>> retired;
int nextSession = 1;
int lastError = 0;

// What a helper shares with the waiting caller.
struct HelperCall {
  std::atomic<bool> done{false};
  std::atomic<uint64_t> progress{0};
  std::atomic<int64_t> lastProgress{0}; // milliseconds of the steady clock
  std::mutex mutex;
  std::function<void()> wake; // the current wait's, under mutex
  void Wake() {
    std::lock_guard<std::mutex> lock(mutex);
    if (wake)
      wake();
  }
};

int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Cuts the connection under a helper that is still in a call: the
// library's read then fails at once.
void CutConnection(SshState *state) {
  int fd = SockDescriptor(state->socket);
  if (fd >= 0)
    shutdown(fd, SHUT_RDWR);
  state->broken = true;
}

bool ConnectSocket(SshState *state, const char *host, uint16_t port, int64_t limit) {
  SockAddress addresses[SOCK_MAX_ADDRESSES];
  int count = SockResolveHostAll(host, addresses, SOCK_MAX_ADDRESSES, limit);
  if (count <= 0) {
    SetSshError(count < 0 ? ETIMEDOUT : (SockLastError() == EINTR ? EINTR : ENOENT));
    return false;
  }
  for (int i = 0; i < count; ++i) {
    addresses[i].port = port;
    SocketHandle s = SockCreate(SOCK_KIND_STREAM, 0, addresses[i].family);
    if (s == kNoSocket)
      continue;
    if (SockConnect(s, addresses[i], limit) == 0) {
      state->socket = s;
      return true;
    }
    int error = SockLastError();
    SockClose(s);
    SetSshError(error);
    if (error == EINTR || error == ETIMEDOUT)
      return false;
  }
  return false;
}

bool SetOptions(SshState *state, const char *host, uint16_t port, const char *user,
                const char *sshDirectory) {
  ssh_session session = state->session;
  std::string directory = sshDirectory;
  std::string knownHosts = directory + "/known_hosts";
  unsigned int portNumber = port;
  int off = 0;
  // The caller's waits bound every call; the library's own limit only
  // backs them up.
  long backstop = 3600;
  int duplicate = dup(SockDescriptor(state->socket));
  if (duplicate < 0)
    return false;
  if (ssh_options_set(session, SSH_OPTIONS_FD, &duplicate) != SSH_OK) {
    close(duplicate);
    return false;
  }
  // Only the user's own known_hosts decides; the user's and the system's
  // ssh configuration files are not read.
  return ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &off) == SSH_OK &&
         ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &backstop) == SSH_OK &&
         ssh_options_set(session, SSH_OPTIONS_HOST, host) == SSH_OK &&
         ssh_options_set(session, SSH_OPTIONS_PORT, &portNumber) == SSH_OK &&
         ssh_options_set(session, SSH_OPTIONS_USER, user) == SSH_OK &&
         ssh_options_set(session, SSH_OPTIONS_SSH_DIR, directory.c_str()) == SSH_OK &&
         ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, knownHosts.c_str()) == SSH_OK &&
         ssh_options_set(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") == SSH_OK;
}

// The key of the server, or null.
ssh_key ServerKey(SshState *state) {
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(state->session, &key) != SSH_OK)
    return nullptr;
  return key;
}

void Fingerprint(ssh_key key, char *text, size_t size) {
  CopyTextN(text, size, "", 0);
  unsigned char *hash = nullptr;
  size_t length = 0;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != SSH_OK)
    return;
  char *shown = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
  if (shown != nullptr)
    CopyTextN(text, size, shown, strlen(shown));
  ssh_string_free_char(shown);
  ssh_clean_pubkey_hash(&hash);
}

// Asked for a passphrase while the key is read: the key is encrypted.
int NoPassphrase(const char *, char *, size_t, int, int, void *asked) {
  *static_cast<bool *>(asked) = true;
  return -1;
}

} // namespace

SshState::~SshState() {
  for (auto &entry : open)
    sftp_close(entry.second);
  if (files != nullptr)
    sftp_free(files);
  if (extensions != nullptr)
    ssh_channel_free(extensions);
  if (session != nullptr)
    ssh_free(session);
  if (socket != kNoSocket)
    SockClose(socket);
}

namespace {

// Outside any call of theirs, retired sessions go: their last caller has
// returned.
void ForgetRetiredSessions() {
  std::erase_if(retired, [](const std::unique_ptr<SshState> &state) { return state->busy == 0; });
}

} // namespace

SshState *FindSsh(int h) {
  ForgetRetiredSessions();
  auto found = sessions.find(h);
  if (found == sessions.end()) {
    SetSshError(EBADF);
    return nullptr;
  }
  return found->second.get();
}

void SetSshError(int error) { lastError = error; }
int SshLastError() { return lastError; }

void SshReason(SshState *state, char *reason, size_t size) {
  if (reason == nullptr || size == 0)
    return;
  const char *text = state->session != nullptr ? ssh_get_error(state->session) : "";
  if (lastError == ETIMEDOUT)
    text = "timed out";
  else if (lastError == EINTR)
    text = "cancelled";
  CopyTextN(reason, size, text, strlen(text));
}

bool RunOnHelper(SshState *state, SshBound bound, int64_t limit,
                 const std::function<bool(const std::function<void()> &progress)> &work) {
  if (state->broken) {
    SetSshError(ENOTCONN);
    return false;
  }
  SetSshError(0);
  ++state->busy;
  auto call = std::make_shared<HelperCall>();
  bool result = false;
  std::thread helper([call, &work, &result] {
    // Progress only counts: the waiting side looks at it when its limit
    // passes, and a wake for every piece of data would cost more than the
    // data.
    result = work([call] {
      call->lastProgress = SteadyMilliseconds();
      ++call->progress;
    });
    call->done = true;
    call->Wake();
  });
  uint64_t seen = 0;
  int waited = 0;
  int64_t wait = limit;
  for (;;) {
    waited = WaitForWork(
        [&] { return call->done.load(); },
        [&](std::function<void()> wake) {
          std::lock_guard<std::mutex> lock(call->mutex);
          call->wake = std::move(wake);
        },
        wait);
    {
      std::lock_guard<std::mutex> lock(call->mutex);
      call->wake = nullptr;
    }
    int error = errno;
    if (waited < 0 && error == ETIMEDOUT && bound == SshBound::Idle && call->progress != seen) {
      // Data moved meanwhile: the idle time counts from the last of it.
      seen = call->progress;
      wait = std::max<int64_t>(1, limit - (SteadyMilliseconds() - call->lastProgress));
      continue;
    }
    errno = error;
    break;
  }
  int error = errno;
  if (waited < 0)
    CutConnection(state);
  helper.join();
  --state->busy;
  if (waited < 0) {
    SetSshError(error);
    return false;
  }
  return result;
}

SshHandle SshOpen(const char *host, uint16_t port, const char *user, const char *sshDirectory,
                  int64_t limit, char *reason, size_t size) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { ssh_init(); });
  auto state = std::make_unique<SshState>();
  SetSshError(0);
  if (!ConnectSocket(state.get(), host, port, limit)) {
    SshReason(state.get(), reason, size);
    if (SshLastError() != EINTR && SshLastError() != ETIMEDOUT)
      CopyTextN(reason, size, strerror(SshLastError()), strlen(strerror(SshLastError())));
    return kNoSsh;
  }
  state->session = ssh_new();
  if (state->session == nullptr ||
      !SetOptions(state.get(), host, port, user, sshDirectory)) {
    SetSshError(EINVAL);
    CopyTextN(reason, size, "SSH options refused", 19);
    return kNoSsh;
  }
  ssh_session session = state->session;
  if (!RunOnHelper(state.get(), SshBound::Whole, limit,
                   [session](const std::function<void()> &) {
                     return ssh_connect(session) == SSH_OK;
                   })) {
    if (SshLastError() == 0)
      SetSshError(ECONNRESET);
    SshReason(state.get(), reason, size);
    return kNoSsh;
  }
  int h = nextSession++;
  sessions[h] = std::move(state);
  return h;
}

SshHostKey SshCheckHostKey(SshHandle h, char *fingerprint, size_t size) {
  SshState *state = FindSsh(h);
  CopyTextN(fingerprint, size, "", 0);
  if (state == nullptr)
    return SshHostKey::Failed;
  ssh_key key = ServerKey(state);
  if (key == nullptr)
    return SshHostKey::Failed;
  Fingerprint(key, fingerprint, size);
  ssh_key_free(key);
  switch (ssh_session_is_known_server(state->session)) {
  case SSH_KNOWN_HOSTS_OK:
    return SshHostKey::Known;
  case SSH_KNOWN_HOSTS_CHANGED:
  case SSH_KNOWN_HOSTS_OTHER:
    return SshHostKey::Changed;
  case SSH_KNOWN_HOSTS_UNKNOWN:
  case SSH_KNOWN_HOSTS_NOT_FOUND:
    return SshHostKey::Unknown;
  default:
    return SshHostKey::Failed;
  }
}

bool SshRememberHostKey(SshHandle h, char *reason, size_t size) {
  SshState *state = FindSsh(h);
  if (state == nullptr)
    return false;
  char *directory = nullptr;
  if (ssh_options_get(state->session, SSH_OPTIONS_SSH_DIR, &directory) == SSH_OK) {
    mkdir(directory, 0700);
    ssh_string_free_char(directory);
  }
  if (ssh_session_update_known_hosts(state->session) == SSH_OK)
    return true;
  SshReason(state, reason, size);
  return false;
}

bool SshLoginAgent(SshHandle h, int64_t limit) {
  SshState *state = FindSsh(h);
  if (state == nullptr)
    return false;
  ssh_session session = state->session;
  return RunOnHelper(state, SshBound::Whole, limit, [session](const std::function<void()> &) {
    return ssh_userauth_agent(session, nullptr) == SSH_AUTH_SUCCESS;
  });
}

SshKeyLogin SshLoginKeyFile(SshHandle h, const char *path, const char *passphrase, int64_t limit) {
  SshState *state = FindSsh(h);
  if (state == nullptr)
    return SshKeyLogin::Failed;
  if (access(path, F_OK) != 0)
    return SshKeyLogin::Missing;
  ssh_key key = nullptr;
  bool asked = false;
  if (ssh_pki_import_privkey_file(path, passphrase, passphrase == nullptr ? NoPassphrase : nullptr,
                                  &asked, &key) != SSH_OK) {
    // A wrong passphrase leaves the key as locked as none does.
    return asked || passphrase != nullptr ? SshKeyLogin::NeedsPassphrase : SshKeyLogin::Unreadable;
  }
  ssh_session session = state->session;
  int answer = SSH_AUTH_ERROR;
  bool ran = RunOnHelper(state, SshBound::Whole, limit,
                         [session, key, &answer](const std::function<void()> &) {
                           answer = ssh_userauth_publickey(session, nullptr, key);
                           return true;
                         });
  ssh_key_free(key);
  if (!ran || answer == SSH_AUTH_ERROR)
    return SshKeyLogin::Failed;
  return answer == SSH_AUTH_SUCCESS ? SshKeyLogin::Accepted : SshKeyLogin::Refused;
}

namespace {

// keyboard-interactive with the password as the answer to a single prompt;
// a server that asks more than that is not answered.
int LoginKeyboard(ssh_session session, const std::string &password) {
  int answer = ssh_userauth_kbdint(session, nullptr, nullptr);
  while (answer == SSH_AUTH_INFO) {
    int prompts = ssh_userauth_kbdint_getnprompts(session);
    if (prompts > 1)
      return SSH_AUTH_DENIED;
    if (prompts == 1 && ssh_userauth_kbdint_setanswer(session, 0, password.c_str()) < 0)
      return SSH_AUTH_ERROR;
    answer = ssh_userauth_kbdint(session, nullptr, nullptr);
  }
  return answer;
}

} // namespace

bool SshLoginPassword(SshHandle h, const char *password, int64_t limit) {
  SshState *state = FindSsh(h);
  if (state == nullptr)
    return false;
  ssh_session session = state->session;
  std::string secret = password;
  bool in = RunOnHelper(state, SshBound::Whole, limit, [session, &secret](const std::function<void()> &) {
    int answer = ssh_userauth_password(session, nullptr, secret.c_str());
    if (answer == SSH_AUTH_DENIED)
      answer = LoginKeyboard(session, secret);
    return answer == SSH_AUTH_SUCCESS;
  });
  // The copy goes as the caller's buffer does.
  std::fill(secret.begin(), secret.end(), '\0');
  return in;
}

bool SshUsable(SshHandle h) {
  SshState *state = FindSsh(h);
  return state != nullptr && !state->broken && ssh_is_connected(state->session);
}


void SshClose(SshHandle *h, int64_t limit) {
  SshState *state = FindSsh(*h);
  if (state != nullptr && state->busy > 0) {
    // The running call ends at once when its connection is cut, and its
    // caller still holds the session until it has returned.
    CutConnection(state);
    retired.push_back(std::move(sessions[*h]));
  } else if (state != nullptr) {
    if (!state->broken) {
      ssh_session session = state->session;
      RunOnHelper(state, SshBound::Whole, limit, [state, session](const std::function<void()> &) {
        for (auto &entry : state->open)
          sftp_close(entry.second);
        state->open.clear();
        // The subsystem's channel goes before the connection that frees it.
        if (state->files != nullptr)
          sftp_free(state->files);
        state->files = nullptr;
        if (state->extensions != nullptr)
          ssh_channel_free(state->extensions);
        state->extensions = nullptr;
        ssh_disconnect(session);
        return true;
      });
    }
  }
  if (state != nullptr)
    sessions.erase(*h);
  *h = kNoSsh;
}

void SshLocalUser(char *name, size_t size) {
  passwd entry{};
  passwd *found = nullptr;
  char buffer[4096];
  CopyTextN(name, size, "", 0);
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
    CopyTextN(name, size, found->pw_name, strlen(found->pw_name));
}
