// The mouse: cursor position on the screen and in a window, warping, the
// physical button state, the show/hide display counter and confinement.
#include "platform/sdl/SdlPlatform.h"

namespace platform {

static int s_cursorCount = 0;  // visible while >= 0
static KPlatformWindow *s_clipWindow = nullptr;

void getCursorPos(int *x, int *y) {
  int mx = 0, my = 0;
  if (detail::initVideo()) {
    SDL_PumpEvents();
    SDL_GetGlobalMouseState(&mx, &my);
  }
  if (x) *x = mx;
  if (y) *y = my;
}

void setCursorPos(int x, int y) {
  if (detail::initVideo()) SDL_WarpMouseGlobal(x, y);
}

bool screenToClient(KPlatformWindow *window, int *x, int *y) {
  if (!isWindow(window)) return false;
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(window->sdl, &wx, &wy);
  if (x) *x -= wx;
  if (y) *y -= wy;
  return true;
}

bool clientToScreen(KPlatformWindow *window, int *x, int *y) {
  if (!isWindow(window)) return false;
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(window->sdl, &wx, &wy);
  if (x) *x += wx;
  if (y) *y += wy;
  return true;
}

bool isMouseButtonDown(int button) {
  if (!detail::initVideo()) return false;
  SDL_PumpEvents();
  Uint32 buttons = SDL_GetGlobalMouseState(nullptr, nullptr);
  switch (button) {
    case 1:
      return (buttons & SDL_BUTTON_LMASK) != 0;
    case 2:
      return (buttons & SDL_BUTTON_RMASK) != 0;
    case 3:
      return (buttons & SDL_BUTTON_MMASK) != 0;
    default:
      return false;
  }
}

int showCursor(bool show) {
  s_cursorCount += show ? 1 : -1;
  if (detail::initVideo()) SDL_ShowCursor(s_cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return s_cursorCount;
}

void clipCursor(KPlatformWindow *window) {
  if (isWindow(s_clipWindow)) SDL_SetWindowMouseGrab(s_clipWindow->sdl, SDL_FALSE);
  s_clipWindow = nullptr;
  if (isWindow(window)) {
    SDL_SetWindowMouseGrab(window->sdl, SDL_TRUE);
    s_clipWindow = window;
  }
}

}  // namespace platform
