// Windows of the platform layer over SDL windows: creation with or without
// an OpenGL surface, the registry that tells live handles from stale ones,
// styles, focus, minimise and restore.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sdl/SdlPlatform.h"

namespace kengine::platform {

// The live windows. Never destroyed: a window object that a program keeps
// in a static of its own is destroyed at exit in an order nobody chooses,
// and must still find the registry.
static std::vector<KPlatformWindow *> &s_windows = *new std::vector<KPlatformWindow *>;

namespace detail {

KPlatformWindow *windowFromId(uint32_t id) {
  for (KPlatformWindow *w : s_windows)
    if (w->id == id) return w;
  return nullptr;
}

KPlatformWindow *windowNeedingPaint() {
  for (KPlatformWindow *w : s_windows)
    if (w->needsPaint) return w;
  return nullptr;
}

const std::vector<KPlatformWindow *> &allWindows() { return s_windows; }

}  // namespace detail

static void setGLAttributes(int colorBits, int depthBits) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The closest format to the colour bits asked for; no alpha, stencil or
  // accumulation buffers.
  int red = 3, green = 3, blue = 2;
  if (colorBits >= 24)
    red = green = blue = 8;
  else if (colorBits >= 15)
    red = 5, green = 5, blue = 5;
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, red);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, green);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, blue);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  // Immediate mode is used, so a compatibility context of 2.1 or below.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

KPlatformWindow *createWindow(const WindowDesc &desc) {
  if (!detail::initVideo()) {
    detail::reportStartFailure("cannot open a display", detail::videoFailure());
    return nullptr;
  }
  if (desc.width <= 0 || desc.height <= 0 || desc.width > 16384 || desc.height > 16384) return nullptr;
  int scale = desc.scale >= 1 && desc.scale <= 16 ? desc.scale : 1;
  int realWidth = desc.width * scale, realHeight = desc.height * scale;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (desc.style == STYLE_POPUP) flags |= SDL_WINDOW_BORDERLESS;
  if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
  int x = desc.style == STYLE_POPUP ? 0 : static_cast<int> SDL_WINDOWPOS_CENTERED;
  int y = x;
  const char *title = desc.title ? desc.title : "";

  SDL_Window *sdl = nullptr;
  bool openGL = false;
  int depthBits = 0;
  if (desc.openGL) {
    // The OpenGL library stays loaded for the process once a window wanted
    // it, instead of being loaded again for every window.
    static bool glLoaded = false;
    if (!glLoaded) glLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
    // The pixel format is fixed when the window is made: try the wished
    // depth buffer, then none. Without any OpenGL format there is no
    // window: one without OpenGL would only show a program that cannot draw.
    setGLAttributes(desc.colorBits, desc.depthBits);
    depthBits = desc.depthBits;
    sdl = SDL_CreateWindow(title, x, y, realWidth, realHeight, flags | SDL_WINDOW_OPENGL);
    if (!sdl && desc.depthBits > 0) {
      setGLAttributes(desc.colorBits, 0);
      depthBits = 0;
      sdl = SDL_CreateWindow(title, x, y, realWidth, realHeight, flags | SDL_WINDOW_OPENGL);
    }
    if (!sdl) {
      detail::reportStartFailure("cannot use OpenGL", SDL_GetError());
      return nullptr;
    }
    openGL = true;
  } else {
    sdl = SDL_CreateWindow(title, x, y, realWidth, realHeight, flags);
  }
  if (!sdl) {
    detail::reportStartFailure("cannot open a window", SDL_GetError());
    return nullptr;
  }

  KPlatformWindow *w = new KPlatformWindow;
  w->sdl = sdl;
  w->id = SDL_GetWindowID(sdl);
  w->openGL = openGL;
  w->depthBits = openGL ? depthBits : 0;
  w->procedure = desc.procedure;
  w->style = desc.style;
  w->width = desc.width;
  w->height = desc.height;
  w->windowedWidth = realWidth;
  w->windowedHeight = realHeight;
  w->resizable = desc.resizable;
  w->filter = desc.filter;
  s_windows.push_back(w);
  detail::watchX11Window(w);
  if (w->style == STYLE_POPUP) detail::applyDisplayMode(w);
  return w;
}

bool isWindow(KPlatformWindow *window) {
  return window && std::find(s_windows.begin(), s_windows.end(), window) != s_windows.end();
}

