/// \file
/// KGameWindowDX: the game window on the engine's software Direct3D-7-style
/// device (DirectDraw-style surfaces, a CPU rasteriser), presented through
/// the platform's SDL window and paced to a steady 60 Hz. Runs on any
/// machine, with or without OpenGL. Hands its device to the DirectX pictures
/// and meshes. Made by newGameWindow(K_DIRECTX, ...).
#pragma once

#include <cstdint>
#include <memory>

#include "KEngineExport.h"
#include "KGameWindowBase.h"

/// The game window on the software device. Programs get it as a
/// KGameWindow from newGameWindow(K_DIRECTX, ...).
///
/// The device draws on every core (up to four), in horizontal bands, with
/// the same pixels as one thread. Presents wait for a steady 60 Hz tick, so
/// a game's per-frame amounts run at the same speed on every machine.
/// A depth buffer is made only for a windowed window; a full-screen switch
/// makes the device anew and rebuilds every picture (KGraphicDX) from its
/// file or marks it for its owner to rebuild.
class KENGINE_API KGameWindowDX : public KGameWindowBase {
 public:
  /// A window without a depth buffer, not yet open.
  KGameWindowDX();
  /// A window, not yet open; wantDepthBuffer asks for a 16-bit depth buffer
  /// (windowed only).
  explicit KGameWindowDX(bool wantDepthBuffer);
  /// Releases the device and its surfaces and destroys the window. The
  /// system cursor's visibility and the software cursor's picture are left
  /// as they are.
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

  /// The packed clear colour: A, R, G, B from the top byte down.
  uint32_t getClearColor() const { return m_clearColor; }
  /// The brightness as stored (negative values read 0).
  float getBrightness() const { return m_brightness; }
  /// The device objects (DirectDraw, surfaces, device); defined inside the
  /// engine, for its own code, tests and benchmarks.
  struct Devices;
  /// The device objects; of use only to code built with the engine's
  /// internal headers.
  Devices &devices() const { return *m_dx; }

  /// The window class name: a label on this platform.
  static const char *const CLASS_NAME;

 private:
  // saveScreenshot's steps, for a format the image kit writes, outside the scene.
  bool writeScreenshot(const char *path, int kitFormat, int width, int height);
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
