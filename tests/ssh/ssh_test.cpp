// The SSH layer against OpenSSH's sshd on NET.2:2222 (tests/servers/
// sshd-server.sh): known_hosts checks, the logins, listings, transfers, and
// waits that a silent or stalled server cannot stretch.
#include "platform/sockets/sockets.h"
#include "platform/ssh/ssh.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <arpa/inet.h>
#include <atomic>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Each test opens a session on a handle, and most then check the host key or log in; the file
// tests also start the file layer before they list, read or write. The known_hosts lines for a
// session come from an SshHome built by its test. The server's directory is also reachable on the
// local disk, so tests prepare and compare files there without going through the session. The wait
// tests put a silent listener or a relay in place of the server and measure how long a call takes.
const std::string kServerDir = TVL_SSH_DIR;
const std::string kHost = std::string(TVL_SSH_NET) + ".2";
constexpr uint16_t kPort = 2222;
constexpr const char *kPassword = "sftp-Pw-4711";
constexpr const char *kPassphrase = "key-Pp-0815";
// Milliseconds, the unit QElapsedTimer reports in the wait tests.
constexpr int64_t kLimit = 10000;

// The waits run in the event loop, as in the program.
int argc = 1;
// QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these stand
// at namespace scope and are defined before the object. The name is an array because argv needs
// writable characters.
char name[] = "ssh_test";
char *argv[] = {name, nullptr};
QCoreApplication application(argc, argv);

// Returns standard output only and drops the exit status, so a failed command shows up just as
// missing or odd output. Callers that depend on the result check the text. A line longer than the
// buffer arrives in pieces and is joined again.
std::string Shell(const std::string &command) {
  std::string output;
  FILE *pipe = popen(command.c_str(), "r");
  char buffer[512];
  while (pipe != nullptr && fgets(buffer, sizeof buffer, pipe) != nullptr)
    output += buffer;
  if (pipe != nullptr)
    pclose(pipe);
  return output;
}

// A $HOME/.ssh of the test's own, its known_hosts holding lines.
class SshHome {
public:
  // An empty string leaves known_hosts absent altogether instead of creating an empty file, which
  // is what the case without a file needs.
  explicit SshHome(const std::string &knownHosts) {
    std::filesystem::create_directory(ssh());
    if (!knownHosts.empty())
      WriteFile(ssh() + "/known_hosts", knownHosts);
  }
  std::string ssh() const { return home_ / ".ssh"; }

private:
  // The directory goes when this object does, so a home has to outlive the sessions opened with
  // its path.
  TempDir home_;
};

std::string KnownHost() { return ReadFile(kServerDir + "/known_host"); }

// A gtest ASSERT cannot be used in a function that returns a value, so a failure is only recorded
// here and callers test for kNoSsh themselves. The caller closes the handle.
SshHandle Open(const SshHome &home, const char *user) {
  char reason[256] = "";
  SshHandle h = SshOpen(kHost.c_str(), kPort, user, home.ssh().c_str(), kLimit, reason,
                        sizeof reason);
  EXPECT_NE(h, kNoSsh) << reason;
  return h;
}

// A session logged in with the test key, its files started.
SshHandle OpenFiles(const SshHome &home) {
  // The home must already hold KnownHost(), or the key check below fails. Later failures are
  // recorded but the handle is still returned, so the caller has to close it in that case too.
  SshHandle h = Open(home, TVL_SSH_KEY_USER);
  if (h == kNoSsh)
    return h;
  char fingerprint[128];
  EXPECT_EQ(SshCheckHostKey(h, fingerprint, sizeof fingerprint), SshHostKey::Known);
  std::string key = kServerDir + "/client/id_ed25519";
  EXPECT_EQ(SshLoginKeyFile(h, key.c_str(), nullptr, kLimit), SshKeyLogin::Accepted);
  char reason[256] = "";
  EXPECT_TRUE(SshStartFiles(h, kLimit, reason, sizeof reason)) << reason;
  return h;
}

