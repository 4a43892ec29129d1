// Windows bitmap: core (12-byte) and info (40 to 124-byte) headers, 1/4/8-bit
// palettes, 16/24/32-bit colour with or without bit masks, RLE8 and RLE4;
// and the screenshot writer (24-bit, bottom row first). Every read is checked
// against the buffer.
//
// Decoding runs in steps: the headers, the palette, a check that the pixel
// data can fill the declared size (before anything is allocated), then the
// rows, plain or run-length encoded.
#include <cstring>

#include "graphics/imagekit/ImageKit.h"

namespace kengine::imagekit {
namespace detail {

namespace {

enum { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3 };

uint32_t le16(const unsigned char *p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }
uint32_t le32(const unsigned char *p) { return le16(p) | (le16(p + 2) << 16); }

// What the file and info headers say.
struct BmpHeader {
  uint32_t pixelOffset = 0;  // from the start of the file
  uint32_t headerSize = 0;   // of the info header
  long width = 0, height = 0;
  bool topDown = false;  // rows stored top first (negative height)
  int bits = 0;
  int compression = BI_RGB;
  uint32_t colorsUsed = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  size_t paletteEntry = 4;           // bytes per palette entry
};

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
    if (bits >= 8) return static_cast<uint8_t>(c >> (bits - 8));
    // Repeat the bits so that full scale maps to 255.
    uint32_t out = 0;
    for (int filled = 0; filled < 8; filled += bits) out = (out << bits) | c;
    return static_cast<uint8_t>(out >> (((8 + bits - 1) / bits) * bits - 8));
  }
};

// The file header and the info header; false for anything this reader does
// not know or a header that does not fit the buffer.
bool readHeader(const unsigned char *data, size_t size, BmpHeader &h) {
  if (size < 26 || data[0] != 'B' || data[1] != 'M') return false;
  h.pixelOffset = le32(data + 10);
  h.headerSize = le32(data + 14);
  if (h.headerSize < 12 || h.headerSize > size - 14) return false;
  const unsigned char *info = data + 14;
  // The known headers: OS/2 1.x (12 bytes), OS/2 2.x (16 to 64), Windows
  // 3.x (40) and its extensions (52, 56), 4 (108) and 5 (124). Planes must be 1.
  uint32_t hs = h.headerSize;
  if (hs != 12 && (hs < 16 || hs > 64) && hs != 108 && hs != 124) return false;
  if (h.headerSize == 12) {
    h.width = static_cast<long>(le16(info + 4));
    h.height = static_cast<long>(le16(info + 6));
    if (le16(info + 8) != 1) return false;
    h.bits = static_cast<int>(le16(info + 10));
    h.paletteEntry = 3;
  } else {
    if (h.headerSize < 40) return false;
    h.width = static_cast<long>(static_cast<int32_t>(le32(info + 4)));
    h.height = static_cast<long>(static_cast<int32_t>(le32(info + 8)));
    if (le16(info + 12) != 1) return false;
    h.bits = static_cast<int>(le16(info + 14));
    h.compression = static_cast<int>(le32(info + 16));
    h.colorsUsed = le32(info + 32);
    if (h.headerSize >= 52) {
      h.masks[0] = le32(info + 40);
      h.masks[1] = le32(info + 44);
      h.masks[2] = le32(info + 48);
    }
    if (h.headerSize >= 56) h.masks[3] = le32(info + 52);
    // BI_BITFIELDS with a plain 40-byte header: the masks follow the header.
    if (h.compression == BI_BITFIELDS && h.headerSize == 40) {
      if (size - 14 - 40 < 12) return false;
      h.masks[0] = le32(info + 40);
      h.masks[1] = le32(info + 44);
      h.masks[2] = le32(info + 48);
    }
  }
  h.topDown = h.height < 0;
  if (h.topDown) h.height = -h.height;

  int bits = h.bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  switch (h.compression) {
    case BI_RGB:
      break;
    case BI_RLE8:
      if (bits != 8 || h.topDown) return false;
      break;
    case BI_RLE4:
      if (bits != 4 || h.topDown) return false;
      break;
    case BI_BITFIELDS:
      if (bits != 16 && bits != 32) return false;
      break;
    default:
      return false;
  }
  // A palette larger than the whole file is a damaged count.
  if (h.colorsUsed > (size - 14 - h.headerSize) / h.paletteEntry) return false;
  return h.pixelOffset < size;
}

// The palette right after the info header, as BGRA with alpha 255; entries
// the file does not hold stay (0, 0, 0, 0).
void readPalette(const unsigned char *data, size_t size, const BmpHeader &h, std::vector<uint8_t> &palette) {
  palette.assign(256 * 4, 0);
  if (h.bits > 8) return;
  size_t entries = h.colorsUsed ? h.colorsUsed : static_cast<size_t>(1) << h.bits;
  if (entries > 256) entries = 256;
  size_t start = 14 + static_cast<size_t>(h.headerSize);
  for (size_t i = 0; i < entries; i++) {
    size_t at = start + i * h.paletteEntry;
    if (at + 3 > size) break;
    std::memcpy(&palette[i * 4], data + at, 3);
    palette[i * 4 + 3] = 255;
  }
}

bool isRle(const BmpHeader &h) { return h.compression == BI_RLE8 || h.compression == BI_RLE4; }

// Bytes per stored row of a plain bitmap (rows are padded to 32 bits).
size_t rowStride(const BmpHeader &h) {
  return ((static_cast<size_t>(h.width) * static_cast<size_t>(h.bits) + 31) / 32) * 4;
}

// Whether n bytes of pixel data can fill the declared size: every plain row
// must be there; run-length data takes at least one byte per 128 pixels.
bool dataCanFill(const BmpHeader &h, size_t n) {
  size_t pixels = static_cast<size_t>(h.width) * static_cast<size_t>(h.height);
  if (isRle(h)) return n >= (pixels + 127) / 128;
  return n / rowStride(h) >= static_cast<size_t>(h.height);
}

// Run-length encoded rows (RLE8 or RLE4), bottom row first, straight into the
// image. Pixels no run writes keep palette entry 0. False when the data ends
// before the end-of-bitmap mark or the last row.
bool decodeRleRows(const unsigned char *p, size_t n, const BmpHeader &h, const std::vector<uint8_t> &palette,
                   Image &image) {
  int width = static_cast<int>(h.width), height = static_cast<int>(h.height);
  for (int row = 0; row < height; row++) {
    uint8_t *dst = image.rowFromTop(row);
    for (int x = 0; x < width; x++) std::memcpy(dst + static_cast<size_t>(x) * 4, &palette[0], 4);
  }
  bool rle8 = h.compression == BI_RLE8;
  size_t pos = 0;
  long x = 0, y = 0;  // y counts from the bottom row
  // Runs and moves that leave the picture mark damaged data: the load fails.
  auto put = [&](unsigned index) {
    if (x >= width || y >= height) return false;
    std::memcpy(image.rowFromTop(static_cast<int>(height - 1 - y)) + x * 4, &palette[index * 4], 4);
    x++;
    return true;
  };
  while (y < height) {
    if (n - pos < 2) return false;
    unsigned count = p[pos], value = p[pos + 1];
    pos += 2;
    if (count > 0) {  // a run of one index (RLE4: two alternating ones)
      for (unsigned i = 0; i < count; i++)
        if (!put(rle8 ? value : ((i & 1) ? value & 15 : value >> 4))) return false;
    } else if (value == 0) {  // end of the row
      x = 0;
      y++;
    } else if (value == 1) {  // end of the bitmap
      return true;
    } else if (value == 2) {  // move right and up
      if (n - pos < 2) return false;
      x += p[pos];
      y += p[pos + 1];
      pos += 2;
      if (x > width || y > height) return false;
    } else {  // value indices stored as they are, padded to 16 bits
      size_t bytes = rle8 ? value : (value + 1) / 2;
      if (n - pos < bytes) return false;
      for (unsigned i = 0; i < value; i++) {
        unsigned b = rle8 ? p[pos + i] : p[pos + i / 2];
        if (!put(rle8 ? b : ((i & 1) ? b & 15 : b >> 4))) return false;
      }
      pos += (bytes + 1) & ~static_cast<size_t>(1);
      if (pos > n) pos = n;
    }
  }
  return true;
}

// Plain rows: palette indices, 24-bit BGR, or 16/32-bit values split by the
// channel masks (the default masks when the file gives none).
void decodePlainRows(const unsigned char *p, const BmpHeader &h, const std::vector<uint8_t> &palette, Image &image) {
  uint32_t masks[4] = {h.masks[0], h.masks[1], h.masks[2], h.masks[3]};
  if (h.compression != BI_BITFIELDS) {
    if (h.bits == 16) {
      masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F, masks[3] = 0;
    } else if (h.bits == 32) {
      // The fourth byte of plain 32-bit rows is reserved.
      masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF, masks[3] = 0;
    }
  }
  MaskChannel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
  bool hasAlpha = masks[3] != 0 && (h.bits == 16 || h.bits == 32);
  image.setAlpha(hasAlpha);

  long width = h.width, height = h.height;
  size_t stride = rowStride(h);
  for (long row = 0; row < height; row++) {
    const unsigned char *src = p + static_cast<size_t>(row) * stride;
    uint8_t *dst = image.rowFromTop(static_cast<int>(h.topDown ? row : height - 1 - row));
    for (long x = 0; x < width; x++, dst += 4) {
      if (h.bits <= 8) {
        unsigned index;
        if (h.bits == 8)
          index = src[x];
        else if (h.bits == 4)
          index = (src[x / 2] >> ((x & 1) ? 0 : 4)) & 15;
        else
          index = (src[x / 8] >> (7 - (x & 7))) & 1;
        std::memcpy(dst, &palette[index * 4], 4);
      } else if (h.bits == 24) {
        dst[0] = src[x * 3];
        dst[1] = src[x * 3 + 1];
        dst[2] = src[x * 3 + 2];
        dst[3] = 255;
      } else {
        uint32_t v = h.bits == 16 ? le16(src + x * 2) : le32(src + x * 4);
        dst[0] = blue.get(v);
        dst[1] = green.get(v);
        dst[2] = red.get(v);
        dst[3] = hasAlpha ? alpha.get(v) : 255;
      }
    }
  }
}

}  // namespace

