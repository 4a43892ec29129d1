// DirectDraw: the software device's stand-in for the DirectDraw 7 object. It
// creates surfaces, takes the cooperative level, sets and restores the
// display mode (full screen = a full-screen SDL window), shows the primary
// surface through the window, waits for the vertical blank (a steady 60 Hz
// tick) and creates the rendering device; only the software RGB device
// exists, the hardware device types fail.
#pragma once

#include <cstdio>
#include <vector>

#include "platform/softdevice/SoftTypes.h"

struct KPlatformWindow;

namespace kengine::softdevice {

class Surface;
class Device;

// No side of a surface, nor of a display mode, may exceed this.
constexpr int MAX_SURFACE_SIDE = 16384;

struct SurfaceDesc {
  int width = 0, height = 0;  // 0 for the primary surface: the window's size
  uint32_t caps = 0, caps2 = 0;
  bool hasFormat = false;  // otherwise the display's format (or D16 for a z-buffer)
  PixelFormat format = FORMAT_A8R8G8B8;
  int backBufferCount = 0;  // 1 for a flip chain
};

class DirectDraw {
 public:
  DirectDraw();
  ~DirectDraw();
  DirectDraw(const DirectDraw &) = delete;
  DirectDraw &operator=(const DirectDraw &) = delete;

  Result setCooperativeLevel(KPlatformWindow *window, uint32_t flags);
  uint32_t getCooperativeLevel() const { return m_coop; }
  KPlatformWindow *getWindow() const { return m_window; }
  // Full screen at width x height (16 or 32 bits); needs the exclusive level.
  Result setDisplayMode(int width, int height, int bitsPerPixel);
  Result restoreDisplayMode();
  int getDisplayBitsPerPixel() const { return m_displayBits; }
  PixelFormat getDisplayFormat() const;

  // RESULT_OUT_OF_MEMORY when the surface's memory cannot be had.
  Result createSurface(const SurfaceDesc &desc, Surface **surface);
  // The first depth format offered for a device type (16 bits, software devices only).
  bool findZBufferFormat(DeviceType type, PixelFormat *format) const;
  Result createDevice(DeviceType type, Surface *renderTarget, Device **device);

  // Copies src (its rectangle, whole for null) into dst at dstRect's corner;
  // a primary surface as dst shows the result in the window. A whole back
  // buffer blitted to the primary surface of its size and format costs no
  // copy: the two exchange their memory, and the back buffer keeps its
  // content as a copy made only when its pixels are touched, never when the
  // next frame is drawn over it whole (Surface::copyLater).
  Result blit(Surface *dst, const Rect *dstRect, Surface *src, const Rect *srcRect);
  // Exchanges a flip chain's primary and back buffer and shows the new front.
  Result flip(Surface *primary);

  // Sleeps until the next tick of a steady 60 Hz clock, the input that
  // arrives meanwhile taken into the message queue.
  Result waitForVerticalBlank();
  // Time spent in the last presentation to the window, in microseconds.
  int64_t getLastPresentMicros() const { return m_lastPresentMicros; }
  // Presents that sent a frame to the window; one whose frame was shown
  // already, unchanged, sends nothing and is not counted.
  uint64_t framesSent() const { return m_framesSent; }

  // The display is unavailable while a full-screen window is minimised, or
  // when a test says so; drawing is then skipped.
  bool isDisplayAvailable() const;
  void setDisplayAvailable(bool available) { m_displayAvailable = available; }
  // Marks every live surface of this object lost (device-loss tests).
  void markAllSurfacesLost();

  // Called by surfaces as they are destroyed.
  void forgetSurface(Surface *surface);

 private:
  Result show(Surface *front);
  // The exchange of blit() where it applies; false to copy.
  bool presentWhole(Surface *dst, Surface *src, const Rect &s, int dx, int dy);

  KPlatformWindow *m_window = nullptr;
  uint32_t m_coop = 0;
  int m_displayBits = 32;
  bool m_modeSet = false;
  bool m_displayAvailable = true;
  std::vector<Surface *> m_surfaces;
  int64_t m_tickOrigin = 0;
  int64_t m_lastPresentMicros = 0;
  uint64_t m_framesSent = 0;
  // The tick the last wait was for (0: none since the last present), and
  // where presents are logged: the file named by KENGINE_FRAME_LOG, one line
  // per present with the tick and the present's start and end on the
  // monotonic clock, in microseconds (tick 0 for a present without a wait).
  int64_t m_tick = 0;
  std::FILE *m_frameLog = nullptr;
  // The surface shown last and the version of its content then.
  const Surface *m_shown = nullptr;
  uint64_t m_shownVersion = 0;
};

// Microseconds of a monotonic clock.
int64_t monotonicMicros();

}  // namespace kengine::softdevice
