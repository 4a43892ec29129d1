/*
 * Turns a picture's bytes into a bottom-up addressable pixel store, and writes such pixels out to
 * a file. A caller can take the format code from formatOf and pass it to the Image constructor,
 * which hands the buffer and the image itself to one decoder. Decoders size the store through
 * checkSize and allocate, so the limits hold before memory is taken. Saving runs the other way,
 * from a pixel array through one encoder into a KSaveFile.
 */
#include "graphics/imagekit/ImageKit.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "KPictureBudget.h"
#include "KSaveFile.h"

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
  // A decoder may fail after filling some rows; dropping them leaves width and height 0, the sign
  // of an unreadable buffer.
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

// At the side limit the product is 16384 x 16384 x 4 = 1073741824 bytes, which still fits a 32-bit
// size_t.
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
    m_outOfMemory = true;
    return false;
  }
  // The size is set only once the store exists, so getPixel's range check never admits a missing
  // one.
  m_width = static_cast<int>(width);
  m_height = static_cast<int>(height);
  return true;
}

// Leaves m_oversized and m_outOfMemory as they are, so the reason for a failure outlives the
// pixels.
void Image::clear() {
  m_width = m_height = 0;
  m_bitsPerPixel = 0;
  m_alpha = false;
  m_pixels.reset();
}

Pixel Image::getPixel(int x, int y, bool withAlpha) const {
  Pixel p = {0, 0, 0, 0};
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return p;
  // Rows are stored top first, so y is flipped: in a 5 x 3 image, (1, 0) reads byte (2 x 5 + 1) x
  // 4 = 44.
  const uint8_t *s =
      &m_pixels[(static_cast<size_t>(m_height - 1 - y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)) * 4];
  p.b = s[0];
  p.g = s[1];
  p.r = s[2];
  p.a = withAlpha ? s[3] : 255;
  return p;
}

bool saveImage(const char *path, int format, const uint8_t *bgra, int width, int height) {
  if (!path || !path[0] || !bgra || width < 1 || height < 1) return false;
  // Refused before the file is opened; GIF can be decoded but not written.
  if (format != FORMAT_BMP && format != FORMAT_JPG && format != FORMAT_TGA && format != FORMAT_PNG) return false;
  KSaveFile file;
  if (!file.open(path)) return false;
  bool ok = false;
  switch (format) {
    case FORMAT_BMP:
      ok = detail::encodeBmp(file.getStream(), bgra, width, height);
      break;
    case FORMAT_JPG:
      ok = detail::encodeJpeg(file.getStream(), bgra, width, height);
      break;
    case FORMAT_TGA:
      ok = detail::encodeTga(file.getStream(), bgra, width, height);
      break;
    case FORMAT_PNG:
      ok = detail::encodePng(file.getStream(), bgra, width, height);
      break;
  }
  if (!ok) file.fail();
  return file.commit();
}

}  // namespace kengine::imagekit
