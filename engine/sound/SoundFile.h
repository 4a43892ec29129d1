// Reads a sound or music file whole through the file layer (registered
// archives first, then the disk), for decoding from memory.
#pragma once

#include <cstddef>
#include <vector>

namespace kengine::detail {

// False when the file cannot be opened or read, is empty or is larger than
// maxBytes.
bool readSoundFile(const char *path, size_t maxBytes, std::vector<unsigned char> *bytes);

}  // namespace kengine::detail
