// The decoding path of every picture: the input's first line is the file
// name, the rest is the file, whose bytes alone pick the decoder. Decoded
// from memory, and from a file through the file access layer, as both
// renderers' pictures read it.
#include <cstdint>
#include <cstring>
#include <string>

#include "../FuzzSupport.h"
#include "graphics/PictureDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const uint8_t *end = static_cast<const uint8_t *>(memchr(data, '\n', size < 64 ? size : 64));
  if (!end) return 0;
  std::string name(reinterpret_cast<const char *>(data), static_cast<size_t>(end - data));
  const uint8_t *bytes = end + 1;
  size_t count = size - static_cast<size_t>(bytes - data);
  kengine::picturedecoder::decodeImageMemory(name.c_str(), bytes, count);

  // The same name as a file: folders and NULs are no part of it here.
  std::string fileName = "f";
  for (char c : name) fileName += (c == '/' || c == 0) ? '_' : c;
  std::string path = fuzzsupport::writeScratchFile(fileName, bytes, count);
  kengine::picturedecoder::decodeImageFile(path.c_str());
  remove(path.c_str());
  return 0;
}