// Reads from offset to the end of the file. Zero from SshRead marks the end and a negative result
// an error; both leave the loop, so after an error the data read so far is returned and the
// recorded failure tells the difference.
std::string Fetch(SshHandle h, const char *path, uint64_t offset) {
  char reason[256] = "";
  SshFile f = SshOpenRead(h, path, offset, kLimit, reason, sizeof reason);
  EXPECT_NE(f, kNoSshFile) << reason;
  std::string data;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    int64_t got = SshRead(h, f, buffer.data(), buffer.size(), kLimit);
    EXPECT_GE(got, 0);
    if (got <= 0)
      break;
    data.append(buffer.data(), static_cast<size_t>(got));
  }
  EXPECT_TRUE(SshCloseFile(h, f, kLimit));
  return data;
}

// The i * 7 term alone repeats every 256 bytes; i / 4099 adds one more at each 4099 bytes, so
// blocks at different offsets differ. Byte 0 is 0, while byte 8192 is (57344 + 1) & 0xFF = 1.
std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i)
    data[i] = static_cast<char>((i * 7 + i / 4099) & 0xFF);
  return data;
}

} // namespace

TEST(SshHostKeys, TheServerKeyIsCheckedAgainstKnownHosts) {
  std::string fingerprint = Shell("ssh-keygen -l -E sha256 -f " + kServerDir + "/host_ed25519.pub");
  // ssh-keygen prints length, fingerprint, comment and type. From "256 SHA256:abc host (ED25519)"
  // this drops the first word and the next line cuts at the following blank, leaving "SHA256:abc".
  fingerprint = fingerprint.substr(fingerprint.find(' ') + 1);
  fingerprint = fingerprint.substr(0, fingerprint.find(' '));
  ASSERT_EQ(fingerprint.rfind("SHA256:", 0), 0u) << fingerprint;

  // Another key recorded for the same host and port.
  std::string other = Shell("cut -d' ' -f1,2 " + kServerDir + "/client/id_ed25519.pub");
  // known_hosts writes a port other than 22 as [host]:port. The client's public key stands in as a
  // valid key that differs from the server's.
  std::string changed = "[" + kHost + "]:2222 " + other;
  TempDir scratch;
  WriteFile(scratch / "hashed", KnownHost());
  // Hashes the host names in place; the backup that ssh-keygen leaves beside the file goes with
  // scratch.
  Shell("ssh-keygen -q -H -f " + (scratch / "hashed") + " 2>/dev/null");
  std::string hashed = ReadFile(scratch / "hashed");
  // Without this check a failed hashing would leave the plain entry, and the hashed case would
  // pass without testing anything.
  ASSERT_EQ(hashed.rfind("|1|", 0), 0u) << hashed;

  // The entry for port 2223 holds a different key for the same address and must give Unknown, not
  // Changed: the port is part of what is matched.
  struct Case {
    const char *what;
    std::string knownHosts;
    SshHostKey expected;
  } cases[] = {
      {"a recorded key", "other.host ssh-ed25519 AAAA\n" + KnownHost(), SshHostKey::Known},
      {"a hashed entry", hashed, SshHostKey::Known},
      {"no known_hosts file", "", SshHostKey::Unknown},
      {"only other hosts", "[" + kHost + "]:2223 " + other, SshHostKey::Unknown},
      {"another key for the host", changed, SshHostKey::Changed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SshHome home(c.knownHosts);
    SshHandle h = Open(home, TVL_SSH_KEY_USER);
    ASSERT_NE(h, kNoSsh);
    char shown[128];
    EXPECT_EQ(SshCheckHostKey(h, shown, sizeof shown), c.expected);
    // The fingerprint is expected whatever the verdict, since a user needs it most for an unknown
    // or changed key.
    EXPECT_EQ(shown, fingerprint);
    SshClose(&h, kLimit);
    // SshClose takes the handle's address and resets it, so a closed handle cannot be mistaken for
    // an open one.
    EXPECT_EQ(h, kNoSsh);
  }
}

TEST(SshHostKeys, AnAcceptedKeyIsKnownNextTime) {
  SshHome home("");
  // Both rounds share one home. The first finds no entry and stores the key, and the second, on a
  // new connection, must find what the first wrote.
  for (SshHostKey expected : {SshHostKey::Unknown, SshHostKey::Known}) {
    SshHandle h = Open(home, TVL_SSH_KEY_USER);
    ASSERT_NE(h, kNoSsh);
    char shown[128], reason[256] = "";
    ASSERT_EQ(SshCheckHostKey(h, shown, sizeof shown), expected);
    if (expected == SshHostKey::Unknown) {
      EXPECT_TRUE(SshRememberHostKey(h, reason, sizeof reason)) << reason;
    }
    SshClose(&h, kLimit);
  }
}

TEST(SshLogins, EachWayInLetsTheRightUserIn) {
  SshHome home(KnownHost());
  std::string key = kServerDir + "/client/id_ed25519";
  std::string locked = kServerDir + "/client/id_locked";
  std::string missing = kServerDir + "/client/id_rsa";
  // The server's own host key is a well-formed private key that the login user has not been given
  // access with, so it reaches the server and is refused there.
  std::string stranger = kServerDir + "/host_ed25519";
  struct Case {
    const char *what;
    const char *user;
    // The lambdas capture the key paths by reference, so those strings are declared before the
    // table and outlive it.
    std::function<bool(SshHandle)> login;
  } cases[] = {
      {"key file", TVL_SSH_KEY_USER,
       [&](SshHandle h) {
         return SshLoginKeyFile(h, key.c_str(), nullptr, kLimit) == SshKeyLogin::Accepted;
       }},
      {"locked key without its passphrase is skipped", TVL_SSH_KEY_USER,
       [&](SshHandle h) {
         return SshLoginKeyFile(h, locked.c_str(), nullptr, kLimit) ==
                SshKeyLogin::NeedsPassphrase;
       }},
      {"locked key with a wrong passphrase is skipped", TVL_SSH_KEY_USER,
       [&](SshHandle h) {
         // A wrong passphrase gives the same result as none at all, so a caller cannot tell the
         // two apart by the return value.
         return SshLoginKeyFile(h, locked.c_str(), "wrong", kLimit) ==
                SshKeyLogin::NeedsPassphrase;
       }},
      {"locked key with its passphrase", TVL_SSH_KEY_USER,
       [&](SshHandle h) {
         return SshLoginKeyFile(h, locked.c_str(), kPassphrase, kLimit) ==
                SshKeyLogin::Accepted;
       }},
      {"a key file that is not there", TVL_SSH_KEY_USER,
       [&](SshHandle h) {
         return SshLoginKeyFile(h, missing.c_str(), nullptr, kLimit) == SshKeyLogin::Missing;
       }},
      {"a key the server does not know", TVL_SSH_KEY_USER,
       [&](SshHandle h) {
         // A refused key must leave the connection usable, so that another way of logging in can
         // follow on the same session.
         return SshLoginKeyFile(h, stranger.c_str(), nullptr, kLimit) == SshKeyLogin::Refused &&
                SshUsable(h);
       }},
      {"password", TVL_SSH_PASSWORD_USER,
       [&](SshHandle h) { return SshLoginPassword(h, kPassword, kLimit); }},
      {"wrong password", TVL_SSH_PASSWORD_USER,
       [&](SshHandle h) { return !SshLoginPassword(h, "nope", kLimit) && SshUsable(h); }},
  };
  // A new connection for each case keeps one case's failed attempts from counting against the
  // next.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SshHandle h = Open(home, c.user);
    ASSERT_NE(h, kNoSsh);
    EXPECT_TRUE(c.login(h));
    SshClose(&h, kLimit);
  }
}

