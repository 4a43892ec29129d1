#include "KTTFont.h"

#include <ft2build.h>

#include "KGraphic.h"
#include "core/FileRead.h"
#include "graphics/PictureMaker.h"
#include "graphics/imagekit/ImageKit.h"
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// The font face is held as an opaque handle; it is FreeType's face.
static FT_Face ftFace(KTTFont::Face *face) { return reinterpret_cast<FT_Face>(face); }

namespace {

// One FreeType library for the whole process, made by the first text object
// and never released.
FT_Library s_library = nullptr;

// FreeType's memory goes through these, so that a block it could not get is
// known even where FreeType goes on without it (its auto-hinter then quietly
// renders other glyphs than it would have): the font call fails instead.
bool s_memoryFailed = false;

void *fontAlloc(FT_Memory, long size) {
  void *block = std::malloc(static_cast<size_t>(size));
  if (!block) s_memoryFailed = true;
  return block;
}

void fontFree(FT_Memory, void *block) { std::free(block); }

void *fontRealloc(FT_Memory, long, long newSize, void *block) {
  void *moved = std::realloc(block, static_cast<size_t>(newSize));
  if (!moved) s_memoryFailed = true;
  return moved;
}

FT_MemoryRec_ s_memory = {nullptr, fontAlloc, fontFree, fontRealloc};

bool startLibrary() {
  if (s_library) return true;
  if (FT_New_Library(&s_memory, &s_library) != 0) {
    s_library = nullptr;
    return false;
  }
  FT_Add_Default_Modules(s_library);
  FT_Set_Default_Properties(s_library);
  return true;
}

// Starts watching FreeType's memory for one call; ranOut tells whether a
// block was refused since.
void watchMemory() { s_memoryFailed = false; }
bool ranOut(FT_Error error) { return s_memoryFailed || error == FT_Err_Out_Of_Memory; }

// No font file comes near this.
const size_t kMaxFontBytes = static_cast<size_t>(64) << 20;

// The rendered glyph bitmap as one coverage byte per pixel, rows width bytes
// apart, top row first. Bitmaps in other pixel modes (embedded monochrome
// strikes, 2 and 4-bit grey, colour) are converted; monochrome bits become 0 or 255.
bool coverageOf(const FT_Bitmap &bitmap, std::vector<unsigned char> &out) {
  unsigned width = bitmap.width, rows = bitmap.rows;
  out.assign(static_cast<size_t>(width) * rows, 0);
  if (!width || !rows || !bitmap.buffer) return true;
  FT_Bitmap converted;
  FT_Bitmap_Init(&converted);
  const FT_Bitmap *src = &bitmap;
  unsigned maxValue = 255;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.num_grays != 256) {
    FT_Error error = FT_Bitmap_Convert(s_library, &bitmap, &converted, 1);
    if (error != 0 || converted.width != width || converted.rows != rows) {
      FT_Bitmap_Done(s_library, &converted);
      return !ranOut(error);
    }
    src = &converted;
    maxValue = converted.num_grays > 1 ? converted.num_grays - 1u : 1u;
  }
  int pitch = src->pitch;
  for (unsigned r = 0; r < rows; r++) {
    // A negative pitch means the rows are stored bottom first.
    const unsigned char *row = pitch >= 0
                                   ? src->buffer + static_cast<size_t>(r) * static_cast<size_t>(pitch)
                                   : src->buffer + static_cast<size_t>(rows - 1 - r) * static_cast<size_t>(-pitch);
    for (unsigned c = 0; c < width; c++) {
      unsigned v = row[c];
      out[static_cast<size_t>(r) * width + c] =
          static_cast<unsigned char>(maxValue == 255 ? v : std::min(255u, v * 255u / maxValue));
    }
  }
  FT_Bitmap_Done(s_library, &converted);
  return true;
}

// What the glyphs' advances depend on: the size's scales. Equal marks, equal advances.
struct SizeMark {
  FT_UShort xPpem = 0, yPpem = 0;
  FT_Fixed xScale = 0, yScale = 0;
  bool operator==(const SizeMark &o) const {
    return xPpem == o.xPpem && yPpem == o.yPpem && xScale == o.xScale && yScale == o.yScale;
  }
};

}  // namespace

