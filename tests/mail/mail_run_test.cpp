// A batch run of the program itself, without a display, whose agenda mails
// a message to a mailing list and requests a special service through the
// test mail host.
#include "config/options_record.h"
#include "mail/mail_test_support.h"
#include "platform/text/bounded_text.h"
#include "support/configured_options.h"
#include "support/program_process.h"

#include <algorithm>

namespace {

using Lines = std::vector<std::string>;

// Runs the program as a process of its own, with every file it reads written beforehand into the
// test's directory. The results are then taken from outside: the exit code, the messages stored by
// the mail host, and the log.
class MailRun : public ProgramProcessTest {};

TEST_F(MailRun, ABatchRunDeliversTheMailAndTheServiceRequest) {
  const std::string host = std::string(TVL_SMTP_NET) + ".2";
  OptionsRecord options = ConfiguredOptions(dir.path());
  CopyText(options.szUsername, "runner");
  // The Mail step below carries its own host, while the Special step names none; the options hold
  // the same host.
  CopyText(options.szMailHost, host.c_str());
  options.nTimeout = 10;
  WriteOptionsFile(dir / "tavrolin.cfg", options);
  WriteFile(dir / "MailLsts.Ini", "[Members]\nDora=dora@batch.run.test\nEd=ed@batch.run.test\n");
  WriteFile(dir / "Services.Ini", "[Batch Echo]\nAddress=echo@batch.run.test\n"
                                  "Subject=Echo\nMessage=help\n");
  // The returned path of the message file goes into the step; the subject and recipient files lie
  // beside it under the same base name. The 2 at the end of the step matches Dora and Ed.
  std::string message =
      WriteMessageFiles(dir / "Mail", "Mail0000", "Sent in batch.\n", "Batch\n", "Dora\nEd\n");
  WriteFile(dir / "tavrolin.ini", "[Agendas]\nAgenda0=Post\n"
                                  "[Post]\n"
                                  "Step0=" + host + ",Mail," + message + ",2\n"
                                  "Step1=Request,Special,Batch Echo\n");

  ProgramRun run = RunProgram({"Post"}, Headless(), 30000);

  EXPECT_EQ(run.exitCode, 0) << run.err;
  auto mailed = MessagesFor(std::string(TVL_SMTP_DIR) + "/messages", "dora@batch.run.test");
  // Fatal, because the lines below index the first message. Dora and Ed share one message with two
  // RCPT lines, not one message each.
  ASSERT_EQ(mailed.size(), 1u) << run.out;
  EXPECT_EQ(mailed[0].envelope, (Lines{"MAIL FROM:<runner@example.org>",
                                       "RCPT TO:<dora@batch.run.test>",
                                       "RCPT TO:<ed@batch.run.test>"}));
  // The body starts behind the first empty line, and 4 skips its two line ends. The single line
  // feed of the file arrives as CR LF, followed by one more empty line.
  EXPECT_EQ(mailed[0].data.substr(mailed[0].data.find("\r\n\r\n") + 4), "Sent in batch.\r\n\r\n");
  EXPECT_EQ(MessagesFor(std::string(TVL_SMTP_DIR) + "/messages", "echo@batch.run.test").size(), 1u);
  Lines log = LogMessages();
  for (const char *line : {"\tRecipient dora@batch.run.test mailed concerning Batch",
                           "\tRecipient ed@batch.run.test mailed concerning Batch",
                           "\tRecipient echo@batch.run.test mailed concerning Echo",
                           "Processing completed."})
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line << "\n" << run.out;
}

} // namespace