void destroyWindow(KPlatformWindow *window) {
  if (!isWindow(window)) return;
  sendMessage(window, WM_DESTROY, 0, 0);
  // The procedure may have destroyed it already.
  auto it = std::find(s_windows.begin(), s_windows.end(), window);
  if (it == s_windows.end()) return;
  s_windows.erase(it);
  detail::forgetMessages(window);
  detail::forgetJoystickWindow(window);
  detail::releaseShmImage(window);
  detail::releaseGLFrame(window);
  // A window destroyed by someone else never has its context made current
  // again, and one whose context must not be flushed keeps it, and SDL its
  // window record (SDL flushes the context current with a window it
  // destroys), until the process ends (GLContext.cpp).
  bool keep = window->lost && window->glUnsound && window->openGL;
  if (window->gl && !keep) {
    if (!window->lost && SDL_GL_GetCurrentContext() == window->gl) SDL_GL_MakeCurrent(window->sdl, nullptr);
    SDL_GL_DeleteContext(window->gl);
  }
  if (!keep) SDL_DestroyWindow(window->sdl);
  delete window;
}

void setWindowUserData(KPlatformWindow *window, void *data) {
  if (isWindow(window)) window->userData = data;
}

void *getWindowUserData(KPlatformWindow *window) { return isWindow(window) ? window->userData : nullptr; }

void setWindowTitle(KPlatformWindow *window, const char *title) {
  if (isWindow(window)) SDL_SetWindowTitle(window->sdl, title ? title : "");
}

const char *getWindowTitle(KPlatformWindow *window) { return isWindow(window) ? SDL_GetWindowTitle(window->sdl) : ""; }

void setWindowIcon(KPlatformWindow *window, const uint8_t *rgba, int width, int height) {
  if (!isWindow(window) || !rgba || width <= 0 || height <= 0 || width > 4096 || height > 4096) return;
  // SDL only reads the pixels of a surface made over memory it does not own.
  SDL_Surface *icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t *>(rgba), width, height, 32, width * 4,
                                                         SDL_PIXELFORMAT_RGBA32);
  if (!icon) return;
  SDL_SetWindowIcon(window->sdl, icon);
  SDL_FreeSurface(icon);
}

// Waits (briefly) until the X server has mapped the window and given it the
// focus, so that the first frame already finds it in the foreground.
static void waitForFocus(KPlatformWindow *window) {
  for (int i = 0; i < 200; i++) {
    SDL_PumpEvents();
    if (SDL_GetKeyboardFocus() == window->sdl) return;
    SDL_Delay(5);
  }
}

// SDL's offscreen and dummy drivers have no keyboard focus at all; there the
// window shown last counts as the one in front, so that nothing waits for a
// focus that cannot come.
static bool driverHasFocus() {
  const char *driver = SDL_GetCurrentVideoDriver();
  return !driver || (strcmp(driver, "offscreen") != 0 && strcmp(driver, "dummy") != 0);
}

static KPlatformWindow *s_shownLast = nullptr;

void showWindow(KPlatformWindow *window) {
  if (!isWindow(window)) return;
  SDL_ShowWindow(window->sdl);
  SDL_RaiseWindow(window->sdl);
  s_shownLast = window;
  if (driverHasFocus()) {
    SDL_SetWindowInputFocus(window->sdl);
    waitForFocus(window);
  }
  SDL_StartTextInput();
}

void minimizeWindow(KPlatformWindow *window) {
  if (!isWindow(window)) return;
  SDL_MinimizeWindow(window->sdl);
  // Iconifying needs a window manager; without one the window is hidden.
  for (int i = 0; i < 20; i++) {
    SDL_PumpEvents();
    if (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) return;
    SDL_Delay(5);
  }
  SDL_HideWindow(window->sdl);
}

void restoreWindow(KPlatformWindow *window) {
  if (!isWindow(window)) return;
  SDL_ShowWindow(window->sdl);
  SDL_RestoreWindow(window->sdl);
  SDL_RaiseWindow(window->sdl);
}