static SizeMark sizeMark(KTTFont::Face *face) {
  SizeMark m;
  FT_Size size = ftFace(face)->size;
  if (!size) return m;
  m.xPpem = size->metrics.x_ppem;
  m.yPpem = size->metrics.y_ppem;
  m.xScale = size->metrics.x_scale;
  m.yScale = size->metrics.y_scale;
  return m;
}

KTTFont::KTTFont(const char *fontFile) {
  std::memset(m_glyphs, 0, sizeof(m_glyphs));
  std::fill(std::begin(m_advances), std::end(m_advances), kUnknown);
  startLibrary();
  openFontFile(fontFile);
  setPixelHeight(14);
}

KTTFont::~KTTFont() { closeFace(); }

// The font file's bytes, owned by the face made from them and freed with it.
static void freeFontBytes(void *face) {
  delete static_cast<std::vector<unsigned char> *>(reinterpret_cast<FT_Face>(face)->generic.data);
}

// Why FreeType refused a font, as the engine's log names it.
static const char *fontError(FT_Error error) {
  return ranOut(error) ? "no memory" : "format not recognised or damaged";
}

void KTTFont::openFontFile(const char *fontFile) {
  closeFace();
  if (!fontFile) return;
  if (!startLibrary()) {
    kengine::core::logRefusedLoad("font", fontFile, "the font library could not start (no memory)");
    return;
  }
  // Read whole through the file layer (so fonts may come from archives, and
  // a read that fails is a failed load), then opened from memory.
  std::vector<unsigned char> *bytes = new (std::nothrow) std::vector<unsigned char>();
  kengine::core::ReadFailure failure =
      bytes ? kengine::core::readWholeFile(fontFile, kMaxFontBytes, bytes) : kengine::core::ReadFailure::NoMemory;
  if (failure != kengine::core::ReadFailure::None) {
    delete bytes;
    kengine::core::logRefusedLoad("font", fontFile, kengine::core::readFailureText(failure));
    return;
  }
  FT_Face face = nullptr;
  watchMemory();
  FT_Error error = FT_New_Memory_Face(s_library, bytes->data(), static_cast<FT_Long>(bytes->size()), 0, &face);
  if (error != 0 || ranOut(error)) {
    if (face) FT_Done_Face(face);
    delete bytes;
    kengine::core::logRefusedLoad("font", fontFile, fontError(error));
    return;
  }
  face->generic.data = bytes;
  face->generic.finalizer = freeFontBytes;
  m_face = reinterpret_cast<Face *>(face);
  forgetAdvances();
}

void KTTFont::closeFace() {
  if (m_face) FT_Done_Face(ftFace(m_face));
  m_face = nullptr;
  deleteAtlas();
}

int KTTFont::getLineHeight() {
  if (!m_face || !ftFace(m_face)->size) return 0;
  return static_cast<int>(ftFace(m_face)->size->metrics.height >> 6);
}

void KTTFont::setPixelHeight(int pixels) {
  if (!m_face) return;
  int before = getLineHeight();
  SizeMark mark = sizeMark(m_face);
  // A size that could not be set for want of memory leaves the face
  // unusable: it is closed, so that nothing is drawn or measured at a size
  // not asked for.
  watchMemory();
  if (ranOut(FT_Set_Pixel_Sizes(ftFace(m_face), 0, static_cast<FT_UInt>(pixels < 0 ? 0 : pixels)))) {
    kengine::core::logRefusedLoad("font size", "", "no memory");
    closeFace();
    return;
  }
  if (!(sizeMark(m_face) == mark)) forgetAdvances();
  if (getLineHeight() != before) {
    deleteAtlas();
  }
}

void KTTFont::setPointHeight(int points) {
  if (!m_face) return;
  int before = getLineHeight();
  SizeMark mark = sizeMark(m_face);
  watchMemory();
  if (ranOut(FT_Set_Char_Size(ftFace(m_face), 0, static_cast<FT_F26Dot6>(points) * 64, 96, 96))) {
    kengine::core::logRefusedLoad("font size", "", "no memory");
    closeFace();
    return;
  }
  if (!(sizeMark(m_face) == mark)) forgetAdvances();
  if (getLineHeight() != before) {
    deleteAtlas();
  }
}

