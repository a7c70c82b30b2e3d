// File operations of the tag engine: RAII handles, whole-range copies, and an
// atomic replacement of one file by another.
//
// Every operation goes through one fault-injection seam (SetFaultHook) so
// that tests can make any single step fail, even as root where permission
// bits stop nothing. In production the hook is null and costs one test.
// No function here throws; failures are false / std::nullopt, with errno
// describing the cause where the caller needs it (EXDEV).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The steps a hook can be asked about. Each call of a function below counts
// as one step, named after what it does.
enum class FileStep {
  OpenRead,      // File::OpenRead
  OpenWrite,     // File::OpenReadWrite
  Create,        // File::CreateTruncate
  Read,          // File::ReadAt
  Write,         // File::WriteAt / File::Append
  Size,          // File::Size
  Sync,          // File::Sync, File::SyncData
  SyncFileSystem,  // a whole file system at once (SyncGroup::Sync)
  Writeback,     // File::StartWriteback
  SetMode,       // File::CopyModeAndOwnerFrom
  Truncate,      // File::Truncate
  Close,         // File::Close
  Copy,          // CopyRange
  Rename,        // RenameFile
  Remove,        // RemoveFile
  SyncFolder,    // SyncFolder
  Resolve,       // ResolvePath, OnSameFileSystem
};

// Asked before every step; returning a non-zero errno value makes the step
// fail with that errno (without doing anything), 0 lets it run.
class FaultHook {
 public:
  virtual ~FaultHook() = default;
  virtual int Check(FileStep step, std::string_view path) = 0;
};

// Installs `hook` (null removes it) and returns the previous one. Not
// thread-safe; meant for tests.
FaultHook* SetFaultHook(FaultHook* hook);

// What a step that changes files or makes them durable did, told right
// after it ran; for tests that replay a run's effect on the disk.
struct StepDone {
  FileStep step;
  std::string_view path;  // the file or folder the step is about; Rename: the old name
  std::string_view to;    // Rename: the new name; else empty
  int descriptor = -1;    // a step on an open file: its descriptor, open during the call
  bool ok = false;
};

// Told of every Create, OpenWrite, Write, Copy, SetMode, Truncate, Sync,
// SyncFileSystem, Rename, Remove and SyncFolder step, whether it worked.
class StepRecorder {
 public:
  virtual ~StepRecorder() = default;
  virtual void Done(const StepDone& step) = 0;
};

// Installs `recorder` (null removes it) and returns the previous one. Not
// thread-safe; meant for tests.
StepRecorder* SetStepRecorder(StepRecorder* recorder);

// An open file. Closes itself when destroyed (result ignored); Close()
// reports the result for callers that care, e.g. after writing.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // An existing file, read-only.
  static std::optional<File> OpenRead(const std::string& path);
  // An existing file, read and write; fails for a file we may not write.
  static std::optional<File> OpenReadWrite(const std::string& path);
  // Creates the file or empties it, for reading and writing, permissions rw
  // for the owner.
  // Fails when `path` is a symbolic link: nothing is written through one.
  static std::optional<File> CreateTruncate(const std::string& path);

  bool IsOpen() const { return fd_ >= 0; }
  // Current size in bytes.
  std::optional<std::uint64_t> Size();
  // Last modification time in nanoseconds since the epoch (the file
  // system's own resolution). Asks the hook as a Size step.
  std::optional<std::int64_t> ModifiedNs();
  // Reads exactly `length` bytes at `offset`; false on error or short read.
  bool ReadAt(std::uint64_t offset, void* data, std::size_t length);
  // Writes all `length` bytes at `offset`.
  bool WriteAt(std::uint64_t offset, const void* data, std::size_t length);
  // Writes all `length` bytes at the current end of what this handle wrote
  // or read-appended so far (sequential writing from offset 0).
  bool Append(const void* data, std::size_t length);
  // Flushes data and metadata to the device.
  bool Sync();
  // Starts writing the file's dirty pages to the device and returns without
  // waiting: a hint that lets the device work while the program goes on.
  // Makes nothing durable.
  bool StartWriteback();
  // Flushes the data, and only the metadata needed to read it back (not
  // the times): cheaper than Sync for writes within the file's length.
  // Asks the hook as a Sync step.
  bool SyncData();
  bool Truncate(std::uint64_t length);
  // Gives this file the permission bits of `source` and, where we are
  // allowed to, its owner and group (failure to change those is ignored).
  bool CopyModeAndOwnerFrom(File& source);
  bool Close();

 private:
  File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;  // for the fault hook
  std::uint64_t appendAt_ = 0;
  friend bool CopyRange(File& from, std::uint64_t offset, std::uint64_t length, File& to);
  friend class SyncGroup;
};

