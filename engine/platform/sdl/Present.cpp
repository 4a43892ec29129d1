// Showing a frame made on the CPU. The software device's pixels go straight
// into the window's pixels, scaled there when the window's client area is
// not the frame's size (FrameScaler.h), so a scaled frame costs no extra
// copy. On X11 the window's pixels are an X shared-memory image of this
// layer's own (X11Present.cpp): the server takes it without a round trip
// per frame. Elsewhere, or when the server cannot share memory with us,
// SDL's window surface.
#include <cstring>
#include <vector>

#include "platform/sdl/SdlPlatform.h"

namespace kengine::platform {

static PresentPath s_lastPath = PRESENT_NONE;

PresentPath lastPresentPath() { return s_lastPath; }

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

static bool is32(Uint32 format) { return format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888; }

namespace {

// Where a present writes: 32-bit pixels laid out as A8R8G8B8 / X8R8G8B8, or
// an SDL surface of another format.
struct Target {
  uint32_t *pixels = nullptr;
  size_t pitch = 0;
  int width = 0, height = 0;
  Uint32 format = SDL_PIXELFORMAT_RGB888;
  const void *identity = nullptr;  // changes when the memory is new
  bool fresh = false;
  int buffers = 1;  // written in turn: each needs its own full draw
};

// The frame as 32-bit pixels: the caller's own when they are, else converted
// once into a buffer kept between presents.
const uint32_t *framePixels(const void *pixels, int width, int height, int pitch, PixelLayout layout,
                            size_t *rowBytes) {
  Uint32 format = sdlFormatOf(layout);
  if (is32(format)) {
    *rowBytes = static_cast<size_t>(pitch);
    return static_cast<const uint32_t *>(pixels);
  }
  static std::vector<uint32_t> converted;
  converted.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  if (SDL_ConvertPixels(width, height, format, pixels, pitch, SDL_PIXELFORMAT_RGB888, converted.data(), width * 4) != 0)
    return nullptr;
  *rowBytes = static_cast<size_t>(width) * 4;
  return converted.data();
}

// Draws the frame into a 32-bit target: copied or scaled into its place, the
// bars around it black when they are not shown yet.
bool drawFrame(const Target &t, const FrameLayout &l, bool bars, const void *pixels, int width, int height, int pitch,
               PixelLayout layout) {
  if (bars) fillBars(t.pixels, t.pitch, l, 0);
  if (l.width <= 0 || l.height <= 0) return true;
  uint32_t *at =
      reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(t.pixels) + static_cast<size_t>(l.y) * t.pitch) + l.x;
  size_t rowBytes = 0;
  const uint32_t *src = framePixels(pixels, width, height, pitch, layout, &rowBytes);
  if (!src) return false;
  if (l.width == width && l.height == height) {
    for (int y = 0; y < height; ++y)
      std::memcpy(reinterpret_cast<uint8_t *>(at) + static_cast<size_t>(y) * t.pitch,
                  reinterpret_cast<const uint8_t *>(src) + static_cast<size_t>(y) * rowBytes,
                  static_cast<size_t>(width) * 4);
    return true;
  }
  scaleFrame(src, width, height, rowBytes, at, l.width, l.height, t.pitch, l.smooth);
  return true;
}

// Draws the frame into a surface of another format (a 16-bit X visual, say):
// scaled in 32 bits first, then converted into place.
bool drawFrameConverted(SDL_Surface *surface, const FrameLayout &l, bool bars, const void *pixels, int width,
                        int height, int pitch, PixelLayout layout) {
  if (bars) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  if (l.width <= 0 || l.height <= 0) return true;
  uint8_t *at = static_cast<uint8_t *>(surface->pixels) + static_cast<size_t>(l.y) * surface->pitch +
                static_cast<size_t>(l.x) * surface->format->BytesPerPixel;
  if (l.width == width && l.height == height)
    return SDL_ConvertPixels(width, height, sdlFormatOf(layout), pixels, pitch, surface->format->format, at,
                             surface->pitch) == 0;
  size_t rowBytes = 0;
  const uint32_t *src = framePixels(pixels, width, height, pitch, layout, &rowBytes);
  if (!src) return false;
  static std::vector<uint32_t> scaled;
  scaled.resize(static_cast<size_t>(l.width) * static_cast<size_t>(l.height));
  scaleFrame(src, width, height, rowBytes, scaled.data(), l.width, l.height, static_cast<size_t>(l.width) * 4,
             l.smooth);
  return SDL_ConvertPixels(l.width, l.height, SDL_PIXELFORMAT_RGB888, scaled.data(), l.width * 4,
                           surface->format->format, at, surface->pitch) == 0;
}

}  // namespace

