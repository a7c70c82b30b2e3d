#include "platform/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "platform/file_io.h"

namespace platform {

namespace {
bool StatFollowingLinks(const std::string& path, struct stat& st) {
  // A path holding NUL cannot name anything: the kernel would see a shorter one.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  return ::stat(path.c_str(), &st) == 0;
}
}  // namespace

bool IsExistingFile(const std::string& path) {
  struct stat st {};
  return StatFollowingLinks(path, st) && S_ISREG(st.st_mode);
}

bool IsExistingFolder(const std::string& path) {
  struct stat st {};
  return StatFollowingLinks(path, st) && S_ISDIR(st.st_mode);
}

bool MayReplaceFile(const std::string& path) {
  if (!IsExistingFile(path) || ::access(path.c_str(), W_OK) != 0) return false;
  // A link's final target is what a write replaces, in that target's folder.
  struct stat st {};
  std::string target = path;
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    const std::optional<std::string> resolved = ResolvePath(path);
    if (!resolved) return false;
    target = *resolved;
  }
  const std::string folder = FolderOf(target);
  return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace platform
