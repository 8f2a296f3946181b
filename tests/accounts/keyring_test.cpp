// The desktop's keyring: run by tests/servers/keyring-session.sh inside a
// D-Bus session of its own with an unlocked gnome-keyring. A password kept
// there logs in to the FTP account on FTP NET.10 without any .netrc.
#include "net/net_fixture.h"

#include "config/accounts.h"
#include "platform/keyring/keyring.h"

#include <cstdlib>

namespace {

constexpr const char *FTP_PASSWORD = "ftp-Pw-4711";

class Keyring : public NetTest {
protected:
  void SetUp() override {
    NetTest::SetUp();
    Options.nRetry = 0;
    Options.nTimeout = 10;
    setenv("NETRC", (dir / "no-netrc").c_str(), 1);
    CopyText(szCurrentSite, "");
    CopyText(szCurrentDir, "");
  }
  void TearDown() override {
    DisconnectSite();
    EXPECT_EQ(Log().find(FTP_PASSWORD), std::string::npos) << "a password in the log";
    NetTest::TearDown();
  }
  static std::string FtpHost() { return std::string(TVL_FTP_NET) + ".10"; }
};

TEST_F(Keyring, KeepsAndGivesBackAPasswordByItsKey) {
  char secret[PASSWORD_SIZE];
  EXPECT_EQ(KeyringRead(PASSWORD_SERVICE, "ftp://nobody@nowhere.test", secret, sizeof secret),
            KeyringResult::Missing);
  ASSERT_EQ(KeyringStore(PASSWORD_SERVICE, "smtp://ann@mail.test:587", "first"),
            KeyringResult::Found);
  ASSERT_EQ(KeyringStore(PASSWORD_SERVICE, "smtp://ann@mail.test:587", "second"),
            KeyringResult::Found);
  EXPECT_EQ(KeyringRead(PASSWORD_SERVICE, "smtp://ann@mail.test:587", secret, sizeof secret),
            KeyringResult::Found);
  EXPECT_STREQ(secret, "second");
  // Another port is another account.
  EXPECT_EQ(KeyringRead(PASSWORD_SERVICE, "smtp://ann@mail.test", secret, sizeof secret),
            KeyringResult::Missing);
}

TEST_F(Keyring, AnFtpLoginTakesItsPasswordFromTheKeyring) {
  std::string key = "ftp://ann@" + FtpHost();
  ASSERT_EQ(KeyringStore(PASSWORD_SERVICE, key.c_str(), FTP_PASSWORD), KeyringResult::Found);
  std::string site = "ann@" + FtpHost();
  EXPECT_EQ(ConnectSite(site.c_str(), "/"), 1);
  EXPECT_TRUE(Logged("\t\tPassword sent"));
  EXPECT_TRUE(Logged("End:\tConnected to " + site));
}

} // namespace
