// Picture files that declare a size no renderer can hold, for the tests of
// both pictures: a PNG that is only a valid header and one empty row of data
// (every chunk with its right checksum), and a BMP whose width field is
// rewritten.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace testx {

inline void putBigEndian(std::vector<unsigned char> &out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

// Appends a PNG chunk: length, type, data and the CRC of type and data.
inline void putPngChunk(std::vector<unsigned char> &out, const char *type, const std::vector<unsigned char> &data) {
  putBigEndian(out, static_cast<uint32_t>(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  putBigEndian(out, static_cast<uint32_t>(crc));
}

// An 8-bit RGB PNG declaring width x height, with a few bytes of image data.
inline std::vector<unsigned char> pngDeclaring(uint32_t width, uint32_t height) {
  std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> header;
  putBigEndian(header, width);
  putBigEndian(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  putPngChunk(out, "IHDR", header);
  std::vector<unsigned char> row(1 + 3 * 16, 0), packed(compressBound(static_cast<uLong>(row.size())));
  uLongf packedSize = static_cast<uLongf>(packed.size());
  compress(packed.data(), &packedSize, row.data(), static_cast<uLong>(row.size()));
  packed.resize(packedSize);
  putPngChunk(out, "IDAT", packed);
  putPngChunk(out, "IEND", {});
  return out;
}

// The BMP's width field (bytes 18 to 21, little-endian) set to width.
inline void setBmpWidth(std::vector<unsigned char> &bmp, uint32_t width) {
  for (int i = 0; i < 4; ++i) bmp[18 + i] = static_cast<unsigned char>(width >> (8 * i));
}

}  // namespace testx
