// A batch run of WWW and Usenet steps by the program itself, without a
// display, against nginx and INN of this folder (tests/servers).
#include "config/options_record.h"
#include "platform/text/bounded_text.h"
#include "support/configured_options.h"
#include "support/program_process.h"

#include <algorithm>
#include <chrono>

namespace {

using Lines = std::vector<std::string>;

const std::string kNet = TVL_WEB_NET;
const std::string kWeb = kNet + ".2";
// The servers' own directories on disk. Tests compare a download with the served file byte by byte
// and look for posted articles where INN stores them, without asking the servers.
const std::string kServed = std::string(TVL_WEB_DIR) + "/web/main";
const std::string kSpool = std::string(TVL_WEB_DIR) + "/news/spool/articles/local/test";

class WebNewsRun : public ProgramProcessTest {
protected:
  // The program reads its options from this file in its own process, so they must be written
  // before RunProgram. The user name set here shows up again in the From line of a posted article.
  void SetUp() override {
    OptionsRecord options = ConfiguredOptions(dir.path());
    CopyText(options.szUsername, "batch");
    CopyText(options.szNewsHost, (kNet + ".3").c_str());
    options.nTimeout = 5;
    WriteOptionsFile(dir / "tavrolin.cfg", options);
  }

  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. The lines keep their log order, which the comparisons rely on.
  Lines LogStartingWith(const std::string &start) {
    Lines matching;
    for (const std::string &line : LogMessages())
      if (line.rfind(start, 0) == 0)
        matching.push_back(line);
    return matching;
  }

