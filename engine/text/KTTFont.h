/// \file
/// KTTFont: single-line text in a TrueType font, drawn on the game window.
/// Renders the glyphs of character codes 32 to 255 once per size into one
/// atlas picture and draws a text as one blit per character. Renderer-
/// neutral: the atlas is a KGraphic for the renderer in use. Depends on
/// FreeType 2.
#pragma once

#include <cstdint>
#include <vector>

#include "KEngineExport.h"

class KGraphic;

/// A TrueType font at one size, drawing single lines of text.
///
/// Texts are NUL-terminated strings of ISO 8859-1 (Latin-1) bytes, one
/// character per byte; bytes below 32 are skipped. Positions are in the
/// frame's pixels, y being the top of the text line. Make the font after
/// the window (its atlas is a picture of the window's renderer) and delete
/// it before the window. A font file that cannot be opened leaves an object
/// whose calls are all harmless: nothing is drawn, widths and the line
/// height are 0.
/// \code
/// KTTFont font("fonts/DejaVuSans.ttf");
/// font.setPixelHeight(32);
/// font.setColor(1, 0.8f, 0.2f, 1);  // after the size: a new size makes a new atlas
/// font.drawText("Score: 120", 20, 10, 0);
/// font.drawTextCentered("Game over", 0, 800, 280, 2);
/// \endcode
class KENGINE_API KTTFont {
 public:
  /// Where a glyph lies in the atlas and how it is placed; all zero when its
  /// glyph failed to load.
  struct GlyphInfo {
    float atlasX;   ///< Left of the glyph's rectangle in the atlas, pixels.
    float atlasY;   ///< Top of the glyph's rectangle in the atlas, pixels.
    float width;    ///< Bitmap width in pixels.
    float height;   ///< Bitmap height in pixels.
    int bearingX;   ///< Bitmap left of the pen position, pixels.
    int topOffset;  ///< Bitmap top below the top of the line, pixels.
    int advance;    ///< Pen advance, whole pixels.
  };

  /// Opens face 0 of the font file at 14 pixels. Check getLineHeight() to
  /// see whether the file opened (0 when not).
  explicit KTTFont(const char *fontFile);
  /// Deletes the atlas and closes the face.
  virtual ~KTTFont();
  /// A font owns its face and atlas: it is never copied.
  KTTFont(const KTTFont &) = delete;
  /// Not assignable, for the same reason.
  KTTFont &operator=(const KTTFont &) = delete;

  /// Closes the current face and opens face 0 of the file, read whole
  /// through the file layer (archives first). On failure (no such file, a
  /// read error, not a font, no memory) the object has no face, every call
  /// is harmless, and the reason goes to the engine's log (see KLogger). The
  /// size must be set again afterwards; a size that cannot be set for want
  /// of memory also leaves the font without a face.
  void openFontFile(const char *fontFile);
  /// Sets the size in pixels (the font's em height). The atlas is made again
  /// when the line height changes, without colour: call setColor afterwards.
  void setPixelHeight(int pixels);
  /// Sets the size in points at 96 dpi (12 points are 16 pixels), likewise.
  void setPointHeight(int points);
  /// The line height of the current size in pixels; 0 without a face.
  int getLineHeight();
  /// Sets the text's colour and opacity, 0 to 1 each (the atlas's colour
  /// modulation; 1, 1, 1, 1 is white). Builds the atlas when there is none.
  void setColor(float r, float g, float b, float a);
  /// Draws the text with its pen starting at x.
  /// \param text the characters; null draws nothing.
  /// \param x the pen's start, pixels.
  /// \param y the top of the text line, pixels.
  /// \param spacing extra pixels after each character (negative tightens).
  void drawText(const char *text, int x, int y, int spacing);
  /// Draws the text so that its last glyph's advance ends at xRight; the
  /// spacing goes only between characters.
  void drawTextRightAligned(const char *text, int xRight, int y, int spacing);
  /// Centres the measured text between xLeft and xRight (a text wider than
  /// the span starts left of xLeft), then draws it as drawText does.
  void drawTextCentered(const char *text, int xLeft, int xRight, int y, int spacing);
  /// The text's width in pixels as drawTextCentered uses it: every
  /// character's advance plus the spacing, the spacing after the last one
  /// included. Renders each character through FreeType on every call; bytes
  /// 128 to 255 are measured as the font's missing-glyph box.
  /// \return the width; 0 for an empty text or without a face.
  int measureTextWidth(const char *text, int spacing);
  /// Renders glyphs 32 to 255 at the current size and makes the atlas
  /// picture. The draws and setColor call it when needed; it drops the
  /// colour set before.
  void buildAtlas();

  /// The open font face: an opaque handle of the font library.
  struct Face;

  /// The atlas picture, owned by the font; null until built.
  KGraphic *getAtlas() const { return m_atlas; }
  /// The glyph record of a character code (codes below 32 give the space's).
  const GlyphInfo &getGlyph(unsigned char code) const { return m_glyphs[code < 32 ? 0 : code - 32]; }

 private:
  void blitGlyph(const GlyphInfo &glyph, int x, int y);
  void deleteAtlas();
  void forgetAdvances();
  // Closes the face (and drops the atlas made from it).
  void closeFace();
  // The steps of buildAtlas; false when memory ran out.
  bool renderAtlas();

  KGraphic *m_atlas = nullptr;
  // The array the atlas was made from, kept as long as the atlas: an OpenGL
  // picture keeps its address for updateFromPixels.
  std::vector<uint32_t> m_atlasPixels;
  Face *m_face = nullptr;
  float m_colorR = 1, m_colorG = 1, m_colorB = 1;
  float m_drawOpacity = 1;
  GlyphInfo m_glyphs[224];
  // What measureTextWidth found for each byte at the current size: its
  // advance, kNoGlyph when FreeType had no glyph, kUnknown before the first
  // look (measuring renders the glyph, which costs far more than drawing it).
  static constexpr int kUnknown = -1, kNoGlyph = -2;
  int m_advances[256];
};
