// The staged write: a file's new content is built complete under a temporary
// name where a rename reaches the file, made durable, and renamed over the
// file, so that the file holds at every moment its old or its new content.
// The tag writer and the undo's restore both write files this way; this is
// the one place that knows the temporary names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/file_io.h"

namespace staging {

// Files staged together (a group, see Mp3TagEngine::StageTagV2) each have a
// name of their own, numbered by their place in the group: the member, from
// 0 to kMaxMembers - 1.
inline constexpr std::size_t kMaxMembers = 32;

// The temporary names, the only names this program creates besides its own
// data files. In the data folder: "tmp.mp3" for member 0, "tmp-<k>.mp3" for
// member k. Beside a target, where the data folder lies on another file
// system: ".quillon-tmp.mp3" and ".quillon-tmp-<k>.mp3".
std::string DataFolderName(std::size_t member);
std::string BesideName(std::size_t member);

// Removes from `folder` (ending with the path delimiter; "" is the current
// folder) the files under the data-folder names or, with `beside`, under the
// beside names, of every member: what a killed run or a power loss left.
// Nothing else is touched.
void RemoveLeftovers(const std::string& folder, bool beside);

// A temporary file that is to replace a target.
class StagedFile {
 public:
  // Creates member `member`'s temporary file anew (a file of that name is
  // unlinked first, never emptied in place) for `target` (a
  // resolved path, no link): in `dataFolder` (ending with the path
  // delimiter) when that lies on the target's file system, else in the
  // target's own folder, so that the rename never has to copy. Open for
  // reading and writing, permissions for the owner only. nullopt, with
  // errno set, when the data folder or the target's folder cannot be
  // examined, or the file cannot be created.
  static std::optional<StagedFile> Create(const std::string& dataFolder, const std::string& target,
                                          std::size_t member);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  // Removes the temporary file unless it became the target.
  ~StagedFile();

  platform::File& File() { return file_; }
  const std::string& Path() const { return path_; }
  const std::string& Target() const { return target_; }

  // Gives the new content the permission bits and owner of `original`:
  // before its sync, so that they are as durable as its bytes.
  bool TakeModeOf(platform::File& original);
  // Makes it durable on its own (files staged together are made durable
  // with one platform::SyncGroup instead).
  bool Sync();
  // Closes it and renames it over the target, or, where a rename cannot
  // cross (two mounts of one file system), places a synced copy beside the
  // target and renames that (platform::ReplaceFile). Its content must be
  // durable already. The target's folder is not synced. On failure the
  // target is unchanged and errno tells the step that failed; the
  // temporary file goes with this object.
  bool Replace();

 private:
  StagedFile(platform::File file, std::string path, std::string target, std::size_t member, bool inDataFolder)
      : file_(std::move(file)),
        path_(std::move(path)),
        target_(std::move(target)),
        member_(member),
        inDataFolder_(inDataFolder) {}

  platform::File file_;
  std::string path_;  // empty once moved from
  std::string target_;
  std::size_t member_ = 0;
  bool inDataFolder_ = false;
  bool replaced_ = false;
};

}  // namespace staging