  // The subject is matched as a whole header line, with the line ends around it, so a longer
  // subject that merely contains it does not count. An article that is not found gives an empty
  // string, which makes the later checks fail. A spool directory that does not exist makes the
  // iterator throw.
  static std::string StoredArticle(const std::string &subject) {
    for (const auto &entry : std::filesystem::directory_iterator(kSpool)) {
      std::string text = ReadFile(entry.path().string());
      if (text.find("\r\nSubject: " + subject + "\r\n") != std::string::npos)
        return text;
    }
    return "";
  }
};

TEST_F(WebNewsRun, ABatchRunFetchesPagesAndPostsArticles) {
  std::filesystem::create_directory(dir / "Mail");
  const std::string article = dir / "Mail/Use00000.Txt";
  // The line holding a single dot would end the article early in NNTP, so the program has to
  // double it when sending.
  WriteFile(article, "Posted by a batch run.\n.\nThe end.\n");
  // This run's own subject, so that an article of an earlier run cannot
  // pass for it.
  const std::string subject =
      "Batch " + std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
  // The failing step for this page must leave the file that is already there untouched.
  WriteFile(dir / "missing.html", "older copy");
  // Steps that work and steps that fail alternate: 0 and 2 succeed, 1 gets a 404 and 3 names a
  // group the server lacks. Step 2 can only succeed if the run goes on after a failure.
  WriteFile(dir / "tavrolin.ini", "[Agendas]\nAgenda0=Web and News\n"
                                  "[Web and News]\n"
                                  "Step0=" + kWeb + ",WWW,/binary.bin," + (dir / "page.bin") + "\n"
                                  "Step1=" + kWeb + ",WWW,/missing.html," + (dir / "missing.html") + "\n"
                                  "Step2=local.test,Usenet," + subject + "," + article + "\n"
                                  "Step3=nosuch.group,Usenet,Nowhere," + article + "\n");

  ProgramRun run = RunProgram({"Web and News"}, Headless(), 60000);

  EXPECT_EQ(run.exitCode, 1) << "a page not found and a refused article fail their steps\n"
                             << run.err;
  EXPECT_EQ(ReadFile(dir / "page.bin"), ReadFile(kServed + "/binary.bin"));
  EXPECT_EQ(ReadFile(dir / "missing.html"), "older copy");
  std::string stored = StoredArticle(subject);
  EXPECT_NE(stored.find("\r\nFrom: batch@example.org\r\n"), std::string::npos) << stored;
  // INN keeps the article as it was sent, so the doubled dot and the closing dot line are both
  // visible. The blank line before the closing dot is part of what is expected.
  EXPECT_NE(stored.find("\r\n\r\nPosted by a batch run.\r\n..\r\nThe end.\r\n\r\n.\r\n"),
            std::string::npos)
      << stored;
  EXPECT_EQ(LogStartingWith("\tWWW page"),
            (Lines{"\tWWW page retrieved to " + (dir / "page.bin")}));
  EXPECT_EQ(LogStartingWith("\tWWW:"),
            (Lines{"\tWWW: server answered HTTP/1.1 404 Not Found"}))
      << run.out;
  // The count of 3 is the lines of the article file as written; the doubled dot and the blank line
  // at the end do not change it.
  EXPECT_EQ(LogStartingWith("\tNNTP:"),
            (Lines{"\tNNTP: Post to local.test re: " + subject + " completed (3 lines).",
                   "\tNNTP: Unable to perform GROUP command - 411 No such group nosuch.group"}));
  EXPECT_EQ(LogStartingWith("Processing"), (Lines{"Processing completed."}));
  Lines log = LogMessages();
  // This must stop the test, because calling back on an empty list is undefined.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "\t2 steps done, 2 failed, 0 skipped");
}

// The web settings of section General count in a batch run, and page
// files a killed run left beside its pages go at the start, while a
// download's part and files merely named alike stay.
TEST_F(WebNewsRun, TheWebSettingsCountAndLeftoverPageFilesGo) {
  std::filesystem::create_directory(dir / "WWW");
  // The two names that must go have exactly six letters or digits after ".tvlpage-", one in the
  // WWW folder and one beside the program. The note shares the beginning but goes on with
  // "notes.txt", so it must stay.
  for (const char *name : {"WWW/.tvlpage-a1B2c3", ".tvlpage-ZZZZZZ", "WWW/page.bin.part",
                           "WWW/.tvlpage-notes.txt"})
    WriteFile(dir / name, "left");
  WriteFile(dir / "tavrolin.ini",
            "[General]\nProxy=http://" + kNet + ".9:8888\nWeb Transfer Limit=1\n"
            "[Agendas]\nAgenda0=Pages\n"
            "[Pages]\n"
            "Step0=" + kWeb + ",WWW,/index.html," + (dir / "proxied.html") + "\n");

  ProgramRun run = RunProgram({"Pages"}, Headless(), 60000);

  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "proxied.html")); // nothing listens at the proxy
  // The message names the web server although it is the proxy that does not answer. The same
  // server is reached directly in the other tests, so this failure shows that the Proxy setting
  // was used.
  EXPECT_EQ(LogStartingWith("\tWWW: Connection to"),
            (Lines{"\tWWW: Connection to [" + kWeb + "] failed"})) << run.out;
  EXPECT_FALSE(std::filesystem::exists(dir / "WWW/.tvlpage-a1B2c3"));
  EXPECT_FALSE(std::filesystem::exists(dir / ".tvlpage-ZZZZZZ"));
  EXPECT_TRUE(std::filesystem::exists(dir / "WWW/page.bin.part"));
  EXPECT_TRUE(std::filesystem::exists(dir / "WWW/.tvlpage-notes.txt"));

  // The second run uses https, so the server's authority has to be trusted first. Otherwise the
  // step would fail on its certificate and never reach the time limit.
  std::filesystem::create_directory(dir / "certs");
  std::filesystem::copy_file(std::string(TVL_WEB_DIR) + "/web/tls/ca.crt", dir / "certs/test.crt");
  // Replaces the settings of the first run. The proxy is switched off so that the server is
  // reached, and the one second limit is then what ends the slow download.
  WriteFile(dir / "tavrolin.ini",
            "[General]\nProxy=none\nWeb Transfer Limit=1\n"
            "[Agendas]\nAgenda0=Pages\n"
            "[Pages]\n"
            "Step0=https://" + kWeb + ",WWW,/slow/binary.bin," + (dir / "slow.bin") + "\n");
  run = RunProgram({"Pages"}, Headless(), 60000);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(LogStartingWith("\tWWW: transfer"),
            (Lines{"\tWWW: transfer took longer than 1 seconds, stopped"})) << run.out;
  // A transfer that is stopped midway must not leave a partial page under the target name.
  EXPECT_FALSE(std::filesystem::exists(dir / "slow.bin"));
}

