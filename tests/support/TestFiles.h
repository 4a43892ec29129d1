// Small helpers for the core tests: a temporary folder removed afterwards,
// whole-file reads and writes (KDataFile too), and running a program (GNU tar) without a shell.
#pragma once

#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KDataFile.h"

extern char **environ;

namespace testfiles {

// A fresh folder under $TMPDIR (or /tmp), removed with its contents at the end.
class TempFolder {
 public:
  TempFolder() {
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/kengine_core_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (mkdtemp(name.data())) m_path = name.data();
  }
  ~TempFolder() {
    if (!m_path.empty())
      nftw(
          m_path.c_str(), [](const char *path, const struct stat *, int, FTW *) { return ::remove(path); }, 16,
          FTW_DEPTH | FTW_PHYS);
  }
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;

  const std::string &path() const { return m_path; }
  std::string operator/(const std::string &name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

inline bool writeFile(const std::string &path, const std::string &content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(out);
}

inline std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool exists(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

inline bool makeFolder(const std::string &path) { return mkdir(path.c_str(), 0700) == 0; }

// Runs a program with its arguments and waits for it; its exit status, or -1.
inline int run(const std::vector<std::string> &arguments) {
  std::vector<char *> argv;
  for (const std::string &a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads a whole open file the way the engine's loaders do: seek to the end,
// tell, seek to the start, read.
inline std::string readAll(KDataFile &file) {
  int size = -1;
  if (file.seek(0, 2) != K_FILE_OK || file.tell(&size) != K_FILE_OK || size < 0) return "<no size>";
  file.seek(0, 0);
  std::string data(static_cast<size_t>(size), '\0');
  if (size > 0 && file.read(&data[0], size) != K_FILE_OK) return "<read failed>";
  return data;
}

// Sets or (with null) removes an environment variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value) : m_name(name) {
    const char *old = getenv(name);
    m_hadValue = old != nullptr;
    if (old) m_oldValue = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_hadValue)
      setenv(m_name.c_str(), m_oldValue.c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  std::string m_name;
  std::string m_oldValue;
  bool m_hadValue;
};

// Makes a folder the working directory until the end of the scope.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::string &path) {
    char *old = getcwd(nullptr, 0);
    if (old) m_old = old;
    free(old);
    m_changed = chdir(path.c_str()) == 0;
  }
  ~ScopedWorkingDirectory() {
    if (m_changed && !m_old.empty() && chdir(m_old.c_str()) != 0) perror("chdir");
  }
  ScopedWorkingDirectory(const ScopedWorkingDirectory &) = delete;
  ScopedWorkingDirectory &operator=(const ScopedWorkingDirectory &) = delete;
  bool changed() const { return m_changed; }

 private:
  std::string m_old;
  bool m_changed = false;
};

}  // namespace testfiles
