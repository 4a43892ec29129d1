// KTTFont: single-line text in a TrueType font. Renders the glyphs of
// character codes 32 to 255 once per size into one atlas picture and draws a
// text as one blit per character. Renderer-neutral: the atlas is a KGraphic
// made for the renderer in use. Depends on FreeType 2.
#pragma once

#include <cstdint>
#include <vector>

#include "KEngineExport.h"

class KGraphic;

class KENGINE_API KTTFont {
 public:
  // Where a glyph lies in the atlas and how it is placed; all zero when its
  // glyph failed to load.
  struct GlyphInfo {
    float atlasX, atlasY;  // top-left corner in the atlas, pixels
    float width, height;   // bitmap size
    int bearingX;          // bitmap left of the pen position
    int topOffset;         // bitmap top below the top of the line
    int advance;           // pen advance, whole pixels
  };

  explicit KTTFont(const char *fontFile);
  virtual ~KTTFont();
  // A font owns its face and atlas: it is never copied.
  KTTFont(const KTTFont &) = delete;
  KTTFont &operator=(const KTTFont &) = delete;

  // Closes the current face and opens face 0 of the file; on failure the
  // object has no face and every call is harmless.
  void openFontFile(const char *fontFile);
  void setPixelHeight(int pixels);
  // Points at 96 dpi.
  void setPointHeight(int points);
  // Line height of the current size in pixels; 0 without a face.
  int getLineHeight();
  void setColor(float r, float g, float b, float a);
  // y is the top of the text line; spacing is added after each character.
  void drawText(const char *text, int x, int y, int spacing);
  // The last glyph's advance ends at xRight.
  void drawTextRightAligned(const char *text, int xRight, int y, int spacing);
  void drawTextCentered(const char *text, int xLeft, int xRight, int y, int spacing);
  int measureTextWidth(const char *text, int spacing);
  // Renders glyphs 32..255 and makes the atlas picture.
  void buildAtlas();

  // The open font face: an opaque handle of the font library.
  struct Face;

  // The atlas picture (null until built) and the glyph records, for inspection.
  KGraphic *getAtlas() const { return m_atlas; }
  const GlyphInfo &getGlyph(unsigned char code) const { return m_glyphs[code < 32 ? 0 : code - 32]; }

 private:
  void blitGlyph(const GlyphInfo &glyph, int x, int y);
  void deleteAtlas();

  KGraphic *m_atlas = nullptr;
  // The array the atlas was made from, kept as long as the atlas: an OpenGL
  // picture keeps its address for updateFromPixels.
  std::vector<uint32_t> m_atlasPixels;
  Face *m_face = nullptr;
  float m_colorR = 1, m_colorG = 1, m_colorB = 1;
  float m_drawOpacity = 1;
  GlyphInfo m_glyphs[224];
};
