#include "platform/softdevice/WindowPresenter.h"

// The platform window layer: SDL windows behind KPlatformWindow handles.
#include "platform/Platform.h"
#include "platform/sdl/SdlPlatform.h"

namespace softdevice {

static SDL_Window *sdlWindowOf(KPlatformWindow *window) {
  return window && kengine::platform::isWindow(window) ? window->sdl : nullptr;
}

bool enterFullScreenMode(KPlatformWindow *window, int width, int height, int bitsPerPixel) {
  if (!window || !kengine::platform::isWindow(window)) return false;
  kengine::platform::DisplayMode mode;
  mode.fields = kengine::platform::DM_PELSWIDTH | kengine::platform::DM_PELSHEIGHT;
  // 16-bit modes are the device's own: the display keeps its depth.
  if (bitsPerPixel != 16) {
    mode.fields |= kengine::platform::DM_BITSPERPEL;
    mode.bitsPerPixel = bitsPerPixel;
  }
  mode.width = width;
  mode.height = height;
  return kengine::platform::changeDisplayMode(mode);
}

void leaveFullScreenMode(KPlatformWindow *) { kengine::platform::restoreDesktopMode(); }

bool getWindowClientSize(KPlatformWindow *window, int *width, int *height) {
  if (!window || !kengine::platform::isWindow(window)) return false;
  kengine::platform::getClientSize(window, width, height);
  return true;
}

bool isWindowMinimised(KPlatformWindow *window) {
  return window && kengine::platform::isWindow(window) && kengine::platform::isMinimized(window);
}

bool presentToWindow(KPlatformWindow *window, const uint8_t *pixels, int width, int height, int pitch,
                     PixelFormat format) {
  SDL_Window *w = sdlWindowOf(window);
  if (!w || !pixels || width <= 0 || height <= 0) return false;
  // The window surface straight in shared memory: without this SDL may put
  // an OpenGL renderer behind it, which costs more than the whole frame.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface *surface = SDL_GetWindowSurface(w);
  if (!surface) return false;
  int outW = width < surface->w ? width : surface->w;
  int outH = height < surface->h ? height : surface->h;
  if (outW <= 0 || outH <= 0) return false;
  Uint32 sdlFormat = SDL_PIXELFORMAT_ARGB8888;
  if (format == FORMAT_R5G6B5)
    sdlFormat = SDL_PIXELFORMAT_RGB565;
  else if (format == FORMAT_X1R5G5B5)
    sdlFormat = SDL_PIXELFORMAT_RGB555;
  else if (format == FORMAT_A4R4G4B4)
    sdlFormat = SDL_PIXELFORMAT_ARGB4444;
  else if (format == FORMAT_X8R8G8B8)
    sdlFormat = SDL_PIXELFORMAT_RGB888;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  int rc =
      SDL_ConvertPixels(outW, outH, sdlFormat, pixels, pitch, surface->format->format, surface->pixels, surface->pitch);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (rc != 0) return false;
  SDL_Rect r{0, 0, outW, outH};
  return SDL_UpdateWindowSurfaceRects(w, &r, 1) == 0;
}

}  // namespace softdevice
