/// \file
/// KGraphicGL: the OpenGL picture. One square power-of-two 2D texture drawn
/// in immediate mode into the window's orthographic 2D view (compatibility
/// context). Needs the OpenGL window, which calls SetScreenSize when it
/// opens; pictures are decoded by the engine's image kit.
#pragma once

#include "KEngineExport.h"
#include "KGraphic.h"

/// The OpenGL picture. Programs get it as a KGraphic from newGraphic() after
/// newGameWindow(K_OPENGL, ...).
///
/// Its texture lives in the window's OpenGL context: make and draw it on the
/// window's thread, after openWindow. A picture made before the window set
/// the screen size shows a message box and draws nothing useful. Opaque
/// blits take the colour the previous OpenGL drawing left (not the tint).
class KENGINE_API KGraphicGL : public KGraphic {
 public:
  /// An empty picture.
  KGraphicGL();
  /// Deletes the texture.
  ~KGraphicGL() override;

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

  /// Called by the OpenGL window when it opens: the drawing area's size in
  /// pixels and its colour depth; enables 2D texturing and flat shading.
  static void SetScreenSize(short width, short height, short bitsPerPixel);

  static short screenWidth;         ///< The drawing area's width, as SetScreenSize set it.
  static short screenHeight;        ///< The drawing area's height.
  static short screenBitsPerPixel;  ///< The window's colour depth (kept for the record).
  /// The texture name a picture last bound, -1 for none. Code of a program
  /// that binds or disables textures itself between picture draws sets it
  /// to -1, so that the next picture binds its own again.
  static long boundTexture;

  /// The OpenGL texture name, 0 for none.
  unsigned int getTextureName() const { return m_texture; }

 protected:
  void drawQuad(const Quad &quad) override;
  void drawShape(const Shape &shape) override;

 private:
  // The texture build shared by the loaders (engine-internal).
  struct Builder;
  bool grab(bool backBuffer, KGrabFilter filter);
  // Generates, binds and fills a new texture from a P x P RGBA buffer; false
  // (and the picture's texture as it was) when the driver has no memory for it.
  bool uploadTexture(const unsigned char *pixels, int internalFormat);
  // The side of the square texture, which texture coordinates divide by.
  void setTextureSide(float side);
  void bind();

  unsigned int m_texture = 0;
  unsigned char *m_stagingPixels = nullptr;  // P x P RGBA while a build runs
  const uint32_t *m_keptArray = nullptr;     // the caller's array of createFromPixels
  int m_keptWidth = 0, m_keptHeight = 0;     // its size
};
