// What the program asks of the file system about a path.
#pragma once

#include <string>

namespace platform {

// True when `path` names a regular file, after following symbolic links.
// A folder, FIFO, socket or device counts as no file: opening a FIFO for
// reading would block the program until some writer appears.
bool IsExistingFile(const std::string& path);

// True when `path` names a folder, after following symbolic links.
bool IsExistingFolder(const std::string& path);

// True when the program may replace the regular file `path` names: it may
// write the file (links followed) and the folder that holds it, where the
// new file is renamed over the old. A question asked ahead of a write, so
// that it can be foretold; the write itself still reports its own failure.
bool MayReplaceFile(const std::string& path);

}  // namespace platform
