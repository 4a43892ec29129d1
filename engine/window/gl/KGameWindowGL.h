// KGameWindowGL: the game window on OpenGL (a 2.1 compatibility context
// through the platform layer): the 2D view, the per-frame present with the
// brightness veil, frame cap and background wait, window messages as engine
// events, full-screen switching. Made by newGameWindow(K_OPENGL, ...).
#pragma once

#include <cstdint>

#include "KEngineExport.h"
#include "KGameWindowBase.h"

class KENGINE_API KGameWindowGL : public KGameWindowBase {
 public:
  KGameWindowGL();
  explicit KGameWindowGL(bool wantDepthBuffer);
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

  // Whether the driver lets the swap interval be set.
  bool hasSwapControl() const { return m_hasSwapControl; }

 private:
  static intptr_t windowProcedure(KPlatformWindow *window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  void onActivateApp(bool active);
  void drawVeil();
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