// The run starts in the program's folder: a page saved in the working
// directory would show there, beside the WWW folder.
TEST_F(WebNewsRun, ARelativeSaveToFileLandsInTheWWWFolder) {
  // The same page is fetched twice, once with a relative and once with a full target name. The
  // test does not create the WWW folder itself, and only the relative name may be moved into it.
  WriteFile(dir / "tavrolin.ini", "[Agendas]\nAgenda0=Pages\n"
                                  "[Pages]\n"
                                  "Step0=" + kWeb + ",WWW,/binary.bin,page.bin\n"
                                  "Step1=" + kWeb + ",WWW,/binary.bin," + (dir / "full.bin") + "\n");

  ProgramRun run = RunProgram({"Pages"}, Headless(), 60000);

  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "WWW/page.bin"), ReadFile(kServed + "/binary.bin"));
  EXPECT_EQ(ReadFile(dir / "full.bin"), ReadFile(kServed + "/binary.bin"));
  EXPECT_FALSE(std::filesystem::exists(dir / "page.bin"));
  // The log gives the full path for the relative name as well, so it tells where the page really
  // went.
  EXPECT_EQ(LogStartingWith("\tWWW page"),
            (Lines{"\tWWW page retrieved to " + (dir / "WWW/page.bin"),
                   "\tWWW page retrieved to " + (dir / "full.bin")}));
}

TEST_F(WebNewsRun, ABatchRunTrustsTheCertificatesBesideTheProgram) {
  std::filesystem::create_directory(dir / "certs");
  // The certificate is copied under another name, so the program cannot depend on the file being
  // called ca.crt.
  std::filesystem::copy_file(std::string(TVL_WEB_DIR) + "/web/tls/ca.crt", dir / "certs/test.crt");
  // Both steps go to the same host. The default port presents a certificate that the copied
  // authority vouches for, port 9443 one that it does not, so exactly one step must fail.
  WriteFile(dir / "tavrolin.ini", "[Agendas]\nAgenda0=Secure\n"
                                  "[Secure]\n"
                                  "Step0=https://" + kWeb + ",WWW,/binary.bin," + (dir / "page.bin") + "\n"
                                  "Step1=https://" + kWeb + ":9443,WWW,/index.html," + (dir / "index.html") + "\n");

  ProgramRun run = RunProgram({"Secure"}, Headless(), 60000);

  EXPECT_EQ(run.exitCode, 1) << "the untrusted certificate fails its step\n" << run.err;
  EXPECT_NE(run.err.find("\tTLS: certificate of " + kWeb + " not trusted"), std::string::npos)
      << "the failed step's lines are repeated on standard error\n"
      << run.err;
  EXPECT_EQ(ReadFile(dir / "page.bin"), ReadFile(kServed + "/binary.bin"));
  // The refused certificate must stop the step before a page is saved.
  EXPECT_FALSE(std::filesystem::exists(dir / "index.html"));
  EXPECT_EQ(LogStartingWith("\tWWW page"),
            (Lines{"\tWWW page retrieved to " + (dir / "page.bin")}));
  // One line is expected for two steps, so the trusted connection must log nothing under TLS. The
  // words after the dash are OpenSSL's text for the error, and a change in its wording would fail
  // this check.
  EXPECT_EQ(LogStartingWith("\tTLS:"),
            (Lines{"\tTLS: certificate of " + kWeb +
                   " not trusted - unable to get local issuer certificate"}))
      << run.out;
}

} // namespace
