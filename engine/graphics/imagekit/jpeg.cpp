// JPEG through libjpeg-turbo: grey, YCbCr/RGB and CMYK/YCCK files decode to
// opaque BGRA. A file cut short or with corrupt entropy data fails: libjpeg
// would warn and fill the rest with grey. The writer stores baseline JPEG at
// quality 90.
// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <climits>

#include "graphics/imagekit/ImageKit.h"

namespace kengine::imagekit {
namespace detail {

namespace {

// More scans than this is no picture anyone made: a progressive file can
// otherwise make the decoder work for seconds over a few bytes.
const int kMaxScans = 256;

struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf jump;
};

[[noreturn]] void jumpOnError(j_common_ptr info) { longjmp((reinterpret_cast<ErrorManager *>(info->err))->jump, 1); }
void quietMessage(j_common_ptr, int) {}

// Warnings that mean the picture is not all there (data missing or corrupt)
// end the decoding as errors do. The others (unknown JFIF revision, stray
// bytes between segments, a broken colour profile) leave every pixel decoded.
void onMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  switch (info->err->msg_code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
      jumpOnError(info);
    default:
      break;
  }
}

void countScans(j_common_ptr info) {
  if (info->is_decompressor && (reinterpret_cast<j_decompress_ptr>(info))->input_scan_number > kMaxScans)
    jumpOnError(info);
}

// One decoded row into the picture; CMYK rows are turned into BGRA.
void storeRow(const uint8_t *src, uint8_t *dst, int width, bool cmyk) {
  if (!cmyk) {
    std::memcpy(dst, src, static_cast<size_t>(width) * 4);
    return;
  }
  // Adobe writes CMYK inverted: each stored value is 255 - ink.
  for (int x = 0; x < width; x++) {
    unsigned c = src[x * 4], m = src[x * 4 + 1], yl = src[x * 4 + 2], k = src[x * 4 + 3];
    dst[x * 4 + 0] = static_cast<uint8_t>(yl * k / 255);
    dst[x * 4 + 1] = static_cast<uint8_t>(m * k / 255);
    dst[x * 4 + 2] = static_cast<uint8_t>(c * k / 255);
    dst[x * 4 + 3] = 255;
  }
}

// The libjpeg part of decoding, free of objects with destructors (libjpeg
// reports errors with longjmp). row is a scratch line of width x 4 bytes.
bool readJpeg(jpeg_decompress_struct *cinfo, ErrorManager *err, jpeg_progress_mgr *progress, const unsigned char *data,
              size_t size, Image &image, std::vector<uint8_t> &row) {
  if (setjmp(err->jump)) return false;
  jpeg_create_decompress(cinfo);
  cinfo->progress = progress;
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
  bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  long width = static_cast<long>(cinfo->image_width), height = static_cast<long>(cinfo->image_height);
  if (!image.checkSize(width, height)) return false;
  // libjpeg's own memory (a progressive file keeps every coefficient, up to
  // two bytes per pixel and component) stays in proportion to the budget.
  size_t limit = decodedPictureBudget() * 2 + (static_cast<size_t>(16) << 20);
  cinfo->mem->max_memory_to_use = limit > static_cast<size_t>(LONG_MAX) ? LONG_MAX : static_cast<long>(limit);
  jpeg_start_decompress(cinfo);
  if (cinfo->output_width != static_cast<JDIMENSION>(width) ||
      cinfo->output_height != static_cast<JDIMENSION>(height) || cinfo->output_components != 4)
    return false;
  row.resize(static_cast<size_t>(width) * 4);
  JSAMPROW line = row.data();
  // The first row decodes before the picture is made.
  if (jpeg_read_scanlines(cinfo, &line, 1) != 1) return false;
  if (!image.allocate(width, height)) return false;
  image.setBitsPerPixel(cinfo->num_components == 1 ? 8 : 24);
  storeRow(row.data(), image.rowFromTop(0), static_cast<int>(width), cmyk);
  while (cinfo->output_scanline < cinfo->output_height) {
    int y = static_cast<int>(cinfo->output_scanline);
    uint8_t *dst = image.rowFromTop(y);
    line = cmyk ? row.data() : dst;
    if (jpeg_read_scanlines(cinfo, &line, 1) != 1) return false;
    if (cmyk) storeRow(row.data(), dst, static_cast<int>(width), true);
  }
  // Every row is there; what may follow up to the end mark is not needed
  // (jpeg_destroy_decompress ends the decoding).
  return true;
}

bool writeJpeg(jpeg_compress_struct *cinfo, ErrorManager *err, std::FILE *file, const uint8_t *bgra, int width,
               int height) {
  if (setjmp(err->jump)) return false;
  jpeg_create_compress(cinfo);
  jpeg_stdio_dest(cinfo, file);
  cinfo->image_width = static_cast<JDIMENSION>(width);
  cinfo->image_height = static_cast<JDIMENSION>(height);
  cinfo->input_components = 4;
  cinfo->in_color_space = JCS_EXT_BGRA;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, 90, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    // JPEG rows go top first; the array starts with the bottom row.
    JSAMPROW line =
        const_cast<JSAMPROW>(bgra + static_cast<size_t>(height - 1 - static_cast<int>(cinfo->next_scanline)) *
                                        static_cast<size_t>(width) * 4);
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
  err.base.emit_message = onMessage;
  jpeg_progress_mgr progress;
  std::memset(&progress, 0, sizeof(progress));
  progress.progress_monitor = countScans;
  std::vector<uint8_t> row;
  // Memory that runs out for the row fails the decode; libjpeg's own is freed.
  bool ok = false;
  try {
    ok = readJpeg(&cinfo, &err, &progress, data, size, image, row);
  } catch (const std::bad_alloc &) {
    ok = false;
  }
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
  err.base.emit_message = quietMessage;
  bool ok = writeJpeg(&cinfo, &err, file, bgra, width, height);
  jpeg_destroy_compress(&cinfo);
  return ok;
}

}  // namespace detail
}  // namespace kengine::imagekit
