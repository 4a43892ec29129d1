#include "graphics/PictureDecoder.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "KDataFile.h"

namespace kengine::picturedecoder {

namespace {

struct Extension {
  const char *text;
  int format;
};

// In the order they are tested: a later match replaces an earlier one.
const Extension kExtensions[] = {
    {".tga", kengine::imagekit::FORMAT_TGA}, {".jpg", kengine::imagekit::FORMAT_JPG},
    {".bmp", kengine::imagekit::FORMAT_BMP}, {".png", kengine::imagekit::FORMAT_PNG},
    {".gif", kengine::imagekit::FORMAT_GIF},
};

std::unique_ptr<kengine::imagekit::Image> decodeByName(const std::string &name, const unsigned char *data, size_t size,
                                                       int extensionCount) {
  std::unique_ptr<kengine::imagekit::Image> image;
  for (int i = 0; i < extensionCount; i++) {
    if (name.find(kExtensions[i].text) != std::string::npos)
      image = std::make_unique<kengine::imagekit::Image>(data, size, kExtensions[i].format);
  }
  return image;
}

// The whole file through the engine's file access layer (registered archives
// first, then the disk); false when it cannot be opened, sized, or is empty.
bool readWholeFile(const char *fileName, std::vector<unsigned char> &bytes) {
  KDataFile file;
  if (file.open(fileName, K_FILE_READMODE) != K_FILE_OK) return false;
  int size = 0;
  file.seek(0, 2);
  bool ok = file.tell(&size) == K_FILE_OK && size > 0;
  if (ok) {
    file.seek(0, 0);
    // A short read leaves zeros, which the decoders treat as any bad data.
    bytes.assign((size_t)size, 0);
    file.read(bytes.data(), size);
  }
  file.close();
  return ok;
}

}  // namespace

std::unique_ptr<kengine::imagekit::Image> decodeImageFile(const char *fileName, bool lowerCaseName, bool withGif) {
  if (!fileName) return nullptr;
  std::string name = fileName;
  if (lowerCaseName)
    for (char &c : name) c = (char)std::tolower((unsigned char)c);
  std::vector<unsigned char> bytes;
  if (!readWholeFile(fileName, bytes)) return nullptr;
  return decodeByName(name, bytes.data(), bytes.size(), withGif ? 5 : 4);
}

std::unique_ptr<kengine::imagekit::Image> decodeImageMemory(const char *fileName, const unsigned char *data,
                                                            size_t size) {
  if (!fileName || !data) return nullptr;
  return decodeByName(fileName, data, size, 4);
}

}  // namespace kengine::picturedecoder
