// What a power loss leaves on disk, for any moment of a run. The model
// watches the file layer's steps (platform::StepRecorder) and replays any
// prefix of them:
//   - a file's content is what it held when it was last made durable (an
//     fsync of it, or a syncfs of its file system); a file created and never
//     made durable is empty; content written since is lost;
//   - a change of folder entries (a create, a rename, a remove) is durable
//     once a folder it touches is synced (or its file system), with every
//     earlier change of that folder; a rename is atomic: both of its ends
//     are durable together.
// Under the strict rules only what was made durable is there. Under the
// rules of a file system that writes entry changes in order ahead of the
// data (EntriesInOrder), every entry change up to the crash is there, the
// contents still only as made durable: that is where a rename that comes
// before its file's sync shows.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_io.h"

namespace test_support {

struct DiskFile {
  std::string content;
  unsigned mode = 0;          // permission bits
  std::int64_t modifiedNs = 0;  // as durable as the content (an undo compares it)
  friend bool operator==(const DiskFile&, const DiskFile&) = default;
};

// Every file under the watched folders, by full path.
using Disk = std::map<std::string, DiskFile>;

class CrashModel : public platform::StepRecorder {
 public:
  enum class Rules { Strict, EntriesInOrder };

  // Watches the files in `roots` and every folder below them (folders end
  // with "/"), taking what is there now as durable; installs itself as the
  // file layer's recorder until Stop or destruction.
  explicit CrashModel(std::vector<std::string> roots);
  ~CrashModel() override;
  CrashModel(const CrashModel&) = delete;
  CrashModel& operator=(const CrashModel&) = delete;

  void Done(const platform::StepDone& step) override;
  void Stop();

  // Crash points run from 0 (before the first step) to Steps() (after the
  // last).
  std::size_t Steps() const { return events_.size(); }
  // The disk after a power loss at `point`.
  Disk At(std::size_t point, Rules rules) const;
  // The step right before `point`, in words.
  std::string Describe(std::size_t point) const;

  // The files under the watched folders as they are now.
  Disk Now() const;
  // Replaces every file under the watched folders by those of `disk`.
  void PutInPlace(const Disk& disk) const;

 private:
  using Identity = std::pair<dev_t, ino_t>;
  // A change of folder entries: a file `id` appears at `to` (create,
  // rename), and the name `from` goes (rename, remove).
  struct EntryChange {
    std::string from;  // folder + name; empty for a create
    std::string to;    // folder + name; empty for a remove
    int id = -1;
    std::optional<std::size_t> durableAt;  // the event that made it durable
  };
  struct Content {
    std::size_t at;  // the event that made it durable
    DiskFile file;
  };

  bool Watched(const std::string& folder) const;
  int IdOf(const Identity& identity);
  void MakeEntriesDurable(const std::vector<std::string>& folders);
  void MakeDurable(int id, DiskFile file);

  std::vector<std::string> folders_;
  std::map<std::string, int> initial_;  // path -> file
  std::map<std::string, int> now_;      // path -> file, every change applied
  std::map<Identity, int> ids_;
  std::map<int, Identity> identities_;
  int nextId_ = 0;
  std::map<int, std::vector<Content>> contents_;
  std::vector<EntryChange> changes_;
  std::vector<std::size_t> changeEvent_;  // the event of each change
  std::vector<std::string> events_;
  platform::StepRecorder* previous_ = nullptr;
  bool watching_ = true;
};

}  // namespace test_support
