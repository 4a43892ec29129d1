#include "graphics/imagekit/ImageKit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "KPictureBudget.h"

namespace kengine::imagekit {

Image::Image(const unsigned char *data, size_t size, int format) {
  if (!data || size == 0) return;
  bool ok = false;
  switch (format) {
    case FORMAT_BMP:
      ok = detail::decodeBmp(data, size, *this);
      break;
    case FORMAT_GIF:
      ok = detail::decodeGif(data, size, *this);
      break;
    case FORMAT_JPG:
      ok = detail::decodeJpeg(data, size, *this);
      break;
    case FORMAT_PNG:
      ok = detail::decodePng(data, size, *this);
      break;
    case FORMAT_TGA:
      ok = detail::decodeTga(data, size, *this);
      break;
    default:
      break;
  }
  if (!ok) clear();
}

int formatOf(const unsigned char *data, size_t size) {
  if (!data) return 0;
  auto startsWith = [data, size](const char *signature, size_t length) {
    return size >= length && std::memcmp(data, signature, length) == 0;
  };
  if (startsWith("\x89PNG\r\n\x1a\n", 8)) return FORMAT_PNG;
  if (startsWith("\xFF\xD8\xFF", 3)) return FORMAT_JPG;
  if (startsWith("GIF87a", 6) || startsWith("GIF89a", 6)) return FORMAT_GIF;
  if (startsWith("BM", 2)) return FORMAT_BMP;
  if (detail::isTgaHeader(data, size)) return FORMAT_TGA;
  return 0;
}

size_t decodedPictureBudget() { return getDecodedPictureBudget(); }

bool Image::checkSize(long width, long height) {
  if (width < 1 || height < 1) return false;
  // Both sides are at most MAX_SIDE before they are multiplied.
  if (width > MAX_SIDE || height > MAX_SIDE ||
      static_cast<size_t>(width) * static_cast<size_t>(height) * 4 > decodedPictureBudget()) {
    m_oversized = true;
    return false;
  }
  return true;
}

bool Image::allocate(long width, long height) {
  if (!checkSize(width, height)) return false;
  m_pixels.reset(static_cast<uint8_t *>(std::calloc(static_cast<size_t>(width) * static_cast<size_t>(height), 4)));
  if (!m_pixels) {
    clear();
    return false;
  }
  m_width = static_cast<int>(width);
  m_height = static_cast<int>(height);
  return true;
}

void Image::clear() {
  m_width = m_height = 0;
  m_bitsPerPixel = 0;
  m_alpha = false;
  m_pixels.reset();
}

Pixel Image::getPixel(int x, int y, bool withAlpha) const {
  Pixel p = {0, 0, 0, 0};
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return p;
  const uint8_t *s =
      &m_pixels[(static_cast<size_t>(m_height - 1 - y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)) * 4];
  p.b = s[0];
  p.g = s[1];
  p.r = s[2];
  p.a = withAlpha ? s[3] : 255;
  return p;
}

namespace {

// The file a path names: a symbolic link's target, so that a link stays a
// link; the path itself when nothing is there yet. Empty when the path names
// something other than a regular file.
std::string writeTarget(const char *path) {
  std::string target = path;
  if (char *real = realpath(path, nullptr)) {
    target = real;
    std::free(real);
  }
  struct stat info;
  if (stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return std::string();
  return target;
}

// A new file beside target, named after it, that no one else has: its
// stream and name, or null.
std::FILE *createTemporaryBeside(const std::string &target, std::string *name) {
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; attempt++) {
    *name =
        folder + "." + base + ".tmp" + std::to_string(static_cast<long>(getpid())) + "-" + std::to_string(++counter);
    int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    std::FILE *file = fdopen(fd, "wb");
    if (!file) {
      ::close(fd);
      unlink(name->c_str());
    }
    return file;
  }
  return nullptr;
}

}  // namespace

bool saveImage(const char *path, int format, const uint8_t *bgra, int width, int height) {
  if (!path || !path[0] || !bgra || width < 1 || height < 1) return false;
  if (format != FORMAT_BMP && format != FORMAT_JPG && format != FORMAT_TGA && format != FORMAT_PNG) return false;
  // Never a FIFO (opening it would wait for a reader) or a device; a rename
  // would also put a file in their place.
  std::string target = writeTarget(path);
  if (target.empty()) return false;
  std::string temporary;
  std::FILE *file = createTemporaryBeside(target, &temporary);
  if (!file) return false;
  bool ok = false;
  switch (format) {
    case FORMAT_BMP:
      ok = detail::encodeBmp(file, bgra, width, height);
      break;
    case FORMAT_JPG:
      ok = detail::encodeJpeg(file, bgra, width, height);
      break;
    case FORMAT_TGA:
      ok = detail::encodeTga(file, bgra, width, height);
      break;
    case FORMAT_PNG:
      ok = detail::encodePng(file, bgra, width, height);
      break;
  }
  // Everything on the disk before the name is taken over: a full disk shows
  // here at the latest.
  if (std::fflush(file) != 0 || std::ferror(file)) ok = false;
  if (ok && fsync(fileno(file)) != 0 && errno != EINVAL && errno != EROFS) ok = false;
  if (std::fclose(file) != 0) ok = false;
  if (ok && rename(temporary.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

}  // namespace kengine::imagekit
