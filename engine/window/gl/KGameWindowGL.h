// KGameWindowGL: the game window on OpenGL (a 2.1 compatibility context
// through the platform layer): the 2D view, the per-frame present with the
// brightness veil, frame cap and background wait, window messages as engine
// events, full-screen switching. Made by newGameWindow(K_OPENGL, ...).
#pragma once

#include <cstdint>
#include <memory>

#include "KGameWindow.h"

namespace kengine::platform {
struct DisplayMode;
}

class KGameWindowGL : public KGameWindow {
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
  bool isForeground() override;
  void setWindowTitle(const char *title) override;
  void presentFrame(bool waitWhileInactive, bool resetViewAfter) override;
  void dispatchOneMessage() override;
  bool isQuitRequested() override;
  KWindowHandle getWindowHandle() override;
  void setFrameRateCap(int framesPerSecond) override;
  bool hasTextureRectangles() override;
  bool isAccelerated() override;
  void setTextureRectangles(bool available) override;
  void setBrightness(float brightness) override;
  int getWidth() override;
  int getHeight() override;
  void restoreWindow() override;
  void minimizeWindow() override;
  void setSoftwareCursor(bool enabled) override;
  bool saveScreenshot(const char *path, int format, int width, int height) override;
  void setMessageHook(KMessageHook hook) override;
  void setEventCallback(KEventCallback callback) override;

  // Minimum time between frames in milliseconds (0: no cap).
  uint32_t getFrameTimeMs() const { return m_frameTimeMs; }
  // Whether the driver lets the swap interval be set.
  bool hasSwapControl() const { return m_hasSwapControl; }
  bool isFullScreen() const { return m_fullScreen; }

 private:
  static intptr_t windowProcedure(KPlatformWindow *window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  bool setDisplayMode(short width, short height, short depth);
  void restoreDisplayMode();
  void onActivateApp(bool active);
  void drawVeil();

  float m_clearColor[4] = {0, 0, 0, 0};
  std::unique_ptr<kengine::platform::DisplayMode> m_savedDisplayMode;
  bool m_hasContext = false;
  KWindowHandle m_windowHandle = nullptr;
  KMessageHook m_messageHook = nullptr;
  KEventCallback m_eventCallback = nullptr;
  bool m_hasSwapControl = false;
  bool m_fullScreen = false;
  short m_width = 0, m_height = 0, m_depth = 0;
  uint32_t m_frameTimeMs = 0;
  bool m_textureRectangles = false;
  bool m_accelerated = false;
  bool m_wantDepthBuffer = false;
  float m_brightness = 1.0f;
  bool m_quitRequested = false;
  bool m_softwareCursor = false;

  static uint32_t s_lastFrameTime;
  static uint32_t s_screenshotCounter;
};
