/*
 * Splits the pattern into a folder and a wildcard, scans that one folder without descending into
 * subfolders, and collects the entries that nameMatches accepts.
 */
#include "platform/system/DirectoryList.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>

namespace kengine::platform {

// fnmatch, except that a final ".*" may also match nothing, as on Windows:
// "*.*" matches every name (README and folders too), "data.*" matches data.
static bool nameMatches(const std::string &wildcard, const char *name) {
  if (fnmatch(wildcard.c_str(), name, FNM_NOESCAPE) == 0) return true;
  size_t n = wildcard.size();
  // For "data.*" the second try compares the name with "data"; the length test keeps n - 2 from
  // wrapping below zero.
  return n >= 2 && wildcard.compare(n - 2, 2, ".*") == 0 &&
         fnmatch(wildcard.substr(0, n - 2).c_str(), name, FNM_NOESCAPE) == 0;
}

std::vector<DirectoryEntry> listMatchingFiles(const std::string &pattern) {
  std::vector<DirectoryEntry> entries;
  size_t cut = pattern.find_last_of("/\\");
  std::string folder;
  std::string wildcard;
  if (cut == std::string::npos) {
    folder = ".";
    wildcard = pattern;
  } else {
    folder = pattern.substr(0, cut);
    wildcard = pattern.substr(cut + 1);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    if (folder.empty()) folder = "/";
  }
  if (wildcard.empty()) return entries;

  DIR *dir = opendir(folder.c_str());
  if (!dir) return entries;
  while (dirent *entry = readdir(dir)) {
    const char *name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    if (!nameMatches(wildcard, name)) continue;
    bool isFolder = entry->d_type == DT_DIR;
    // Some file systems report no type, and a link reports only itself. stat follows the link, so
    // one to a folder counts as a folder and a broken one does not.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat info;
      std::string full = folder + "/" + name;
      isFolder = stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    entries.push_back({name, isFolder});
  }
  closedir(dir);
  // readdir promises no order; names compare by byte, so "Z" comes before "a".
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry &a, const DirectoryEntry &b) { return a.name < b.name; });
  return entries;
}

}  // namespace kengine::platform
