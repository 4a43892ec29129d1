// GIF through giflib: the first image of the file, drawn at its place on the
// logical screen (transparent where it does not cover it), interlacing undone,
// the transparent colour of its graphic control block as alpha 0. Records are
// read one by one so that no image larger than the kit's limits is ever
// allocated, and the picture is made once the first row has decoded.
#include <gif_lib.h>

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

int readFromMemory(GifFileType *gif, GifByteType *out, int length) {
  MemoryReader *r = static_cast<MemoryReader *>(gif->UserData);
  if (length <= 0) return 0;
  size_t n = static_cast<size_t>(length);
  if (r->size - r->pos < n) n = r->size - r->pos;
  std::memcpy(out, r->data + r->pos, n);
  r->pos += n;
  return static_cast<int>(n);
}

bool readFirstImage(GifFileType *gif, Image &image) {
  int transparent = -1;
  GifRecordType type;
  do {
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType *block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
      }
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
      const GifImageDesc &desc = gif->Image;
      ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
      if (!map || !map->Colors || desc.Width < 1 || desc.Height < 1) return false;
      long screenW = gif->SWidth, screenH = gif->SHeight;
      if (screenW < 1 || screenH < 1) {
        screenW = desc.Left + desc.Width;
        screenH = desc.Top + desc.Height;
      }
      if (!image.checkSize(desc.Width, desc.Height) || !image.checkSize(screenW, screenH)) return false;

      std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
      // The first row decodes before the picture is made.
      if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return false;
      if (!image.allocate(screenW, screenH)) return false;
      image.setBitsPerPixel(map->BitsPerPixel);
      image.setAlpha(transparent >= 0);

      // Row order: plain, or the four passes of an interlaced image.
      static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      int passes = desc.Interlace ? 4 : 1;
      bool lineRead = true;
      for (int pass = 0; pass < passes; pass++) {
        int first = desc.Interlace ? start[pass] : 0, stride = desc.Interlace ? step[pass] : 1;
        for (int row = first; row < desc.Height; row += stride) {
          if (!lineRead && DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return false;
          lineRead = false;
          long y = static_cast<long>(desc.Top) + row;
          if (y < 0 || y >= screenH) continue;
          uint8_t *dst = image.rowFromTop(static_cast<int>(y));
          for (int col = 0; col < desc.Width; col++) {
            long x = static_cast<long>(desc.Left) + col;
            if (x < 0 || x >= screenW) continue;
            int index = line[static_cast<size_t>(col)];
            uint8_t *out = dst + x * 4;
            if (index == transparent || index >= map->ColorCount) continue;  // stays (0, 0, 0, 0)
            out[0] = map->Colors[index].Blue;
            out[1] = map->Colors[index].Green;
            out[2] = map->Colors[index].Red;
            out[3] = 255;
          }
        }
      }
      return true;
    }
  } while (type != TERMINATE_RECORD_TYPE);
  return false;
}

}  // namespace

bool decodeGif(const unsigned char *data, size_t size, Image &image) {
  if (size < 6 || std::memcmp(data, "GIF", 3) != 0) return false;
  MemoryReader reader = {data, size, 0};
  int error = 0;
  GifFileType *gif = DGifOpen(&reader, readFromMemory, &error);
  if (!gif) return false;
  // Memory that runs out for a line fails the decode; giflib's own is freed.
  bool ok = false;
  try {
    ok = readFirstImage(gif, image);
  } catch (const std::bad_alloc &) {
    ok = false;
  }
  DGifCloseFile(gif, &error);
  return ok;
}

}  // namespace detail
}  // namespace kengine::imagekit