void KTTFont::forgetAdvances() { std::fill(std::begin(m_advances), std::end(m_advances), kUnknown); }

void KTTFont::deleteAtlas() {
  delete m_atlas;
  m_atlas = nullptr;
  m_atlasPixels.clear();
  m_atlasPixels.shrink_to_fit();
}

void KTTFont::buildAtlas() {
  if (!m_face) return;
  deleteAtlas();
  // Memory that runs out at any step leaves no atlas (and no glyph records)
  // rather than one with glyphs missing.
  bool complete = false;
  watchMemory();
  try {
    complete = renderAtlas() && !ranOut(0);
  } catch (const std::bad_alloc &) {
  }
  if (complete) return;
  deleteAtlas();
  std::memset(m_glyphs, 0, sizeof(m_glyphs));
  kengine::core::logRefusedLoad("font atlas", "", "no memory");
}

bool KTTFont::renderAtlas() {
  if (getLineHeight() == 0) {
    if (ranOut(FT_Set_Char_Size(ftFace(m_face), 0, 768, 96, 96))) return false;
    forgetAdvances();
  }
  // No atlas of this line height fits a texture.
  if (getLineHeight() > kengine::imagekit::MAX_SIDE) return true;
  int ascender = static_cast<int>(ftFace(m_face)->size->metrics.ascender >> 6);
  int limit = getLineHeight() < 20 ? 256 : 512;

  std::memset(m_glyphs, 0, sizeof(m_glyphs));
  int x = 0, y = 0, tallest = 0, widest = 0;
  for (int code = 32; code <= 255; code++) {
    FT_Error error = FT_Load_Char(ftFace(m_face), static_cast<FT_ULong>(code), FT_LOAD_RENDER);
    if (ranOut(error)) return false;
    if (error != 0) continue;  // a glyph the font cannot give stays empty
    FT_GlyphSlot slot = ftFace(m_face)->glyph;
    int w = static_cast<int>(slot->bitmap.width), h = static_cast<int>(slot->bitmap.rows);
    if (x + w > limit) {
      widest = std::max(widest, x);
      x = 0;
      y = y + tallest + 2;
    }
    GlyphInfo &g = m_glyphs[code - 32];
    g.atlasX = static_cast<float>(x);
    g.atlasY = static_cast<float>(y);
    g.width = static_cast<float>(w);
    g.height = static_cast<float>(h);
    g.bearingX = slot->bitmap_left;
    g.topOffset = ascender - slot->bitmap_top;
    g.advance = static_cast<int>(slot->advance.x >> 6);
    tallest = std::max(tallest, h);
    x = x + w + 2;
    if (y + tallest > kengine::imagekit::MAX_SIDE) {  // beyond any texture: no atlas
      std::memset(m_glyphs, 0, sizeof(m_glyphs));
      return true;
    }
  }
  widest = std::max(widest, x);
  int atlasW = widest, atlasH = y + tallest;

  std::vector<uint32_t> &pixels = m_atlasPixels;
  pixels.assign(static_cast<size_t>(atlasW) * static_cast<size_t>(atlasH), 0);
  std::vector<unsigned char> coverage;
  for (int code = 32; code <= 255; code++) {
    FT_Error error = FT_Load_Char(ftFace(m_face), static_cast<FT_ULong>(code), FT_LOAD_RENDER);
    if (ranOut(error)) return false;
    if (error != 0) continue;
    const GlyphInfo &g = m_glyphs[code - 32];
    if (!coverageOf(ftFace(m_face)->glyph->bitmap, coverage)) return false;
    int w = static_cast<int>(ftFace(m_face)->glyph->bitmap.width),
        h = static_cast<int>(ftFace(m_face)->glyph->bitmap.rows);
    // The second rendering matches the first; never write outside the atlas all the same.
    int gx = static_cast<int>(g.atlasX), gy = static_cast<int>(g.atlasY);
    int cols = std::min(w, atlasW - gx), rows = std::min(h, atlasH - gy);
    for (int r = 0; r < rows; r++)
      for (int c = 0; c < cols; c++) {
        uint32_t a = coverage[static_cast<size_t>(r) * static_cast<size_t>(w) + static_cast<size_t>(c)];
        // Bytes in memory: red, green, blue, alpha.
        unsigned char *p = reinterpret_cast<unsigned char *>(
            &pixels[static_cast<size_t>(gy + r) * static_cast<size_t>(atlasW) + static_cast<size_t>(gx + c)]);
        p[0] = p[1] = p[2] = 255;
        p[3] = static_cast<unsigned char>(a);
      }
  }

  delete m_atlas;
  m_atlas = kengine::graphics::newPicture();
  if (!m_atlas) return false;
  m_atlas->setSmoothFiltering(true);
  m_atlas->originMarker = 1;
  bool made = m_atlas->createFromPixels(pixels.empty() ? nullptr : pixels.data(), atlasW, atlasH, true);
  m_atlas->setSmoothFiltering(true);
  // An atlas that could not be made (no device yet, or no memory) counts as
  // lost content, so the next draw builds it again.
  m_atlas->originMarker = made || pixels.empty() ? 1 : 2;
  return true;
}