TEST(SshLogins, TheAgentHoldsTheKey) {
  TempDir agentDir;
  std::string socket = agentDir / "agent";
  // The agent puts itself in the background, so its process id is cut from a line such as
  // "SSH_AGENT_PID=1234; export SSH_AGENT_PID;" to stop it at the end.
  std::string pid = Shell("ssh-agent -a " + socket + " -s | sed -n 's/^SSH_AGENT_PID=\\([0-9]*\\).*/\\1/p'");
  ASSERT_FALSE(pid.empty());
  Shell("SSH_AUTH_SOCK=" + socket + " ssh-add -q " + kServerDir + "/client/id_ed25519 2>&1");
  const char *before = getenv("SSH_AUTH_SOCK");
  // A copy is needed because setenv may invalidate the pointer that getenv returned.
  std::string saved = before != nullptr ? before : "";
  setenv("SSH_AUTH_SOCK", socket.c_str(), 1);
  SshHome home(KnownHost());
  SshHandle h = Open(home, TVL_SSH_KEY_USER);
  // An EXPECT, not an ASSERT, so that the environment is restored and the agent stopped even when
  // the login fails.
  EXPECT_TRUE(h != kNoSsh && SshLoginAgent(h, kLimit));
  SshClose(&h, kLimit);
  if (before != nullptr)
    setenv("SSH_AUTH_SOCK", saved.c_str(), 1);
  else
    unsetenv("SSH_AUTH_SOCK");
  Shell("kill " + pid);
}

