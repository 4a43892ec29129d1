#include "platform/softdevice/WindowPresenter.h"

#include "platform/Platform.h"

namespace kengine::softdevice {

bool enterFullScreenMode(KPlatformWindow *window, int width, int height, int bitsPerPixel) {
  if (!window || !platform::isWindow(window)) return false;
  platform::DisplayMode mode;
  mode.fields = platform::DM_PELSWIDTH | platform::DM_PELSHEIGHT;
  // 16-bit modes are the device's own: the display keeps its depth.
  if (bitsPerPixel != 16) {
    mode.fields |= platform::DM_BITSPERPEL;
    mode.bitsPerPixel = bitsPerPixel;
  }
  mode.width = width;
  mode.height = height;
  if (platform::changeDisplayMode(mode)) return true;
  // No mode of that size: the popup window covers the desktop and the frame
  // is scaled into it, as long as the colour depth can be had.
  mode.fields &= ~(platform::DM_PELSWIDTH | platform::DM_PELSHEIGHT);
  if (!platform::changeDisplayMode(mode)) return false;
  return platform::isFullScreenWindow(window);
}

void leaveFullScreenMode(KPlatformWindow *) { platform::restoreDesktopMode(); }

bool getWindowClientSize(KPlatformWindow *window, int *width, int *height) {
  if (!window || !platform::isWindow(window)) return false;
  platform::getClientSize(window, width, height);
  return true;
}

bool isWindowMinimised(KPlatformWindow *window) {
  return window && platform::isWindow(window) && platform::isMinimized(window);
}

bool windowStillShows(KPlatformWindow *window, int width, int height) {
  return window && platform::presentStillShown(window, width, height);
}

void waitForInputUntil(int64_t deadlineMicros) { platform::waitForEventsUntil(deadlineMicros); }

bool presentToWindow(KPlatformWindow *window, const uint8_t *pixels, int width, int height, int pitch,
                     PixelFormat format) {
  platform::PixelLayout layout = platform::PIXELS_ARGB8888;
  if (format == FORMAT_R5G6B5)
    layout = platform::PIXELS_RGB565;
  else if (format == FORMAT_X1R5G5B5)
    layout = platform::PIXELS_XRGB1555;
  else if (format == FORMAT_A4R4G4B4)
    layout = platform::PIXELS_ARGB4444;
  else if (format == FORMAT_X8R8G8B8)
    layout = platform::PIXELS_XRGB8888;
  return platform::presentPixels(window, pixels, width, height, pitch, layout);
}

}  // namespace kengine::softdevice
