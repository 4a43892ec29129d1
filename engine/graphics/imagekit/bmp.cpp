// Windows bitmap: core (12-byte) and info (40 to 124-byte) headers, 1/4/8-bit
// palettes, 16/24/32-bit colour with or without bit masks, RLE8 and RLE4;
// and the screenshot writer (24-bit, bottom row first). Every read is checked
// against the buffer.
#include <cstring>

#include "graphics/imagekit/ImageKit.h"

namespace kengine::imagekit {
namespace detail {

namespace {

uint32_t le16(const unsigned char *p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
uint32_t le32(const unsigned char *p) { return le16(p) | (le16(p + 2) << 16); }

// Shift and width of a channel mask, to scale its value to 8 bits.
struct MaskChannel {
  uint32_t mask = 0;
  int shift = 0, bits = 0;
  explicit MaskChannel(uint32_t m) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) shift++;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) bits++;
  }
  uint8_t get(uint32_t v) const {
    if (!mask) return 0;
    uint32_t c = (v & mask) >> shift;
    if (bits >= 8) return (uint8_t)(c >> (bits - 8));
    // Repeat the bits so that full scale maps to 255.
    uint32_t out = 0;
    for (int filled = 0; filled < 8; filled += bits) out = (out << bits) | c;
    return (uint8_t)(out >> (((8 + bits - 1) / bits) * bits - 8));
  }
};

// Decodes run-length encoded rows (bits 8 or 4) into palette indices; pixels
// never written stay at index 0. Stops quietly at the end of the data.
void decodeRle(const unsigned char *p, size_t n, int bits, int width, int height, std::vector<uint8_t> &indices) {
  size_t pos = 0;
  long x = 0, y = 0;  // y counts from the bottom row
  auto put = [&](uint8_t v) {
    if (x >= 0 && x < width && y >= 0 && y < height) indices[(size_t)y * (size_t)width + (size_t)x] = v;
    x++;
  };
  while (pos + 1 < n && y < height) {
    unsigned count = p[pos], value = p[pos + 1];
    pos += 2;
    if (count > 0) {
      for (unsigned i = 0; i < count; i++)
        put(bits == 8 ? (uint8_t)value : (uint8_t)((i & 1) ? value & 15 : value >> 4));
    } else if (value == 0) {
      x = 0;
      y++;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (pos + 1 >= n) break;
      x += p[pos];
      y += p[pos + 1];
      pos += 2;
    } else {
      size_t bytes = bits == 8 ? value : (value + 1) / 2;
      if (n - pos < bytes) break;
      for (unsigned i = 0; i < value; i++) {
        unsigned b = bits == 8 ? p[pos + i] : p[pos + i / 2];
        put(bits == 8 ? (uint8_t)b : (uint8_t)((i & 1) ? b & 15 : b >> 4));
      }
      pos += (bytes + 1) & ~(size_t)1;  // runs are padded to 16 bits
    }
  }
}

}  // namespace

