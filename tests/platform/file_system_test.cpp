/*
 * Tests how platform::IsExistingFile, IsExistingFolder and MayReplaceFile classify regular files,
 * folders, FIFOs, links and missing paths. Each test works in a fresh folder under the system temp
 * directory, which SetUp creates and TearDown removes.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps parallel test processes apart, and remove_all first clears
    // whatever an earlier run left behind.
    dir_ = fs::temp_directory_path() / ("quillon_fs_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Joins a bare name, or a relative path such as "locked/b.mp3", onto the test folder.
  std::string P(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(FileSystemTest, OnlyRegularFilesCountAsFiles) {
  std::ofstream(P("a.mp3")) << "x";
  fs::create_directory(P("dir.mp3"));
  // A FIFO carries an audio-like name so that only its type, not its name, can keep it from
  // counting as a file.
  ASSERT_EQ(::mkfifo(P("fifo.mp3").c_str(), 0600), 0);
  // A link to a regular file counts as a file, while a dangling link counts as neither a file nor
  // a folder.
  fs::create_symlink(P("a.mp3"), P("link.mp3"));
  fs::create_symlink(P("missing"), P("dangling.mp3"));

  struct Case { const char* name; bool file; bool folder; };
  const Case cases[] = {
      {"a.mp3", true, false},      {"dir.mp3", false, true},
      {"fifo.mp3", false, false},  {"link.mp3", true, false},
      {"dangling.mp3", false, false}, {"nothing", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::IsExistingFile(P(c.name)), c.file) << c.name;
    EXPECT_EQ(platform::IsExistingFolder(P(c.name)), c.folder) << c.name;
  }
  EXPECT_FALSE(platform::IsExistingFile(""));
  // The embedded NUL must not let the path be taken for "a.mp3" cut off at the NUL.
  EXPECT_FALSE(platform::IsExistingFile(P("a.mp3") + std::string(1, '\0') + "x"));
}

TEST_F(FileSystemTest, WhetherAFileMayBeReplaced) {
  std::ofstream(P("a.mp3")) << "x";
  fs::create_directory(P("dir.mp3"));
  fs::create_symlink(P("a.mp3"), P("link.mp3"));
  EXPECT_TRUE(platform::MayReplaceFile(P("a.mp3")));
  EXPECT_TRUE(platform::MayReplaceFile(P("link.mp3")));
  EXPECT_FALSE(platform::MayReplaceFile(P("dir.mp3")));
  EXPECT_FALSE(platform::MayReplaceFile(P("nothing.mp3")));
  if (::geteuid() == 0) GTEST_SKIP() << "root may write read-only files and folders";
  // The file alone loses its write bits here; the mode is then restored so the folder cases below
  // test only the folder.
  ASSERT_EQ(::chmod(P("a.mp3").c_str(), 0444), 0);
  EXPECT_FALSE(platform::MayReplaceFile(P("a.mp3")));
  ASSERT_EQ(::chmod(P("a.mp3").c_str(), 0644), 0);
  // A writable file in a folder that is not: the rename over it fails.
  fs::create_directory(P("locked"));
  std::ofstream(P("locked/b.mp3")) << "x";
  // 0555 drops the folder's write bit, and renaming an entry in a folder needs that bit.
  ASSERT_EQ(::chmod(P("locked").c_str(), 0555), 0);
  EXPECT_FALSE(platform::MayReplaceFile(P("locked/b.mp3")));
  // A link in a locked folder to a file in a free one: the target's folder
  // counts.
  ASSERT_EQ(::chmod(P("locked").c_str(), 0755), 0);
  fs::create_symlink(P("a.mp3"), P("locked/link.mp3"));
  ASSERT_EQ(::chmod(P("locked").c_str(), 0555), 0);
  EXPECT_TRUE(platform::MayReplaceFile(P("locked/link.mp3")));
  // Write permission comes back so that TearDown's remove_all can delete the entries inside
  // "locked".
  ASSERT_EQ(::chmod(P("locked").c_str(), 0755), 0);
}

}  // namespace
