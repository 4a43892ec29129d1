// Presents on X11 through an X shared-memory image (MIT-SHM) of this layer's
// own. SDL's window surface also shares memory with the server, but waits
// for the server to finish with every frame (a round trip that costs more
// than the copy itself on a busy machine). Here the image is handed over
// with a completion event; two images are used in turn, and a present waits
// only when the server has not yet taken the frame before the last one,
// which at 60 frames a second it has long done, however busy the machine.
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

// One image in shared memory and the state of its last hand-over.
struct ShmBuffer {
  XImage *image = nullptr;
  XShmSegmentInfo segment{};
  bool attached = false;
  unsigned long lastPut = 0;  // request number of the last put
  bool putPending = false;
};

// Two images used in turn: a frame is written into one while the server may
// still be reading the other.
struct ShmImage {
  Display *display = nullptr;
  Window xwindow = 0;
  GC gc = nullptr;
  int width = 0, height = 0;
  ShmBuffer buffers[2];
  int current = 0;  // the buffer written last
};

// Waits until the server has taken the last frame put from a buffer. The
// completion event of the put tells Xlib how far the server is: SDL reads it
// as it pumps, or it is read here from what the connection holds; only when
// it has not come yet is a round trip needed.
static bool serverTook(Display *display, const ShmBuffer &b) {
  return static_cast<long>(LastKnownRequestProcessed(display) - b.lastPut) >= 0;
}

static void waitForServer(Display *display, ShmBuffer *b) {
  if (!b->putPending) return;
  if (!serverTook(display, *b)) s_x.eventsQueued(display, QueuedAfterReading);
  if (!serverTook(display, *b)) s_x.sync(display, False);
  b->putPending = false;
}

static void releaseBuffer(Display *display, ShmBuffer *b) {
  waitForServer(display, b);
  if (b->attached) {
    s_x.detach(display, &b->segment);
    s_x.sync(display, False);
  }
  if (b->image) XDestroyImage(b->image);  // frees the record, not the shared memory
  if (b->segment.shmaddr && b->segment.shmaddr != reinterpret_cast<char *>(-1)) shmdt(b->segment.shmaddr);
  *b = ShmBuffer();
}

static void destroyImage(ShmImage *s) {
  if (!s) return;
  for (ShmBuffer &b : s->buffers) releaseBuffer(s->display, &b);
  if (s->gc) s_x.freeGC(s->display, s->gc);
  delete s;
}

// A shared image of width x height in the window's visual; false (the
// buffer left empty) when the server or the visual does not allow one.
static bool createBuffer(Display *display, const XWindowAttributes &attributes, int width, int height, ShmBuffer *b) {
  b->segment.shmid = -1;
  b->image = s_x.createImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, nullptr,
                             &b->segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
  // The frame's pixels are written as they are: 32 bits, red 0xFF0000,
  // green 0xFF00, blue 0xFF, in this machine's byte order.
  const int hostOrder = SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;
  if (!b->image || b->image->bits_per_pixel != 32 || b->image->red_mask != 0xFF0000 || b->image->green_mask != 0xFF00 ||
      b->image->blue_mask != 0xFF || b->image->byte_order != hostOrder) {
    releaseBuffer(display, b);
    return false;
  }
  size_t bytes = static_cast<size_t>(b->image->bytes_per_line) * static_cast<size_t>(height);
  b->segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (b->segment.shmid < 0) {
    releaseBuffer(display, b);
    return false;
  }
  b->segment.shmaddr = static_cast<char *>(shmat(b->segment.shmid, nullptr, 0));
  b->segment.readOnly = False;
  if (b->segment.shmaddr == reinterpret_cast<char *>(-1)) {
    shmctl(b->segment.shmid, IPC_RMID, nullptr);
    releaseBuffer(display, b);
    return false;
  }
  b->image->data = b->segment.shmaddr;
  // Errors of the requests before (the graphics context of a window that is
  // being destroyed from outside) reach the usual handler, which marks the
  // window lost, not the attach's, which would take them for its own and
  // leave the freeing of that context to end the program.
  s_x.sync(display, False);
  // A server that cannot map the segment answers with an error, caught here.
  s_attachFailed = false;
  XErrorHandler previous = s_x.setErrorHandler(attachErrorHandler);
  Bool sent = s_x.attach(display, &b->segment);
  s_x.sync(display, False);
  s_x.setErrorHandler(previous);
  // The segment goes away with its last user.
  shmctl(b->segment.shmid, IPC_RMID, nullptr);
  b->attached = sent && !s_attachFailed;
  if (!b->attached) {
    releaseBuffer(display, b);
    return false;
  }
  return true;
}

// The window's two images, or null (and the path turned off) when the
// server or the visual does not allow them.
static ShmImage *createImage(Display *display, Window xwindow, int width, int height) {
  XWindowAttributes attributes;
  if (!s_x.getWindowAttributes(display, xwindow, &attributes)) return nullptr;
  ShmImage *s = new ShmImage;
  s->display = display;
  s->xwindow = xwindow;
  s->width = width;
  s->height = height;
  XGCValues values;
  values.graphics_exposures = False;
  s->gc = s_x.createGC(display, xwindow, GCGraphicsExposures, &values);
  if (!s->gc || !createBuffer(display, attributes, width, height, &s->buffers[0]) ||
      !createBuffer(display, attributes, width, height, &s->buffers[1])) {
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
  if (s && (s->display != display || s->xwindow != xwindow || s->width != width || s->height != height)) {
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
      // A window destroyed meanwhile says nothing about the server.
      if (!window->lost) s_usable = false;
      return false;
    }
    fresh = true;
  }
  s->current ^= 1;
  ShmBuffer &b = s->buffers[s->current];
  waitForServer(display, &b);
  target->pixels = reinterpret_cast<uint32_t *>(b.image->data);
  target->pitch = static_cast<size_t>(b.image->bytes_per_line);
  target->width = width;
  target->height = height;
  target->fresh = fresh;
  target->identity = s;
  target->buffers = 2;
  return true;
}

void endShmPresent(KPlatformWindow *window, const SDL_Rect *rects, int count) {
  ShmImage *s = window->shm;
  if (!s) return;
  ShmBuffer &b = s->buffers[s->current];
  for (int i = 0; i < count; ++i) {
    const SDL_Rect &r = rects[i];
    if (r.w <= 0 || r.h <= 0) continue;
    b.lastPut = NextRequest(s->display);
    s_x.putImage(s->display, s->xwindow, s->gc, b.image, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                 static_cast<unsigned>(r.h), True);
    b.putPending = true;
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
