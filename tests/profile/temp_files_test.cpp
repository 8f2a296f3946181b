/*
 * Checks that each call makes a new empty file in the given directory and reports its path, and
 * that a failed call leaves neither a file nor an old path behind.
 */
#include "platform/profile/temp_files.h"

#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

TEST(TemporaryFiles, EachCallCreatesANewFileWithThePrefix) {
  TempDir dir;
  char first[256];
  char second[256];
  ASSERT_TRUE(CreateTemporaryFile(dir.path().c_str(), "File", first, sizeof first));
  ASSERT_TRUE(CreateTemporaryFile(dir.path().c_str(), "File", second, sizeof second));
  // The prefix is the same, so the second call has to avoid the name the first one took.
  EXPECT_STRNE(first, second);
  for (const char *path : {first, second}) {
    std::filesystem::path created(path);
    EXPECT_EQ(created.parent_path(), dir.path());
    EXPECT_TRUE(created.filename().string().starts_with("File"));
    EXPECT_TRUE(std::filesystem::is_regular_file(created));
    EXPECT_EQ(std::filesystem::file_size(created), 0u);
  }
}

TEST(TemporaryFiles, NoFileWithoutADirectoryOrRoomForThePath) {
  TempDir dir;
  // Filled beforehand so the test can see that a failure empties the buffer.
  char path[256] = "stale";
  EXPECT_FALSE(CreateTemporaryFile((dir / "missing").c_str(), "File", path, sizeof path));
  EXPECT_STREQ(path, "");
  char small[8] = "stale";
  EXPECT_FALSE(CreateTemporaryFile(dir.path().c_str(), "File", small, sizeof small));
  EXPECT_STREQ(small, "");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

} // namespace
