// Display modes. A mode change cannot touch the desktop here (X11 and Wayland
// give a client no such right), so a set mode is the process's own: popup
// windows are shown full screen at that mode, and the desktop comes back when
// the mode is restored. The desktop's colour depth cannot change at all: a
// request for its own depth (24 or 32 bits) succeeds without change, any
// other depth fails.
#include <cstdlib>

#include "platform/sdl/SdlPlatform.h"

namespace kengine::platform {

static bool s_modeSet = false;
static SDL_DisplayMode s_mode;  // the set mode, valid while s_modeSet

static int desktopDepth() {
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return 32;
  int bits = static_cast<int> SDL_BITSPERPIXEL(desktop.format);
  return bits >= 24 ? 32 : bits;
}

static bool depthAvailable(int bits) {
  int desktop = desktopDepth();
  if (desktop == 32) return bits == 24 || bits == 32;
  return bits == desktop;
}

bool getCurrentDisplayMode(DisplayMode *mode) {
  if (!mode || !detail::initVideo()) return false;
  SDL_DisplayMode current;
  if (s_modeSet)
    current = s_mode;
  else if (SDL_GetDesktopDisplayMode(0, &current) != 0)
    return false;
  mode->fields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
  mode->bitsPerPixel = desktopDepth();
  mode->width = current.w;
  mode->height = current.h;
  mode->refreshRate = current.refresh_rate;
  mode->desktop = !s_modeSet;
  return true;
}

void getScreenSize(int *width, int *height) {
  DisplayMode mode;
  if (!getCurrentDisplayMode(&mode)) mode.width = mode.height = 0;
  if (width) *width = mode.width;
  if (height) *height = mode.height;
}

static void applyToAllWindows();

// A program that ends without giving the desktop its mode back (exit()
// with its window still open) still leaves the desktop as it found it.
static void restoreAtExit() {
  if (s_modeSet && SDL_WasInit(SDL_INIT_VIDEO)) restoreDesktopMode();
}

static void applyToAllWindows() {
  for (KPlatformWindow *w : detail::allWindows()) detail::applyDisplayMode(w);
}

bool changeDisplayMode(const DisplayMode &mode) {
  if (!detail::initVideo()) return false;
  if (mode.desktop) {
    restoreDesktopMode();
    return true;
  }
  if ((mode.fields & DM_BITSPERPEL) && !depthAvailable(mode.bitsPerPixel)) return false;
  if (!(mode.fields & (DM_PELSWIDTH | DM_PELSHEIGHT))) return true;  // the depth alone: nothing changes

  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return false;
  int width = (mode.fields & DM_PELSWIDTH) ? mode.width : desktop.w;
  int height = (mode.fields & DM_PELSHEIGHT) ? mode.height : desktop.h;
  int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; i++) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
    if (m.w != width || m.h != height) continue;
    if ((mode.fields & DM_DISPLAYFREQUENCY) && m.refresh_rate != mode.refreshRate) continue;
    static bool exitHandler = false;
    if (!exitHandler) exitHandler = atexit(restoreAtExit) == 0;
    s_mode = m;
    s_modeSet = true;
    applyToAllWindows();
    return true;
  }
  return false;
}

void restoreDesktopMode() {
  if (!s_modeSet) return;
  s_modeSet = false;
  applyToAllWindows();
}

namespace detail {

// Full screen over the desktop: the window is made borderless at the size
// and place of its display first, then asked to be full screen. A window
// manager keeps it above its panels; without one (a bare X server) the
// size and place already cover the display.
static void coverDesktop(KPlatformWindow *window) {
  Uint32 flags = SDL_GetWindowFlags(window->sdl);
  if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP) return;
  if (flags & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(window->sdl, 0);
  int display = SDL_GetWindowDisplayIndex(window->sdl);
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0) return;
  SDL_SetWindowResizable(window->sdl, SDL_FALSE);
  SDL_SetWindowBordered(window->sdl, SDL_FALSE);
  SDL_SetWindowSize(window->sdl, bounds.w, bounds.h);
  SDL_SetWindowPosition(window->sdl, bounds.x, bounds.y);
  SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void applyDisplayMode(KPlatformWindow *window) {
  if (!window) return;
  if (window->style == STYLE_POPUP && s_modeSet) {
    SDL_SetWindowResizable(window->sdl, SDL_FALSE);
    SDL_SetWindowBordered(window->sdl, SDL_FALSE);
    if ((SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP)
      SDL_SetWindowFullscreen(window->sdl, 0);
    SDL_SetWindowSize(window->sdl, s_mode.w, s_mode.h);
    SDL_SetWindowDisplayMode(window->sdl, &s_mode);
    SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN);
  } else if (window->style == STYLE_POPUP) {
    coverDesktop(window);
  } else if (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) {
    SDL_SetWindowFullscreen(window->sdl, 0);
    SDL_SetWindowSize(window->sdl, window->windowedWidth, window->windowedHeight);
  }
  layoutChanged(window);
}

}  // namespace detail
}  // namespace kengine::platform