bool decodeBmp(const unsigned char *data, size_t size, Image &image) {
  BmpHeader h;
  if (!readHeader(data, size, h)) return false;
  if (!image.checkSize(h.width, h.height)) return false;
  std::vector<uint8_t> palette;
  readPalette(data, size, h, palette);
  const unsigned char *pixels = data + h.pixelOffset;
  size_t n = size - h.pixelOffset;
  if (!dataCanFill(h, n)) return false;
  if (!image.allocate(h.width, h.height)) return false;
  image.setBitsPerPixel(h.bits);
  if (isRle(h)) return decodeRleRows(pixels, n, h, palette, image);
  decodePlainRows(pixels, h, palette, image);
  return true;
}

bool encodeBmp(std::FILE *file, const uint8_t *bgra, int width, int height) {
  size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
  size_t imageBytes = stride * static_cast<size_t>(height);
  if (imageBytes + 54 > 0xFFFFFFFFu) return false;
  unsigned char header[54] = {0};
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; i++) header[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  header[0] = 'B';
  header[1] = 'M';
  put32(2, static_cast<uint32_t>(imageBytes + 54));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  header[26] = 1;
  header[28] = 24;
  put32(34, static_cast<uint32_t>(imageBytes));
  put32(38, 2835);  // 72 dpi
  put32(42, 2835);
  if (std::fwrite(header, 1, sizeof(header), file) != sizeof(header)) return false;
  std::vector<uint8_t> row(stride, 0);
  for (int y = 0; y < height; y++) {  // both bottom row first
    const uint8_t *src = bgra + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
    for (int x = 0; x < width; x++) std::memcpy(&row[static_cast<size_t>(x) * 3], src + static_cast<size_t>(x) * 4, 3);
    if (std::fwrite(row.data(), 1, stride, file) != stride) return false;
  }
  return true;
}

}  // namespace detail
}  // namespace kengine::imagekit
