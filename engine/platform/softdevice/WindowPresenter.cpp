#include "platform/softdevice/WindowPresenter.h"

#include "platform/softdevice/SoftWindowLink.h"

#include <SDL.h>

namespace softdevice {

bool presentToWindow(KPlatformWindow *window, const uint8_t *pixels, int width, int height, int pitch,
                     PixelFormat format) {
  SDL_Window *w = sdlWindowOf(window);
  if (!w || !pixels || width <= 0 || height <= 0) return false;
  SDL_Surface *surface = SDL_GetWindowSurface(w);
  if (!surface) return false;
  int outW = width < surface->w ? width : surface->w;
  int outH = height < surface->h ? height : surface->h;
  if (outW <= 0 || outH <= 0) return false;
  Uint32 sdlFormat = SDL_PIXELFORMAT_ARGB8888;
  if (format == FORMAT_R5G6B5) sdlFormat = SDL_PIXELFORMAT_RGB565;
  else if (format == FORMAT_X1R5G5B5) sdlFormat = SDL_PIXELFORMAT_RGB555;
  else if (format == FORMAT_A4R4G4B4) sdlFormat = SDL_PIXELFORMAT_ARGB4444;
  else if (format == FORMAT_X8R8G8B8) sdlFormat = SDL_PIXELFORMAT_RGB888;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  int rc = SDL_ConvertPixels(outW, outH, sdlFormat, pixels, pitch, surface->format->format, surface->pixels,
                             surface->pitch);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (rc != 0) return false;
  SDL_Rect r{0, 0, outW, outH};
  return SDL_UpdateWindowSurfaceRects(w, &r, 1) == 0;
}

bool enterFullScreenMode(KPlatformWindow *window, int width, int height) {
  SDL_Window *w = sdlWindowOf(window);
  if (!w) return false;
  SDL_DisplayMode want{}, got{};
  want.w = width;
  want.h = height;
  int display = SDL_GetWindowDisplayIndex(w);
  if (display < 0 || !SDL_GetClosestDisplayMode(display, &want, &got)) return false;
  // A mode smaller than asked for cannot show the whole frame.
  if (got.w < width || got.h < height) return false;
  if (SDL_SetWindowDisplayMode(w, &got) != 0) return false;
  SDL_SetWindowSize(w, width, height);
  if (SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN) != 0) return false;
  return true;
}

void leaveFullScreenMode(KPlatformWindow *window) {
  SDL_Window *w = sdlWindowOf(window);
  if (w) SDL_SetWindowFullscreen(w, 0);
}

bool getWindowClientSize(KPlatformWindow *window, int *width, int *height) {
  SDL_Window *w = sdlWindowOf(window);
  if (!w) return false;
  SDL_GetWindowSize(w, width, height);
  return true;
}

bool isWindowMinimised(KPlatformWindow *window) {
  SDL_Window *w = sdlWindowOf(window);
  return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) != 0;
}

void releaseWindowPresenter(KPlatformWindow *) {}

}  // namespace softdevice
