// JPEG through libjpeg-turbo: grey, YCbCr/RGB and CMYK/YCCK files decode to
// opaque BGRA. A file cut short decodes as far as it goes (libjpeg fills the
// rest). The writer stores baseline JPEG at quality 90.
// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
// clang-format on

#include "graphics/imagekit/ImageKit.h"

namespace kengine::imagekit {
namespace detail {

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf jump;
};

void jumpOnError(j_common_ptr info) { longjmp(((ErrorManager *)info->err)->jump, 1); }
void quietMessage(j_common_ptr) {}

// The libjpeg part of decoding, free of objects with destructors (libjpeg
// reports errors with longjmp). row is a scratch line of width x 4 bytes.
bool readJpeg(jpeg_decompress_struct *cinfo, ErrorManager *err, const unsigned char *data, size_t size, Image &image,
              std::vector<uint8_t> &row) {
  if (setjmp(err->jump)) return false;
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, data, (unsigned long)size);
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
  bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  if (!image.allocate((long)cinfo->image_width, (long)cinfo->image_height)) return false;
  image.setBitsPerPixel(cinfo->num_components == 1 ? 8 : 24);
  jpeg_start_decompress(cinfo);
  if (cinfo->output_width != (JDIMENSION)image.getWidth() || cinfo->output_components != 4) return false;
  row.resize((size_t)image.getWidth() * 4);
  while (cinfo->output_scanline < cinfo->output_height) {
    JDIMENSION y = cinfo->output_scanline;
    uint8_t *dst = image.rowFromTop((int)y);
    JSAMPROW line = cmyk ? row.data() : dst;
    if (jpeg_read_scanlines(cinfo, &line, 1) != 1) return false;
    if (cmyk) {
      // Adobe writes CMYK inverted: each stored value is 255 - ink.
      for (int x = 0; x < image.getWidth(); x++) {
        unsigned c = row[x * 4], m = row[x * 4 + 1], yl = row[x * 4 + 2], k = row[x * 4 + 3];
        dst[x * 4 + 0] = (uint8_t)(yl * k / 255);
        dst[x * 4 + 1] = (uint8_t)(m * k / 255);
        dst[x * 4 + 2] = (uint8_t)(c * k / 255);
        dst[x * 4 + 3] = 255;
      }
    }
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

bool writeJpeg(jpeg_compress_struct *cinfo, ErrorManager *err, std::FILE *file, const uint8_t *bgra, int width,
               int height) {
  if (setjmp(err->jump)) return false;
  jpeg_create_compress(cinfo);
  jpeg_stdio_dest(cinfo, file);
  cinfo->image_width = (JDIMENSION)width;
  cinfo->image_height = (JDIMENSION)height;
  cinfo->input_components = 4;
  cinfo->in_color_space = JCS_EXT_BGRA;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, 90, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    // JPEG rows go top first; the array starts with the bottom row.
    JSAMPROW line = (JSAMPROW)(bgra + (size_t)(height - 1 - (int)cinfo->next_scanline) * (size_t)width * 4);
    jpeg_write_scanlines(cinfo, &line, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

bool decodeJpeg(const unsigned char *data, size_t size, Image &image) {
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof(cinfo));
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = jumpOnError;
  err.base.output_message = quietMessage;
  std::vector<uint8_t> row;
  bool ok = readJpeg(&cinfo, &err, data, size, image, row);
  jpeg_destroy_decompress(&cinfo);
  return ok;
}

bool encodeJpeg(std::FILE *file, const uint8_t *bgra, int width, int height) {
  if (width > 65500 || height > 65500) return false;
  jpeg_compress_struct cinfo;
  std::memset(&cinfo, 0, sizeof(cinfo));
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = jumpOnError;
  err.base.output_message = quietMessage;
  bool ok = writeJpeg(&cinfo, &err, file, bgra, width, height);
  jpeg_destroy_compress(&cinfo);
  return ok;
}

}  // namespace detail
}  // namespace kengine::imagekit
