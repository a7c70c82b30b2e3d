/*
 * CrashModel, while installed as the platform's step recorder, works out which folder entries and
 * file contents could be on disk after a crash at any point between reported file steps. The
 * constructor snapshots every regular file under the roots and numbers files by device and inode.
 * Done logs each step as an event and tracks entry changes and content made durable by syncs. At
 * builds the Disk for a point under a set of Rules, PutInPlace writes such a Disk into the
 * folders, and Now reads what is there at present.
 */
#include "support/crash_model.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "support/tag_fixtures.h"

namespace test_support {

namespace {

namespace fs = std::filesystem;

// Keeps the trailing slash, so "x/y.ini" gives "x/", the form stored in folders_; a path without a
// slash gives "".
std::string FolderPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Mode, modification time in nanoseconds and content are taken from the open descriptor, with
// pread from offset 0 whatever the file position is. Reading stops at a short or failed read, and
// the content is cut to what was read; if fstat fails, a default DiskFile is returned.
DiskFile ReadDescriptor(int fd) {
  DiskFile file;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return file;
  file.mode = st.st_mode & 07777;
  file.modifiedNs = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  file.content.resize(static_cast<std::size_t>(st.st_size));
  std::size_t at = 0;
  while (at < file.content.size()) {
    const ssize_t got = ::pread(fd, file.content.data() + at, file.content.size() - at, static_cast<off_t>(at));
    if (got <= 0) break;
    at += static_cast<std::size_t>(got);
  }
  file.content.resize(at);
  return file;
}

DiskFile ReadPath(const std::string& path) {
  // With O_NOFOLLOW a link at `path` fails to open, so it reads as an empty DiskFile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  DiskFile file = ReadDescriptor(fd);
  ::close(fd);
  return file;
}

// The regular files of `folder` (ending with "/"), links not followed.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (e.symlink_status().type() == fs::file_type::regular) paths.push_back(folder + e.path().filename().string());
  }
  return paths;
}

}  // namespace

// Each root is given a trailing '/'. symlink_status keeps linked folders out of the watched list.
CrashModel::CrashModel(std::vector<std::string> roots) {
  for (std::string root : roots) {
    if (root.empty() || root.back() != '/') root += '/';
    folders_.push_back(root);
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
      if (e.symlink_status().type() == fs::file_type::directory) folders_.push_back(e.path().string() + "/");
    }
  }
  for (const std::string& folder : folders_) {
    for (const std::string& path : FilesIn(folder)) {
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0) continue;
      // Hard links share one inode and so one id, and the `empty()` check reads that file's
      // initial content only once. The initial content is stored at point 0.
      const int id = IdOf({st.st_dev, st.st_ino});
      initial_[path] = id;
      if (contents_[id].empty()) contents_[id].push_back({0, ReadPath(path)});
    }
  }
  now_ = initial_;
  // Keeps the recorder it replaced so that Stop can put it back.
  previous_ = platform::SetStepRecorder(this);
}

CrashModel::~CrashModel() { Stop(); }

// The watching_ flag makes a second Stop, such as the destructor's call after an explicit one, do
// nothing.
void CrashModel::Stop() {
  if (!watching_) return;
  watching_ = false;
  platform::SetStepRecorder(previous_);
}

bool CrashModel::Watched(const std::string& folder) const {
  return std::find(folders_.begin(), folders_.end(), folder) != folders_.end();
}

// The same device and inode always map to the same id; a new identity gets the next number.
int CrashModel::IdOf(const Identity& identity) {
  const auto it = ids_.find(identity);
  if (it != ids_.end()) return it->second;
  const int id = nextId_++;
  ids_[identity] = id;
  identities_[id] = identity;
  return id;
}

// The content is stored at events_.size(), which is one past the current event's index. Example: a
// Sync reported as event 4 stores content at 5, so At shows it from point 5 onward.
void CrashModel::MakeDurable(int id, DiskFile file) { contents_[id].push_back({events_.size(), std::move(file)}); }

// A pending change becomes durable when the folder of its source or its destination was synced; a
// change already durable keeps its earlier point.
void CrashModel::MakeEntriesDurable(const std::vector<std::string>& folders) {
  const std::set<std::string> synced(folders.begin(), folders.end());
  for (EntryChange& c : changes_) {
    if (c.durableAt) continue;
    if ((!c.from.empty() && synced.count(FolderPart(c.from))) || (!c.to.empty() && synced.count(FolderPart(c.to))))
      c.durableAt = events_.size();
  }
}