TEST(SshFiles, AListingGivesWholeNamesSizesDatesAndKinds) {
  std::string dir = kServerDir + "/files/listing";
  // The directory outlasts a test run, and the entry count below relies on nothing being left in
  // it.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/sub dir");
  WriteFile(dir + "/name with  blanks.txt", "abc");
  // 3 GiB is 3221225472 bytes, more than a signed 32-bit size can hold (2147483647), yet the
  // sparse file takes up hardly any disk space.
  Shell("truncate -s 3G '" + dir + "/sparse.bin' && touch -d '2021-03-04 05:06:07 UTC' '" + dir +
      "/sparse.bin'");
  std::filesystem::create_symlink("sparse.bin", dir + "/link");

  SshHome home(KnownHost());
  SshHandle h = OpenFiles(home);
  ASSERT_NE(h, kNoSsh);
  std::map<std::string, SshEntry> seen;
  char reason[256] = "";
  ASSERT_TRUE(SshListDirectory(
      h, dir.c_str(),
      [&](const SshEntry &entry) {
        seen[entry.szName] = entry;
        return true;
      },
      kLimit, reason, sizeof reason))
      << reason;
  // Two files, the link and the subdirectory; "." and ".." would make it six.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen["name with  blanks.txt"].size, 3u);
  EXPECT_EQ(seen["name with  blanks.txt"].kind, SshKind::File);
  EXPECT_EQ(seen["sparse.bin"].size, 3ull << 30);
  // 2021-03-04 05:06:07 UTC in seconds since 1970, so a shift by the local time zone would show.
  EXPECT_EQ(seen["sparse.bin"].modified, 1614834367);
  EXPECT_EQ(seen["link"].kind, SshKind::Link);
  EXPECT_EQ(seen["sub dir"].kind, SshKind::Directory);

  SshEntry entry;
  // The listing reports the link itself, while SshStat follows it and gives the size of its
  // target.
  EXPECT_TRUE(SshStat(h, (dir + "/link").c_str(), &entry, kLimit, reason, sizeof reason));
  EXPECT_EQ(entry.size, 3ull << 30);
  EXPECT_FALSE(SshStat(h, (dir + "/none").c_str(), &entry, kLimit, reason, sizeof reason));
  EXPECT_STREQ(reason, "no such file");
  EXPECT_FALSE(SshListDirectory(h, (dir + "/none").c_str(), [](const SshEntry &) { return true; },
                                kLimit, reason, sizeof reason));
  SshClose(&h, kLimit);
}

TEST(SshFiles, DownloadsWholeAndFromAnOffsetMatchByteForByte) {
  std::string data = Pattern(5 * 1024 * 1024 + 12345);
  std::string path = kServerDir + "/files/five.bin";
  WriteFile(path, data);
  SshHome home(KnownHost());
  SshHandle h = OpenFiles(home);
  ASSERT_NE(h, kNoSsh);
  // The last offset is the file's exact length: the open must succeed and the first read report
  // the end, giving an empty string.
  for (uint64_t offset : {uint64_t{0}, uint64_t{1}, uint64_t{3 * 1024 * 1024 + 7},
                          uint64_t{data.size()}}) {
    SCOPED_TRACE(offset);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of data.
    EXPECT_TRUE(Fetch(h, path.c_str(), offset) == data.substr(offset));
  }
  // A directory is no empty file: opening or reading it fails, and the
  // session goes on.
  char reason[256] = "";
  std::string directory = kServerDir + "/files/incoming";
  SshFile f = SshOpenRead(h, directory.c_str(), 0, kLimit, reason, sizeof reason);
  // Either the open or the first read may report the directory; what must not happen is a read of
  // 0, which would look like an empty file.
  if (f != kNoSshFile) {
    char buffer[64];
    EXPECT_EQ(SshRead(h, f, buffer, sizeof buffer, kLimit), -1);
    SshCloseFile(h, f, kLimit);
  }
  EXPECT_TRUE(SshUsable(h));
  EXPECT_EQ(SshOpenRead(h, "/no/such/file", 0, kLimit, reason, sizeof reason), kNoSshFile);
  SshClose(&h, kLimit);
}

