#include "graphics/PictureDecoder.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "KDataFile.h"
#include "KPictureBudget.h"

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

// A later match replaces the image of an earlier one, and decoding has no
// other effect: only the last match is decoded.
std::unique_ptr<imagekit::Image> decodeByName(const std::string &name, const unsigned char *data, size_t size,
                                              int extensionCount) {
  int format = 0;
  for (int i = 0; i < extensionCount; i++)
    if (name.find(kExtensions[i].text) != std::string::npos) format = kExtensions[i].format;
  if (!format) return nullptr;
  return std::make_unique<imagekit::Image>(data, size, format);
}

// Room for headers, colour tables and metadata beside the pixels.
const size_t kFileOverhead = static_cast<size_t>(1) << 20;

// The whole file through the engine's file access layer (registered archives
// first, then the disk); false when it cannot be opened, sized, or is empty.
// A file larger than any picture the budget allows is not read: even raw
// pixels take no more room in a file than decoded.
bool readWholeFile(const char *fileName, std::vector<unsigned char> &bytes) {
  KDataFile file;
  if (file.open(fileName, K_FILE_READMODE) != K_FILE_OK) return false;
  int size = 0;
  file.seek(0, 2);
  bool ok = file.tell(&size) == K_FILE_OK && size > 0 &&
            static_cast<size_t>(size) <= getDecodedPictureBudget() + kFileOverhead;
  if (ok) {
    file.seek(0, 0);
    // A short read leaves zeros, which the decoders treat as any bad data.
    try {
      bytes.assign(static_cast<size_t>(size), 0);
      file.read(bytes.data(), size);
    } catch (const std::bad_alloc &) {
      ok = false;
    }
  }
  file.close();
  return ok;
}

}  // namespace

std::unique_ptr<kengine::imagekit::Image> decodeImageFile(const char *fileName, bool lowerCaseName, bool withGif) {
  if (!fileName) return nullptr;
  std::string name = fileName;
  if (lowerCaseName)
    for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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