// Every step, including failed ones, is logged as an event so that points line up with Describe;
// only successful steps change the model.
void CrashModel::Done(const platform::StepDone& step) {
  if (!watching_) return;
  const std::string path(step.path);
  std::string text = StepName(step.step);
  text += ' ';
  text += path;
  if (!step.to.empty()) {
    text += " -> ";
    text += step.to;
  }
  if (!step.ok) text += " (failed)";
  events_.push_back(text);
  if (!step.ok) return;
  const std::size_t event = events_.size() - 1;

  switch (step.step) {
    case platform::FileStep::Create: {
      if (!Watched(FolderPart(path))) return;
      struct stat st {};
      if (::fstat(step.descriptor, &st) != 0) return;
      const Identity identity{st.st_dev, st.st_ino};
      const auto there = now_.find(path);
      // An existing file emptied in place: no entry changes, and its
      // durable content stays until it is synced.
      if (there != now_.end() && identities_[there->second] == identity) return;
      // A fresh id is used even for a known identity, so a recycled inode is not mixed up with the
      // earlier file.
      const int id = nextId_++;
      ids_[identity] = id;  // a number the file system may have used before
      identities_[id] = identity;
      changes_.push_back({"", path, id, std::nullopt});
      changeEvent_.push_back(event);
      now_[path] = id;
      return;
    }
    case platform::FileStep::Rename: {
      const std::string to(step.to);
      const bool fromWatched = Watched(FolderPart(path)), toWatched = Watched(FolderPart(to));
      if (!fromWatched && !toWatched) return;
      int id = -1;
      // When the source is a known entry of a watched folder, the same file moves. Otherwise the
      // destination is looked up with lstat, since after the rename it is the moved file.
      if (const auto it = now_.find(path); fromWatched && it != now_.end()) {
        id = it->second;
      } else {
        struct stat st {};
        if (::lstat(to.c_str(), &st) != 0) return;
        id = IdOf({st.st_dev, st.st_ino});
      }
      changes_.push_back({fromWatched ? path : "", toWatched ? to : "", id, std::nullopt});
      changeEvent_.push_back(event);
      now_.erase(path);
      // A rename out of the watched folders only drops the entry; a rename into them adds one.
      if (toWatched) now_[to] = id;
      return;
    }
    case platform::FileStep::Remove: {
      if (!Watched(FolderPart(path)) || !now_.count(path)) return;
      // A removal carries id -1, because At only erases `from` and never reads the id.
      changes_.push_back({path, "", -1, std::nullopt});
      changeEvent_.push_back(event);
      now_.erase(path);
      return;
    }
    case platform::FileStep::Sync: {
      struct stat st {};
      // Descriptors of files the model never numbered are ignored; for the others, the content as
      // it is now becomes durable.
      if (::fstat(step.descriptor, &st) != 0) return;
      const auto it = ids_.find({st.st_dev, st.st_ino});
      if (it == ids_.end()) return;  // no file of the watched folders
      MakeDurable(it->second, ReadDescriptor(step.descriptor));
      return;
    }
    case platform::FileStep::SyncFolder: {
      std::string folder = path;
      // The folder is given a trailing '/' so that it compares equal to entries of folders_ and to
      // the FolderPart of changed paths.
      if (folder.back() != '/') folder += '/';
      MakeEntriesDurable({folder});
      return;
    }
    case platform::FileStep::SyncFileSystem: {
      // A whole-device sync makes durable both the pending entry changes and the present content
      // of every file in each watched folder on the descriptor's device.
      struct stat st {};
      if (::fstat(step.descriptor, &st) != 0) return;
      std::vector<std::string> onDevice;
      for (const std::string& folder : folders_) {
        struct stat f {};
        if (::stat(folder.c_str(), &f) == 0 && f.st_dev == st.st_dev) onDevice.push_back(folder);
      }
      MakeEntriesDurable(onDevice);
      for (const auto& [file, id] : now_) {
        if (std::find(onDevice.begin(), onDevice.end(), FolderPart(file)) != onDevice.end())
          MakeDurable(id, ReadPath(file));
      }
      return;
    }
    default:
      return;
  }
}

// The model at `point` starts from the initial entries. A change logged at event index e applies
// once e + 1 <= point. Under Strict it also must have been durable by then, so an unsynced rename
// at event 2 is not visible at point 3. Each file then takes its last durable content at or before
// the point.
Disk CrashModel::At(std::size_t point, Rules rules) const {
  std::map<std::string, int> entries = initial_;
  for (std::size_t i = 0; i < changes_.size() && changeEvent_[i] + 1 <= point; ++i) {
    const EntryChange& c = changes_[i];
    if (rules == Rules::Strict && !(c.durableAt && *c.durableAt <= point)) continue;
    if (!c.from.empty()) entries.erase(c.from);
    if (!c.to.empty()) entries[c.to] = c.id;
  }
  Disk disk;
  for (const auto& [path, id] : entries) {
    DiskFile file{std::string(), 0600};  // never made durable: nothing of its content
    if (const auto it = contents_.find(id); it != contents_.end()) {
      for (const Content& c : it->second) {
        if (c.at <= point) file = c.file;
      }
    }
    disk[path] = file;
  }
  return disk;
}

std::string CrashModel::Describe(std::size_t point) const {
  // Point 0 is before any step, and point n follows events_[n - 1].
  return point == 0 ? std::string("before the first step") : "after " + events_[point - 1];
}

// Reads the watched folders as they are now, in the same Disk form that At returns, so the two can
// be compared.
Disk CrashModel::Now() const {
  Disk disk;
  for (const std::string& folder : folders_) {
    for (const std::string& path : FilesIn(folder)) disk[path] = ReadPath(path);
  }
  return disk;
}

// Regular files and links directly in each watched folder are removed first, so that files absent
// from `disk` do not survive; subfolders are left in place.
void CrashModel::PutInPlace(const Disk& disk) const {
  for (const std::string& folder : folders_) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      const fs::file_type type = e.symlink_status().type();
      if (type == fs::file_type::regular || type == fs::file_type::symlink) fs::remove(e.path(), ec);
    }
  }
  for (const auto& [path, file] : disk) {
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(file.content.data(), static_cast<std::streamsize>(file.content.size()));
    }
    ::chmod(path.c_str(), file.mode);
    // UTIME_OMIT leaves the access time alone, while the modification time is set back to the
    // recorded nanoseconds.
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {static_cast<time_t>(file.modifiedNs / 1000000000),
                                       static_cast<long>(file.modifiedNs % 1000000000)}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
}

}  // namespace test_support
