#include "graphics/PictureDecoder.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace picturedecoder {

namespace {

struct Extension {
  const char *text;
  int format;
};

// In the order they are tested: a later match replaces an earlier one.
const Extension kExtensions[] = {
    {".tga", imagekit::FORMAT_TGA}, {".jpg", imagekit::FORMAT_JPG}, {".bmp", imagekit::FORMAT_BMP},
    {".png", imagekit::FORMAT_PNG}, {".gif", imagekit::FORMAT_GIF},
};

std::unique_ptr<imagekit::Image> decodeByName(const std::string &name, const unsigned char *data, size_t size,
                                              int extensionCount) {
  std::unique_ptr<imagekit::Image> image;
  for (int i = 0; i < extensionCount; i++) {
    if (name.find(kExtensions[i].text) != std::string::npos)
      image = std::make_unique<imagekit::Image>(data, size, kExtensions[i].format);
  }
  return image;
}

// The whole file, or false when it cannot be opened or read or is empty.
bool readWholeFile(const char *fileName, std::vector<unsigned char> &bytes) {
  std::FILE *file = std::fopen(fileName, "rb");
  if (!file) return false;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(file) : -1;
  ok = ok && size > 0 && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    bytes.resize((size_t)size);
    ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  }
  std::fclose(file);
  return ok;
}

}  // namespace

std::unique_ptr<imagekit::Image> decodeImageFile(const char *fileName, bool lowerCaseName, bool withGif) {
  if (!fileName) return nullptr;
  std::string name = fileName;
  if (lowerCaseName)
    for (char &c : name) c = (char)std::tolower((unsigned char)c);
  std::vector<unsigned char> bytes;
  if (!readWholeFile(fileName, bytes)) return nullptr;
  return decodeByName(name, bytes.data(), bytes.size(), withGif ? 5 : 4);
}

std::unique_ptr<imagekit::Image> decodeImageMemory(const char *fileName, const unsigned char *data, size_t size) {
  if (!fileName || !data) return nullptr;
  return decodeByName(fileName, data, size, 4);
}

}  // namespace picturedecoder