bool presentStillShown(KPlatformWindow *window, int width, int height) {
  if (!window || !isWindow(window) || !window->sdl || window->lost || !window->barsShown || !window->shownSurface)
    return false;
  int w = 0, h = 0;
  SDL_GetWindowSize(window->sdl, &w, &h);
  return window->shownLayout == computeFrameLayout(width, height, w, h, window->filter);
}

bool presentPixels(KPlatformWindow *window, const void *pixels, int width, int height, int pitch, PixelLayout layout) {
  if (!window || !isWindow(window) || !window->sdl || !pixels || width <= 0 || height <= 0) return false;
  // Nothing to show a frame in once someone else destroyed the window.
  if (window->lost) return false;
  detail::PresentTarget shm;
  SDL_Surface *surface = nullptr;
  Target t;
  bool viaShm = detail::beginShmPresent(window, &shm);
  // The shared image may just have found the window gone.
  if (window->lost) return false;
  if (viaShm) {
    t.pixels = shm.pixels;
    t.pitch = shm.pitch;
    t.width = shm.width;
    t.height = shm.height;
    t.identity = shm.identity;
    t.fresh = shm.fresh;
    t.buffers = shm.buffers;
  } else {
    // The window surface straight in shared memory: without this SDL may
    // put an OpenGL renderer behind it, which costs more than the whole frame.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    surface = SDL_GetWindowSurface(window->sdl);
    if (!surface || !surface->pixels) return false;
    t.pixels = static_cast<uint32_t *>(surface->pixels);
    t.pitch = static_cast<size_t>(surface->pitch);
    t.width = surface->w;
    t.height = surface->h;
    t.format = surface->format->format;
    t.identity = surface;
  }
  if (t.width <= 0 || t.height <= 0) return false;
  FrameLayout l = computeFrameLayout(width, height, t.width, t.height, window->filter);
  // Everything is drawn and sent when the memory, the layout or the bars are
  // new (into each buffer once); otherwise only the frame's rectangle.
  if (t.fresh || !window->barsShown || window->shownSurface != t.identity || window->shownLayout != l)
    window->fullDrawsLeft = t.buffers;
  bool all = window->fullDrawsLeft > 0;
  bool bars = all && l.scaled();
  bool drawn;
  if (surface && SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  if (is32(t.format))
    drawn = drawFrame(t, l, bars, pixels, width, height, pitch, layout);
  else
    drawn = drawFrameConverted(surface, l, bars, pixels, width, height, pitch, layout);
  if (surface && SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (!drawn) return false;
  window->barsShown = true;
  if (window->fullDrawsLeft > 0) window->fullDrawsLeft--;
  window->shownSurface = t.identity;
  window->shownLayout = l;
  SDL_Rect r = all ? SDL_Rect{0, 0, t.width, t.height} : SDL_Rect{l.x, l.y, l.width, l.height};
  if (viaShm) {
    detail::endShmPresent(window, &r, 1);
    s_lastPath = PRESENT_X11_SHM;
    return true;
  }
  s_lastPath = PRESENT_WINDOW_SURFACE;
  return SDL_UpdateWindowSurfaceRects(window->sdl, &r, 1) == 0;
}

}  // namespace kengine::platform
