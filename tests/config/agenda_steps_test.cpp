/*
 * Checks how agenda step records, texts with comma-separated fields, are split, described, stored
 * and limited in number. AddAgendaStep puts records in the in-memory table, SaveAgendaSteps writes
 * them sorted under the section named by szLastAgenda, and LoadAgendaSteps reads them back. The
 * fixture therefore sets szLastAgenda to the section that StoredSteps reads. It also sets the mail
 * and news hosts, which descriptions take from the global Options.
 */
#include "config_fixture.h"

#include "config/options_record.h"
#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"

namespace {

using Texts = std::vector<std::string>;

class AgendaStepsTest : public ConfigTest {
protected:
  AgendaStepsTest() {
    CopyText(Options.szMailHost, "mail.host");
    CopyText(Options.szNewsHost, "news.host");
    CopyText(szLastAgenda, "Daily");
  }
  Texts StoredSteps() {
    // Reads Step0, Step1 and so on until a value has length 0, so a gap in the numbering ends the
    // list. Comparing the result with a full list thus also checks that the keys are numbered
    // without gaps.
    Texts steps;
    char key[16], value[512];
    for (int n = 0;; ++n) {
      FormatText(key, "Step%d", n);
      if (ReadProfileString(szIniFile, "Daily", key, "", value, sizeof value) == 0)
        return steps;
      steps.emplace_back(value);
    }
  }
};

TEST_F(AgendaStepsTest, FieldsAreSplitAtCommasAndCutAtTheirLimits) {
  struct Case {
    const char *what, *record;
    int n;
    const char *field;
    // The return value tells whether a comma ended the field. It separates an empty field (true)
    // from a missing one (false), though both give an empty text.
    bool comma;
  } cases[] = {
      {"site", "ftp.a,Download,/pub,f.zip", 0, "ftp.a", true},
      {"last field", "ftp.a,Download,/pub,f.zip", 3, "f.zip", false},
      {"missing field", "ftp.a,Refresh,/pub", 3, "", false},
      {"empty field", "ftp.a,,/pub", 1, "", true},
      {"text after a fourth comma is its own field", "a,b,c,d,e", 3, "d", true},
      {"a comma in a file name cuts the record", "s,Upload,/in,my,file.txt", 3, "my", true},
  };
  char field[STEP_ARGUMENT_SIZE];
  for (const Case &c : cases) {
    EXPECT_EQ(GetStepField(c.record, c.n, field), c.comma) << c.what;
    EXPECT_STREQ(field, c.field) << c.what;
  }
  // Each part is longer than its limit: 100 is cut to 64, 40 to 31 and 600 to 511. The next field
  // must still start after the comma, not where the cut fell, or field 1 would begin with leftover
  // "s" characters.
  std::string longSite(100, 's'), longCommand(40, 'c'), longArgument(600, 'a');
  std::string record = longSite + "," + longCommand + "," + longArgument;
  char site[STEP_SITE_SIZE], command[STEP_COMMAND_SIZE], argument[STEP_ARGUMENT_SIZE];
  EXPECT_TRUE(GetStepField(record.c_str(), 0, site));
  EXPECT_EQ(std::string(site), std::string(64, 's'));
  GetStepField(record.c_str(), 1, command);
  EXPECT_EQ(std::string(command), std::string(31, 'c'));
  GetStepField(record.c_str(), 2, argument);
  EXPECT_EQ(std::string(argument), std::string(511, 'a'));
  // A larger buffer still gets no more than the field's limit.
  GetStepField(record.c_str(), 0, field);
  EXPECT_EQ(strlen(field), 64u);
}

TEST_F(AgendaStepsTest, DescriptionsOfEveryStepKind) {
  // The command is the second field and matches in either case. "Wait,10" therefore has the
  // command "10" and is undefined, while "x,Wait,10" waits. Mail ignores the site in its record,
  // names Options.szMailHost and shows the file without its directory.
  const char *cases[][2] = {
      {"Request,Special,Archie", "Connect to mail.host, Special service request for Archie"},
      {"ftp.a,Refresh,/pub", "Connect to ftp.a, refresh file list from /pub"},
      {"ftp.a,Upload,/in,/home/joe/a.txt", "Connect to ftp.a, upload /home/joe/a.txt to /in"},
      {"ftp.a,download,/,f.zip", "Connect to ftp.a, download f.zip from /"},
      {"www.a,WWW,/index.html,/tmp/i.htm", "Connect to www.a, Get WWW page from /index.html to /tmp/i.htm"},
      {"mail.x,Mail,/opt/tvl/Mail/Mail0001.Txt,12",
       "Connect to mail.host, Send mail from Mail0001.Txt (12 recipients)"},
      {"comp.lang,Usenet,Hello there,/m/Use00001.Txt",
       "Connect to news.host, Post Usenet message to comp.lang re: Hello there"},
      {"Wait,10", "Undefined"},
      {"x,Wait,10", "Wait 10 seconds"},
      {"Wait,Wait,86400,", "Wait 86400 seconds"},
      {"Stop", "Undefined"},
  };
  char description[STEP_DESCRIPTION_SIZE];
  for (const auto &c : cases) {
    EXPECT_EQ(DescribeStep(c[0], description), std::string(c[1]) != "Undefined") << c[0];
    EXPECT_STREQ(description, c[1]);
  }
}

TEST_F(AgendaStepsTest, SavingSortsInByteOrderAndDeletingTakesOneStep) {
  for (const char *record : {"s,download,/,b", "s,Upload,/,x", "s,Download,/,a", "Wait,5",
                             "r,Refresh,/", "s,Download,/,a"})
    ASSERT_TRUE(AddAgendaStep(record));
  SaveAgendaSteps();
  // Byte order puts capitals before small letters: "W" comes before "r" and "s", and "Download"
  // and "Upload" before "download". Equal records are both kept.
  EXPECT_EQ(StoredSteps(), (Texts{"Wait,5", "r,Refresh,/", "s,Download,/,a", "s,Download,/,a",
                                  "s,Upload,/,x", "s,download,/,b"}));
  // Steps are deleted by description. Two stored records match this one and only one goes;
  // "Undefined" then removes "Wait,5", whose description it is. The file changes without another
  // save.
  DeleteAgendaStep("Connect to s, download a from /");
  DeleteAgendaStep("Undefined");
  EXPECT_EQ(StoredSteps(),
            (Texts{"r,Refresh,/", "s,Download,/,a", "s,Upload,/,x", "s,download,/,b"}));
  LoadAgendaSteps("Daily");
  EXPECT_STREQ(AgendaSteps[3].get(), "s,download,/,b");
  EXPECT_FALSE(AgendaSteps[4]);
}

TEST_F(AgendaStepsTest, TheTableHoldsAtMost512Steps) {
  char record[32];
  for (int n = 0; n < 512; ++n) {
    // Three digits make byte order equal to number order, so d511 is still in the last slot after
    // the sorted save and the reload.
    FormatText(record, "s,Refresh,/d%03d", n);
    ASSERT_TRUE(AddAgendaStep(record));
  }
  EXPECT_FALSE(AddAgendaStep("s,Refresh,/more"));
  EXPECT_EQ(driver.BoxTexts(), Texts{"There is no room for more Steps!"});
  SaveAgendaSteps();
  LoadAgendaSteps("Daily");
  EXPECT_STREQ(AgendaSteps[511].get(), "s,Refresh,/d511");
}

} // namespace
