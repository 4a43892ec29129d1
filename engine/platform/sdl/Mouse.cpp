// The mouse: cursor position on the screen and in a window, warping, the
// physical button state, the show/hide display counter and confinement.
#include <SDL_syswm.h>

#include "platform/sdl/SdlPlatform.h"

namespace kengine::platform {

static int s_cursorCount = 0;  // visible while >= 0
static KPlatformWindow *s_clipWindow = nullptr;

#if defined(SDL_VIDEO_DRIVER_X11)
// SDL keeps the global position from raw device motion, so a pointer warped
// by another client (or by us) can read stale there; on X11 the server is
// asked directly.
typedef int (*QueryPointerFn)(Display *, Window, Window *, Window *, int *, int *, int *, int *, unsigned *);

static bool queryX11Pointer(int *x, int *y, unsigned *buttons) {
  static QueryPointerFn queryPointer = nullptr;
  static bool looked = false;
  const std::vector<KPlatformWindow *> &windows = detail::allWindows();
  if (windows.empty()) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(windows.front()->sdl, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  if (!looked) {
    looked = true;
    void *lib = SDL_LoadObject("libX11.so.6");
    if (lib) queryPointer = reinterpret_cast<QueryPointerFn>(SDL_LoadFunction(lib, "XQueryPointer"));
  }
  if (!queryPointer) return false;
  Display *display = info.info.x11.display;
  Window root, child;
  int rootX, rootY, winX, winY;
  unsigned mask;
  if (!queryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY, &mask))
    return false;
  *x = rootX;
  *y = rootY;
  *buttons = 0;
  if (mask & Button1Mask) *buttons |= SDL_BUTTON_LMASK;
  if (mask & Button2Mask) *buttons |= SDL_BUTTON_MMASK;
  if (mask & Button3Mask) *buttons |= SDL_BUTTON_RMASK;
  return true;
}
#else
static bool queryX11Pointer(int *, int *, unsigned *) { return false; }
#endif

// Position and buttons of the pointer on the screen.
static Uint32 pointerState(int *x, int *y) {
  int mx = 0, my = 0;
  unsigned buttons = 0;
  if (detail::initVideo() && !queryX11Pointer(&mx, &my, &buttons)) {
    SDL_PumpEvents();
    buttons = SDL_GetGlobalMouseState(&mx, &my);
  }
  if (x) *x = mx;
  if (y) *y = my;
  return buttons;
}

void getCursorPos(int *x, int *y) { pointerState(x, y); }

void setCursorPos(int x, int y) {
  if (detail::initVideo()) SDL_WarpMouseGlobal(x, y);
}

// Client coordinates are the frame's: a scaled window maps its real pixels
// to frame pixels and back (FrameScaler.h).
bool screenToClient(KPlatformWindow *window, int *x, int *y) {
  if (!isWindow(window)) return false;
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(window->sdl, &wx, &wy);
  int px = (x ? *x : 0) - wx, py = (y ? *y : 0) - wy;
  detail::toFrame(window, &px, &py);
  if (x) *x = px;
  if (y) *y = py;
  return true;
}

bool clientToScreen(KPlatformWindow *window, int *x, int *y) {
  if (!isWindow(window)) return false;
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(window->sdl, &wx, &wy);
  int px = x ? *x : 0, py = y ? *y : 0;
  FrameLayout layout = detail::frameLayout(window);
  if (layout.scaled()) frameToWindow(layout, &px, &py);
  if (x) *x = px + wx;
  if (y) *y = py + wy;
  return true;
}

bool isMouseButtonDown(int button) {
  Uint32 buttons = pointerState(nullptr, nullptr);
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

// A scaled window confines the cursor to its frame, not to its bars.
static void confineToFrame(KPlatformWindow *window) {
  FrameLayout layout = detail::frameLayout(window);
  if (!layout.scaled() || layout.width <= 0 || layout.height <= 0) {
    SDL_SetWindowMouseRect(window->sdl, nullptr);
    return;
  }
  SDL_Rect r{layout.x, layout.y, layout.width, layout.height};
  SDL_SetWindowMouseRect(window->sdl, &r);
}

void clipCursor(KPlatformWindow *window) {
  if (isWindow(s_clipWindow)) {
    SDL_SetWindowMouseRect(s_clipWindow->sdl, nullptr);
    SDL_SetWindowMouseGrab(s_clipWindow->sdl, SDL_FALSE);
  }
  s_clipWindow = nullptr;
  if (isWindow(window)) {
    SDL_SetWindowMouseGrab(window->sdl, SDL_TRUE);
    confineToFrame(window);
    s_clipWindow = window;
  }
}

namespace detail {

void layoutChanged(KPlatformWindow *window) {
  if (!window) return;
  window->barsShown = false;
  if (window == s_clipWindow && isWindow(window)) confineToFrame(window);
}

}  // namespace detail

}  // namespace kengine::platform
