// KGraphicGL: the OpenGL picture. One square power-of-two 2D texture drawn in
// immediate mode into the window's orthographic 2D view (compatibility
// context). Needs the OpenGL window, which calls SetScreenSize when it opens;
// pictures are decoded by the engine's image kit.
#pragma once

#include "KEngineExport.h"
#include "KGraphic.h"

class KENGINE_API KGraphicGL : public KGraphic {
 public:
  KGraphicGL();
  ~KGraphicGL() override;

  bool loadImageFromMemory(const char *fileName, const unsigned char *data, int size, bool trueColor,
                           bool hasAlpha) override;
  bool loadImageWithMask(const char *fileName, const char *maskFileName, bool trueColor) override;
  bool loadImage(const char *fileName, bool trueColor, bool hasAlpha) override;
  void releaseImage() override;
  void setSmoothFiltering(bool smooth) override;
  void fillRect(float x1, float y1, float x2, float y2, float r, float g, float b, float a) override;
  void drawLine(float x1, float y1, float x2, float y2, float r, float g, float b, float a) override;
  void drawPixel(float x, float y, float r, float g, float b, float a) override;
  void blitRegion(float sx1, float sy1, float sx2, float sy2, short dx, short dy, bool flipX, bool flipY) override;
  void blitRegionRotoZoom(float sx1, float sy1, float sx2, float sy2, short dx, short dy, float angle, float zoom,
                          bool flipX, bool flipY) override;
  void blitRegionAlpha(float sx1, float sy1, float sx2, float sy2, short dx, short dy, bool flipX, bool flipY) override;
  void blitRegionAlphaRotoZoom(float sx1, float sy1, float sx2, float sy2, short dx, short dy, float angle, float zoom,
                               float alpha, bool flipX, bool flipY, float pivotX, float pivotY) override;
  void blitRegionF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX, bool flipY) override;
  void blitRegionRotoZoomF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle, float zoom,
                           bool flipX, bool flipY) override;
  void blitRegionAlphaF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX,
                        bool flipY) override;
  void blitRegionAlphaRotoZoomF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle, float zoom,
                                float alpha, bool flipX, bool flipY, float pivotX, float pivotY) override;
  void blitTextureRotated(short x, short y, short width, short height, float texExtent, float angle) override;
  void blitFourCorners(float u1, float v1, float u2, float v2, float u3, float v3, float u4, float v4, float x1,
                       float y1, float x2, float y2, float x3, float y3, float x4, float y4) override;
  void stretchRegionAlpha(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2,
                          float alpha, float angle, bool flipX, bool flipY, float pivotX, float pivotY) override;
  bool captureBackBuffer(KGrabFilter filter) override;
  bool captureFrontBuffer() override;
  void setTextureWrap(bool repeat) override;
  bool createFromPixels(uint32_t *pixels, int width, int height, bool trueColor) override;
  void updateFromPixels() override;
  void bindForMesh() override;

  // Called by the OpenGL window when it opens: the drawing area's size and
  // colour depth; enables 2D texturing and flat shading.
  static void SetScreenSize(short width, short height, short bitsPerPixel);

  // Engine-wide drawing state shared by all OpenGL pictures.
  static short screenWidth, screenHeight, screenBitsPerPixel;
  // The texture name a picture last bound, -1 for none. Code outside the
  // pictures that binds or disables textures sets it to -1.
  static long boundTexture;

  // The OpenGL texture name, 0 for none.
  unsigned int getTextureName() const { return m_texture; }

 private:
  // The texture build shared by the loaders (engine-internal).
  struct Builder;
  bool grab(bool backBuffer, KGrabFilter filter);
  // Generates, binds and fills a new texture from a P x P RGBA buffer; false
  // (and the picture's texture as it was) when the driver has no memory for it.
  bool uploadTexture(const unsigned char *pixels, int internalFormat);
  void bind();
  void setBlendFactors();
  // A turn and zoom about a point, applied to a quad's corners before they
  // reach OpenGL (engine-internal).
  struct Turn;
  // The emitters draw in the colour rgba when one is given (inside the quad
  // when it is turned, before it otherwise; the current colour afterwards
  // either way), else in the current colour.
  void emitQuad(float sx1, float sy1, float sx2, float sy2, short x, short y, bool flipX, bool flipY,
                const Turn *turn = nullptr, const float *rgba = nullptr);
  void emitQuadF(float sx1, float sy1, float sx2, float sy2, float x, float y, bool flipX, bool flipY,
                 const Turn *turn = nullptr, const float *rgba = nullptr);
  void emitTwoCorners(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2, bool flipX,
                      bool flipY, const Turn *turn = nullptr, const float *rgba = nullptr);
  // The axis-aligned rectangle (x1, y1)-(x2, y2) with its texture corners
  // uv = {u1, v1, u2, v2}, turned when asked, as one quad.
  static void emitRect(const float uv[4], float x1, float y1, float x2, float y2, const Turn *turn,
                       const float *rgba = nullptr);
  // The colour of a blended blit at opacity alpha: the picture's colour
  // with its alpha scaled when modulation is on, else white.
  void blendColour(float alpha, float rgba[4]) const;
  // The texture region's corners in texture coordinates, flipped as asked.
  void regionTexCoords(float sx1, float sy1, float sx2, float sy2, bool flipX, bool flipY, float uv[4]) const;
  void rotoZoomOpaque(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle, float zoom,
                      bool flipX, bool flipY, bool integer);
  void rotoZoomAlpha(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle, float zoom,
                     float alpha, bool flipX, bool flipY, float pivotX, float pivotY, bool integer);

  unsigned int m_texture = 0;
  unsigned char *m_stagingPixels = nullptr;  // P x P RGBA while a build runs
  const uint32_t *m_keptArray = nullptr;     // the caller's array of createFromPixels
  int m_keptWidth = 0, m_keptHeight = 0;     // its size
};
