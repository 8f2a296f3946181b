// What the program stores survives the program being killed: a child
// process writes the settings, the options record or a listing in a loop
// and is killed (SIGKILL) at a random moment, many times over; each time
// the next reader finds the old or the new state whole.
#include "config/options_record.h"
#include "config/settings_files.h"
#include "filelist/file_list.h"
#include "filelist/listing_capture.h"
#include "platform/profile/profile.h"
#include "platform/tablestore/tablestore.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/test_driver.h"
#include "support/program_process.h"
#include "support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Names = std::set<std::string>;

// Runs write in a child process until it is killed, after a random pause
// of up to maxMilliseconds; then check() looks at what it left, as the
// next start of the program would.
void KillAtRandomMoments(int rounds, int maxMilliseconds, const std::function<void()> &write,
                         const std::function<void(int round)> &check) {
  std::mt19937 random(20);
  std::uniform_int_distribution<int> pause(0, maxMilliseconds * 1000);
  for (int round = 0; round < rounds; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;)
        write();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself in round " << round;
    check(round);
    if (::testing::Test::HasFailure())
      return;
  }
}

// The temporary files in dir that killed writes left behind.
std::vector<std::string> Leftovers(const std::string &dir) {
  std::vector<std::string> files;
  for (const auto &entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string().starts_with(".tvlprofile"))
      files.push_back(entry.path().filename());
  return files;
}

// A killed write may leave its temporary file behind; once it is older than
// any write takes, the next start's first write removes it.
void AgeLeftovers(const std::string &dir) {
  for (const std::string &name : Leftovers(dir)) {
    timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
    utimensat(AT_FDCWD, (dir + "/" + name).c_str(), times, 0);
  }
}

// The steps of an agenda as the step editor saves them: the whole section
// rewritten.
void SaveSteps(const std::string &file, const char *prefix) {
  std::vector<std::string> keys, values;
  for (int n = 0; n < 512; ++n) {
    keys.push_back("Step" + std::to_string(n));
    values.push_back(std::string(prefix) + ",Download,/pub/dir" + std::to_string(n) + ",file.txt");
  }
  std::vector<const char *> keyTexts, valueTexts;
  for (size_t i = 0; i < keys.size(); ++i) {
    keyTexts.push_back(keys[i].c_str());
    valueTexts.push_back(values[i].c_str());
  }
  ReplaceProfileSection(file.c_str(), "Daily", keyTexts.data(), valueTexts.data(), keys.size());
}

// The program itself is the next start: its batch run of an agenda it
// does not know writes the settings once.
class CrashSafety : public ProgramProcessTest {
protected:
  void ExpectLeftoversRemovedByTheNextStart() {
    WriteFile(dir / ".tvlprofileKiLLed", "[Gene"); // one for certain
    AgeLeftovers(dir.path());
    RunProgram({"Nothing"});
    EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
  }
};

TEST_F(CrashSafety, SettingsKilledWhileWrittenAreTheOldOrTheNewFileWhole) {
  std::string file = dir / "tavrolin.ini";
  // Every file a whole write can leave: each mixture of the two versions
  // of the two sections, as the program writes it.
  std::vector<std::string> whole;
  for (const char *site : {"ftp.new", "ftp.old"}) {
    for (const char *steps : {"ftp.new", "ftp.old"}) {
      std::filesystem::remove(file);
      WriteProfileString(file.c_str(), "General", "Last FTP", site);
      SaveSteps(file, steps);
      whole.push_back(ReadFile(file));
    }
  }

  KillAtRandomMoments(
      200, 20,
      [&] {
        SaveSteps(file, "ftp.new");
        WriteProfileString(file.c_str(), "General", "Last FTP", "ftp.new");
        SaveSteps(file, "ftp.old");
        WriteProfileString(file.c_str(), "General", "Last FTP", "ftp.old");
      },
      [&](int round) {
        std::string text = ReadFile(file);
        EXPECT_NE(std::find(whole.begin(), whole.end(), text), whole.end())
            << "round " << round << ": a settings file of " << text.size() << " bytes";
      });
  ExpectLeftoversRemovedByTheNextStart();
}