TEST(SshFiles, AnUploadArrivesUnderItsNameAfterTheRename) {
  std::string data = Pattern(2 * 1024 * 1024 + 3);
  std::string dir = kServerDir + "/files/incoming";
  std::filesystem::remove(dir + "/up.bin");
  SshHome home(KnownHost());
  SshHandle h = OpenFiles(home);
  ASSERT_NE(h, kNoSsh);
  // What decides how an upload takes its name.
  EXPECT_TRUE(SshOffersExtension(h, "posix-rename@openssh.com"));
  // Shows that the answer depends on the name and is not simply true for any extension.
  EXPECT_FALSE(SshOffersExtension(h, "no-such@example.org"));
  char reason[256] = "";
  SshFile f = SshOpenWrite(h, (dir + "/up.bin.part").c_str(), kLimit, reason, sizeof reason);
  ASSERT_NE(f, kNoSshFile) << reason;
  EXPECT_TRUE(SshWrite(h, f, data.data(), data.size(), kLimit));
  // The file is closed before the rename, so its final name never stands for a file still being
  // written.
  EXPECT_TRUE(SshCloseFile(h, f, kLimit));
  EXPECT_TRUE(SshRename(h, (dir + "/up.bin.part").c_str(), (dir + "/up.bin").c_str(), kLimit,
                        reason, sizeof reason))
      << reason;
  EXPECT_TRUE(ReadFile(dir + "/up.bin") == data);
  EXPECT_TRUE(SshRemove(h, (dir + "/up.bin").c_str(), kLimit));
  EXPECT_FALSE(std::filesystem::exists(dir + "/up.bin"));
  EXPECT_FALSE(SshOpenWrite(h, "/root/forbidden", kLimit, reason, sizeof reason) != kNoSshFile);
  SshClose(&h, kLimit);
}

