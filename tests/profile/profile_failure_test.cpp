// Writes that must not go ahead, writes that fail, and what a rewrite keeps
// of the file it replaces.
#include "platform/profile/profile.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Report {
  std::string file, reason;
};

std::vector<Report> &Reports() {
  static std::vector<Report> reports;
  return reports;
}

void Record(const char *file, const char *reason) { Reports().push_back({file, reason}); }

class ProfileFailure : public ::testing::Test {
protected:
  ProfileFailure() {
    Reports().clear();
    SetProfileWriteFailureHandler(Record);
  }
  ~ProfileFailure() override { SetProfileWriteFailureHandler(nullptr); }

  // The one report the last operations made: the file as named and the reason
  // holding the expected words.
  static void ExpectOneReport(const std::string &file, const std::string &words,
                              const char *what) {
    ASSERT_EQ(Reports().size(), 1u) << what;
    EXPECT_EQ(Reports()[0].file, file) << what;
    EXPECT_NE(Reports()[0].reason.find(words), std::string::npos)
        << what << ": " << Reports()[0].reason;
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
};

mode_t TypeOf(const std::string &path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// A link must never let a rewrite replace a device or pipe (as root, a link
// to /dev/null would otherwise replace /dev/null itself). A FIFO stands in
// for the device here, so a faulty rewrite can do no harm.
TEST_F(ProfileFailure, WritesThroughALinkOnlyToARegularFile) {
  struct Case {
    const char *what;
    std::function<void(const TempDir &)> make; // makes "settings.ini"
    const char *reason;
  };
  const Case cases[] = {
      {"a link to a FIFO",
       [](const TempDir &d) {
         ASSERT_EQ(mkfifo((d / "pipe").c_str(), 0600), 0);
         ASSERT_EQ(symlink("pipe", (d / "settings.ini").c_str()), 0);
       },
       "/pipe is not a regular file"},
      {"a FIFO as the settings file",
       [](const TempDir &d) { ASSERT_EQ(mkfifo((d / "settings.ini").c_str(), 0600), 0); },
       "/settings.ini is not a regular file"},
      {"a link to a directory",
       [](const TempDir &d) {
         std::filesystem::create_directory(d / "folder");
         ASSERT_EQ(symlink("folder", (d / "settings.ini").c_str()), 0);
       },
       "/folder is not a regular file"},
      {"a link that leads nowhere",
       [](const TempDir &d) { ASSERT_EQ(symlink("missing.ini", (d / "settings.ini").c_str()), 0); },
       "No such file or directory"},
  };
  for (const Case &c : cases) {
    TempDir caseDir;
    c.make(caseDir);
    std::string file = caseDir / "settings.ini";
    mode_t linkType = TypeOf(file);
    mode_t targetType = TypeOf(caseDir / "pipe") | TypeOf(caseDir / "folder");
    auto entries = std::distance(std::filesystem::directory_iterator(caseDir.path()), {});
    Reports().clear();
    EXPECT_FALSE(WriteProfileString(file.c_str(), "General", "Key", "v")) << c.what;
    ExpectOneReport(file, c.reason, c.what);
    EXPECT_EQ(TypeOf(file), linkType) << c.what;
    EXPECT_EQ(TypeOf(caseDir / "pipe") | TypeOf(caseDir / "folder"), targetType) << c.what;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(caseDir.path()), {}), entries)
        << c.what << ": no file left behind";
  }
}

