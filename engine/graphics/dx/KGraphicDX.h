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

 protected:
  void drawQuad(const Quad &quad) override;
  void drawShape(const Shape &shape) override;

 private:
  bool load(const char *fileName, const char *maskFileName, const unsigned char *data, int size, bool trueColor,
            bool hasAlpha, bool fromMemory);
  void restoreSurface();
  // Makes the picture's surface a managed texture surface of the given size and format.
  bool createTextureSurface(int width, int height, int pixelFormat);
  bool bind();
  void applyAddressAndFilter();  // stage 0 addressing and filtering

  std::string m_fileName;
  std::unique_ptr<Texture> m_texture;
  bool m_loadTrueColor = false, m_loadHasAlpha = false;
};
