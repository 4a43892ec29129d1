// X errors that must not end the program. Xlib's default answer to any X
// error is to print it and exit. SDL wakes a thread waiting for events by
// sending a message to one of its windows over a second connection; when
// that window has just been destroyed (a window closed while the program
// waited, a window made again for a new mode), the server answers the send
// with BadWindow, and the program would end for a message nobody needed.
// Such errors are dropped here; every other error goes on to the handler
// that was there before (SDL's, which gives the desktop its mode back and
// then calls Xlib's).
#include "platform/sdl/SdlPlatform.h"

#if defined(KENGINE_HAVE_XSHM) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cstring>

namespace kengine::platform::detail {

namespace {

XErrorHandler s_previous = nullptr;

int handleError(Display *display, XErrorEvent *error) {
  if (error->request_code == X_SendEvent && error->error_code == BadWindow) return 0;
  return s_previous ? s_previous(display, error) : 0;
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
}

}  // namespace kengine::platform::detail

#else

namespace kengine::platform::detail {
void guardX11Errors() {}
}  // namespace kengine::platform::detail

#endif
