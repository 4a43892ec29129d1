// What the fuzz targets share: a private folder for inputs that must be
// files (archives, level files, pictures read by name), removed at exit.
#pragma once

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzsupport {

// A folder of this process under $TMPDIR (or /tmp), made on first use.
inline const std::string &scratchFolder() {
  static std::string folder = [] {
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/kengine_fuzz_XXXXXX";
    std::string made;
    if (mkdtemp(&pattern[0])) made = pattern;
    atexit([] {
      nftw(
          scratchFolder().c_str(), [](const char *path, const struct stat *, int, FTW *) { return ::remove(path); }, 16,
          FTW_DEPTH | FTW_PHYS);
    });
    return made;
  }();
  return folder;
}

// Writes the bytes to a file of that name in the scratch folder; its path.
inline std::string writeScratchFile(const std::string &name, const uint8_t *data, size_t size) {
  std::string path = scratchFolder() + "/" + name;
  if (FILE *f = fopen(path.c_str(), "wb")) {
    if (size) fwrite(data, 1, size, f);
    fclose(f);
  }
  return path;
}

}  // namespace fuzzsupport