namespace {

// A listening socket on NET.3 that accepts nothing and says nothing: the
// kernel completes the connection, the server never speaks.
int ListenOn(uint16_t *port) {
  // The port in the zeroed address is 0, so the kernel picks a free one and getsockname reads it
  // back. On failure the result is -1 and *port stays untouched.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, (std::string(TVL_SSH_NET) + ".3").c_str(), &address.sin_addr);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

// Relays one connection to the sshd until told to stall; then nothing more
// passes either way, while both connections stay open.
class StallingRelay {
public:
  StallingRelay() {
    listener_ = ListenOn(&port_);
    thread_ = std::thread([this] { Relay(); });
  }
  // The thread uses the listener until join returns, so the descriptor is closed only afterwards.
  // Setting done_ first makes the woken thread leave instead of accepting.
  ~StallingRelay() {
    done_ = true;
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  uint16_t port() const { return port_; }
  void Stall() { stalled_ = true; }

private:
  void Relay() {
    pollfd waiting{listener_, POLLIN, 0};
    // Waits in steps of 50 ms so that done_ is noticed even when no client ever connects.
    while (!done_ && poll(&waiting, 1, 50) == 0) {
    }
    int client = done_ ? -1 : accept(listener_, nullptr, nullptr);
    if (client < 0)
      return;
    int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPort);
    inet_pton(AF_INET, kHost.c_str(), &address.sin_addr);
    if (connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
      Pump(client, server);
    close(server);
    close(client);
  }
  void Pump(int client, int server) {
    std::vector<char> buffer(64 * 1024);
    while (!done_) {
      pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      // While stalled, nothing is received and neither socket is closed, so the client sees
      // silence and no end of connection. The sleep keeps this loop from spinning.
      if (stalled_ || poll(ends, 2, 50) <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      for (int i = 0; i < 2; ++i) {
        if ((ends[i].revents & (POLLIN | POLLHUP)) == 0)
          continue;
        // A closed end gives 0 here, which ends the relay. Data from ends[i] goes to ends[1 - i],
        // the opposite side.
        ssize_t got = recv(ends[i].fd, buffer.data(), buffer.size(), 0);
        if (got <= 0 || send(ends[1 - i].fd, buffer.data(), static_cast<size_t>(got),
                             MSG_NOSIGNAL) != got)
          return;
      }
    }
  }
  int listener_ = -1;
  uint16_t port_ = 0;
  // Set by the test's thread and read by the relay's, hence atomic.
  std::atomic<bool> done_{false}, stalled_{false};
  std::thread thread_;
};

} // namespace

TEST(SshWaits, AServerThatNeverSpeaksFailsWithinTheLimit) {
  uint16_t port = 0;
  int listener = ListenOn(&port);
  ASSERT_GE(listener, 0);
  SshHome home(KnownHost());
  char reason[256] = "";
  QElapsedTimer clock;
  clock.start();
  std::string host = std::string(TVL_SSH_NET) + ".3";
  SshHandle h = SshOpen(host.c_str(), port, TVL_SSH_KEY_USER, home.ssh().c_str(), 1500, reason,
                        sizeof reason);
  EXPECT_EQ(h, kNoSsh);
  EXPECT_EQ(SshLastError(), ETIMEDOUT);
  EXPECT_STREQ(reason, "timed out");
  // The call gets 1500 ms and must be back before 2500.
  EXPECT_LT(clock.elapsed(), 1500 + 1000);
  close(listener);
}

// The transfer's idle limit, and a kill while nothing arrives, each end a
// read that a stalled server would hold for ever.
TEST(SshWaits, AStalledReadEndsAtTheIdleLimitOrAKill) {
  std::string data = Pattern(3 * 1024 * 1024);
  std::string path = kServerDir + "/files/stall.bin";
  WriteFile(path, data);
  std::string host = std::string(TVL_SSH_NET) + ".3";
  // A relay serves a single connection, so each round builds its own.
  for (bool kill : {false, true}) {
    SCOPED_TRACE(kill ? "kill" : "idle limit");
    StallingRelay relay;
    SshHome home("");
    char reason[256] = "";
    SshHandle h = SshOpen(host.c_str(), relay.port(), TVL_SSH_KEY_USER, home.ssh().c_str(),
                          kLimit, reason, sizeof reason);
    ASSERT_NE(h, kNoSsh) << reason;
    std::string key = kServerDir + "/client/id_ed25519";
    ASSERT_EQ(SshLoginKeyFile(h, key.c_str(), nullptr, kLimit), SshKeyLogin::Accepted);
    ASSERT_TRUE(SshStartFiles(h, kLimit, reason, sizeof reason)) << reason;
    SshFile f = SshOpenRead(h, path.c_str(), 0, kLimit, reason, sizeof reason);
    ASSERT_NE(f, kNoSshFile) << reason;
    std::vector<char> buffer(1 << 20);
    // Proves that data was flowing before the stall; the 3 MiB file is larger than the 1 MiB
    // buffer, so more is still to come.
    ASSERT_GT(SshRead(h, f, buffer.data(), buffer.size(), kLimit), 0);
    relay.Stall();
    // Set before the read blocks; it can fire only because the waiting read runs the event loop.
    if (kill)
      QTimer::singleShot(300, [] { SockCancelBlockingCall(); });
    QElapsedTimer clock;
    clock.start();
    // The kill round passes a limit of 0 and must end with EINTR, so 0 may not act as a limit that
    // expires at once. The other round ends after 1000 ms without data.
    EXPECT_EQ(SshRead(h, f, buffer.data(), buffer.size(), kill ? 0 : 1000), -1);
    EXPECT_EQ(SshLastError(), kill ? EINTR : ETIMEDOUT);
    EXPECT_LT(clock.elapsed(), 2000);
    // A read broken off midway leaves the session unusable, so closing the file fails as well.
    EXPECT_FALSE(SshUsable(h));
    EXPECT_FALSE(SshCloseFile(h, f, kLimit));
    clock.restart();
    // Given 10 seconds, the close must still return within one: a broken session gets no wait for
    // the silent server.
    SshClose(&h, kLimit);
    EXPECT_LT(clock.elapsed(), 1000);
  }
}