TEST_F(CrashSafety, TheOptionsRecordKilledWhileWrittenIsTheOldOrTheNewRecordWhole) {
  std::string file = dir / "tavrolin.cfg";
  OptionsRecord records[2] = {};
  CopyText(records[0].szUsername, "old");
  records[0].nTimeout = 65;
  CopyText(records[1].szUsername, "new");
  records[1].nTimeout = 30;
  std::string stored[2];
  for (int i = 0; i < 2; ++i) {
    Options = records[i];
    ASSERT_TRUE(WriteOptions(file.c_str()));
    stored[i] = ReadFile(file);
    ASSERT_EQ(stored[i].size(), OPTIONS_RECORD_SIZE);
  }
  KillAtRandomMoments(
      200, 5,
      [&] {
        for (const OptionsRecord &record : records) {
          Options = record;
          WriteOptions(file.c_str());
        }
      },
      [&](int round) {
        std::string text = ReadFile(file);
        EXPECT_TRUE(text == stored[0] || text == stored[1])
            << "round " << round << ": a configuration file of " << text.size() << " bytes";
      });
  ExpectLeftoversRemovedByTheNextStart();
}

TEST(CrashSafetyByHand, ASettingsFileEditedByHandWhileTheProgramRunsIsReadAsEdited) {
  TempDir dir;
  std::string file = dir / "tavrolin.ini";
  char value[64];
  // However the editor saves, the very next read sees the change.
  const std::pair<const char *, const char *> edits[] = {
      {"in place, same size", "printf '[General]\\nLast FTP=ftp.two\\n' > \"$0\""},
      {"in place, longer", "printf '[General]\\nLast FTP=ftp.three.org\\n' > \"$0\""},
      {"renamed over", "printf '[General]\\nLast FTP=ftp.four\\n' > \"$0.new\" && mv \"$0.new\" \"$0\""},
      {"removed and made anew", "rm \"$0\" && printf '[General]\\nLast FTP=ftp.five\\n' > \"$0\""},
      {"emptied", ": > \"$0\""}};
  const char *expected[] = {"ftp.two", "ftp.three.org", "ftp.four", "ftp.five", ""};
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(WriteProfileString(file.c_str(), "General", "Last FTP", "ftp.one"));
    for (size_t i = 0; i < std::size(edits); ++i) {
      ReadProfileString(file.c_str(), "General", "Last FTP", "", value, sizeof value);
      std::string script = edits[i].second;
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        execl("/bin/sh", "sh", "-c", script.c_str(), file.c_str(), nullptr);
        _exit(127);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << edits[i].first;
      ReadProfileString(file.c_str(), "General", "Last FTP", "", value, sizeof value);
      EXPECT_STREQ(value, expected[i]) << edits[i].first << ", round " << round;
    }
  }
}

// A listing of count files named prefix0000 and so on.
std::string Listing(const char *prefix, int count) {
  std::string text = "total 123\n";
  for (int i = 0; i < count; ++i) {
    char line[128];
    FormatText(line, "-rw-r--r--    1 0        0     %8d Mar 04  2019 %s%04d\n", i, prefix, i);
    text += line;
  }
  return text;
}

// The names the table holds for one directory, read as the pickers read them.
Names StoredNames(const char *site, const char *dir) {
  Names names;
  EXPECT_TRUE(OpenFileList());
  for (TableStatus moved = RecordFirst(hFileListTable); moved == TBL_OK;
       moved = RecordNext(hFileListTable)) {
    char szSite[FILELIST_SITE_SIZE], szDir[FILELIST_DIR_SIZE], szName[FILELIST_NAME_SIZE];
    EXPECT_EQ(RecordRead(hFileListTable, hFileListRecord), TBL_OK);
    RecordGetText(hFileListRecord, fhSite, sizeof szSite, szSite);
    RecordGetText(hFileListRecord, fhDir, sizeof szDir, szDir);
    RecordGetText(hFileListRecord, fhName, sizeof szName, szName);
    if (strcmp(szSite, site) == 0 && strcmp(szDir, dir) == 0)
      names.insert(szName);
  }
  return names;
}

Names NamesOf(const char *prefix, int count) {
  Names names;
  for (int i = 0; i < count; ++i) {
    char name[32];
    FormatText(name, "%s%04d", prefix, i);
    names.insert(name);
  }
  return names;
}

class CrashSafetyTable : public ::testing::Test {
protected:
  void SetUp() override { DeriveSettingsNames((dir / "tavrolin").c_str()); }
  void TearDown() override { CloseFileList(); }
  TempDir dir;
  TestDriver driver;
};

