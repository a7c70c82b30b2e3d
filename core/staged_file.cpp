#include "core/staged_file.h"

#include <cerrno>
#include <utility>

#include "platform/file_system.h"

namespace staging {

namespace {

std::string Numbered(const char* stem, std::size_t member) {
  std::string name = stem;
  if (member > 0) {
    name += '-';
    name += std::to_string(member);
  }
  name += ".mp3";
  return name;
}

}  // namespace

std::string DataFolderName(std::size_t member) { return Numbered("tmp", member); }

std::string BesideName(std::size_t member) { return Numbered(".quillon-tmp", member); }

void RemoveLeftovers(const std::string& folder, bool beside) {
  // unlink(2) removes a file or a link of that name (never what a link
  // points to) and fails on a folder.
  for (std::size_t member = 0; member < kMaxMembers; ++member)
    (void)platform::RemoveFile(folder + (beside ? BesideName(member) : DataFolderName(member)));
}

std::optional<StagedFile> StagedFile::Create(const std::string& dataFolder, const std::string& target,
                                             std::size_t member) {
  const std::string folder = platform::FolderOf(target);
  const std::optional<bool> sameFileSystem =
      platform::OnSameFileSystem(dataFolder.empty() ? "." : dataFolder, folder.empty() ? "." : folder);
  if (!sameFileSystem) return std::nullopt;
  std::string path = *sameFileSystem ? dataFolder + DataFolderName(member) : folder + BesideName(member);
  // A name a crash left may still be a second link to the file its rename
  // replaced (the rename durable in the target's folder, not yet in this
  // one): it is unlinked, never truncated.
  (void)platform::RemoveFile(path);
  std::optional<platform::File> file = platform::File::CreateTruncate(path);
  if (!file) return std::nullopt;
  return StagedFile(std::move(*file), std::move(path), target, member, *sameFileSystem);
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : file_(std::move(other.file_)),
      path_(std::exchange(other.path_, std::string())),
      target_(std::move(other.target_)),
      member_(other.member_),
      inDataFolder_(other.inDataFolder_),
      replaced_(other.replaced_) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    StagedFile old(std::move(*this));  // cleans up what this one held
    file_ = std::move(other.file_);
    path_ = std::exchange(other.path_, std::string());
    target_ = std::move(other.target_);
    member_ = other.member_;
    inDataFolder_ = other.inDataFolder_;
    replaced_ = other.replaced_;
  }
  return *this;
}

StagedFile::~StagedFile() {
  if (path_.empty()) return;
  (void)file_.Close();
  // After a rename nothing is left at the temporary path; after the copy
  // that a rename across two mounts needs, the temporary file still has to
  // go, as it has after any failure.
  if (!replaced_ || (inDataFolder_ && platform::IsExistingFile(path_))) {
    const int cause = errno;  // a caller may still read why a step failed
    (void)platform::RemoveFile(path_);
    errno = cause;
  }
}

bool StagedFile::TakeModeOf(platform::File& original) { return file_.CopyModeAndOwnerFrom(original); }

bool StagedFile::Sync() { return file_.Sync(); }

bool StagedFile::Replace() {
  if (!file_.Close()) return false;
  if (!platform::ReplaceFile(path_, target_, BesideName(member_))) return false;
  replaced_ = true;
  return true;
}

}  // namespace staging