// Run as root in a user's program directory, a rewrite must leave the user
// able to read and change the file as before.
TEST_F(ProfileFailure, ARewriteKeepsOwnerGroupAndModeOfTheFileItReplaces) {
  if (geteuid() != 0)
    GTEST_SKIP() << "only root can hand a file to another user";
  const uid_t nobody = 65534;
  for (mode_t mode : {0644, 0600, 0660, 0444}) {
    std::string file = dir / "owned.ini";
    WriteFile(file, "[General]\nKey=old\n");
    ASSERT_EQ(chown(file.c_str(), nobody, nobody), 0);
    ASSERT_EQ(chmod(file.c_str(), mode), 0);
    ASSERT_TRUE(WriteProfileString(file.c_str(), "General", "Key", "new")) << std::oct << mode;
    EXPECT_EQ(ReadFile(file), "[General]\nKey=new\n");
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, nobody) << std::oct << mode;
    EXPECT_EQ(info.st_gid, nobody) << std::oct << mode;
    EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
  }
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ProfileFailure, EveryFailedWriteIsReportedOnceWithItsReason) {
  std::string missing = dir / "no/such/dir/a.ini";
  std::string folder = dir / "folder.ini";
  std::string good = dir / "good.ini";
  std::filesystem::create_directory(folder);
  WriteFile(good, "[General]\nKey=old\n");
  const char *keys[] = {"Agenda0"};
  const char *lineBreak[] = {"a\nb"};
  struct Case {
    const char *what;
    std::string file;
    std::function<bool(const char *)> write;
    const char *reason;
  };
  const Case cases[] = {
      {"a key in a missing directory", missing,
       [](const char *f) { return WriteProfileString(f, "General", "Key", "v"); },
       "No such file or directory"},
      {"a list over a directory", folder,
       [&](const char *f) { return ReplaceProfileSection(f, "Agendas", keys, keys, 1); },
       "is not a regular file"},
      {"a section deleted from a directory", folder,
       [](const char *f) { return DeleteProfileSection(f, "General"); }, "is not a regular file"},
      {"a value with a line break", good,
       [](const char *f) { return WriteProfileString(f, "General", "Key", "a\rb"); },
       "line break"},
      {"a list with a line break", good,
       [&](const char *f) { return ReplaceProfileSection(f, "Agendas", keys, lineBreak, 1); },
       "line break"},
  };
  for (const Case &c : cases) {
    Reports().clear();
    EXPECT_FALSE(c.write(c.file.c_str())) << c.what;
    ExpectOneReport(c.file, c.reason, c.what);
  }
  EXPECT_EQ(ReadFile(good), "[General]\nKey=old\n");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"folder.ini", "good.ini"}));
  // What succeeds, or has nothing to do, reports nothing.
  Reports().clear();
  EXPECT_TRUE(WriteProfileString(good.c_str(), "General", "Key", "new"));
  EXPECT_TRUE(DeleteProfileSection(missing.c_str(), "General"));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ProfileFailure, AFullDiskLeavesTheFileAsItWasAndIsReported) {
  std::string disk = dir / "disk";
  std::filesystem::create_directory(disk);
  SmallDisk small(disk, "64k");
  if (!small.Mounted())
    GTEST_SKIP() << "mounting a small file system needs root";
  std::string file = disk + "/a.ini";
  WriteFile(file, "[General]\nKey=old\n");
  small.Fill();
  EXPECT_FALSE(WriteProfileString(file.c_str(), "General", "Key", std::string(8192, 'n').c_str()));
  ExpectOneReport(file, "No space left on device", "full disk");
  EXPECT_EQ(ReadFile(file), "[General]\nKey=old\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk), {}), 2);
}

// Runs check as an ordinary user: in a child process that drops to nobody
// when the tests run as root. True when check returned true.
bool AsOrdinaryUser(const TempDir &dir, const std::function<bool()> &check) {
  if (geteuid() != 0)
    return check();
  bool handedOver = chown(dir.path().c_str(), 65534, 65534) == 0;
  for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
    handedOver = chown(entry.path().c_str(), 65534, 65534) == 0 && handedOver;
  if (!handedOver)
    return false;
  pid_t child = fork();
  if (child == 0) {
    bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
    _exit(dropped && check() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A rewrite of a file the program cannot read would keep nothing of it but
// the one key written.
TEST_F(ProfileFailure, AFileThatCannotBeReadIsNotReplaced) {
  std::string file = dir / "a.ini";
  WriteFile(file, "[General]\nKey=old\nOther=kept\n");
  chmod(file.c_str(), 0200);
  EXPECT_TRUE(AsOrdinaryUser(dir, [&] {
    return !WriteProfileString(file.c_str(), "General", "Key", "new") &&
           Reports().size() == 1 && Reports()[0].file == file &&
           Reports()[0].reason == "Permission denied";
  }));
  chmod(file.c_str(), 0600);
  EXPECT_EQ(ReadFile(file), "[General]\nKey=old\nOther=kept\n");
}

} // namespace