TEST_F(CrashSafetyTable, ACaptureKilledAtAnyMomentLeavesTheOldOrTheNewEntriesAndNoLock) {
  const int count = 2000;
  WriteFile(dir / "old", Listing("old", count));
  WriteFile(dir / "new", Listing("new", count));
  WriteFile(dir / "other", Listing("other", 3));
  CaptureListing("ftp.site", "/pub", (dir / "old").c_str());
  CaptureListing("ftp.site", "/pub/sub", (dir / "other").c_str());
  // The child must not inherit an open table.
  CloseFileList();
  const Names old = NamesOf("old", count), fresh = NamesOf("new", count);

  KillAtRandomMoments(
      40, 150,
      [&] {
        CaptureListing("ftp.site", "/pub", (dir / "new").c_str());
        CaptureListing("ftp.site", "/pub", (dir / "old").c_str());
      },
      [&](int round) {
        Names stored = StoredNames("ftp.site", "/pub");
        EXPECT_TRUE(stored == old || stored == fresh)
            << "round " << round << ": " << stored.size() << " entries";
        EXPECT_EQ(StoredNames("ftp.site", "/pub/sub"), NamesOf("other", 3)) << round;
        // The killed copy held the table's write lock; the next one writes at once.
        CaptureListing("ftp.site", "/incoming", (dir / "other").c_str());
        EXPECT_EQ(StoredNames("ftp.site", "/incoming"), NamesOf("other", 3)) << round;
        CloseFileList();
      });
  EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(CrashSafetyTable, AFirstStartKilledWhileMakingTheTableLeavesNoHalfMadeTable) {
  KillAtRandomMoments(
      60, 20,
      [&] {
        std::filesystem::remove(dir / "tvldb.db");
        OpenFileList();
        CloseFileList();
      },
      [&](int round) {
        ASSERT_TRUE(OpenFileList()) << round;
        // The table has its key: one site, directory, type and name once.
        RecordClear(hFileListRecord);
        RecordPutText(hFileListRecord, fhSite, "site");
        RecordPutText(hFileListRecord, fhName, "name");
        RecordInsert(hFileListTable, hFileListRecord); // may be there from an earlier round
        EXPECT_EQ(RecordInsert(hFileListTable, hFileListRecord), TBL_KEY_VIOLATION) << round;
        EXPECT_EQ(KeySearch(hFileListTable, hFileListRecord, 4, 0), TBL_OK) << round;
        CloseFileList();
      });
  EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(CrashSafetyTable, ATableAnotherCopyHoldsLockedFailsTheCaptureAtOnceAndKeepsTheEntries) {
  WriteFile(dir / "old", Listing("old", 3));
  WriteFile(dir / "new", Listing("new", 3));
  CaptureListing("ftp.site", "/pub", (dir / "old").c_str());
  CloseFileList();
  // A copy stopped in the middle of storing a listing holds the write lock.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    if (!OpenFileList() || BatchBegin(hFileListTable) != TBL_OK)
      _exit(1);
    DeleteDirEntries("ftp.site", "/pub");
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1)
      _exit(1);
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  // The capture does not wait for the lock (a batch run would never end):
  // it fails, says so, and the directory keeps the entries it had.
  EXPECT_FALSE(CaptureListing("ftp.site", "/pub", (dir / "new").c_str()));
  EXPECT_EQ(StoredNames("ftp.site", "/pub"), NamesOf("old", 3));
  CloseFileList();
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  // With its holder gone the lock is gone too.
  EXPECT_TRUE(CaptureListing("ftp.site", "/pub", (dir / "new").c_str()));
  EXPECT_EQ(StoredNames("ftp.site", "/pub"), NamesOf("new", 3));
  EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(CrashSafety, ABatchRunWithADamagedTableEndsAndSaysWhichFileAndWhatToDo) {
  WriteFile(dir / "tavrolin.ini", "[Agendas]\nAgenda0=Daily\n\n[Daily]\nStep0=x,Wait,1\n");
  WriteFile(dir / "tvldb.db", "SQLite format 3");
  ProgramRun run = RunProgram({"Daily"});
  EXPECT_EQ(run.exitCode, 2) << "the agenda could not run";
  EXPECT_NE(run.err.find("Unable to open Paradox Table " + dir / "tvldb\n"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(dir / "tvldb.db is damaged. Move it out of the way and start again"),
            std::string::npos)
      << run.err;
}

} // namespace
