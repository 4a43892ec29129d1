// KGraphicDX: the picture of the DirectX renderer, drawn by the engine's
// software Direct3D-7-style device. Each picture owns one texture surface,
// filled on the CPU and drawn as lit-vertex quads. Needs the DirectX window,
// which hands over its device with setDirectXDevice and releases and rebuilds
// every picture's surface around a device change.
#pragma once

#include <memory>
#include <string>

#include "KEngineExport.h"
#include "KGraphic.h"

class KENGINE_API KGraphicDX : public KGraphic {
 public:
  KGraphicDX();
  ~KGraphicDX() override;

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

  // Engine-wide state of the DirectX pictures: the screen size.
  static int screenWidth, screenHeight;
  // What all DirectX pictures share (the device the window hands over, the
  // bound texture, the list of pictures) and the picture's own texture
  // surface; engine-internal, defined inside the engine.
  struct Shared;
  struct Texture;

  const std::string &getFileName() const { return m_fileName; }
  float getTextureWidth() const { return m_texWidth; }
  float getTextureHeight() const { return m_texHeight; }

 private:
  bool load(const char *fileName, const char *maskFileName, const unsigned char *data, int size, bool trueColor,
            bool hasAlpha, bool fromMemory);
  void restoreSurface();
  // Makes the picture's surface a managed texture surface of the given size and format.
  bool createTextureSurface(int width, int height, int pixelFormat);
  bool bind();
  void applyAddressAndFilter();  // stage 0 addressing and filtering
  void applyTextureStates();     // the above plus the blend factors
  void drawQuad(int sx1, int sy1, int sx2, int sy2, float dx, float dy, bool flipX, bool flipY);
  void drawQuadF(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2);
  uint32_t diffuse() const;
  void opaqueRotoZoom(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle, float zoom,
                      bool flipX, bool flipY, bool integer);
  void alphaRotoZoom(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle, float zoom,
                     float alpha, bool flipX, bool flipY, float pivotX, float pivotY, bool integer);
  void untextured(uint32_t type, const void *vertices, int count, uint32_t color);

  std::string m_fileName;
  std::unique_ptr<Texture> m_texture;
  float m_alphaMultiplier = 1.0f;
  bool m_loadTrueColor = false, m_loadHasAlpha = false;
  float m_texWidth = 0, m_texHeight = 0;
};
