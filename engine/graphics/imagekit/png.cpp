// PNG through libpng: every colour type and depth is expanded to 8-bit BGRA;
// a tRNS chunk counts as alpha. The writer stores 8-bit RGB.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "graphics/imagekit/ImageKit.h"

namespace kengine::imagekit {
namespace detail {

namespace {

struct MemoryReader {
  const unsigned char *data;
  size_t size, pos;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
  MemoryReader *r = (MemoryReader *)png_get_io_ptr(png);
  if (r->size - r->pos < length) png_error(png, "truncated");
  std::memcpy(out, r->data + r->pos, length);
  r->pos += length;
}

void quietWarning(png_structp, png_const_charp) {}
[[noreturn]] void jumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void writeToFile(png_structp png, png_bytep data, png_size_t length) {
  std::FILE *file = (std::FILE *)png_get_io_ptr(png);
  if (std::fwrite(data, 1, length, file) != length) png_error(png, "write failed");
}

void flushFile(png_structp png) { std::fflush((std::FILE *)png_get_io_ptr(png)); }

// The libpng part of decoding. Kept free of objects with destructors because
// libpng reports errors with longjmp; rows points into image's store.
bool readPng(png_structp png, png_infop info, Image &image, std::vector<png_bytep> &rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  int colorType = png_get_color_type(png, info);
  int bitDepth = png_get_bit_depth(png, info);
  int channels = png_get_channels(png, info);
  bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;

  if (!image.allocate((long)width, (long)height)) return false;
  image.setBitsPerPixel(bitDepth * channels > 32 ? 32 : bitDepth * channels);
  image.setAlpha((colorType & PNG_COLOR_MASK_ALPHA) != 0 || transparency);

  if (bitDepth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (transparency) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != (size_t)width * 4) return false;

  rows.resize(height);
  for (png_uint_32 y = 0; y < height; y++) rows[y] = image.rowFromTop((int)y);
  png_read_image(png, rows.data());
  return true;
}

bool writePng(png_structp png, png_infop info, std::FILE *file, const uint8_t *bgra, int width, int height,
              png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, file, writeToFile, flushFile);
  png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = height - 1; y >= 0; y--) {  // the array starts with the bottom row
    const uint8_t *src = bgra + (size_t)y * (size_t)width * 4;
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
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError, quietWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  MemoryReader reader = {data, size, 0};
  png_set_read_fn(png, &reader, readFromMemory);
  std::vector<png_bytep> rows;
  bool ok = readPng(png, info, image, rows);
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
  std::vector<png_byte> row((size_t)width * 3);
  bool ok = writePng(png, info, file, bgra, width, height, row.data());
  png_destroy_write_struct(&png, &info);
  return ok;
}

}  // namespace detail
}  // namespace kengine::imagekit
