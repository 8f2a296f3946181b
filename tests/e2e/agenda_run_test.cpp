// Whole runs of agendas by the program itself, started in batch mode without
// a display against the real FTP servers, checked by what a user finds
// afterwards: files on both sides, the file list, the recent downloads, the
// log and the settings.
#include "config/options_record.h"
#include "config/settings_files.h"
#include "filelist/file_list.h"
#include "platform/tablestore/tablestore.h"
#include "platform/text/bounded_text.h"
#include "support/configured_options.h"
#include "support/program_process.h"

#include <algorithm>
#include <regex>

namespace {

using Lines = std::vector<std::string>;

class AgendaRunTest : public ProgramProcessTest {
protected:
  void SetUp() override {
    // The test reaches the program's file list through the same names the
    // program derives from its own path.
    DeriveSettingsNames((dir / "tavrolin").c_str());
    std::filesystem::create_directory(dir / "in");
    OptionsRecord options = ConfiguredOptions(dir / "in");
    options.nRetry = 2;
    options.nRetryDelay = 0;
    options.nTimeout = 20;
    WriteOptionsFile(dir / "tavrolin.cfg", options);
  }
  void TearDown() override { CloseFileList(); }

  static std::string Server(int host) { return std::string(TVL_FTP_NET) + "." + std::to_string(host); }

  static void Store(const std::string &site, const char *path, const char *name, int32_t size) {
    ASSERT_TRUE(OpenFileList());
    RecordClear(hFileListRecord);
    RecordPutText(hFileListRecord, fhSite, site.c_str());
    RecordPutText(hFileListRecord, fhDir, path);
    RecordPutText(hFileListRecord, fhType, "F");
    RecordPutText(hFileListRecord, fhName, name);
    RecordPutInteger(hFileListRecord, fhSize, size);
    ASSERT_EQ(RecordInsert(hFileListTable, hFileListRecord), TBL_OK) << name;
  }

  // Every stored entry in key order, as "site dir type name size"; a
  // directory's size is the server's file system's, so it is left out.
  static Lines Stored() {
    Lines entries;
    EXPECT_TRUE(OpenFileList());
    auto text = [](int16_t field) {
      char value[FILELIST_NAME_SIZE]; // the widest field
      RecordGetText(hFileListRecord, field, sizeof value, value);
      return std::string(value);
    };
    for (TableStatus moved = RecordFirst(hFileListTable); moved == TBL_OK;
         moved = RecordNext(hFileListTable)) {
      RecordRead(hFileListTable, hFileListRecord);
      int32_t size = 0;
      RecordGetInteger(hFileListRecord, fhSize, &size);
      std::string entry = text(fhSite) + " " + text(fhDir) + " " + text(fhType) + " " + text(fhName);
      entries.push_back(text(fhType) == "D" ? entry : entry + " " + std::to_string(size));
    }
    CloseFileList();
    return entries;
  }

  // The log's lines that begin with one of the given starts, in order.
  Lines LogMatching(const Lines &starts) {
    Lines matching;
    for (const std::string &line : LogMessages())
      if (std::any_of(starts.begin(), starts.end(),
                      [&](const std::string &start) { return line.rfind(start, 0) == 0; }))
        matching.push_back(line);
    return matching;
  }

