// KGraphic: a picture held as one square power-of-two texture of the active
// renderer and drawn in screen coordinates (origin top-left, y down).
// Abstract; KGraphicGL (OpenGL) and KGraphicDX (software device) implement
// it. Obtain one from newGraphic() or newGraphicFromFile().
#pragma once

#include <cstdint>

#include "KEngineExport.h"

// Per-pixel filter of captureBackBuffer: (x, y, channel 1, channel 2, channel 3).
typedef void (*KGrabFilter)(int x, int y, int32_t *c1, int32_t *c2, int32_t *c3);

class KENGINE_API KGraphic {
 public:
  // Who can rebuild the content: 0 the picture (file), 1 its owner,
  // 2 owner-built content that was lost and must be rebuilt.
  unsigned char originMarker = 0;

  // A picture owns its texture: it is never copied.
  KGraphic(const KGraphic &) = delete;
  KGraphic &operator=(const KGraphic &) = delete;

  // The order of these operations is part of the interface.
  virtual ~KGraphic() {}
  virtual bool loadImageFromMemory(const char *fileName, const unsigned char *data, int size, bool trueColor,
                                   bool hasAlpha) = 0;
  virtual bool loadImageWithMask(const char *fileName, const char *maskFileName, bool trueColor) = 0;
  virtual bool loadImage(const char *fileName, bool trueColor, bool hasAlpha) = 0;
  virtual void releaseImage() = 0;
  virtual float getWidth() { return m_width; }
  virtual float getHeight() { return m_height; }
  virtual void setSmoothFiltering(bool smooth) = 0;
  virtual void fillRect(float x1, float y1, float x2, float y2, float r, float g, float b, float a);
  virtual void drawLine(float x1, float y1, float x2, float y2, float r, float g, float b, float a);
  virtual void drawPixel(float x, float y, float r, float g, float b, float a);
  virtual void blitRegion(float sx1, float sy1, float sx2, float sy2, short dx, short dy, bool flipX, bool flipY);
  virtual void blitRegionRotoZoom(float sx1, float sy1, float sx2, float sy2, short dx, short dy, float angle,
                                  float zoom, bool flipX, bool flipY);
  virtual void blitRegionAlpha(float sx1, float sy1, float sx2, float sy2, short dx, short dy, bool flipX, bool flipY);
  virtual void blitRegionAlphaRotoZoom(float sx1, float sy1, float sx2, float sy2, short dx, short dy, float angle,
                                       float zoom, float alpha, bool flipX, bool flipY, float pivotX, float pivotY);
  virtual void blitRegionF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX, bool flipY);
  virtual void blitRegionRotoZoomF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle,
                                   float zoom, bool flipX, bool flipY);
  virtual void blitRegionAlphaF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX, bool flipY);
  virtual void blitRegionAlphaRotoZoomF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle,
                                        float zoom, float alpha, bool flipX, bool flipY, float pivotX, float pivotY);
  virtual void blitTextureRotated(short x, short y, short width, short height, float texExtent, float angle);
  virtual void blitFourCorners(float u1, float v1, float u2, float v2, float u3, float v3, float u4, float v4, float x1,
                               float y1, float x2, float y2, float x3, float y3, float x4, float y4);
  virtual void setBlendMode(int mode);
  virtual void stretchRegionAlpha(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                  float dy2, float alpha, float angle, bool flipX, bool flipY, float pivotX,
                                  float pivotY);
  virtual bool captureBackBuffer(KGrabFilter filter) = 0;
  virtual bool captureFrontBuffer() = 0;
  virtual void setColorKey(bool enabled, unsigned char r, unsigned char g, unsigned char b);
  virtual void setTextureWrap(bool repeat) { m_wrap = repeat; }
  virtual void setColor(float r, float g, float b, float a);
  // Builds the texture from the caller's array of width x height words (bytes
  // red, green, blue, alpha). The array is the caller's writable one: with
  // the colour key on, OpenGL zeroes its keyed words in place, and keeps its
  // address for updateFromPixels, so it must outlive those calls.
  virtual bool createFromPixels(uint32_t *pixels, int width, int height, bool trueColor) = 0;
  virtual void updateFromPixels() = 0;
  virtual void bindForMesh() = 0;

  // Read-only views of the drawing state, for renderers and tests.
  int getBlendMode() const { return m_blendMode; }
  bool isColorModulated() const { return m_colorOn; }
  float getTextureSide() const { return m_textureSide; }

 protected:
  KGraphic() = default;

  // The drawing operations above are worked out once, by the picture front
  // end, into textured quads and untextured shapes; a renderer's pictures
  // draw those and implement no drawing operation of their own. The types
  // are engine-internal.
  struct Quad;
  struct Shape;
  struct Conventions;
  virtual void drawQuad(const Quad &quad) = 0;
  virtual void drawShape(const Shape &shape) = 0;

  // How this renderer's pictures differ from the other's; set by each
  // renderer's constructor.
  const Conventions *m_conventions = nullptr;
  float m_width = 0, m_height = 0;
  float m_textureSide = 0;
  // The texture's size in texels, which texture coordinates divide by.
  float m_texWidth = 0, m_texHeight = 0;
  // Colour key: pixels of exactly this RGB become transparent when content is built.
  bool m_keyOn = false;
  unsigned char m_keyR = 0, m_keyG = 0, m_keyB = 0;
  // Colour modulation of the blended blits.
  bool m_colorOn = false;
  float m_colorR = 1, m_colorG = 1, m_colorB = 1, m_colorA = 1;
  int m_blendMode = 1;    // 0..3, see setBlendMode
  bool m_wrap = false;    // repeat instead of clamp
  bool m_smooth = false;  // bilinear instead of nearest

 private:
  struct Request;
  struct FrontEnd;
};
