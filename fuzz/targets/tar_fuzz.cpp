// TAR archives through the file access layer: the input is registered as an
// archive, every name in a block of it is opened and read whole as the
// loaders read files (and through the INI reader), archives found inside it
// are registered in turn and their names opened too; then the archives are
// removed while one of their entries is still open, which must answer
// K_FILE_STATE from then on.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../FuzzSupport.h"
#include "KDataFile.h"
#include "KIniFile.h"

namespace {

// The 100-byte name fields of every 512-byte block (the headers among them).
void headerNames(const uint8_t *data, size_t size, std::vector<std::string> &names) {
  for (size_t at = 0; at + 512 <= size && names.size() < 24; at += 512)
    if (data[at])
      names.push_back(std::string(reinterpret_cast<const char *>(data) + at,
                                  strnlen(reinterpret_cast<const char *>(data) + at, 100)));
}

// Reads a file the way the INI reader and the picture loaders do; its bytes.
std::vector<uint8_t> readAsLoadersDo(KDataFile &file) {
  int size = 0;
  file.seek(0, 2);
  if (file.tell(&size) != K_FILE_OK || size <= 0 || size > (4 << 20)) return {};
  file.seek(0, 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  file.read(bytes.data(), size);
  return bytes;
}

// Whether the name could open a file on disk rather than an archive entry.
bool mayBeOnDisk(const std::string &name) {
  return name.find('\\') != std::string::npos || access(name.c_str(), F_OK) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Relative names in the archives never reach the folder the fuzzer runs in.
  if (chdir(fuzzsupport::scratchFolder().c_str()) != 0) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = fuzzsupport::writeScratchFile("input.tar", data, size);
  std::vector<std::string> names;
  headerNames(data, size, names);
  if (KDataFile::registerArchive(path.c_str()) != K_FILE_OK) return 0;
  KDataFile kept;  // an entry left open while the archives go
  for (size_t i = 0; i < names.size(); i++) {
    const std::string &name = names[i];
    KDataFile file;
    if (file.open(name.c_str(), K_FILE_READMODE) != K_FILE_OK) continue;
    std::vector<uint8_t> bytes = readAsLoadersDo(file);
    file.close();
    KIniFile ini;
    ini.load(name.c_str());
    if (name.find(".tar") != std::string::npos && KDataFile::getArchiveCount() < 4 &&
        KDataFile::registerArchive(name.c_str()) == K_FILE_OK)
      headerNames(bytes.data(), bytes.size(), names);
  }
  bool keptFromArchive = false;
  for (const std::string &name : names)
    if (!mayBeOnDisk(name) && kept.open(name.c_str(), K_FILE_READMODE) == K_FILE_OK) {
      keptFromArchive = true;
      break;
    }
  KDataFile::unregisterArchives();
  char byte;
  int position;
  if (keptFromArchive && (kept.read(&byte, 1) != K_FILE_STATE || kept.tell(&position) != K_FILE_STATE)) abort();
  return 0;
}
