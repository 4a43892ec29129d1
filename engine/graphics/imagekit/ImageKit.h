// ImageKit: the engine's image decoding kit. Turns the bytes of BMP, GIF,
// JPEG, PNG and TGA files into pixels for the pictures of every renderer, and
// writes the screenshot formats (BMP, JPEG, TGA, PNG). Renderer-neutral.
// PNG through libpng, JPEG through libjpeg-turbo, GIF through giflib: the
// maintained reference libraries of their formats, packaged by Debian. BMP and
// TGA are simple enough for small readers of our own (bmp.cpp, tga.cpp) that
// check every size and offset against the buffer before using it.
//
// No file of a few bytes may cost a gigabyte: every decoder checks the
// declared size against MAX_SIDE and the decoded-picture budget
// (setDecodedPictureBudget, KPictureBudget.h) before it allocates; the raw
// formats (BMP, TGA) first check that their data can fill the declared size,
// and the compressed ones (PNG, JPEG, GIF) make the picture only once the
// first row has decoded. A stream that is cut short or corrupt is a failed
// decode, never a picture padded with filler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace kengine::imagekit {

// Format codes, as the picture loaders pass them.
enum {
  FORMAT_BMP = 1,
  FORMAT_GIF = 2,
  FORMAT_JPG = 3,
  FORMAT_PNG = 4,
  FORMAT_TGA = 7,
};

// The format of a picture by its content: PNG, JPEG, GIF and BMP by their
// signatures, then TGA (which has none) when the first bytes are a header the
// TGA reader takes. 0 when nothing matches. A valid TGA header never starts
// with another format's signature (its second byte, the colour-map type, is
// 0 or 1), so the order decides nothing.
int formatOf(const unsigned char *data, size_t size);

// No side of a decoded image may exceed this.
constexpr int MAX_SIDE = 16384;

struct Pixel {
  uint8_t b, g, r, a;
};

// A decoded image: BGRA pixels, top row first inside, addressed with y counted
// from the bottom row as the picture loaders expect.
class Image {
 public:
  Image() = default;
  // Decodes; an unreadable buffer gives an image of width and height 0.
  Image(const unsigned char *data, size_t size, int format);

  int getWidth() const { return m_width; }
  int getHeight() const { return m_height; }
  // The source colour depth in bits (1, 4, 8, 16, 24, 32).
  int getBitsPerPixel() const { return m_bitsPerPixel; }
  bool hasAlpha() const { return m_alpha; }
  // True when the file declared a size beyond MAX_SIDE or beyond the
  // decoded-picture budget (or one that overflows); such an image is empty.
  bool isOversized() const { return m_oversized; }
  // True when the pixel store could not be had; such an image is empty.
  bool ranOutOfMemory() const { return m_outOfMemory; }
  // y = 0 is the bottom row. Without withAlpha the alpha byte is 255. Pixels
  // outside the image read as (0, 0, 0, 0).
  Pixel getPixel(int x, int y, bool withAlpha) const;

  // For the decoders: false for a side below 1, and false and oversized for
  // a side beyond MAX_SIDE or more pixels than the budget allows.
  bool checkSize(long width, long height);
  // Sizes the pixel store (cleared to 0) after the checks of checkSize;
  // false when they fail or memory runs out.
  bool allocate(long width, long height);
  uint8_t *rowFromTop(int y) { return &m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) * 4]; }
  void setBitsPerPixel(int bits) { m_bitsPerPixel = bits; }
  void setAlpha(bool alpha) { m_alpha = alpha; }
  // Back to an empty image (a decoder failed half way).
  void clear();

 private:
  int m_width = 0, m_height = 0;
  int m_bitsPerPixel = 0;
  bool m_alpha = false;
  bool m_oversized = false;
  bool m_outOfMemory = false;
  // Made with calloc: the system hands out zeroed pages as they are first
  // written, so a picture that fails half way, or whose decoder leaves most
  // of it untouched, costs no more memory than was decoded.
  struct FreePixels {
    void operator()(uint8_t *p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t[], FreePixels> m_pixels;
};

// Writes width x height pixels (4 bytes each: blue, green, red, alpha; rows
// exactly width x 4 bytes; bottom row first) to path in FORMAT_BMP,
// FORMAT_JPG, FORMAT_TGA or FORMAT_PNG, whole or not at all (KSaveFile): a
// failed write (a full disk) leaves nothing behind and an existing file as
// it was. A path naming something other than a regular file (a FIFO, a
// device, a folder) is never written. False when nothing complete was written.
bool saveImage(const char *path, int format, const uint8_t *bgra, int width, int height);

// The decoded-picture budget in bytes (width x height x 4), as set by
// setDecodedPictureBudget.
size_t decodedPictureBudget();

namespace detail {
// One decoder per format; each fills image and returns false on failure.
bool decodeBmp(const unsigned char *data, size_t size, Image &image);
bool decodeGif(const unsigned char *data, size_t size, Image &image);
bool decodeJpeg(const unsigned char *data, size_t size, Image &image);
bool decodePng(const unsigned char *data, size_t size, Image &image);
bool decodeTga(const unsigned char *data, size_t size, Image &image);
// True when the buffer starts with a TGA header of a kind decodeTga reads.
bool isTgaHeader(const unsigned char *data, size_t size);
// Encoders over the same array as saveImage, writing to an open file.
bool encodeBmp(std::FILE *file, const uint8_t *bgra, int width, int height);
bool encodeJpeg(std::FILE *file, const uint8_t *bgra, int width, int height);
bool encodePng(std::FILE *file, const uint8_t *bgra, int width, int height);
bool encodeTga(std::FILE *file, const uint8_t *bgra, int width, int height);
}  // namespace detail

}  // namespace kengine::imagekit
