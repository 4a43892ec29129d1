/*
 * Takes the size from the position at the file's end and checks it against the limit before
 * allocating.
 */
#include "SoundFile.h"

#include "KDataFile.h"

namespace kengine::detail {

bool readSoundFile(const char *path, size_t maxBytes, std::vector<unsigned char> *bytes) {
  KDataFile file;
  if (!path || file.open(path, K_FILE_READMODE) != K_FILE_OK) return false;
  int size = 0;
  if (file.seek(0, 2) != K_FILE_OK || file.tell(&size) != K_FILE_OK || size <= 0) return false;
  if (static_cast<size_t>(size) > maxBytes) return false;
  if (file.seek(0, 0) != K_FILE_OK) return false;
  // Refusals above leave the caller's vector untouched; a failed read leaves it resized.
  bytes->assign(static_cast<size_t>(size), 0);
  return file.read(bytes->data(), size) == K_FILE_OK;
}

}  // namespace kengine::detail
