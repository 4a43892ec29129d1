// Showing a frame made on the CPU: the software device's pixels go into the
// SDL window surface (X shared memory where the server offers it).
#include "platform/sdl/SdlPlatform.h"

namespace kengine::platform {

static Uint32 sdlFormatOf(PixelLayout layout) {
  switch (layout) {
    case PIXELS_XRGB8888:
      return SDL_PIXELFORMAT_RGB888;
    case PIXELS_RGB565:
      return SDL_PIXELFORMAT_RGB565;
    case PIXELS_XRGB1555:
      return SDL_PIXELFORMAT_RGB555;
    case PIXELS_ARGB4444:
      return SDL_PIXELFORMAT_ARGB4444;
    case PIXELS_ARGB8888:
    default:
      return SDL_PIXELFORMAT_ARGB8888;
  }
}

bool presentPixels(KPlatformWindow *window, const void *pixels, int width, int height, int pitch,
                   PixelLayout layout) {
  if (!window || !isWindow(window) || !window->sdl || !pixels || width <= 0 || height <= 0) return false;
  // The window surface straight in shared memory: without this SDL may put
  // an OpenGL renderer behind it, which costs more than the whole frame.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface *surface = SDL_GetWindowSurface(window->sdl);
  if (!surface) return false;
  int outW = width < surface->w ? width : surface->w;
  int outH = height < surface->h ? height : surface->h;
  if (outW <= 0 || outH <= 0) return false;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  int rc = SDL_ConvertPixels(outW, outH, sdlFormatOf(layout), pixels, pitch, surface->format->format, surface->pixels,
                             surface->pitch);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (rc != 0) return false;
  SDL_Rect r{0, 0, outW, outH};
  return SDL_UpdateWindowSurfaceRects(window->sdl, &r, 1) == 0;
}

}  // namespace kengine::platform
