// A batch run of the program itself with no display and no D-Bus session,
// as from cron: its FTP account and mail login find their passwords in
// .netrc, a site whose password is nowhere fails its step alone, and no
// password shows in the log, the program's files or its output.
#include "config/options_record.h"
#include "mail/mail_test_support.h"
#include "platform/text/bounded_text.h"
#include "support/configured_options.h"
#include "support/program_process.h"

#include <algorithm>

namespace {

using Lines = std::vector<std::string>;

class AccountsRun : public ProgramProcessTest {};

TEST_F(AccountsRun, ABatchRunWithoutADesktopFindsItsPasswordsInNetrc) {
  const std::string ftp = std::string(TVL_FTP_NET) + ".10";
  const std::string mail = std::string(TVL_SMTP_NET) + ".3";
  OptionsRecord options = ConfiguredOptions(dir.path());
  options.Verbose = 1;
  options.nRetry = 0;
  options.nTimeout = 10;
  WriteOptionsFile(dir / "tavrolin.cfg", options);
  std::filesystem::create_directory(dir / "certs");
  std::filesystem::copy_file(std::string(TVL_SMTP_DIR) + "/tls/ca.crt", dir / "certs/ca.pem");
  const std::string netrc = dir / "netrc";
  WriteFile(netrc, "machine " + ftp + " login ann password ftp-Pw-4711\n"
                   "machine " + mail + " login ann password mail-Pw-4711\n");
  std::filesystem::permissions(netrc, std::filesystem::perms::owner_read |
                                          std::filesystem::perms::owner_write);
  std::string message = WriteMessageFiles(dir / "Mail", "Mail0000", "From cron.\n", "Cron\n",
                                          "cron@run.account.test\n");
  WriteFile(dir / "tavrolin.ini", "[Agendas]\nAgenda0=Accounts\n"
                                  "[Accounts]\n"
                                  "Step0=bob@" + ftp + ",Download,/,own.txt\n"
                                  "Step1=ann@" + ftp + ",Download,/,own.txt\n"
                                  "Step2=" + mail + ":587,Mail," + message + ",2\n"
                                  "[Mail]\nUser=ann\nSender=ann@own.test\n");
  QProcessEnvironment env = Headless();
  env.remove("DBUS_SESSION_BUS_ADDRESS");
  env.insert("NETRC", QString::fromStdString(netrc));

  ProgramRun run = RunProgram({"Accounts"}, env, 60000);

  EXPECT_EQ(run.exitCode, 1) << "one step failed, the others were done\n" << run.err;
  EXPECT_EQ(ReadFile(std::string(options.szDownload) + "/own.txt"), "Ann's own file.\n");
  auto mailed = MessagesFor(std::string(TVL_SMTP_DIR) + "/messages", "cron@run.account.test");
  ASSERT_EQ(mailed.size(), 1u) << run.out;
  EXPECT_EQ(mailed[0].envelope[0], "MAIL FROM:<ann@own.test>");
  Lines log = LogMessages();
  for (const std::string &line :
       {"\tNo password for bob@" + ftp + " - store it in the keyring or in .netrc",
        std::string("\t\tPassword sent"), std::string("\t\tAUTH PLAIN (credentials hidden)"),
        std::string("\tRecipient cron@run.account.test mailed concerning Cron")})
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line << "\n" << run.out;

  // The passwords, and the mail login as it crossed the wire, are nowhere
  // but in .netrc.
  std::vector<std::pair<std::string, std::string>> texts = {{"standard output", run.out},
                                                            {"standard error", run.err}};
  for (const auto &entry : std::filesystem::recursive_directory_iterator(dir.path()))
    if (entry.is_regular_file() && entry.path() != netrc)
      texts.emplace_back(entry.path().string(), ReadFile(entry.path().string()));
  for (const auto &[where, text] : texts)
    for (const char *secret : {"ftp-Pw-4711", "mail-Pw-4711", "AGFubgBtYWlsLVB3LTQ3MTE="})
      EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << where;
}

} // namespace