  // Seconds of the day at which the first log line with this message was
  // written, -1 when there is none.
  int LoggedAt(const std::string &message) {
    std::istringstream lines(ReadFile(dir / "tavrolin.log"));
    std::smatch stamp;
    static const std::regex format(R"(^\d\d/\d\d/\d+ (\d\d):(\d\d):(\d\d) - (.*)$)");
    for (std::string line; std::getline(lines, line);)
      if (std::regex_match(line, stamp, format) && stamp[4] == message)
        return std::stoi(stamp[1]) * 3600 + std::stoi(stamp[2]) * 60 + std::stoi(stamp[3]);
    return -1;
  }
};

TEST_F(AgendaRunTest, ABatchRunDoesEveryKindOfFtpStepAndSkipsAnUnreachableSite) {
  const std::string vsftpd = Server(2), pyftpd = Server(3), nobody = Server(9);
  Store(vsftpd, "/", "gone.bin", 5);
  Store(vsftpd, "/docs", "kept.txt", 3);
  CloseFileList();
  WriteFile(dir / "in/one.bin", "mine");
  // The path is opened as given, letter case and all; the server gets the
  // lower-cased base name. Its content is this run's own, so that a file
  // left on the server by an earlier run cannot pass for it.
  const std::string upload = dir / "Report.TXT", uploaded = "sent from " + dir.path() + "\n";
  WriteFile(upload, uploaded);
  WriteFile(dir / "tavrolin.ini", "[Agendas]\nAgenda0=Daily\n"
                                  "[Daily]\n"
                                  "Step0=" + vsftpd + ",Refresh,/\n"
                                  "Step1=" + vsftpd + ",Download,/,one.bin\n"
                                  "Step2=" + vsftpd + ",Download,/docs,readme.txt\n"
                                  "Step3=" + pyftpd + ",Upload,/," + upload + "\n"
                                  "Step4=pause,Wait,1\n"
                                  "Step5=" + nobody + ",Download,/,one.bin\n"
                                  "Step6=" + nobody + ",Refresh,/\n");

  ProgramRun run = RunProgram({"Daily"}, Headless(), 60000);

  EXPECT_EQ(run.exitCode, 1) << "the unreachable site fails one step and skips the other\n"
                             << run.err;
  EXPECT_EQ(ReadFile(dir / "in/one.bin"), "mine") << "an existing file is never overwritten";
  EXPECT_EQ(ReadFile(dir / "in/one.bi0"), "x");
  EXPECT_EQ(ReadFile(dir / "in/readme.txt"), "Read me.\n");
  EXPECT_EQ(ReadFile(std::string(TVL_FTP_ROOT) + "/pyroot/report.txt"), uploaded);

  EXPECT_EQ(Stored(), (Lines{vsftpd + " / D docs", vsftpd + " / D upload", vsftpd + " / F empty.bin 0",
                             vsftpd + " / F five-mb.bin 5000000", vsftpd + " / F one.bin 1",
                             vsftpd + " /docs F kept.txt 3"}))
      << "the refresh replaces what was stored for its directory, and only that";

  // one.bin was listed by the refresh before it; readme.txt was not.
  Lines recent;
  std::istringstream recentFile(ReadFile(dir / "tavrolin.RCF"));
  static const std::regex stamped(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d (.*))");
  std::smatch rest;
  for (std::string line; std::getline(recentFile, line);)
    recent.push_back(std::regex_match(line, rest, stamped) ? rest[1].str() : "unstamped: " + line);
  EXPECT_EQ(recent, (Lines{"one.bin\t1\t" + vsftpd, "readme.txt\t0\t" + vsftpd}));

  EXPECT_EQ(LogMatching({"Starting", "Begin:", "End:", "\tRetrying", "\tSite", "Processing"}),
            (Lines{"Starting batch mode: Agenda [Daily]",
                   "Starting processing",
                   "Begin:\tConnecting to " + vsftpd,
                   "End:\tConnected to " + vsftpd,
                   "Begin:\tChanging directory to /",
                   "End:\tChanged directory to /",
                   "Begin:\tRetrieving file list",
                   "End:\tRetrieved file list",
                   "Begin:\tDownload of one.bin",
                   "End:\tFile one.bin (renamed to one.bi0) downloaded",
                   "Begin:\tChanging directory to /docs",
                   "End:\tChanged directory to /docs",
                   "Begin:\tDownload of readme.txt",
                   "End:\tFile readme.txt downloaded",
                   "Begin:\tDisconnecting from host",
                   "End:\tDisconnected from host.",
                   "Begin:\tConnecting to " + pyftpd,
                   "End:\tConnected to " + pyftpd,
                   "Begin:\tChanging directory to /",
                   "End:\tChanged directory to /",
                   "Begin:\tStarting upload of " + upload,
                   "End:\tUpload sucessful",
                   "Begin:\tDisconnecting from host",
                   "End:\tDisconnected from host.",
                   "Begin:\tConnecting to " + nobody,
                   "\tRetrying " + nobody,
                   "\tRetrying " + nobody,
                   "End:\tHammer site [" + nobody + "] failed at 3 attempts",
                   "\tSite [" + nobody + "] not available - command Refresh skipped",
                   "Processing completed."}));
  Lines log = LogMessages();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "\t5 steps done, 1 failed, 1 skipped");
  // Whole seconds on both sides: a second's pause always moves the clock on.
  int paused = (LoggedAt("Begin:\tConnecting to " + nobody) - LoggedAt("End:\tUpload sucessful") +
                86400) % 86400;
  EXPECT_GE(paused, 1) << "the Wait step pauses";
  EXPECT_EQ(run.out, ReadFile(dir / "tavrolin.log")) << "every log line also goes to standard output";

  std::string ini = ReadFile(dir / "tavrolin.ini");
  EXPECT_EQ(ini.find("[Session]"), std::string::npos) << "a run that ends normally removes it";
  EXPECT_NE(ini.find("Last Agenda=Daily"), std::string::npos);
}

} // namespace
