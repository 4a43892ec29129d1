// Truevision TGA: colour-mapped, true-colour and grey images, plain or
// run-length encoded, 8/15/16/24/32 bits; and the screenshot writer
// (18-byte header, 32-bit pixels, bottom row first, no footer).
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

// Turns a 15/16-bit (x1r5g5b5), 24-bit or 32-bit little-endian colour into BGRA.
void toBgra(const unsigned char *src, int bytes, bool useAlpha, uint8_t *out) {
  if (bytes == 2) {
    unsigned v = static_cast<unsigned>(src[0]) | (static_cast<unsigned>(src[1]) << 8);
    unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    // The top bits are repeated at the bottom so that the full range is reached: 31 becomes 248 |
    // 7 = 255, and 16 becomes 128 | 4 = 132.
    out[0] = static_cast<uint8_t>((b << 3) | (b >> 2));
    out[1] = static_cast<uint8_t>((g << 3) | (g >> 2));
    out[2] = static_cast<uint8_t>((r << 3) | (r >> 2));
    out[3] = 255;
  } else if (bytes == 1) {
    out[0] = out[1] = out[2] = src[0];
    out[3] = 255;
  } else {
    out[0] = src[0];
    out[1] = src[1];
    out[2] = src[2];
    out[3] = (bytes == 4 && useAlpha) ? src[3] : 255;
  }
}

}  // namespace

// Checks run from header to colour map to data size, and only then is the picture allocated. A
// run-length stream can still end early, so false may come back with the image partly filled.
bool decodeTga(const unsigned char *data, size_t size, Image &image) {
  if (size < 18) return false;
  int idLength = data[0];
  int mapType = data[1];
  int imageType = data[2];
  int mapFirst = data[3] | (data[4] << 8);
  int mapLength = data[5] | (data[6] << 8);
  int mapEntryBits = data[7];
  int width = data[12] | (data[13] << 8);
  int height = data[14] | (data[15] << 8);
  int depth = data[16];
  int descriptor = data[17];

  // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3; 4 to 8 stay above 3 and are refused
  // below.
  bool rle = imageType >= 9;
  int kind = rle ? imageType - 8 : imageType;  // 1 colour-mapped, 2 true colour, 3 grey
  if (kind < 1 || kind > 3 || mapType > 1) return false;
  if (kind == 1 && (mapType != 1 || depth != 8)) return false;
  if (kind == 2 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
  if (kind == 3 && depth != 8) return false;

  size_t pos = 18 + static_cast<size_t>(idLength);
  // The colour map, as BGRA entries.
  std::vector<uint8_t> map;
  if (mapType == 1) {
    int entryBytes = (mapEntryBits + 7) / 8;
    if (entryBytes < 2 || entryBytes > 4) {
      if (mapEntryBits != 15) return false;
      entryBytes = 2;
    }
    size_t mapBytes = static_cast<size_t>(mapLength) * static_cast<size_t>(entryBytes);
    if (pos > size || size - pos < mapBytes) return false;
    // A true-colour or grey file may carry a map too; it is only skipped. Entries below mapFirst
    // stay zero, so stored indices need no offset: first 16 and length 240 give 256 entries.
    if (kind == 1) {
      map.assign(static_cast<size_t>(mapFirst + mapLength) * 4, 0);
      for (int i = 0; i < mapLength; i++)
        toBgra(data + pos + static_cast<size_t>(i) * static_cast<size_t>(entryBytes), entryBytes, true,
               &map[static_cast<size_t>(mapFirst + i) * 4]);
    }
    pos += mapBytes;
  }
  // This keeps size - pos from wrapping around in the checks that follow.
  if (pos > size) return false;
  if (!image.checkSize(width, height)) return false;
  int bytesPerPixel = (depth + 7) / 8;
  // The pixel data must be able to cover the image before anything is
  // allocated: a run packet covers at most 128 pixels.
  size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  // For 1000 run-length pixels of 24 bits, at least 8 packets of 4 bytes are needed, 32 bytes in
  // all. It is a lower bound, as packets may be shorter.
  size_t needed =
      rle ? (pixels + 127) / 128 * static_cast<size_t>(1 + bytesPerPixel) : pixels * static_cast<size_t>(bytesPerPixel);
  if (size - pos < needed) return false;
  if (!image.allocate(width, height)) return false;

  // The fourth byte counts as alpha only if the descriptor declares alpha bits; otherwise toBgra
  // writes 255.
  bool alpha = depth == 32 && (descriptor & 0x0F) != 0;
  bool topDown = (descriptor & 0x20) != 0;
  bool rightToLeft = (descriptor & 0x10) != 0;
  image.setBitsPerPixel(depth == 15 ? 16 : depth);
  image.setAlpha(alpha || (kind == 1 && mapEntryBits == 32));

  TgaPixelReader reader(data, size, pos, bytesPerPixel, rle);
  unsigned char src[4] = {0, 0, 0, 0};
  for (int row = 0; row < height; row++) {
    // Rows are stored bottom first unless bit 0x20 is set: with height 10, file row 0 goes to row
    // 9 from the top.
    uint8_t *dst = image.rowFromTop(topDown ? row : height - 1 - row);
    for (int col = 0; col < width; col++) {
      if (!reader.next(src)) return false;
      uint8_t *out = dst + static_cast<size_t>(rightToLeft ? width - 1 - col : col) * 4;
      if (kind == 1) {
        size_t index = src[0];
        // An index past the map's end reads nothing; the pixel is just made opaque.
        if (index * 4 + 3 < map.size())
          std::memcpy(out, &map[index * 4], 4);
        else
          out[3] = 255;
      } else {
        toBgra(src, bytesPerPixel, alpha, out);
      }
    }
  }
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
