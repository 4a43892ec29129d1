// KGameWindowDX: the game window on the engine's software Direct3D-7-style
// device (DirectDraw-style surfaces, a CPU rasteriser), presented through
// the platform's SDL window and paced to a steady 60 Hz. Runs on any machine,
// with or without OpenGL. Hands its device to the DirectX pictures and
// meshes. Made by newGameWindow(K_DIRECTX, ...).
#pragma once

#include <cstdint>
#include <memory>

#include "KGameWindow.h"

namespace kengine::platform {
struct DisplayMode;
}
namespace kengine::softdevice {
class DirectDraw;
class Device;
class Surface;
}  // namespace kengine::softdevice

class KGameWindowDX : public KGameWindow {
 public:
  KGameWindowDX();
  explicit KGameWindowDX(bool wantDepthBuffer);
  ~KGameWindowDX() override;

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

  // The packed clear colour (A, R, G, B from the top byte down).
  uint32_t getClearColor() const { return m_clearColor; }
  uint32_t getFrameTimeMs() const { return m_frameTimeMs; }
  float getBrightness() const { return m_brightness; }
  bool isFullScreen() const { return m_fullScreen; }
  // The device objects, for the tests and the benchmark.
  kengine::softdevice::DirectDraw *getDirectDraw() const { return m_directDraw; }
  kengine::softdevice::Device *getDevice() const { return m_device; }
  kengine::softdevice::Surface *getBackBuffer() const { return m_backBuffer; }
  kengine::softdevice::Surface *getPrimarySurface() const { return m_primarySurface; }
  kengine::softdevice::Surface *getDepthBuffer() const { return m_depthBuffer; }

  // The window class name (a label here).
  static const char *const CLASS_NAME;

 private:
  static intptr_t windowProcedure(KPlatformWindow *window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  bool setDisplayMode(short width, short height, short depth);
  bool createDisplay();
  bool getDirectDrawObjects();
  void releaseSurfaces();
  bool createSurfacesWindowed();
  bool createSurfacesFullScreen();
  bool createDepthBuffer();
  bool createDevice();
  void releaseDevice();
  void clearSurface(kengine::softdevice::Surface *surface);
  void releaseDirectX();
  void drawVeil();

  std::unique_ptr<kengine::platform::DisplayMode> m_savedDisplayMode;
  bool m_softwareCursor = false;
  KWindowHandle m_windowHandle = nullptr;
  kengine::softdevice::DirectDraw *m_directDraw = nullptr;
  kengine::softdevice::Surface *m_primarySurface = nullptr;
  kengine::softdevice::Surface *m_backBuffer = nullptr;  // windowed: own; full screen: the flip chain's
  kengine::softdevice::Surface *m_depthBuffer = nullptr;
  kengine::softdevice::Device *m_device = nullptr;
  uint32_t m_clearColor = 0;
  KMessageHook m_messageHook = nullptr;
  KEventCallback m_eventCallback = nullptr;
  uint32_t m_frameTimeMs = 0;
  bool m_wantDepthBuffer = false;
  float m_brightness = 1.0f;
  bool m_fullScreen = false;
  short m_width = 0, m_height = 0, m_depth = 0;
  bool m_quitRequested = false;

  static uint32_t s_lastFrameTime;
  static uint32_t s_screenshotCounter;
};
