// Truevision TGA: colour-mapped (8 or 16-bit indices), true-colour (15, 16,
// 24, 32 bits) and grey (8 bits, 16 with alpha) images, plain or run-length
// encoded, in any of the four corner orders, with the alpha rules of TGA 2.0's
// extension area where a file has one; and the screenshot writer (18-byte
// header, 32-bit pixels, bottom row first, no footer).
#include <algorithm>
#include <cstring>

#include "graphics/imagekit/ImageKit.h"

namespace kengine::imagekit {
namespace detail {

namespace {

// Reads pixels one after the other from a plain or run-length encoded stream.
class TgaPixelReader {
 public:
  // The reader borrows data without copying it, so the buffer must outlive it; pos is the offset
  // of the first pixel or packet.
  TgaPixelReader(const unsigned char *data, size_t size, size_t pos, int bytesPerPixel, bool rle)
      : m_data(data), m_size(size), m_pos(pos), m_bpp(bytesPerPixel), m_rle(rle) {}

  // Copies the next pixel's bytes into out; false when the data ends.
  bool next(unsigned char *out) {
    if (!m_rle) return take(out);
    // A new packet header is read only once the last packet is used up, so a packet may run over
    // the end of a row. Header 0x83 gives four copies of one value; 0x02 gives three separate
    // pixels.
    if (m_left == 0) {
      if (m_pos >= m_size) return false;
      unsigned char header = m_data[m_pos++];
      m_left = (header & 0x7F) + 1;
      m_repeat = (header & 0x80) != 0;
      // The repeated value is stored once per run, and later calls copy it without moving m_pos.
      if (m_repeat && !take(m_value)) return false;
    }
    m_left--;
    if (m_repeat) {
      std::memcpy(out, m_value, static_cast<size_t>(m_bpp));
      return true;
    }
    return take(out);
  }

 private:
  // A short read leaves m_pos and out untouched.
  bool take(unsigned char *out) {
    if (m_size - m_pos < static_cast<size_t>(m_bpp) || m_pos > m_size) return false;
    std::memcpy(out, m_data + m_pos, static_cast<size_t>(m_bpp));
    m_pos += static_cast<size_t>(m_bpp);
    return true;
  }

