// Connecting to sftp:// sites as a batch run does, against OpenSSH's sshd
// on NET.2:2222: the host key texts, the logins in their order and what a
// refusal says it tried.
#include "net/ftp_control.h"
#include "config/options_record.h"
#include "net/net_reports.h"
#include "net/sftp_transfer.h"
#include "net/sftp_client.h"
#include "support/temp_dir.h"

#include <QCoreApplication>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Connects to a running SSH server and downloads from it, checking results, log lines and files.
// The network code reports through the functions given to RegisterNetReports: Log collects the
// lines in logged and Ask answers with answerYes, so a test registers them first and empties
// logged before each attempt. What a login can use comes from a Home built for the case, with its
// own known hosts, key file and .netrc. The download test writes the remote file straight into the
// server's directory on the same disk.
const std::string kServerDir = TVL_SSH_DIR;
const std::string kHost = std::string(TVL_SSH_NET) + ".2:2222";
constexpr int64_t kLimit = 10000;

// QCoreApplication keeps references to argc and argv, so both must live as long as it does. Being
// defined above it in the same file, they are set up before it and outlive it.
int argc = 1;
char name[] = "sftp_login_test";
char *argv[] = {name, nullptr};
QCoreApplication application(argc, argv);

std::vector<std::string> logged;
bool answerYes = false;

// Formats into a fixed buffer, so a line of more than 1023 characters is cut. The first argument
// is not looked at.
void Log(int16_t, const char *format, va_list args) {
  char line[1024];
  vsnprintf(line, sizeof line, format, args);
  logged.push_back(line);
}

bool Ask(const char *) { return answerYes; }

// Cuts the second field out of what ssh-keygen prints, which is the key length, the fingerprint
// and then the comment. If nothing was printed, find gives npos, npos + 1 wraps to 0, and the
// result is an empty text.
std::string Fingerprint() {
  FILE *pipe = popen(("ssh-keygen -l -E sha256 -f " + kServerDir + "/host_ed25519.pub").c_str(), "r");
  char buffer[256] = "";
  if (pipe != nullptr) {
    if (fgets(buffer, sizeof buffer, pipe) == nullptr)
      buffer[0] = '\0';
    pclose(pipe);
  }
  std::string line = buffer;
  line = line.substr(line.find(' ') + 1);
  return line.substr(0, line.find(' '));
}

// A user's $HOME: .ssh with known_hosts and key files, and a .netrc.
struct Home {
  TempDir dir;
  std::string ssh() const { return dir / ".ssh"; }
  // Empty known hosts leave the file out, and a null key file leaves the key out. Any key is
  // stored as id_ed25519, whatever its source is called, so the log names that file for the locked
  // key as well.
  Home(const std::string &knownHosts, const char *keyFile, const std::string &netrc) {
    std::filesystem::create_directory(ssh());
    if (!knownHosts.empty())
      WriteFile(ssh() + "/known_hosts", knownHosts);
    if (keyFile != nullptr) {
      std::filesystem::copy_file(kServerDir + "/client/" + keyFile, ssh() + "/id_ed25519");
      // OpenSSH's own client refuses a private key that others can read, so the copy is limited to
      // its owner.
      std::filesystem::permissions(ssh() + "/id_ed25519", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write);
    }
    WriteFile(dir / ".netrc", netrc);
    std::filesystem::permissions(dir / ".netrc", std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_write);
    // The variables belong to the whole process and are not put back when the object goes, so a
    // test that depends on them builds its own Home.
    setenv("HOME", dir.path().c_str(), 1);
    setenv("NETRC", (dir / ".netrc").c_str(), 1);
  }
};

} // namespace