// Several open files made durable together, each as File::Sync (or, where
// asked, File::SyncData) would make it durable, with as few device flushes
// as their file systems allow.
//
// The files are taken by file system. Where two or more of them lie on one
// file system of a kind named below, that file system is synced once with
// syncfs(2); elsewhere, and for a file alone on its file system, each file
// gets its own fsync(2) (fdatasync(2)).
//
// Why one syncfs is sound there. On Linux, syncfs writes back every dirty
// page of the file system and waits for that writeback to complete (it
// gives the guarantees of an fsync of every file on it), then calls the
// file system's sync_fs with wait, which commits its metadata and flushes
// the device's volatile cache: ext4 (also ext3 mounted by its driver)
// commits its journal and issues a cache flush even without a journal; XFS
// forces its log synchronously, after the data and the size and extent
// updates of its completed writes; btrfs waits for its ordered extents and
// commits the transaction, writing the superblocks with flushes. So once
// syncfs returns 0, the contents, sizes and permission bits of the files
// are on stable storage, as after an fsync of each. It relies on:
//   - Linux 5.8 or later: before it, syncfs returned 0 even when writeback
//     failed. Older kernels get one fsync per file.
//   - the file system's kind: XFS and btrfs by their magic numbers, ext3
//     and ext4 by the magic number they share with ext2 and the type that
//     /proc/self/mountinfo gives the device. Anything else (ext2, FAT on a
//     USB stick, where syncfs need not flush the device's cache; network
//     and FUSE file systems, whose syncfs may do little; an unknown or
//     unreadable entry) gets one fsync per file.
//   - the error being reported to the descriptor that asks: syncfs reports
//     the writeback errors of the file system since that descriptor was
//     opened (or last asked). It asks through the first file added on that
//     file system, so files must be added in the order they were opened,
//     and each before anything of the group was written on its file system
//     (a file opened, written and added in turn satisfies this).
//   - nothing else: a writeback hint (File::StartWriteback, sync_file_range)
//     never counts as making anything durable.
// The price: syncfs also writes back what other programs left unsynced on
// that file system, and waits for it.
class SyncGroup {
 public:
  // How files that share a file system are synced: by the file system's
  // kind (above; the default), or always with one syncfs, or always one
  // fsync each. The last two are for tests that check the order of a run's
  // steps under either way. Returns the previous mode; not thread-safe.
  enum class Mode { ByKind, WholeFileSystem, EachFile };
  static Mode SetMode(Mode mode);

  // `file` must stay open until Sync has returned. With `dataOnly` it is
  // synced as by File::SyncData where it gets a sync of its own.
  void Add(File& file, bool dataOnly = false);
  std::size_t Count() const { return members_.size(); }
  // True when every file added is durable; false, with errno of the first
  // step that failed, when any sync failed (some files may be durable).
  // Empty: true.
  bool Sync();

 private:
  struct Member {
    File* file;
    bool dataOnly;
  };
  std::vector<Member> members_;
};

// Appends `length` bytes of `from`, starting at `offset`, to `to` (at its
// Append position). Memory stays bounded: the kernel copies, or 1 MiB chunks.
bool CopyRange(File& from, std::uint64_t offset, std::uint64_t length, File& to);

// rename(2): atomic replacement of `to` on one file system. On failure errno
// holds the cause; EXDEV means the two are on different file systems.
bool RenameFile(const std::string& from, const std::string& to);

// Removes a file; false when it could not be removed (or was not there).
bool RemoveFile(const std::string& path);

// Flushes the folder entry list of `folder`, so that renames into it
// survive a power loss.
bool SyncFolder(const std::string& folder);

// True when the two existing paths lie on one file system (same device), so
// that a file built at one can be renamed to the other; false when they lie
// on two; nullopt when either cannot be examined (missing, no permission).
// Checked through the fault hook as a Resolve step of `a`.
std::optional<bool> OnSameFileSystem(const std::string& a, const std::string& b);

// The absolute path with every symbolic link resolved; nullopt on failure.
std::optional<std::string> ResolvePath(const std::string& path);

// Replaces `target` by `staged`, a complete file already synced to disk and
// already carrying the permission bits and owner it is to have, so that
// `target` is at every moment either its old or its new content: `staged`
// is renamed over `target`. When the rename cannot cross from `staged` to
// the target's folder (EXDEV: another file system, or another mount of the
// same one) it is copied to `besideName` in the target's own folder, that
// copy is given the target's permission bits and owner and synced, and it
// is renamed over `target` (`staged` then stays for the caller to remove).
// `target` must already be the resolved path (no link). On failure `target`
// is unchanged, no file is left at the beside path, and the result is false,
// with errno from the step that failed.
// The target's folder is NOT synced: after a power loss before the caller's
// SyncFolder of it, `target` may come back with its old content, never cut.
bool ReplaceFile(const std::string& staged, const std::string& target, const std::string& besideName);

// The folder part of `path`, up to and including its last delimiter ("" if
// it has none: the current folder).
std::string FolderOf(const std::string& path);

// An exclusive lock on a file, between processes, held for the life of the
// object and given up however the process ends (flock(2)). Two holders in
// one process exclude each other too.
class FileLock {
 public:
  enum class Status {
    Held,         // this object holds the lock
    Busy,         // another holder has it
    Unavailable,  // the file cannot be opened or created, or its file system has no locks
  };
  // Takes the lock on `path` (created empty when missing) without waiting.
  static FileLock TryExclusive(const std::string& path);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  Status GetStatus() const { return status_; }

 private:
  FileLock(int fd, Status status) : fd_(fd), status_(status) {}
  int fd_ = -1;
  Status status_ = Status::Unavailable;
};

}  // namespace platform
