#include "graphics/imagekit/ImageKit.h"

#include <cstdio>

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

bool Image::allocate(long width, long height) {
  if (width < 1 || height < 1) return false;
  if (width > MAX_SIDE || height > MAX_SIDE) {
    m_oversized = true;
    return false;
  }
  m_width = (int)width;
  m_height = (int)height;
  m_pixels.assign((size_t)m_width * (size_t)m_height * 4, 0);
  return true;
}

void Image::clear() {
  m_width = m_height = 0;
  m_bitsPerPixel = 0;
  m_alpha = false;
  std::vector<uint8_t>().swap(m_pixels);
}

Pixel Image::getPixel(int x, int y, bool withAlpha) const {
  Pixel p = {0, 0, 0, 0};
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return p;
  const uint8_t *s = &m_pixels[((size_t)(m_height - 1 - y) * (size_t)m_width + (size_t)x) * 4];
  p.b = s[0];
  p.g = s[1];
  p.r = s[2];
  p.a = withAlpha ? s[3] : 255;
  return p;
}

bool saveImage(const char *path, int format, const uint8_t *bgra, int width, int height) {
  if (!path || !bgra || width < 1 || height < 1) return false;
  if (format != FORMAT_BMP && format != FORMAT_JPG && format != FORMAT_TGA && format != FORMAT_PNG) return false;
  std::FILE *file = std::fopen(path, "wb");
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
  if (std::fclose(file) != 0) ok = false;
  return ok;
}

}  // namespace kengine::imagekit