bool isMinimized(KPlatformWindow *window) {
  if (!isWindow(window)) return false;
  SDL_PumpEvents();
  return (SDL_GetWindowFlags(window->sdl) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

// The real client size of a window shown windowed, kept for its next time
// windowed: a size the user gave it survives full screen.
static void keepWindowedSize(KPlatformWindow *window) {
  if (window->style != STYLE_WINDOWED || (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN)) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(window->sdl, &w, &h);
  if (w > 0 && h > 0) {
    window->windowedWidth = w;
    window->windowedHeight = h;
  }
}

void setWindowStyle(KPlatformWindow *window, WindowStyle style, int x, int y, int width, int height) {
  if (!isWindow(window) || width <= 0 || height <= 0 || width > 16384 || height > 16384) return;
  keepWindowedSize(window);
  if (width != window->width || height != window->height) {
    window->windowedWidth = width;
    window->windowedHeight = height;
  }
  window->style = style;
  window->width = width;
  window->height = height;
  if (style == STYLE_WINDOWED) {
    detail::applyDisplayMode(window);
    SDL_SetWindowBordered(window->sdl, SDL_TRUE);
    SDL_SetWindowResizable(window->sdl, window->resizable ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowSize(window->sdl, window->windowedWidth, window->windowedHeight);
    if (x < 0 || y < 0) x = y = static_cast<int> SDL_WINDOWPOS_CENTERED;
    SDL_SetWindowPosition(window->sdl, x, y);
  } else {
    detail::applyDisplayMode(window);
  }
  window->needsPaint = true;
  detail::layoutChanged(window);
}

bool isFullScreenWindow(KPlatformWindow *window) {
  return isWindow(window) && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) != 0;
}

void setWindowResizable(KPlatformWindow *window, bool resizable) {
  if (!isWindow(window)) return;
  window->resizable = resizable;
  if (window->style == STYLE_WINDOWED) SDL_SetWindowResizable(window->sdl, resizable ? SDL_TRUE : SDL_FALSE);
}

void setWindowScaleFilter(KPlatformWindow *window, ScaleFilter filter) {
  if (!isWindow(window)) return;
  window->filter = filter;
  detail::layoutChanged(window);
}

void setWindowClientSize(KPlatformWindow *window, int width, int height) {
  if (!isWindow(window) || width <= 0 || height <= 0 || width > 16384 || height > 16384) return;
  window->windowedWidth = width;
  window->windowedHeight = height;
  if (window->style != STYLE_WINDOWED || (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN)) return;
  SDL_SetWindowSize(window->sdl, width, height);
  // The X server answers a resize later; wait for it (a second at most), so
  // that the next present and mouse reading already see the new size.
  for (int i = 0; i < 500; i++) {
    SDL_PumpEvents();
    int w = 0, h = 0;
    SDL_GetWindowSize(window->sdl, &w, &h);
    if (w == width && h == height) break;
    SDL_Delay(2);
  }
  window->needsPaint = true;
  detail::layoutChanged(window);
}

bool getFrameLayout(KPlatformWindow *window, FrameLayout *layout) {
  if (!isWindow(window) || !layout) return false;
  *layout = detail::frameLayout(window);
  return true;
}

int fittingWindowScale(int width, int height) {
  if (width <= 0 || height <= 0 || !detail::initVideo()) return 1;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  // Room for a title bar and a frame around the client area.
  const int decoration = 48;
  int scale = 1;
  while (scale < 16 && (scale + 1) * width <= usable.w - decoration / 4 &&
         (scale + 1) * height <= usable.h - decoration)
    scale++;
  return scale;
}

namespace detail {

FrameLayout frameLayout(KPlatformWindow *window) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window->sdl, &w, &h);
  return computeFrameLayout(window->width, window->height, w, h, window->filter);
}

void toFrame(KPlatformWindow *window, int *x, int *y) {
  FrameLayout layout = frameLayout(window);
  if (layout.scaled()) windowToFrame(layout, x, y);
}

}  // namespace detail

KPlatformWindow *getForegroundWindow() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
  if (!driverHasFocus()) return isWindow(s_shownLast) ? s_shownLast : nullptr;
  SDL_PumpEvents();
  SDL_Window *focus = SDL_GetKeyboardFocus();
  if (!focus) return nullptr;
  return detail::windowFromId(SDL_GetWindowID(focus));
}

void validateWindow(KPlatformWindow *window) {
  if (isWindow(window)) window->needsPaint = false;
}

void getClientSize(KPlatformWindow *window, int *width, int *height) {
  int w = 0, h = 0;
  if (isWindow(window)) {
    w = window->width;
    h = window->height;
  }
  if (width) *width = w;
  if (height) *height = h;
}

}  // namespace kengine::platform