TEST(SftpConnect, ABatchRunConnectsOnlyToKnownHostsAndLogsWhyNot) {
  RegisterNetReports(NetReports{Log, nullptr, nullptr, nullptr, nullptr, nullptr, Ask});
  // Without an agent and a session bus, no key or passphrase from the desktop of whoever runs the
  // tests can help a login along.
  unsetenv("SSH_AUTH_SOCK");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  std::string known = ReadFile(kServerDir + "/known_host");
  std::string other = ReadFile(kServerDir + "/client/id_ed25519.pub");
  // Builds a well-formed known_hosts entry for this host and port from another key: the last blank
  // of the public key line starts its comment, which is cut off.
  std::string changed = "[" + std::string(TVL_SSH_NET) + ".2]:2222 " + other.substr(0, other.rfind(' '));
  std::string keyUser = TVL_SSH_KEY_USER, passwordUser = TVL_SSH_PASSWORD_USER;
  // A .netrc entry has no place for a port, so the machine is named without :2222.
  std::string netrc = "machine " + std::string(TVL_SSH_NET) + ".2 login " + passwordUser +
                      " password sftp-Pw-4711\n";
  // The log holds all lines expected, in order; an empty one means that the attempt must log
  // nothing.
  struct Case {
    const char *what;
    std::string site;
    std::string knownHosts;
    const char *keyFile;
    std::string netrc;
    bool yes;
    bool connects;
    std::vector<std::string> log;
  } cases[] = {
      {"a key file", "sftp://" + keyUser + "@" + kHost, known, "id_ed25519", "", false, true, {}},
      {"a password from .netrc", "sftp://" + passwordUser + "@" + kHost, known, nullptr, netrc,
       false, true, {}},
      {"a wrong password", "sftp://" + passwordUser + "@" + kHost, known, nullptr,
       "machine " + std::string(TVL_SSH_NET) + ".2 login " + passwordUser + " password x\n", false,
       false,
       {"\tSFTP: Login to " + passwordUser + "@" + kHost + " refused (tried: password)"}},
      {"a locked key without its passphrase, and no password",
       "sftp://" + keyUser + "@" + kHost, known, "id_locked", "", false, false,
       {"\tSFTP: Key file ~/.ssh/id_ed25519 skipped - its passphrase is not in the keyring",
        "\tNo password for " + keyUser + "@" + kHost + " - store it in the keyring or in .netrc",
        "\tSFTP: Login to " + keyUser + "@" + kHost + " refused (tried: key files)"}},
      {"an unknown host in batch", "sftp://" + keyUser + "@" + kHost, "", "id_ed25519", "", false,
       false, {"\tSFTP: Host key of " + kHost + " is not known - " + Fingerprint()}},
      {"an unknown host the user accepts", "sftp://" + keyUser + "@" + kHost, "", "id_ed25519", "",
       true, true, {}},
      {"a changed host key, even when the user would say yes", "sftp://" + keyUser + "@" + kHost,
       changed, "id_ed25519", "", true, false,
       {"\tSFTP: HOST KEY OF " + kHost + " HAS CHANGED - connection refused (" + Fingerprint() +
        ")"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Home home(c.knownHosts, c.keyFile, c.netrc);
    logged.clear();
    // Set before the connect, because Ask reads it while the connect is running.
    answerYes = c.yes;
    SftpLink link;
    EXPECT_EQ(SftpConnect(c.site.c_str(), home.ssh().c_str(), kLimit, &link), c.connects);
    std::vector<std::string> expected = c.log;
    // The table cannot know the temporary directory, so it writes ~/.ssh, and these 6 characters
    // are replaced by the real path once Home exists.
    for (std::string &line : expected)
      if (line.find("~/.ssh") != std::string::npos)
        line.replace(line.find("~/.ssh"), 6, home.ssh());
    EXPECT_EQ(logged, expected);
    // Accepting an unknown host must also record its key. The changed key has yes set too, but
    // does not connect and so is left out.
    if (c.yes && c.connects) {
      EXPECT_NE(ReadFile(home.ssh() + "/known_hosts").find("ssh-ed25519"), std::string::npos);
    }
    // Runs after a refused connect as well, and must leave the link without a session in both
    // cases.
    SftpDisconnect(&link, kLimit);
    EXPECT_EQ(link.hSsh, kNoSsh);
  }
}

// Spoken to in FTP, an SSH server would get the user's password in clear:
// the FTP client does not connect to an sftp:// site at all.
TEST(SftpConnect, TheFtpClientLeavesAnSftpSiteAlone) {
  RegisterNetReports(NetReports{Log, nullptr, nullptr, nullptr, nullptr, nullptr, Ask});
  logged.clear();
  std::string site = "sftp://anna@" + kHost;
  Conversation ctrl;
  // The one line expected in the log and the missing socket show that the attempt ended at the
  // host entry.
  EXPECT_FALSE(FtpOpen(&ctrl, site.c_str()));
  EXPECT_EQ(ctrl.socket, kNoSocket);
  EXPECT_EQ(logged, std::vector<std::string>{"\tCan't get [" + site + "] host entry"});
}

// A .part file goes on from its size; a file whose size is not the one
// announced does not count.
TEST(SftpDownload, APartIsResumedAndOnlyTheAnnouncedSizeCounts) {
  RegisterNetReports(NetReports{Log, nullptr, nullptr, nullptr, nullptr, nullptr, Ask});
  Options.nTimeout = 30;
  std::string data(3 * 1024 * 1024 + 777, '\0');
  // The first term repeats every 256 bytes; the second shifts it every 5003, so that misplaced
  // blocks show up. Byte 0 is 0, for example, while byte 5120 is 1.
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>((i * 13 + i / 5003) & 0xFF);
  std::string remote = kServerDir + "/files/resume.bin";
  WriteFile(remote, data);
  Home home(ReadFile(kServerDir + "/known_host"), "id_ed25519", "");
  SftpLink link;
  ASSERT_TRUE(SftpConnect(("sftp://" + std::string(TVL_SSH_KEY_USER) + "@" + kHost).c_str(),
                          home.ssh().c_str(), kLimit, &link));
  // For the part of 1234567 bytes the announced rest is 3146505 - 1234567 = 1911938. In the last
  // case 1000 bytes are announced but the whole file comes, which must not count as received.
  struct Case {
    const char *what;
    size_t partSize;
    int64_t expected; // the rest the server announced
    bool whole;
  } cases[] = {
      {"from the start", 0, static_cast<int64_t>(data.size()), true},
      {"resumed halfway", 1234567, static_cast<int64_t>(data.size()) - 1234567, true},
      {"size unknown", 4096, -1, true},
      {"the file grew after its size was read", 0, 1000, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string part = home.dir / "resume.bin.part";
    // Replaces what the case before left in the part with the true beginning of the file, so a
    // correct resume gives exactly data.
    WriteFile(part, data.substr(0, c.partSize));
    logged.clear();
    IncomingStream in;
    // Opened for appending, so received bytes go behind those already there; the start offset
    // below has to equal the size of the part.
    in.file = fopen(part.c_str(), "ab");
    in.szPath = part.c_str();
    in.lStartOffset = static_cast<int64_t>(c.partSize);
    in.lExpected = c.expected;
    bool received = SftpReceiveFile(&link, remote.c_str(), in);
    // Called on its own line so that the stream is finished after a failed receive too, which a
    // joined && would skip.
    bool stored = FinishIncomingStream(in);
    EXPECT_EQ(received && stored, c.whole);
    if (c.whole) {
      EXPECT_TRUE(ReadFile(part) == data);
      ASSERT_EQ(logged.size(), 1u);
      // The number logged is what came in this time, not the size of the file. Finding the text at
      // position 0 makes this a test of how the line begins.
      EXPECT_EQ(logged[0].rfind("\tReceived " + std::to_string(data.size() - c.partSize) +
                                    " bytes in ", 0), 0u) << logged[0];
    }
  }
  SftpDisconnect(&link, kLimit);
}
