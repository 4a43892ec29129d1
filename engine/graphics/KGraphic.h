/// \file
/// KGraphic: a picture held as one square power-of-two texture of the active
/// renderer and drawn in screen coordinates (origin top-left, y down).
/// Abstract; KGraphicGL (OpenGL) and KGraphicDX (software device) implement
/// it. Obtain one from newGraphic() or newGraphicFromFile().
#pragma once

#include <cstdint>

#include "KEngineExport.h"

/// Per-pixel filter of KGraphic::captureBackBuffer: called for every pixel
/// with its position and its three colour channels, which it may change
/// (values are cut to 0..255 afterwards). On K_OPENGL the channels are red,
/// green, blue and y counts from the bottom row; on K_DIRECTX (32-bit frames)
/// they are blue, green, red and y counts from the top.
typedef void (*KGrabFilter)(int x, int y, int32_t *c1, int32_t *c2, int32_t *c3);

/// A picture: an image held as one texture of the renderer in use, drawn
/// whole or in part into the frame.
///
/// A picture is filled from an image file (PNG, JPEG, GIF, BMP, TGA, told
/// apart by their content), a file and a separate mask, bytes in memory, the
/// caller's pixels, or a copy of the frame; then it is drawn with blits, plain
/// or blended, mirrored, turned, zoomed, stretched and tinted. The same object
/// draws untextured rectangles, lines and points, which do not use its
/// texture: an empty picture from newGraphic() serves as a pen.
///
/// Positions are the frame's pixels, origin top-left, y down; source
/// rectangles are the picture's pixels from its top-left corner, (sx1, sy1)
/// to (sx2, sy2). Angles are degrees, counter-clockwise on screen; colours
/// and opacities are 0 to 1. Make pictures after the window and delete them
/// before it. Drawing an empty picture (a failed load) draws nothing. A load
/// that fails writes why (not found, format not recognised, damaged, too
/// large, read error, no memory) to the engine's log: see KLogger.
/// \code
/// KGraphic *sheet = newGraphic();
/// if (!sheet->loadImage("sprites.png", true, true)) return false;  // false: missing, damaged, too large
/// sheet->blitRegionAlpha(0, 0, 32, 32, 100, 80, false, false);      // the sheet's first 32 x 32 sprite
/// sheet->setColor(1, 0.5f, 0.5f, 1);                                // tinted from now on
/// sheet->blitRegionAlphaRotoZoom(32, 0, 64, 32, 200, 80, 45, 2.0f, 0.8f, false, false, 0, 0);
/// sheet->setColor(1, 1, 1, 1);                                      // tint off
/// KGraphic *pen = newGraphic();
/// pen->fillRect(10, 10, 110, 20, 0, 1, 0, 1);                       // a green bar
/// delete pen;
/// delete sheet;
/// \endcode
///
/// Where the renderers differ: the opaque blits (blitRegion and the other
/// non-Alpha ones) are tinted by setColor on K_DIRECTX and not on K_OPENGL;
/// K_DIRECTX's opaque turned blits zoom about their zoomed top-left corner;
/// fillRect blends with the picture's blend mode on K_DIRECTX and with
/// ordinary transparency (only when a < 1) on K_OPENGL; releaseImage keeps the
/// size on K_DIRECTX. Pictures of either renderer give the same pixels for
/// unturned blits at whole-pixel positions.
class KENGINE_API KGraphic {
 public:
  /// Who can rebuild the content: 0 the picture itself (it was loaded from a
  /// file), 1 its owner (built from memory; the owner sets 1), 2 owner-built
  /// content that was lost and must be rebuilt by the owner. On K_DIRECTX a
  /// full-screen switch makes every picture anew: files are loaded again, and
  /// 1 becomes 2.
  unsigned char originMarker = 0;

  /// A picture owns its texture: it is never copied.
  KGraphic(const KGraphic &) = delete;
  /// Not assignable, for the same reason.
  KGraphic &operator=(const KGraphic &) = delete;

