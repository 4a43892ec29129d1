// DirectoryList: the files of one folder whose names match a wildcard pattern
// ('*' and '?'), found with opendir/readdir and fnmatch on the pattern's last
// component; as on Windows, a final ".*" also matches names without it, so
// "*.*" matches every name. The folder part may use '/' or '\'. POSIX only.
#pragma once

#include <string>
#include <vector>

namespace kengine::platform {

struct DirectoryEntry {
  std::string name;  // the name without its folder
  bool isFolder;
};

// The matching entries of the pattern's folder, sorted by name; "." and ".."
// are left out. Empty when the folder cannot be read or nothing matches.
std::vector<DirectoryEntry> listMatchingFiles(const std::string &pattern);

}  // namespace kengine::platform
