// KGameWindowDX: the game window on the engine's software Direct3D-7-style
// device (DirectDraw-style surfaces, a CPU rasteriser), presented through
// the platform's SDL window and paced to a steady 60 Hz. Runs on any machine,
// with or without OpenGL. Hands its device to the DirectX pictures and
// meshes. Made by newGameWindow(K_DIRECTX, ...).
#pragma once

#include <cstdint>
#include <memory>

#include "KEngineExport.h"
#include "KGameWindowBase.h"

class KENGINE_API KGameWindowDX : public KGameWindowBase {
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
  void presentFrame(bool waitWhileInactive, bool resetViewAfter) override;
  void setFrameRateCap(int framesPerSecond) override;
  bool hasTextureRectangles() override;
  bool isAccelerated() override;
  void setTextureRectangles(bool available) override;
  void setBrightness(float brightness) override;
  bool saveScreenshot(const char *path, int format, int width, int height) override;

  // The packed clear colour (A, R, G, B from the top byte down).
  uint32_t getClearColor() const { return m_clearColor; }
  float getBrightness() const { return m_brightness; }
  // The device objects (DirectDraw, surfaces, device), for the engine's own
  // code, its tests and benchmarks; defined inside the engine.
  struct Devices;
  Devices &devices() const { return *m_dx; }

  // The window class name (a label here).
  static const char *const CLASS_NAME;

 private:
  static intptr_t windowProcedure(KPlatformWindow *window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  bool createDisplay();
  bool getDirectDrawObjects();
  void releaseSurfaces();
  bool createSurfacesWindowed();
  bool createSurfacesFullScreen();
  bool createDepthBuffer();
  bool createDevice();
  void releaseDevice();
  void releaseDirectX();
  void drawVeil();

  std::unique_ptr<Devices> m_dx;
  uint32_t m_clearColor = 0;

  static uint32_t s_lastFrameTime;
  static uint32_t s_screenshotCounter;
};
