/*
 * Tests the platform file layer on real files in a temporary folder: handles that close
 * themselves, positioned reads that are exact, creation that will not follow a link, range copies,
 * path resolution, and file replacement on one file system and across two. ScriptedFaults records
 * each file step with its path while it is in scope, and can fail a chosen step with a chosen
 * errno. Several tests build it only after their own files are written, so that only the steps of
 * the call under test are seen. The last test forks a child to hold a FileLock, and a pair of
 * pipes orders the two processes.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/tag_fixtures.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using platform::File;
using platform::FileStep;
using test_support::ScriptedFaults;

namespace {

// Descriptors this process has open, to show that nothing leaks.
int OpenDescriptors() {
  int count = 0;
  // Any descriptor the listing itself uses is counted the same way on every call, so only
  // differences between two counts are compared.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // Each byte comes from its own index, so a shifted or repeated chunk shows up: i = 1 gives 131,
  // i = 2 gives 262 & 0xFF = 6, and i = 7 gives (917 + 1) & 0xFF = 150.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return bytes;
}

class FileIoTest : public ::testing::Test {
 protected:
  test_support::TempDir dir_;
};

TEST_F(FileIoTest, HandlesCloseThemselves) {
  const std::string path = dir_.WriteFile("a.bin", "0123456789");
  const int before = OpenDescriptors();
  {
    std::optional<File> a = File::OpenRead(path);
    std::optional<File> b = File::OpenReadWrite(path);
    std::optional<File> c = File::CreateTruncate(dir_.Path("b.bin"));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(OpenDescriptors(), before + 3);
    File moved = std::move(*a);
    // A moved-from File reports itself closed, so its destructor has nothing left to close.
    EXPECT_FALSE(a->IsOpen());
    EXPECT_TRUE(moved.IsOpen());
    *b = std::move(moved);  // closes what b held
    EXPECT_EQ(OpenDescriptors(), before + 2);
  }
  // Leaving the scope closed b and c, and the moved handle that b took over.
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_FALSE(File::OpenRead(dir_.Path("missing")));
  EXPECT_FALSE(File::OpenReadWrite(dir_.Path("missing")));
  // CreateTruncate makes no missing folders.
  EXPECT_FALSE(File::CreateTruncate(dir_.Path("no/folder/x")));
  // The part of the path before the NUL names an existing file, so this failure shows that the NUL
  // is not silently cut off.
  EXPECT_FALSE(File::OpenRead(path + std::string(1, '\0')));
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(FileIoTest, ReadsAreExactOrFail) {
  const std::string path = dir_.WriteFile("a.bin", "0123456789");
  std::optional<File> file = File::OpenRead(path);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Size(), 10u);
  char buffer[8] = {};
  // Reads bytes 6 to 9, the last four of the file.
  ASSERT_TRUE(file->ReadAt(6, buffer, 4));
  EXPECT_EQ(std::string(buffer, 4), "6789");
  // 7 + 4 = 11 is past the 10 bytes, and a short read counts as a failure.
  EXPECT_FALSE(file->ReadAt(7, buffer, 4));  // would end past the file
  EXPECT_FALSE(file->ReadAt(10, buffer, 1));
  // A read of zero bytes at the very end of the file still succeeds.
  EXPECT_TRUE(file->ReadAt(10, buffer, 0));
  EXPECT_FALSE(file->WriteAt(0, "x", 1));  // read-only handle
}

TEST_F(FileIoTest, CreateEmptiesAndAppendWritesInSequence) {
  const std::string path = dir_.WriteFile("a.bin", std::string(100, 'x'));
  std::optional<File> file = File::CreateTruncate(path);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->Append("abc", 3));
  ASSERT_TRUE(file->Append("de", 2));
  ASSERT_TRUE(file->Sync());
  ASSERT_TRUE(file->Close());
  EXPECT_FALSE(file->IsOpen());
  // Truncation removed the 100 'x' bytes, so only the five appended bytes are left.
  EXPECT_EQ(dir_.ReadFile("a.bin"), "abcde");
}

TEST_F(FileIoTest, CreateNeverWritesThroughALink) {
  const std::string victim = dir_.WriteFile("victim.txt", "precious");
  fs::create_symlink(victim, dir_.Path("tmp.mp3"));
  // The link sits at the very name being created, and the file it points to must stay as it is.
  EXPECT_FALSE(File::CreateTruncate(dir_.Path("tmp.mp3")).has_value());
  EXPECT_EQ(dir_.ReadFile("victim.txt"), "precious");

  // Beside a target on another file system, a link at the copy's name is
  // removed, not written through.
  const std::string target = dir_.WriteFile("music/t.mp3", "old");
  fs::create_symlink(victim, dir_.Path("music/.beside"));
  const std::string staged = dir_.WriteFile("data/staged", "new content");
  ScriptedFaults faults;
  // The first rename fails with EXDEV, which makes ReplaceFile take its path for a target on
  // another file system.
  faults.FailStep(FileStep::Rename, 1, EXDEV);
  ASSERT_TRUE(platform::ReplaceFile(staged, target, ".beside"));
  EXPECT_EQ(dir_.ReadFile("music/t.mp3"), "new content");
  EXPECT_EQ(dir_.ReadFile("victim.txt"), "precious");
}

TEST_F(FileIoTest, CopyRangeCopiesAcrossChunkBoundaries) {
  // Larger than one 1 MiB chunk and not a multiple of it.
  const std::string source = Pattern((std::size_t{3} << 20) + 4097);
  const std::string path = dir_.WriteFile("src.bin", source);
  std::optional<File> in = File::OpenRead(path);
  std::optional<File> out = File::CreateTruncate(dir_.Path("dst.bin"));
  ASSERT_TRUE(in && out);
  ASSERT_TRUE(out->Append("HEAD", 4));
  // The copied range lands after "HEAD", so CopyRange writes at the output's current end.
  ASSERT_TRUE(platform::CopyRange(*in, 1000, source.size() - 1000, *out));
  ASSERT_TRUE(out->Append("TAIL", 4));
  ASSERT_TRUE(out->Close());
  EXPECT_TRUE(dir_.ReadFile("dst.bin") == "HEAD" + source.substr(1000) + "TAIL");

  // A range that reaches past the source's end fails.
  std::optional<File> out2 = File::CreateTruncate(dir_.Path("dst2.bin"));
  ASSERT_TRUE(out2);
  // Offset size - 10 with 11 bytes ends one byte past the source.
  EXPECT_FALSE(platform::CopyRange(*in, source.size() - 10, 11, *out2));
}

TEST_F(FileIoTest, ResolvePathFollowsEveryLink) {
  const std::string real = dir_.WriteFile("real.bin", "x");
  fs::create_symlink(real, dir_.Path("one"));
  fs::create_symlink(dir_.Path("one"), dir_.Path("two"));
  // Two hops: two points to one, which points to real.bin.
  const std::optional<std::string> resolved = platform::ResolvePath(dir_.Path("two"));
  ASSERT_TRUE(resolved);
  EXPECT_EQ(*resolved, fs::canonical(real).string());
  EXPECT_FALSE(platform::ResolvePath(dir_.Path("missing")));
  // FolderOf keeps the trailing slash, and a name with no slash gives an empty folder.
  EXPECT_EQ(platform::FolderOf("/a/b/c.mp3"), "/a/b/");
  EXPECT_EQ(platform::FolderOf("c.mp3"), "");
}

TEST_F(FileIoTest, ReplaceOnOneFileSystemIsOneRenameAndNoFolderSync) {
  const std::string target = dir_.WriteFile("t.mp3", "old");
  const std::string staged = dir_.WriteFile("staged", "new content");
  ASSERT_EQ(::chmod(staged.c_str(), 0604), 0);
  // Built after both files are written, so only ReplaceFile's own steps are recorded.
  ScriptedFaults faults;
  ASSERT_TRUE(platform::ReplaceFile(staged, target, ".beside"));
  EXPECT_EQ(dir_.ReadFile("t.mp3"), "new content");
  EXPECT_FALSE(fs::exists(staged));
  // The staged file's own permission bits: setting them is the caller's
  // part, before its sync.
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  // The folder is synced once for many files by the caller, not here.
  ASSERT_EQ(faults.seen().size(), 1u);
  EXPECT_EQ(faults.seen()[0].step, FileStep::Rename);
}

TEST_F(FileIoTest, SameFileSystemIsToldByDevice) {
  const std::string a = dir_.WriteFile("a/x", "x");
  const std::string b = dir_.WriteFile("b/y", "y");
  EXPECT_EQ(platform::OnSameFileSystem(dir_.Path("a"), b), std::optional<bool>(true));
  EXPECT_EQ(platform::OnSameFileSystem(dir_.Path("missing"), a), std::nullopt);
  // A trailing slash after a file name gives no answer, not true or false.
  EXPECT_EQ(platform::OnSameFileSystem(a + "/", b), std::nullopt);  // a file is no folder
  struct stat here {}, shm {};
  // Checked only where /dev/shm is on a different device from the temporary folder; otherwise the
  // false case is skipped.
  if (::stat("/dev/shm", &shm) == 0 && ::stat(a.c_str(), &here) == 0 && shm.st_dev != here.st_dev) {
    EXPECT_EQ(platform::OnSameFileSystem("/dev/shm", a), std::optional<bool>(false));
  }
}

TEST_F(FileIoTest, ReplaceAcrossFileSystemsGoesThroughACopyBeside) {
  const std::string target = dir_.WriteFile("music/t.mp3", "old");
  // Unlike the one-rename case, where the staged file's bits arrive, the target's own mode 0640
  // has to survive the copy.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  const std::string staged = dir_.WriteFile("data/staged", "new content");
  {
    ScriptedFaults faults;
    faults.FailStep(FileStep::Rename, 1, EXDEV);
    ASSERT_TRUE(platform::ReplaceFile(staged, target, ".beside"));
    bool copiedBeside = false;
    // The fallback must create its copy at the target's folder plus the beside name.
    for (const auto& seen : faults.seen()) {
      if (seen.step == FileStep::Create && seen.path == dir_.Path("music/.beside")) copiedBeside = true;
    }
    EXPECT_TRUE(copiedBeside);
  }
  EXPECT_EQ(dir_.ReadFile("music/t.mp3"), "new content");
  // The copy beside the target has been renamed over the target, so no copy is left under the
  // beside name.
  EXPECT_FALSE(fs::exists(dir_.Path("music/.beside")));
  EXPECT_TRUE(fs::exists(staged));  // the caller's to remove
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FileIoTest, FailedReplaceLeavesTargetAndNothingBeside) {
  for (const bool acrossFileSystems : {false, true}) {
    // Each attempt writes both files afresh, so every run starts from the same state, whatever the
    // run before it left.
    auto attempt = [&](std::size_t failNth, bool& replaced) {
      const std::string target = dir_.WriteFile("music/t.mp3", "old");
      const std::string staged = dir_.WriteFile("data/staged", "new content");
      ScriptedFaults faults;
      if (acrossFileSystems) faults.FailStep(FileStep::Rename, 1, EXDEV);
      faults.FailNth(failNth);
      replaced = platform::ReplaceFile(staged, target, ".beside");
      return faults.seen();
    };
    bool replaced = false;
    // Failing step 0 fails nothing, and this clean run gives the full list of steps to fail one at
    // a time below.
    const auto steps = attempt(0, replaced);
    ASSERT_TRUE(replaced) << acrossFileSystems;
    // Step n is failed on a fresh attempt. A failure must leave "old" in place, and in every case
    // nothing may be left under the beside name.
    for (std::size_t n = 1; n <= steps.size(); ++n) {
      attempt(n, replaced);
      const char* step = test_support::StepName(steps[n - 1].step);
      if (replaced) {
        // Clearing a leftover copy that was not there.
        EXPECT_EQ(steps[n - 1].step, FileStep::Remove) << step;
        EXPECT_EQ(dir_.ReadFile("music/t.mp3"), "new content") << step;
      } else {
        EXPECT_EQ(dir_.ReadFile("music/t.mp3"), "old") << n << " " << step;
      }
      EXPECT_FALSE(fs::exists(dir_.Path("music/.beside"))) << n << " " << step;
    }
  }
}

TEST_F(FileIoTest, HookAnswersBecomeErrno) {
  const std::string path = dir_.WriteFile("a.bin", "x");
  ScriptedFaults faults;
  faults.FailStep(FileStep::OpenRead, 1, EACCES);
  errno = 0;
  EXPECT_FALSE(File::OpenRead(path));
  EXPECT_EQ(errno, EACCES);
  // A scripted failure is used once; the second open goes through.
  EXPECT_TRUE(File::OpenRead(path));  // only the first
  // Both opens are recorded, the failed one included.
  ASSERT_EQ(faults.seen().size(), 2u);
  EXPECT_EQ(faults.seen()[0].path, path);
}

// A group of files is made durable by one syncfs through the first file
// added, or by one fsync each; a file alone on its file system always gets
// its own fsync. A failed sync fails the group with its errno.
TEST_F(FileIoTest, SyncGroupSyncsAFileSystemOnceOrEachFile) {
  struct Case {
    platform::SyncGroup::Mode mode;
    std::size_t files;
    std::vector<FileStep> steps;
  };
  const Case cases[] = {
      {platform::SyncGroup::Mode::WholeFileSystem, 3, {FileStep::SyncFileSystem}},
      {platform::SyncGroup::Mode::EachFile, 3, {FileStep::Sync, FileStep::Sync, FileStep::Sync}},
      {platform::SyncGroup::Mode::EachFile, 1, {FileStep::Sync}},
      {platform::SyncGroup::Mode::ByKind, 1, {FileStep::Sync}},
  };
  for (const Case& c : cases) {
    // SetMode changes a setting shared by every group and returns the previous mode, which is put
    // back at the end of each case.
    const platform::SyncGroup::Mode previous = platform::SyncGroup::SetMode(c.mode);
    std::vector<File> files;
    for (std::size_t i = 0; i < c.files; ++i) files.push_back(*File::CreateTruncate(dir_.Path("g" + std::to_string(i))));
    platform::SyncGroup group;
    // Files are added only after the vector is full, so no reallocation moves a File once the
    // group refers to it.
    for (File& f : files) group.Add(f);
    ScriptedFaults faults;
    EXPECT_TRUE(group.Sync());
    std::vector<FileStep> steps;
    for (const auto& seen : faults.seen()) steps.push_back(seen.step);
    EXPECT_EQ(steps, c.steps) << c.files;
    // With one syncfs for the whole file system, the call goes through g0, the first file added.
    if (c.steps.front() == FileStep::SyncFileSystem) {
      EXPECT_EQ(faults.seen().front().path, dir_.Path("g0"));
    }
    // The first expected step now fails with EIO, and Sync must return false and leave EIO in
    // errno.
    faults.FailStep(c.steps.front(), 1, EIO);
    errno = 0;
    EXPECT_FALSE(group.Sync());
    EXPECT_EQ(errno, EIO);
    platform::SyncGroup::SetMode(previous);
  }
}

}  // namespace

namespace {

// A lock held by another process, then by another holder in this one, is
// busy until its holder lets go; the lock ends with its holder, however it
// ends; a file that cannot be created gives no lock at all.
TEST_F(FileIoTest, FileLockExcludesEveryOtherHolderUntilItsOwnerGoes) {
  using Status = platform::FileLock::Status;
  const std::string path = dir_.Path("job.lock");
  // ready carries the child's status to the parent; release holds the child until the parent
  // closes its write end.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    const platform::FileLock held = platform::FileLock::TryExclusive(path);
    // 'h' means that the child holds the lock, and any other status is sent as 'x'.
    const char status = held.GetStatus() == Status::Held ? 'h' : 'x';
    (void)::write(ready[1], &status, 1);
    char c;
    (void)::read(release[0], &c, 1);  // until the parent closes its end
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char status = 0;
  ASSERT_EQ(::read(ready[0], &status, 1), 1);
  EXPECT_EQ(status, 'h');
  // The child holds the lock, so a try from the parent is busy.
  EXPECT_EQ(platform::FileLock::TryExclusive(path).GetStatus(), Status::Busy);
  // The child ends without letting go on its own.
  ::close(release[1]);
  int exitStatus = 0;
  // Waiting for the child ensures that its lock has ended with the process before the next try.
  ASSERT_EQ(::waitpid(child, &exitStatus, 0), child);
  ::close(ready[0]);

  // The child has exited, so the lock is free again, and this holder gets it.
  std::optional<platform::FileLock> first = platform::FileLock::TryExclusive(path);
  EXPECT_EQ(first->GetStatus(), Status::Held);
  // A second try from the same process is also busy while first holds the lock.
  EXPECT_EQ(platform::FileLock::TryExclusive(path).GetStatus(), Status::Busy);
  // Moved, the lock stays held.
  platform::FileLock moved = std::move(*first);
  first.reset();
  EXPECT_EQ(platform::FileLock::TryExclusive(path).GetStatus(), Status::Busy);
  // Assigning a new lock to moved lets go of the job lock, so the next try on path is held, by a
  // temporary that ends with its statement.
  moved = platform::FileLock::TryExclusive(dir_.Path("other.lock"));
  EXPECT_EQ(moved.GetStatus(), Status::Held);
  EXPECT_EQ(platform::FileLock::TryExclusive(path).GetStatus(), Status::Held);

  // The lock file cannot be created in a missing folder, which gives Unavailable rather than Busy.
  EXPECT_EQ(platform::FileLock::TryExclusive(dir_.Path("no/such/folder/job.lock")).GetStatus(),
            Status::Unavailable);
}

}  // namespace
