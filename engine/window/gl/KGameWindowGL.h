/// \file
/// KGameWindowGL: the game window on OpenGL (a 2.1 compatibility context
/// through the platform layer): the 2D view, the per-frame present with the
/// brightness veil, frame cap and background wait, window messages as engine
/// events, full-screen switching. Made by newGameWindow(K_OPENGL, ...).
#pragma once

#include <cstdint>

#include "KEngineExport.h"
#include "KGameWindowBase.h"

/// The game window on OpenGL. Programs get it as a KGameWindow from
/// newGameWindow(K_OPENGL, ...).
///
/// It swaps with the vertical blank where the driver lets the swap interval
/// be set (hasSwapControl); a frame drawn while the window is scaled goes to
/// an off-screen frame of its own size first, scaled into the window at each
/// swap. Pictures (KGraphicGL) and meshes (KMesh3DGL) draw on its context.
class KENGINE_API KGameWindowGL : public KGameWindowBase {
 public:
  /// A window without a depth buffer, not yet open.
  KGameWindowGL();
  /// A window, not yet open; wantDepthBuffer asks for a 16-bit depth buffer.
  explicit KGameWindowGL(bool wantDepthBuffer);
  /// Deletes the software cursor's picture, shows the system cursor, deletes
  /// the context and the window, gives back a display mode it changed.
  ~KGameWindowGL() override;

  void resetView() override;
  void setView(float offsetX, float offsetY, float angleDegrees, float zoom, bool clear) override;
  void setClearColor(float r, float g, float b, float a) override;
  bool openWindow(short width, short height, short depth, bool windowed, const char *title) override;
  void requestQuit() override;
  bool setFullScreen(bool fullScreen) override;
  void presentFrame(bool waitWhileInactive, bool resetViewAfter) override;
  void setFrameRateCap(int framesPerSecond) override;
  bool hasTextureRectangles() override;
  bool isAccelerated() override;
  void setTextureRectangles(bool available) override;
  void setBrightness(float brightness) override;
  bool saveScreenshot(const char *path, int format, int width, int height) override;

  /// Whether the driver lets the swap interval be set (then every swap
  /// waits for the vertical blank).
  bool hasSwapControl() const { return m_hasSwapControl; }

 private:
  static intptr_t windowProcedure(KPlatformWindow *window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  void onActivateApp(bool active);
  void drawVeil();
  // saveScreenshot's steps, for a format the image kit writes.
  bool writeScreenshot(const char *path, int kitFormat, int width, int height);
  // Shows the last presented frame again (a paint message in the background).
  void repaint();

  float m_clearColor[4] = {0, 0, 0, 0};
  bool m_hasContext = false;
  bool m_hasSwapControl = false;
  bool m_textureRectangles = false;
  bool m_accelerated = false;

  static uint32_t s_lastFrameTime;
  static uint32_t s_screenshotCounter;
};
