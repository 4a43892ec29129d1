// Presents on X11 through an X shared-memory image (MIT-SHM) of this layer's
// own. SDL's window surface also shares memory with the server, but waits
// for the server to finish with every frame (a round trip that costs more
// than the copy itself on a busy machine). Here the image is handed over
// with a completion event and the next present waits only when the server
// has not taken the previous frame yet, which at 60 frames a second it has.
//
// libX11 and libXext are looked up at run time, as SDL itself does, so the
// engine runs on machines without them (Wayland alone). Anything unexpected
// (a remote or refusing server, an unusual visual) turns this path off for
// the process and presents go through SDL's window surface.
#include "platform/sdl/SdlPlatform.h"

#if defined(KENGINE_HAVE_XSHM)
#include <SDL_syswm.h>
#endif

#if defined(KENGINE_HAVE_XSHM) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

namespace kengine::platform::detail {

namespace {

struct XFunctions {
  int (*sync)(Display *, Bool);
  int (*flush)(Display *);
  int (*eventsQueued)(Display *, int);
  XErrorHandler (*setErrorHandler)(XErrorHandler);
  GC (*createGC)(Display *, Drawable, unsigned long, XGCValues *);
  int (*freeGC)(Display *, GC);
  Status (*getWindowAttributes)(Display *, Window, XWindowAttributes *);
  Bool (*queryExtension)(Display *);
  Bool (*attach)(Display *, XShmSegmentInfo *);
  Bool (*detach)(Display *, XShmSegmentInfo *);
  XImage *(*createImage)(Display *, Visual *, unsigned int, int, char *, XShmSegmentInfo *, unsigned int, unsigned int);
  Bool (*putImage)(Display *, Drawable, GC, XImage *, int, int, int, int, unsigned int, unsigned int, Bool);
};

XFunctions s_x;
bool s_looked = false;
bool s_usable = false;  // the libraries are there and nothing went wrong yet

template <typename F>
bool load(void *lib, const char *name, F *fn) {
  *fn = reinterpret_cast<F>(SDL_LoadFunction(lib, name));
  return *fn != nullptr;
}

bool loadFunctions() {
  if (s_looked) return s_usable;
  s_looked = true;
  void *x11 = SDL_LoadObject("libX11.so.6");
  void *xext = SDL_LoadObject("libXext.so.6");
  if (!x11 || !xext) return false;
  s_usable = load(x11, "XSync", &s_x.sync) && load(x11, "XFlush", &s_x.flush) &&
             load(x11, "XEventsQueued", &s_x.eventsQueued) && load(x11, "XSetErrorHandler", &s_x.setErrorHandler) &&
             load(x11, "XCreateGC", &s_x.createGC) && load(x11, "XFreeGC", &s_x.freeGC) &&
             load(x11, "XGetWindowAttributes", &s_x.getWindowAttributes) &&
             load(xext, "XShmQueryExtension", &s_x.queryExtension) && load(xext, "XShmAttach", &s_x.attach) &&
             load(xext, "XShmDetach", &s_x.detach) && load(xext, "XShmCreateImage", &s_x.createImage) &&
             load(xext, "XShmPutImage", &s_x.putImage);
  return s_usable;
}

bool s_attachFailed = false;
int attachErrorHandler(Display *, XErrorEvent *) {
  s_attachFailed = true;
  return 0;
}

// Only a server on this machine can read our memory.
bool localDisplay(Display *display) {
  const char *name = DisplayString(display);
  return name && (name[0] == ':' || std::strncmp(name, "unix:", 5) == 0);
}

}  // namespace

struct ShmImage {
  Display *display = nullptr;
  Window xwindow = 0;
  GC gc = nullptr;
  XImage *image = nullptr;
  XShmSegmentInfo segment{};
  bool attached = false;
  unsigned long lastPut = 0;  // request number of the last put
  bool putPending = false;
};

// Waits until the server has taken the last frame put from the image. The
// completion event of the put tells Xlib how far the server is: SDL reads it
// as it pumps, or it is read here from what the connection holds; only when
// it has not come yet is a round trip needed.
static bool serverTook(ShmImage *s) {
  return static_cast<long>(LastKnownRequestProcessed(s->display) - s->lastPut) >= 0;
}

static void waitForServer(ShmImage *s) {
  if (!s->putPending) return;
  if (!serverTook(s)) s_x.eventsQueued(s->display, QueuedAfterReading);
  if (!serverTook(s)) s_x.sync(s->display, False);
  s->putPending = false;
}

static void destroyImage(ShmImage *s) {
  if (!s) return;
  waitForServer(s);
  if (s->attached) {
    s_x.detach(s->display, &s->segment);
    s_x.sync(s->display, False);
  }
  if (s->image) XDestroyImage(s->image);  // frees the record, not the shared memory
  if (s->segment.shmaddr && s->segment.shmaddr != reinterpret_cast<char *>(-1)) shmdt(s->segment.shmaddr);
  if (s->gc) s_x.freeGC(s->display, s->gc);
  delete s;
}

// A shared image of width x height for the window, or null (and the path
// turned off) when the server or the visual does not allow one.
static ShmImage *createImage(Display *display, Window xwindow, int width, int height) {
  XWindowAttributes attributes;
  if (!s_x.getWindowAttributes(display, xwindow, &attributes)) return nullptr;
  ShmImage *s = new ShmImage;
  s->display = display;
  s->xwindow = xwindow;
  s->segment.shmid = -1;
  s->image = s_x.createImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, nullptr,
                             &s->segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
  // The frame's pixels are written as they are: 32 bits, red 0xFF0000,
  // green 0xFF00, blue 0xFF, in this machine's byte order.
  const int hostOrder = SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;
  if (!s->image || s->image->bits_per_pixel != 32 || s->image->red_mask != 0xFF0000 || s->image->green_mask != 0xFF00 ||
      s->image->blue_mask != 0xFF || s->image->byte_order != hostOrder) {
    destroyImage(s);
    return nullptr;
  }
  size_t bytes = static_cast<size_t>(s->image->bytes_per_line) * static_cast<size_t>(height);
  s->segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (s->segment.shmid < 0) {
    destroyImage(s);
    return nullptr;
  }
  s->segment.shmaddr = static_cast<char *>(shmat(s->segment.shmid, nullptr, 0));
  s->segment.readOnly = False;
  if (s->segment.shmaddr == reinterpret_cast<char *>(-1)) {
    shmctl(s->segment.shmid, IPC_RMID, nullptr);
    destroyImage(s);
    return nullptr;
  }
  s->image->data = s->segment.shmaddr;
  // A server that cannot map the segment answers with an error, caught here.
  s_attachFailed = false;
  XErrorHandler previous = s_x.setErrorHandler(attachErrorHandler);
  Bool sent = s_x.attach(display, &s->segment);
  s_x.sync(display, False);
  s_x.setErrorHandler(previous);
  // The segment goes away with its last user.
  shmctl(s->segment.shmid, IPC_RMID, nullptr);
  s->attached = sent && !s_attachFailed;
  if (!s->attached) {
    destroyImage(s);
    return nullptr;
  }
  XGCValues values;
  values.graphics_exposures = False;
  s->gc = s_x.createGC(display, xwindow, GCGraphicsExposures, &values);
  if (!s->gc) {
    destroyImage(s);
    return nullptr;
  }
  return s;
}

bool beginShmPresent(KPlatformWindow *window, PresentTarget *target) {
  if (!loadFunctions()) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window->sdl, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display *display = info.info.x11.display;
  Window xwindow = info.info.x11.window;
  int width = 0, height = 0;
  SDL_GetWindowSize(window->sdl, &width, &height);
  if (width <= 0 || height <= 0) return false;
  ShmImage *s = window->shm;
  if (s && (s->display != display || s->xwindow != xwindow || s->image->width != width || s->image->height != height)) {
    destroyImage(s);
    s = window->shm = nullptr;
  }
  bool fresh = false;
  if (!s) {
    if (!localDisplay(display) || !s_x.queryExtension(display)) {
      s_usable = false;
      return false;
    }
    s = window->shm = createImage(display, xwindow, width, height);
    if (!s) {
      s_usable = false;
      return false;
    }
    fresh = true;
  }
  waitForServer(s);
  target->pixels = reinterpret_cast<uint32_t *>(s->image->data);
  target->pitch = static_cast<size_t>(s->image->bytes_per_line);
  target->width = width;
  target->height = height;
  target->fresh = fresh;
  return true;
}

void endShmPresent(KPlatformWindow *window, const SDL_Rect *rects, int count) {
  ShmImage *s = window->shm;
  if (!s) return;
  for (int i = 0; i < count; ++i) {
    const SDL_Rect &r = rects[i];
    if (r.w <= 0 || r.h <= 0) continue;
    s->lastPut = NextRequest(s->display);
    s_x.putImage(s->display, s->xwindow, s->gc, s->image, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                 static_cast<unsigned>(r.h), True);
    s->putPending = true;
  }
  s_x.flush(s->display);
}

void releaseShmImage(KPlatformWindow *window) {
  if (!window || !window->shm) return;
  destroyImage(window->shm);
  window->shm = nullptr;
}

}  // namespace kengine::platform::detail

#else

namespace kengine::platform::detail {

struct ShmImage {};

bool beginShmPresent(KPlatformWindow *, PresentTarget *) { return false; }
void endShmPresent(KPlatformWindow *, const SDL_Rect *, int) {}
void releaseShmImage(KPlatformWindow *) {}

}  // namespace kengine::platform::detail

#endif