  const unsigned char *m_data;
  size_t m_size, m_pos;
  int m_bpp;
  bool m_rle;
  int m_left = 0;
  bool m_repeat = false;
  // Four bytes hold the widest pixel decodeTga accepts, 32 bits.
  unsigned char m_value[4] = {0, 0, 0, 0};
};

// Turns a 15/16-bit (a1r5g5b5), 24-bit or 32-bit little-endian colour, or
// an 8-bit grey or 16-bit grey + alpha value, into BGRA. alpha: take the
// alpha the value carries (the top bit of 16-bit colour, the byte of grey +
// alpha and 32-bit colour); otherwise opaque.
void toBgra(const unsigned char *src, int bytes, bool grey, bool alpha, uint8_t *out) {
  if (grey) {
    out[0] = out[1] = out[2] = src[0];
    out[3] = (bytes == 2 && alpha) ? src[1] : 255;
  } else if (bytes == 2) {
    unsigned v = static_cast<unsigned>(src[0]) | (static_cast<unsigned>(src[1]) << 8);
    unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    out[0] = static_cast<uint8_t>((b << 3) | (b >> 2));
    out[1] = static_cast<uint8_t>((g << 3) | (g >> 2));
    out[2] = static_cast<uint8_t>((r << 3) | (r >> 2));
    out[3] = (alpha && !(v & 0x8000)) ? 0 : 255;
  } else {
    out[0] = src[0];
    out[1] = src[1];
    out[2] = src[2];
    out[3] = (bytes == 4 && alpha) ? src[3] : 255;
  }
}

// The 18-byte header, the fields that decide how the rest is read.
struct TgaHeader {
  int idLength, mapType, imageType, mapFirst, mapLength, mapEntryBits;
  int width, height, depth, descriptor;
  bool rle;
  int kind;  // 1 colour-mapped, 2 true colour, 3 grey
  int mapEntryBytes;
};

// Reads the header; false for the kinds and depths this reader does not take:
// image types 1, 2, 3 and their run-length encoded forms 9, 10, 11 only;
// colour-mapped pixels of 8 or 16 bits over a map of 15, 16, 24 or 32-bit
// entries; true colour of 15, 16, 24 or 32 bits; grey of 8 bits, or 16 bits
// with alpha. Interleaved rows (descriptor bits 6 and 7, dropped in TGA 2.0)
// are refused rather than shown scrambled.
bool readHeader(const unsigned char *data, size_t size, TgaHeader &h) {
  if (size < 18) return false;
  h.idLength = data[0];
  h.mapType = data[1];
  h.imageType = data[2];
  h.mapFirst = data[3] | (data[4] << 8);
  h.mapLength = data[5] | (data[6] << 8);
  h.mapEntryBits = data[7];
  h.width = data[12] | (data[13] << 8);
  h.height = data[14] | (data[15] << 8);
  h.depth = data[16];
  h.descriptor = data[17];
  h.rle = h.imageType >= 9;
  h.kind = h.rle ? h.imageType - 8 : h.imageType;
  if (h.kind < 1 || h.kind > 3 || h.mapType > 1 || (h.descriptor & 0xC0) != 0) return false;
  if (h.width < 1 || h.height < 1) return false;
  h.mapEntryBytes = 0;
  if (h.mapType == 1) {
    if (h.mapEntryBits != 15 && h.mapEntryBits != 16 && h.mapEntryBits != 24 && h.mapEntryBits != 32) return false;
    h.mapEntryBytes = (h.mapEntryBits + 7) / 8;
  }
  switch (h.kind) {
    case 1:
      return h.mapType == 1 && h.mapLength > 0 && (h.depth == 8 || h.depth == 16);
    case 2:
      return h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32;
    default:
      return h.depth == 8 || h.depth == 16;
  }
}

// The alpha rule of the TGA 2.0 extension area, when the file has one: its
// attributes type (0 none, 1 and 2 undefined, 3 alpha, 4 premultiplied
// alpha); -1 for a file without one (TGA 1.0).
int extensionAttributes(const unsigned char *data, size_t size) {
  const size_t footer = 26, extensionSize = 495;
  if (size < 18 + footer || std::memcmp(data + size - 18, "TRUEVISION-XFILE.", 18) != 0) return -1;
  const unsigned char *f = data + size - footer;
  size_t offset = static_cast<size_t>(f[0]) | static_cast<size_t>(f[1]) << 8 | static_cast<size_t>(f[2]) << 16 |
                  static_cast<size_t>(f[3]) << 24;
  if (offset < 18 || offset > size - footer || size - footer - offset < extensionSize) return -1;
  if ((data[offset] | (data[offset + 1] << 8)) < static_cast<int>(extensionSize)) return -1;
  return data[offset + 494];
}

}  // namespace

bool isTgaHeader(const unsigned char *data, size_t size) {
  TgaHeader h;
  return readHeader(data, size, h);
}

bool decodeTga(const unsigned char *data, size_t size, Image &image) {
  TgaHeader h;
  if (!readHeader(data, size, h)) return false;
  size_t pos = 18 + static_cast<size_t>(h.idLength);
  // The colour map, as BGRA entries from mapFirst on; the entries before it
  // are undefined and read as opaque black.
  std::vector<uint8_t> map;
  if (h.mapType == 1) {
    size_t mapBytes = static_cast<size_t>(h.mapLength) * static_cast<size_t>(h.mapEntryBytes);
    if (pos > size || size - pos < mapBytes) return false;
    if (h.kind == 1) {
      map.assign(static_cast<size_t>(h.mapFirst + h.mapLength) * 4, 0);
      for (int i = 0; i < h.mapFirst; i++) map[static_cast<size_t>(i) * 4 + 3] = 255;
      for (int i = 0; i < h.mapLength; i++)
        toBgra(data + pos + static_cast<size_t>(i) * static_cast<size_t>(h.mapEntryBytes), h.mapEntryBytes, false,
               h.mapEntryBytes == 4, &map[static_cast<size_t>(h.mapFirst + i) * 4]);
    }
    pos += mapBytes;
  }
  if (pos > size) return false;
  if (!image.checkSize(h.width, h.height)) return false;
  int bytesPerPixel = (h.depth + 7) / 8;
  // The pixel data must be able to cover the image before anything is
  // allocated: a run packet covers at most 128 pixels.
  size_t pixels = static_cast<size_t>(h.width) * static_cast<size_t>(h.height);
  size_t needed = h.rle ? (pixels + 127) / 128 * static_cast<size_t>(1 + bytesPerPixel)
                        : pixels * static_cast<size_t>(bytesPerPixel);
  if (size - pos < needed) return false;
  if (!image.allocate(h.width, h.height)) return false;

  // Alpha: the descriptor's count of attribute bits says whether the pixels
  // carry it, unless a TGA 2.0 extension area says otherwise.
  int attributes = extensionAttributes(data, size);
  bool carriesAlpha = (h.kind == 2 && (h.depth == 32 || h.depth == 16)) || (h.kind == 3 && h.depth == 16);
  bool alpha = carriesAlpha && (attributes >= 0 ? attributes >= 3 : (h.descriptor & 0x0F) != 0);
  bool premultiplied = alpha && attributes == 4;
  bool topDown = (h.descriptor & 0x20) != 0;
  bool rightToLeft = (h.descriptor & 0x10) != 0;
  bool grey = h.kind == 3;
  image.setBitsPerPixel(h.depth == 15 ? 16 : h.depth);

  TgaPixelReader reader(data, size, pos, bytesPerPixel, h.rle);
  unsigned char src[4] = {0, 0, 0, 0};
  for (int row = 0; row < h.height; row++) {
    uint8_t *dst = image.rowFromTop(topDown ? row : h.height - 1 - row);
    for (int col = 0; col < h.width; col++) {
      if (!reader.next(src)) return false;
      uint8_t *out = dst + static_cast<size_t>(rightToLeft ? h.width - 1 - col : col) * 4;
      if (h.kind == 1) {
        size_t index = bytesPerPixel == 2 ? (src[0] | (src[1] << 8)) : src[0];
        if (index * 4 + 3 < map.size())
          std::memcpy(out, &map[index * 4], 4);
        else
          out[3] = 255;
      } else {
        toBgra(src, bytesPerPixel, grey, alpha, out);
        if (premultiplied && out[3] != 0 && out[3] != 255)
          for (int c = 0; c < 3; c++)
            out[c] = static_cast<uint8_t>(std::min(255, (out[c] * 255 + out[3] / 2) / out[3]));
      }
    }
  }
  // A 16-bit colour picture whose attribute bit is clear everywhere was not
  // meant to be invisible: many writers declare the bit and never set it.
  if (alpha && h.kind == 2 && h.depth == 16 && attributes < 0) {
    bool allClear = true;
    for (int y = 0; y < h.height && allClear; y++) {
      const uint8_t *row = image.rowFromTop(y);
      for (int x = 0; x < h.width; x++)
        if (row[static_cast<size_t>(x) * 4 + 3] != 0) {
          allClear = false;
          break;
        }
    }
    if (allClear) {
      for (int y = 0; y < h.height; y++) {
        uint8_t *row = image.rowFromTop(y);
        for (int x = 0; x < h.width; x++) row[static_cast<size_t>(x) * 4 + 3] = 255;
      }
      alpha = false;
    }
  }
  image.setAlpha(alpha || (h.kind == 1 && h.mapEntryBytes == 4));
  return true;
}

bool encodeTga(std::FILE *file, const uint8_t *bgra, int width, int height) {
  // The header has 16 bits for each dimension; 65536 would be stored as 0.
  if (width > 65535 || height > 65535) return false;
  unsigned char header[18] = {0};
  header[2] = 2;
  header[12] = static_cast<unsigned char>(width & 0xFF);
  header[13] = static_cast<unsigned char>(width >> 8);
  header[14] = static_cast<unsigned char>(height & 0xFF);
  header[15] = static_cast<unsigned char>(height >> 8);
  header[16] = 32;
  // Zero means bottom row first and no alpha bits, so decodeTga reads such a file back as opaque.
  header[17] = 0;
  if (std::fwrite(header, 1, sizeof(header), file) != sizeof(header)) return false;
  // The array is already in file order, bottom row first, so one write covers it; a short write
  // returns false.
  size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  return std::fwrite(bgra, 1, bytes, file) == bytes;
}

}  // namespace detail
}  // namespace kengine::imagekit