void KTTFont::setColor(float r, float g, float b, float a) {
  m_colorR = r;
  m_colorG = g;
  m_colorB = b;
  if (!m_atlas) buildAtlas();
  if (m_atlas) m_atlas->setColor(r, g, b, a);
}

void KTTFont::blitGlyph(const GlyphInfo &g, int x, int y) {
  m_atlas->blitRegionAlphaRotoZoom(g.atlasX, g.atlasY, g.atlasX + g.width, g.atlasY + g.height,
                                   static_cast<short>(x + g.bearingX), static_cast<short>(y + g.topOffset), 0, 1.0f,
                                   m_drawOpacity, false, false, 0, 0);
}

void KTTFont::drawText(const char *text, int x, int y, int spacing) {
  if (!m_face || !text) return;
  if (!m_atlas) buildAtlas();
  // Owner-built content lost with a device change: build it again.
  if (m_atlas && m_atlas->originMarker == 2) buildAtlas();
  if (!m_atlas) return;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
    if (*p < 32) continue;
    const GlyphInfo &g = m_glyphs[*p - 32];
    blitGlyph(g, x, y);
    x = x + g.advance + spacing;
  }
}

void KTTFont::drawTextRightAligned(const char *text, int xRight, int y, int spacing) {
  if (!m_face || !text) return;
  if (!m_atlas) buildAtlas();
  // Lost content is rebuilt here too, or right-aligned text would stay
  // invisible after a device change.
  if (m_atlas && m_atlas->originMarker == 2) buildAtlas();
  if (!m_atlas) return;
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
  size_t length = std::strlen(text);
  int x = xRight;
  for (size_t i = length; i-- > 0;) {
    if (bytes[i] < 32) continue;
    const GlyphInfo &g = m_glyphs[bytes[i] - 32];
    x = x - g.advance;
    if (i != length - 1) x = x - spacing;
    blitGlyph(g, x, y);
  }
}

void KTTFont::drawTextCentered(const char *text, int xLeft, int xRight, int y, int spacing) {
  if (!text) return;
  int width = measureTextWidth(text, spacing);
  drawText(text, xLeft + (xRight - xLeft - width) / 2, y, spacing);
}

int KTTFont::measureTextWidth(const char *text, int spacing) {
  if (!m_face || !text) return 0;
  int total = 0;
  for (const char *p = text; *p; p++) {
    int &advance = m_advances[static_cast<unsigned char>(*p)];
    if (advance == kUnknown) {
      // The byte as a signed character code: bytes 128..255 name no
      // character and so measure the font's glyph 0.
      FT_ULong code = static_cast<FT_ULong>(static_cast<long>(static_cast<signed char>(*p)));
      watchMemory();
      FT_Error error = FT_Load_Char(ftFace(m_face), code, FT_LOAD_RENDER);
      // Not known when memory ran out: asked again next time, never kept as "no glyph".
      if (ranOut(error)) continue;
      advance = error != 0 ? kNoGlyph : static_cast<int>(ftFace(m_face)->glyph->advance.x >> 6);
    }
    if (advance != kNoGlyph) total += advance + spacing;
  }
  return total;
}
