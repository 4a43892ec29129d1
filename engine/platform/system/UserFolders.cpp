#include "platform/system/UserFolders.h"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kengine::platform {

namespace {

bool isFolder(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An XDG variable counts only when it holds an absolute path.
std::string absoluteVariable(const char *name) {
  const char *value = getenv(name);
  if (value && value[0] == '/') return value;
  return std::string();
}

// Reads a folder (XDG_DOCUMENTS_DIR, XDG_PICTURES_DIR) from user-dirs.dirs.
// The file holds shell-style lines such as XDG_DOCUMENTS_DIR="$HOME/Documents":
// either an absolute path or one relative to $HOME, inside double quotes, with
// \ escaping.
std::string folderFromUserDirs(const std::string &home, const std::string &key) {
  std::string config = absoluteVariable("XDG_CONFIG_HOME");
  if (config.empty()) config = home + "/.config";
  FILE *file = fopen((config + "/user-dirs.dirs").c_str(), "r");
  if (!file) return std::string();

  std::string result;
  std::vector<char> line(4096);
  while (fgets(line.data(), static_cast<int>(line.size()), file)) {
    const char *p = line.data();
    while (*p == ' ' || *p == '\t') p++;
    if (strncmp(p, key.c_str(), key.size()) != 0 || p[key.size()] != '=') continue;
    p += key.size() + 1;
    if (*p != '"') continue;
    p++;
    std::string value;
    if (strncmp(p, "$HOME", 5) == 0 && (p[5] == '/' || p[5] == '"')) {
      value = home;
      p += 5;
    } else if (*p != '/') {
      continue;  // neither absolute nor relative to $HOME: ignored
    }
    for (; *p && *p != '"'; p++) {
      if (*p == '\\' && p[1]) p++;
      value += *p;
    }
    if (*p != '"') continue;
    result = value;  // the last definition wins, as in the shell
  }
  fclose(file);
  // "$HOME/" alone means the home folder; a trailing separator is dropped.
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

}  // namespace

std::string homeFolder() {
  const char *home = getenv("HOME");
  if (home && home[0] == '/') return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry;
  passwd *found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return std::string();
}

bool makeFolders(const std::string &path) {
  if (path.empty()) return false;
  if (isFolder(path)) return true;
  for (size_t i = 1; i <= path.size(); i++) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return isFolder(path);
}

std::string applicationDataFolder() {
  std::string folder = absoluteVariable("XDG_DATA_HOME");
  if (folder.empty()) {
    std::string home = homeFolder();
    if (home.empty()) return std::string();
    folder = home + "/.local/share";
  }
  return makeFolders(folder) ? folder : std::string();
}

std::string documentsFolder() {
  std::string home = homeFolder();
  if (home.empty()) return std::string();
  std::string folder = folderFromUserDirs(home, "XDG_DOCUMENTS_DIR");
  if (folder.empty()) folder = home + "/Documents";
  return makeFolders(folder) ? folder : std::string();
}

std::string picturesFolder() {
  std::string home = homeFolder();
  if (home.empty()) return std::string();
  std::string folder = folderFromUserDirs(home, "XDG_PICTURES_DIR");
  if (folder.empty()) folder = home + "/Pictures";
  return makeFolders(folder) ? folder : std::string();
}

}  // namespace kengine::platform
