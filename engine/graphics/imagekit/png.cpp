// PNG through libpng: every colour type and depth is expanded to 8-bit BGRA;
// a tRNS chunk counts as alpha. A file whose compressed data could not fill
// its declared size even at deflate's best ratio is refused before decoding.
// The writer stores 8-bit RGB.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>

#include "graphics/imagekit/ImageKit.h"

namespace kengine::imagekit {
namespace detail {

namespace {

struct MemoryReader {
  const unsigned char *data;
  size_t size, pos;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
  MemoryReader *r = static_cast<MemoryReader *>(png_get_io_ptr(png));
  if (r->size - r->pos < length) png_error(png, "truncated");
  std::memcpy(out, r->data + r->pos, length);
  r->pos += length;
}

// Deflate turns at most 1032 bytes out of one (a 258-byte match in two bits).
const size_t kMostInflatedPerByte = 1032;

uint32_t be32(const unsigned char *p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         static_cast<uint32_t>(p[3]);
}

// The bytes of the IDAT chunks present in the buffer.
size_t compressedPixelBytes(const unsigned char *data, size_t size) {
  size_t total = 0;
  for (size_t pos = 8; size - pos >= 12;) {
    size_t length = be32(data + pos);
    if (std::memcmp(data + pos + 4, "IEND", 4) == 0) break;
    size_t present = std::min(length, size - pos - 8);
    if (std::memcmp(data + pos + 4, "IDAT", 4) == 0) total += present;
    if (length > size - pos - 12) break;
    pos += 12 + length;
  }
  return total;
}

// Whether every chunk before the pixel data lies wholly in the buffer. libpng
// allocates a chunk's declared length before it reads the chunk: a text
// chunk of a few bytes declaring 2 GB would cost 2 GB.
bool chunksBeforePixelsArePresent(const unsigned char *data, size_t size) {
  for (size_t pos = 8; size - pos >= 8;) {
    size_t length = be32(data + pos);
    if (std::memcmp(data + pos + 4, "IDAT", 4) == 0) return true;
    if (length > size - pos - 8 || size - pos - 8 - length < 4) return false;
    pos += 12 + length;
  }
  return false;
}

void quietWarning(png_structp, png_const_charp) {}
[[noreturn]] void jumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void writeToFile(png_structp png, png_bytep data, png_size_t length) {
  std::FILE *file = static_cast<std::FILE *>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, file) != length) png_error(png, "write failed");
}

void flushFile(png_structp png) { std::fflush(static_cast<std::FILE *>(png_get_io_ptr(png))); }

// The libpng part of decoding. Kept free of objects with destructors because
// libpng reports errors with longjmp; firstRow is scratch for the first row,
// which is decoded before the picture is made.
bool readPng(png_structp png, png_infop info, const MemoryReader &source, Image &image,
             std::vector<png_byte> &firstRow) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  // Text, profile and unknown chunks: a few megabytes at most.
  png_set_chunk_malloc_max(png, static_cast<png_alloc_size_t>(8) << 20);
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  int colorType = png_get_color_type(png, info);
  int bitDepth = png_get_bit_depth(png, info);
  int channels = png_get_channels(png, info);
  bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (!image.checkSize(static_cast<long>(width), static_cast<long>(height))) return false;
  // Compressed data that cannot inflate to every row is refused at once.
  size_t rawBytes =
      static_cast<size_t>(height) * ((static_cast<size_t>(width) * static_cast<size_t>(bitDepth * channels) + 7) / 8);
  if (compressedPixelBytes(source.data, source.size) * kMostInflatedPerByte < rawBytes) return false;

  if (bitDepth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (transparency) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) return false;

  // Row 0 of the first pass, then the picture. Interlaced passes add their
  // pixels to the rows already there, so every row is read into its place.
  firstRow.assign(static_cast<size_t>(width) * 4, 0);
  png_read_row(png, firstRow.data(), nullptr);
  if (!image.allocate(static_cast<long>(width), static_cast<long>(height))) return false;
  image.setBitsPerPixel(bitDepth * channels > 32 ? 32 : bitDepth * channels);
  image.setAlpha((colorType & PNG_COLOR_MASK_ALPHA) != 0 || transparency);
  std::memcpy(image.rowFromTop(0), firstRow.data(), firstRow.size());
  for (int pass = 0; pass < passes; pass++)
    for (png_uint_32 y = pass == 0 ? 1 : 0; y < height; y++)
      png_read_row(png, image.rowFromTop(static_cast<int>(y)), nullptr);
  return true;
}

bool writePng(png_structp png, png_infop info, std::FILE *file, const uint8_t *bgra, int width, int height,
              png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, file, writeToFile, flushFile);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = height - 1; y >= 0; y--) {  // the array starts with the bottom row
    const uint8_t *src = bgra + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
    for (int x = 0; x < width; x++) {
      row[x * 3] = src[x * 4 + 2];
      row[x * 3 + 1] = src[x * 4 + 1];
      row[x * 3 + 2] = src[x * 4];
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

bool decodePng(const unsigned char *data, size_t size, Image &image) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0 || !chunksBeforePixelsArePresent(data, size)) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError, quietWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  MemoryReader reader = {data, size, 0};
  png_set_read_fn(png, &reader, readFromMemory);
  std::vector<png_byte> firstRow;
  // Memory that runs out for the row fails the decode; libpng's own is freed.
  bool ok = false;
  try {
    ok = readPng(png, info, reader, image, firstRow);
  } catch (const std::bad_alloc &) {
    ok = false;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

bool encodePng(std::FILE *file, const uint8_t *bgra, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError, quietWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  bool ok = false;
  try {
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    ok = writePng(png, info, file, bgra, width, height, row.data());
  } catch (const std::bad_alloc &) {
    ok = false;
  }
  png_destroy_write_struct(&png, &info);
  return ok;
}

}  // namespace detail
}  // namespace kengine::imagekit
