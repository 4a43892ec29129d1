/// \file
/// KGraphicDX: the picture of the DirectX renderer, drawn by the engine's
/// software Direct3D-7-style device. Each picture owns one texture surface,
/// filled on the CPU and drawn as lit-vertex quads. Needs the DirectX window,
/// which hands over its device and releases and rebuilds every picture's
/// surface around a device change.
#pragma once

#include <memory>
#include <string>

#include "KEngineExport.h"
#include "KGraphic.h"

/// The software device's picture. Programs get it as a KGraphic from
/// newGraphic() (also before any window: K_DIRECTX is the factory's first
/// renderer).
///
/// A full-screen switch of the window makes every picture anew: pictures
/// loaded from files or memory load again by themselves; pictures built by
/// their owner (createFromPixels) read originMarker 2 and must be built
/// again. Pictures loaded from files use the smallest texture side that
/// holds them (at least 1); the opaque blits are tinted by setColor too.
class KENGINE_API KGraphicDX : public KGraphic {
 public:
  /// An empty picture; it joins the list of pictures the window rebuilds.
  KGraphicDX();
  /// Releases the surface and leaves the list.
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

  static int screenWidth;   ///< The screen's width the DirectX window handed over, in pixels.
  static int screenHeight;  ///< The screen's height.
  // What all DirectX pictures share (the device the window hands over, the
  // bound texture, the list of pictures) and the picture's own texture
  // surface; engine-internal, defined inside the engine.
  struct Shared;
  struct Texture;

  /// The name the picture was last loaded from ("" for none).
  const std::string &getFileName() const { return m_fileName; }
  /// The texture surface's width in texels.
  float getTextureWidth() const { return m_texWidth; }
  /// The texture surface's height in texels.
  float getTextureHeight() const { return m_texHeight; }

 protected:
  void drawQuad(const Quad &quad) override;
  void drawShape(const Shape &shape) override;

 private:
  bool load(const char *fileName, const char *maskFileName, const unsigned char *data, int size, bool trueColor,
            bool hasAlpha, bool fromMemory);
  bool loadSteps(const char *fileName, const char *maskFileName, const unsigned char *data, int size, bool trueColor,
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