  /// Releases the texture.
  virtual ~KGraphic() {}
  /// Loads an image held in memory (the format is told by its content; the
  /// name is only a hint). The caller keeps the bytes; K_DIRECTX keeps a copy
  /// to rebuild the picture after a full-screen switch.
  /// \param fileName a name for the image, used as a format hint.
  /// \param data the file's bytes.
  /// \param size the number of bytes.
  /// \param trueColor true for 8 bits per channel; false may store fewer
  ///   (K_DIRECTX: 16-bit texels).
  /// \param hasAlpha true keeps the image's alpha channel and makes
  ///   colour-keyed pixels transparent. false: K_OPENGL makes the picture
  ///   opaque; K_DIRECTX keeps both all the same unless trueColor is false.
  /// \return false for null or empty data, data that does not decode, a
  ///   picture larger than the renderer's texture limit or the decoded-picture
  ///   budget (KPictureBudget.h), or no memory; the picture is then empty.
  virtual bool loadImageFromMemory(const char *fileName, const unsigned char *data, int size, bool trueColor,
                                   bool hasAlpha) = 0;
  /// Loads the colour from one file and the alpha from a grey mask file of
  /// the same size (white opaque, black transparent).
  /// \param fileName the picture's file, through the file layer (archives first).
  /// \param maskFileName the mask's file; when no such file exists the
  ///   picture keeps its own alpha.
  /// \param trueColor true for 8 bits per channel.
  /// \return false when the picture's file cannot be read or decoded, the
  ///   mask file exists but does not decode, or the picture is too large; the
  ///   picture is then empty.
  virtual bool loadImageWithMask(const char *fileName, const char *maskFileName, bool trueColor) = 0;
  /// Loads an image file through the file layer (registered archives first,
  /// then the disk).
  /// \param fileName the file; its format is told by its content.
  /// \param trueColor true for 8 bits per channel; false may store fewer
  ///   (K_DIRECTX: 16-bit texels).
  /// \param hasAlpha true keeps the file's alpha channel and makes
  ///   colour-keyed pixels transparent. false: K_OPENGL makes the picture
  ///   opaque (keyed pixels too); K_DIRECTX keeps the file's alpha and makes
  ///   keyed pixels transparent all the same.
  /// \return false when the file cannot be found or read, does not decode, is
  ///   larger than the renderer's texture limit or the decoded-picture budget,
  ///   or memory runs out; the picture is then empty.
  virtual bool loadImage(const char *fileName, bool trueColor, bool hasAlpha) = 0;
  /// Releases the texture. The blend mode, colour, key, wrap and filter
  /// settings stay. getWidth and getHeight read 0 afterwards on K_OPENGL and
  /// keep the last size on K_DIRECTX.
  virtual void releaseImage() = 0;
  /// The picture's width in pixels; 0 while empty.
  virtual float getWidth() { return m_width; }
  /// The picture's height in pixels; 0 while empty.
  virtual float getHeight() { return m_height; }
  /// Bilinear filtering when true, nearest otherwise (the default) for zoomed,
  /// turned and stretched blits. K_OPENGL goes back to nearest whenever the
  /// picture is loaded or made again; K_DIRECTX keeps the setting.
  virtual void setSmoothFiltering(bool smooth) = 0;
  /// Fills the rectangle between two corners with a colour, untextured.
  /// \param x1 one corner's x, pixels.
  /// \param y1 one corner's y.
  /// \param x2 the other corner's x.
  /// \param y2 the other corner's y.
  /// \param r red, 0 to 1.
  /// \param g green.
  /// \param b blue.
  /// \param a opacity: K_OPENGL blends only when it is below 1; K_DIRECTX
  ///   always blends, with the picture's blend mode.
  virtual void fillRect(float x1, float y1, float x2, float y2, float r, float g, float b, float a);
  /// Draws a one-pixel line between two points in a colour, blended by its opacity, untextured.
  virtual void drawLine(float x1, float y1, float x2, float y2, float r, float g, float b, float a);
  /// Draws one pixel in a colour, blended by its opacity, untextured.
  virtual void drawPixel(float x, float y, float r, float g, float b, float a);
  /// Copies a rectangle of the picture to the frame, opaque, pixel for pixel.
  /// \param sx1 the source rectangle's left, picture pixels.
  /// \param sy1 its top.
  /// \param sx2 its right (exclusive).
  /// \param sy2 its bottom (exclusive).
  /// \param dx the destination's left, frame pixels.
  /// \param dy the destination's top.
  /// \param flipX mirrors left to right inside the destination.
  /// \param flipY mirrors top to bottom (both: half a turn).
  virtual void blitRegion(float sx1, float sy1, float sx2, float sy2, short dx, short dy, bool flipX, bool flipY);
  /// blitRegion turned by `angle` degrees (counter-clockwise) and scaled by
  /// `zoom` about the destination's centre; zoom 0 draws nothing. On K_DIRECTX
  /// the zoomed picture keeps its top-left corner at (dx, dy) and turns about
  /// its zoomed centre.
  virtual void blitRegionRotoZoom(float sx1, float sy1, float sx2, float sy2, short dx, short dy, float angle,
                                  float zoom, bool flipX, bool flipY);
  /// blitRegion blended: with the picture's alpha, its blend mode
  /// (setBlendMode) and its colour modulation (setColor).
  virtual void blitRegionAlpha(float sx1, float sy1, float sx2, float sy2, short dx, short dy, bool flipX, bool flipY);
  /// blitRegionAlpha turned and zoomed about the destination's centre moved by
  /// (pivotX, pivotY) pixels, at an extra opacity.
  /// \param sx1 the source rectangle's left, picture pixels.
  /// \param sy1 its top.
  /// \param sx2 its right.
  /// \param sy2 its bottom.
  /// \param dx the unturned, unzoomed destination's left, frame pixels.
  /// \param dy its top.
  /// \param angle degrees, counter-clockwise.
  /// \param zoom scale factor; 0 draws nothing.
  /// \param alpha opacity, multiplied with the colour's; 0 draws nothing.
  /// \param flipX mirrors left to right.
  /// \param flipY mirrors top to bottom.
  /// \param pivotX moves the point turned about to the right, pixels.
  /// \param pivotY moves it down.
  virtual void blitRegionAlphaRotoZoom(float sx1, float sy1, float sx2, float sy2, short dx, short dy, float angle,
                                       float zoom, float alpha, bool flipX, bool flipY, float pivotX, float pivotY);
  /// blitRegion at a position in fractions of a pixel.
  virtual void blitRegionF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX, bool flipY);
  /// blitRegionRotoZoom at a position in fractions of a pixel.
  virtual void blitRegionRotoZoomF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle,
                                   float zoom, bool flipX, bool flipY);
  /// blitRegionAlpha at a position in fractions of a pixel.
  virtual void blitRegionAlphaF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX, bool flipY);
  /// blitRegionAlphaRotoZoom at a position in fractions of a pixel.
  virtual void blitRegionAlphaRotoZoomF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle,
                                        float zoom, float alpha, bool flipX, bool flipY, float pivotX, float pivotY);
  /// Draws the texture's square from 0 to texExtent (in texture units: 1 is
  /// the whole texture, beyond repeats with setTextureWrap) into the box at (x,
  /// y) of width x height pixels, turned by `angle` degrees about the box's
  /// centre, opaque.
  virtual void blitTextureRotated(short x, short y, short width, short height, float texExtent, float angle);
  /// Maps the picture through four source points (picture pixels, u and v)
  /// onto four frame points, as one quad, blended: a free-form distortion.
  /// Corners go in order around the quad.
  virtual void blitFourCorners(float u1, float v1, float u2, float v2, float u3, float v3, float u4, float v4, float x1,
                               float y1, float x2, float y2, float x3, float y3, float x4, float y4);
  /// Chooses how the blended blits mix with the frame: 0 source by its alpha
  /// plus destination by its alpha; 1 ordinary transparency (the default);
  /// 2 premultiplied alpha; 3 the source's shape punched out of the
  /// destination. Other values change nothing.
  virtual void setBlendMode(int mode);
  /// Copies a rectangle of the picture stretched onto a destination rectangle,
  /// blended, optionally turned by `angle` degrees about the destination's
  /// centre moved by (pivotX, pivotY).
  virtual void stretchRegionAlpha(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                  float dy2, float alpha, float angle, bool flipX, bool flipY, float pivotX,
                                  float pivotY);
  /// Makes the picture a copy of the frame being drawn (the back buffer),
  /// through an optional filter per pixel (null for none).
  /// \return false without a window or when memory runs out.
  virtual bool captureBackBuffer(KGrabFilter filter) = 0;
  /// Makes the picture a copy of the frame last shown (K_DIRECTX: of the frame
  /// being drawn, as captureBackBuffer without a filter).
  /// \return false without a window or when memory runs out.
  virtual bool captureFrontBuffer() = 0;
  /// A colour that becomes fully transparent in content built afterwards
  /// (loads, createFromPixels, captures; on K_OPENGL loads only with
  /// hasAlpha); content already built is not changed.
  /// \param enabled true switches the key on.
  /// \param r the key's red, 0 to 255.
  /// \param g its green.
  /// \param b its blue.
  virtual void setColorKey(bool enabled, unsigned char r, unsigned char g, unsigned char b);
  /// true repeats the texture beyond its edges (blitTextureRotated, meshes); false clamps (the default).
  virtual void setTextureWrap(bool repeat) { m_wrap = repeat; }
  /// Tints the blended blits: the texture is multiplied by (r, g, b) and the
  /// opacity by a, each 0 to 1 (clamped). (1, 1, 1, 1) switches the tint off.
  virtual void setColor(float r, float g, float b, float a);
  /// Builds the texture from the caller's array.
  /// \param pixels width x height words, rows top first, each word's bytes in
  ///   memory red, green, blue, alpha. The array stays the caller's and must
  ///   outlive updateFromPixels calls: with the colour key on, its keyed words
  ///   are set to 0 in place, and K_OPENGL keeps its address.
  /// \param width the width in pixels, 1 or more.
  /// \param height the height in pixels, 1 or more.
  /// \param trueColor true for 8 bits per channel.
  /// \return false for a null array, a size below 1 or above the texture
  ///   limit, or when memory runs out; the picture stays as it was.
  virtual bool createFromPixels(uint32_t *pixels, int width, int height, bool trueColor) = 0;
  /// Uploads the array given to createFromPixels again (after the caller
  /// changed it). K_DIRECTX: does nothing; make the picture again instead.
  virtual void updateFromPixels() = 0;
  /// Makes the picture the texture of the mesh drawing that follows (KMesh3D uses it).
  virtual void bindForMesh() = 0;

  /// The blend mode set by setBlendMode, 0 to 3.
  int getBlendMode() const { return m_blendMode; }
  /// True while setColor tints the blended blits.
  bool isColorModulated() const { return m_colorOn; }
  /// The side of the square power-of-two texture holding the picture, in texels; 0 while empty.
  float getTextureSide() const { return m_textureSide; }

 protected:
  /// Made by the renderers' pictures only.
  KGraphic() = default;

  // The drawing operations above are worked out once, by the picture front
  // end, into textured quads and untextured shapes; a renderer's pictures
  // draw those and implement no drawing operation of their own. The types
  // are engine-internal.
  struct Quad;
  struct Shape;
  struct Conventions;
  /// Draws one textured quad the front end worked out (engine-internal).
  virtual void drawQuad(const Quad &quad) = 0;
  /// Draws one untextured shape the front end worked out (engine-internal).
  virtual void drawShape(const Shape &shape) = 0;

  /// How this renderer's pictures differ from the other's; set by each
  /// renderer's constructor (engine-internal).
  const Conventions *m_conventions = nullptr;
  float m_width = 0;         ///< The picture's width in pixels; 0 while empty.
  float m_height = 0;        ///< The picture's height in pixels; 0 while empty.
  float m_textureSide = 0;   ///< The square texture's side in texels.
  float m_texWidth = 0;      ///< The texture's width in texels, which texture coordinates divide by.
  float m_texHeight = 0;     ///< The texture's height in texels.
  bool m_keyOn = false;      ///< The colour key is on: pixels of exactly this RGB become transparent.
  unsigned char m_keyR = 0;  ///< The colour key's red.
  unsigned char m_keyG = 0;  ///< The colour key's green.
  unsigned char m_keyB = 0;  ///< The colour key's blue.
  bool m_colorOn = false;    ///< The blended blits are tinted.
  float m_colorR = 1;        ///< The tint's red, 0 to 1.
  float m_colorG = 1;        ///< The tint's green.
  float m_colorB = 1;        ///< The tint's blue.
  float m_colorA = 1;        ///< The tint's opacity.
  int m_blendMode = 1;       ///< 0..3, see setBlendMode.
  bool m_wrap = false;       ///< Repeat instead of clamp.
  bool m_smooth = false;     ///< Bilinear instead of nearest.

 private:
  struct Request;
  struct FrontEnd;
};
