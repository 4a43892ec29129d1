// X errors that must not end the program, and windows destroyed by someone
// else. Xlib's default answer to any X error is to print it and exit.
//
// SDL wakes a thread waiting for events by sending a message to one of its
// windows over a second connection; when that window has just been
// destroyed (a window closed while the program waited, a window made again
// for a new mode), the server answers the send with BadWindow, and the
// program would end for a message nobody needed. Such errors are dropped.
//
// A window manager's "destroy" (or `xdotool windowclose`) destroys one of our
// windows under us. The server says so with DestroyNotify, and every request
// that still names the window (a present, SDL's own calls, the destruction
// that follows) is answered with BadWindow or BadDrawable. Either marks the
// window lost: its errors are dropped from then on, presents to it stop, and
// the event intake gives it a WM_CLOSE, so the program ends as after a click
// on the close box.
//
// Every other error goes on to the handler that was there before (SDL's,
// which gives the desktop its mode back and then calls Xlib's).
#include "platform/sdl/SdlPlatform.h"

#if defined(KENGINE_HAVE_XSHM) && defined(SDL_VIDEO_DRIVER_X11)
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kengine::platform::detail {

namespace {

XErrorHandler s_previous = nullptr;

// X ids of our windows that were destroyed under us; their late errors
// (SDL's own destruction of the window) come after the record is gone.
std::vector<unsigned long> &lostIds() {
  static std::vector<unsigned long> &ids = *new std::vector<unsigned long>;
  return ids;
}

bool isLostId(unsigned long id) {
  const std::vector<unsigned long> &ids = lostIds();
  return id != 0 && std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Marks the window with this X id lost; false when it is none of ours.
bool markLost(unsigned long id) {
  if (id == 0) return false;
  for (KPlatformWindow *w : allWindows()) {
    if (w->xwindow != id) continue;
    w->lost = true;
    if (!isLostId(id)) lostIds().push_back(id);
    return true;
  }
  return false;
}

// Runs inside Xlib: no requests, no event reads, only our own records. A
// failed size request of a window (Mesa's software GLX asks before each
// frame) leaves its OpenGL context unsound (GLContext.cpp).
int handleError(Display *display, XErrorEvent *error) {
  if (error->request_code == X_SendEvent && error->error_code == BadWindow) return 0;
  // A graphics context made for a window that was already gone was never
  // made; freeing it changes nothing.
  if (error->request_code == X_FreeGC && error->error_code == BadGC && !lostIds().empty()) return 0;
  bool ours = isLostId(error->resourceid) ||
              ((error->error_code == BadWindow || error->error_code == BadDrawable) && markLost(error->resourceid));
  if (!ours) return s_previous ? s_previous(display, error) : 0;
  if (error->request_code == X_GetGeometry)
    for (KPlatformWindow *w : allWindows())
      if (w->xwindow == error->resourceid) w->glUnsound = true;
  return 0;
}

}  // namespace

void guardX11Errors() {
  const char *driver = SDL_GetCurrentVideoDriver();
  if (!driver || strcmp(driver, "x11") != 0) return;
  // libX11 is already loaded by SDL's X11 driver; looked up at run time as
  // SDL does, so that the engine needs no libX11 of its own.
  void *x11 = SDL_LoadObject("libX11.so.6");
  if (!x11) return;
  auto setHandler = reinterpret_cast<XErrorHandler (*)(XErrorHandler)>(SDL_LoadFunction(x11, "XSetErrorHandler"));
  if (!setHandler) return;
  // SDL puts its own handler back when its video part stops; each start
  // puts this one in front of it again.
  XErrorHandler previous = setHandler(handleError);
  if (previous != handleError) s_previous = previous;
  // The X events themselves, for DestroyNotify.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void watchX11Window(KPlatformWindow *window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window->sdl, &info) && info.subsystem == SDL_SYSWM_X11)
    window->xwindow = info.info.x11.window;
}

void takeX11Event(const SDL_SysWMEvent &event) {
  if (!event.msg || event.msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent &x = event.msg->msg.x11.event;
  if (x.type == DestroyNotify) markLost(x.xdestroywindow.window);
}

}  // namespace kengine::platform::detail

#else

namespace kengine::platform::detail {
void guardX11Errors() {}
void watchX11Window(KPlatformWindow *) {}
void takeX11Event(const SDL_SysWMEvent &) {}
}  // namespace kengine::platform::detail

#endif