bool decodeBmp(const unsigned char *data, size_t size, Image &image) {
  if (size < 26 || data[0] != 'B' || data[1] != 'M') return false;
  uint32_t pixelOffset = le32(data + 10);
  uint32_t headerSize = le32(data + 14);
  if (headerSize < 12 || headerSize > size - 14) return false;
  const unsigned char *h = data + 14;
  long width, height;
  int bits, compression = 0;
  uint32_t colorsUsed = 0;
  uint32_t masks[4] = {0, 0, 0, 0};
  size_t paletteEntry = 4;
  if (headerSize == 12) {
    width = (long)le16(h + 4);
    height = (long)le16(h + 6);
    bits = (int)le16(h + 10);
    paletteEntry = 3;
  } else {
    if (headerSize < 40) return false;
    width = (long)(int32_t)le32(h + 4);
    height = (long)(int32_t)le32(h + 8);
    bits = (int)le16(h + 14);
    compression = (int)le32(h + 16);
    colorsUsed = le32(h + 32);
    if (headerSize >= 52) {
      masks[0] = le32(h + 40);
      masks[1] = le32(h + 44);
      masks[2] = le32(h + 48);
    }
    if (headerSize >= 56) masks[3] = le32(h + 52);
    // BI_BITFIELDS with a plain 40-byte header: the masks follow the header.
    if (compression == 3 && headerSize == 40) {
      if (size - 14 - 40 < 12) return false;
      masks[0] = le32(h + 40);
      masks[1] = le32(h + 44);
      masks[2] = le32(h + 48);
    }
  }
  bool topDown = height < 0;
  if (topDown) height = -height;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (compression == 1 && bits != 8) return false;
  if (compression == 2 && bits != 4) return false;
  if (compression == 3 && bits != 16 && bits != 32) return false;
  if (compression < 0 || compression > 3) return false;
  if (topDown && (compression == 1 || compression == 2)) return false;

  // Palette, right after the header (and the masks of a 40-byte BI_BITFIELDS header).
  std::vector<uint8_t> palette(256 * 4, 0);
  if (bits <= 8) {
    size_t entries = colorsUsed ? colorsUsed : (size_t)1 << bits;
    if (entries > 256) entries = 256;
    size_t start = 14 + (size_t)headerSize;
    for (size_t i = 0; i < entries; i++) {
      size_t at = start + i * paletteEntry;
      if (at + 3 > size) break;
      palette[i * 4 + 0] = data[at];
      palette[i * 4 + 1] = data[at + 1];
      palette[i * 4 + 2] = data[at + 2];
      palette[i * 4 + 3] = 255;
    }
  }
  if (pixelOffset >= size) return false;
  const unsigned char *p = data + pixelOffset;
  size_t n = size - pixelOffset;
  // Plain rows must all be there before anything is allocated.
  size_t stride = 0;
  if (compression != 1 && compression != 2 && width > 0 && width <= MAX_SIDE) {
    stride = (((size_t)width * (size_t)bits + 31) / 32) * 4;
    if (height <= MAX_SIDE && n / stride < (size_t)height) return false;
  }
  if (!image.allocate(width, height)) return false;
  image.setBitsPerPixel(bits);

  if (compression == 1 || compression == 2) {
    std::vector<uint8_t> indices((size_t)width * (size_t)height, 0);
    decodeRle(p, n, bits, (int)width, (int)height, indices);
    for (long y = 0; y < height; y++) {
      uint8_t *dst = image.rowFromTop((int)(height - 1 - y));
      for (long x = 0; x < width; x++) std::memcpy(dst + x * 4, &palette[indices[(size_t)(y * width + x)] * 4u], 4);
    }
    return true;
  }

  if (compression != 3) {
    if (bits == 16) {
      masks[0] = 0x7C00;
      masks[1] = 0x03E0;
      masks[2] = 0x001F;
      masks[3] = 0;
    } else if (bits == 32) {
      masks[0] = 0x00FF0000;
      masks[1] = 0x0000FF00;
      masks[2] = 0x000000FF;
      masks[3] = 0;  // the fourth byte of plain 32-bit rows is reserved
    }
  }
  MaskChannel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
  bool hasAlpha = masks[3] != 0 && (bits == 16 || bits == 32);
  image.setAlpha(hasAlpha);

  for (long row = 0; row < height; row++) {
    const unsigned char *src = p + (size_t)row * stride;
    uint8_t *dst = image.rowFromTop((int)(topDown ? row : height - 1 - row));
    for (long x = 0; x < width; x++, dst += 4) {
      if (bits <= 8) {
        unsigned index;
        if (bits == 8)
          index = src[x];
        else if (bits == 4)
          index = (src[x / 2] >> ((x & 1) ? 0 : 4)) & 15;
        else
          index = (src[x / 8] >> (7 - (x & 7))) & 1;
        std::memcpy(dst, &palette[index * 4], 4);
      } else if (bits == 24) {
        dst[0] = src[x * 3];
        dst[1] = src[x * 3 + 1];
        dst[2] = src[x * 3 + 2];
        dst[3] = 255;
      } else {
        uint32_t v = bits == 16 ? le16(src + x * 2) : le32(src + x * 4);
        dst[0] = blue.get(v);
        dst[1] = green.get(v);
        dst[2] = red.get(v);
        dst[3] = hasAlpha ? alpha.get(v) : 255;
      }
    }
  }
  return true;
}

bool encodeBmp(std::FILE *file, const uint8_t *bgra, int width, int height) {
  size_t stride = ((size_t)width * 3 + 3) & ~(size_t)3;
  size_t imageBytes = stride * (size_t)height;
  if (imageBytes + 54 > 0xFFFFFFFFu) return false;
  unsigned char header[54] = {0};
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; i++) header[at + i] = (unsigned char)(v >> (8 * i));
  };
  header[0] = 'B';
  header[1] = 'M';
  put32(2, (uint32_t)(imageBytes + 54));
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)width);
  put32(22, (uint32_t)height);
  header[26] = 1;
  header[28] = 24;
  put32(34, (uint32_t)imageBytes);
  put32(38, 2835);  // 72 dpi
  put32(42, 2835);
  if (std::fwrite(header, 1, sizeof(header), file) != sizeof(header)) return false;
  std::vector<uint8_t> row(stride, 0);
  for (int y = 0; y < height; y++) {  // both bottom row first
    const uint8_t *src = bgra + (size_t)y * (size_t)width * 4;
    for (int x = 0; x < width; x++) std::memcpy(&row[(size_t)x * 3], src + (size_t)x * 4, 3);
    if (std::fwrite(row.data(), 1, stride, file) != stride) return false;
  }
  return true;
}

}  // namespace detail
}  // namespace kengine::imagekit
