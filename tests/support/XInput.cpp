/*
 * Acts on the X server from a test process and reads back what it shows. Keys and buttons go
 * through spawned xdotool processes, while the window and screen helpers speak Xlib. Lookups by
 * title walk the window tree under an ErrorTrap, since a window may vanish meanwhile, and the
 * helpers that then act on the window stay under the same trap. The foreign window and the cover
 * outlive their calls: their connections stay open in statics until the matching close call or the
 * next open.
 */
#include "XInput.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <vector>

extern char **environ;

namespace testx {

int xdotoolAsync(std::initializer_list<std::string> args) {
  std::vector<std::string> all = {"xdotool"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char *> argv;
  // The pointers are taken once `all` is complete, because adding a string later could move the
  // others and leave argv pointing at freed memory.
  for (std::string &a : all) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return 0;
  return static_cast<int>(pid);
}

// Reaps the child, so a pid can be finished only once. The 0 of a failed start is turned away
// first, because waitpid(0) would wait for any child of the process group. An end by a signal
// counts as failure.
bool finish(int pid) {
  if (pid <= 0) return false;
  int status = 0;
  if (waitpid(static_cast<pid_t>(pid), &status, 0) != static_cast<pid_t>(pid)) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool xdotool(std::initializer_list<std::string> args) { return finish(xdotoolAsync(args)); }

// X errors of this process counted instead of ending it while a trap is
// set: a window found by its title may be gone by the time a request reaches
// it (the previous test's window being torn down, say), which X cannot rule
// out between a lookup and a request.
static int s_trappedErrors = 0;
static int countError(Display *, XErrorEvent *) {
  s_trappedErrors++;
  return 0;
}

// Xlib has one error handler for the whole process and the count is a static, so traps must not
// nest: an inner one would set the count back to 0. The trap has to go before its display is
// closed, as its destructor still talks to the server; hence the inner blocks in the helpers that
// open a display.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display *display) : m_display(display) {
    XSync(m_display, False);
    s_trappedErrors = 0;
    m_previous = XSetErrorHandler(countError);
  }
  ~ErrorTrap() {
    // Errors arrive late: without this round trip one could reach the restored handler, and Xlib's
    // default one ends the process.
    XSync(m_display, False);
    XSetErrorHandler(m_previous);
  }
  ErrorTrap(const ErrorTrap &) = delete;
  ErrorTrap &operator=(const ErrorTrap &) = delete;
  // Whether every request so far was answered without an error.
  bool clean() {
    XSync(m_display, False);
    return s_trappedErrors == 0;
  }

 private:
  Display *m_display;
  int (*m_previous)(Display *, XErrorEvent *);
};

// The first window shown on the screen with that title, depth first; windows
// that are not viewable (unmapped, or on their way out) are passed over.
static Window findByTitle(Display *display, Window root, const char *title) {
  char *name = nullptr;
  if (XFetchName(display, root, &name) && name) {
    bool match = strcmp(name, title) == 0;
    XFree(name);
    XWindowAttributes attributes;
    // A hidden window with the right title does not end the search; its children and siblings are
    // still tried.
    if (match && XGetWindowAttributes(display, root, &attributes) && attributes.map_state == IsViewable) return root;
  }
  Window parent, *children = nullptr;
  Window rootReturn;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display, root, &rootReturn, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; i++) found = findByTitle(display, children[i], title);
    if (children) XFree(children);
  }
  return found;
}

unsigned long findWindowByTitle(void *display, unsigned long root, const char *title) {
  ErrorTrap trap(static_cast<Display *>(display));
  return findByTitle(static_cast<Display *>(display), root, title);
}

// Sends the close-box request (WM_DELETE_WINDOW) to the window `find` gives
// for the title, as a window manager does; false when there is none.
static bool closeWindow(const char *title, Window (*find)(Display *, Window, const char *)) {
  Display *display = XOpenDisplay(nullptr);
  if (!display) return false;
  bool sent = false;
  {
    ErrorTrap trap(display);
    Window window = find(display, DefaultRootWindow(display), title);
    if (window) {
      XEvent e;
      memset(&e, 0, sizeof(e));
      e.xclient.type = ClientMessage;
      e.xclient.window = window;
      e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
      e.xclient.format = 32;
      e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
      e.xclient.data.l[1] = CurrentTime;
      // With no event mask the server hands the event to the client that created the window,
      // whatever events that client selected.
      XSendEvent(display, window, False, NoEventMask, &e);
      // The check makes a round trip, so the message has reached the server before the connection
      // closes. True means that the server took it, not that the window has closed.
      sent = trap.clean();
    }
  }
  XCloseDisplay(display);
  return sent;
}

bool sendCloseRequest(const char *title) { return closeWindow(title, findByTitle); }

// The first dialog window (_NET_WM_WINDOW_TYPE_DIALOG) whose _NET_WM_NAME is
// the title, depth first; message boxes name themselves only there.
static Window findDialog(Display *display, Window root, const char *title) {
  Atom name = XInternAtom(display, "_NET_WM_NAME", False), utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  Atom actual;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  bool named = false, isDialog = false;
  // The length is in 32-bit units: 256 of them are 1024 bytes of title. Xlib puts a zero byte
  // after the data it returns, so strcmp can stop there.
  if (XGetWindowProperty(display, root, name, 0, 256, False, utf8, &actual, &format, &count, &after, &data) ==
          Success &&
      data) {
    named = strcmp(reinterpret_cast<char *>(data), title) == 0;
    XFree(data);
    data = nullptr;
  }
  if (named &&
      XGetWindowProperty(display, root, type, 0, 8, False, XA_ATOM, &actual, &format, &count, &after, &data) ==
          Success &&
      data) {
    // Xlib returns format 32 items as longs, which is why the data is read as Atoms. The property
    // is a list, and a dialog entry among its first eight is enough.
    for (unsigned long i = 0; i < count; i++) isDialog = isDialog || reinterpret_cast<Atom *>(data)[i] == dialog;
    XFree(data);
  }
  if (isDialog) return root;
  Window parent, *children = nullptr, rootReturn;
  unsigned childCount = 0;
  Window found = 0;
  if (XQueryTree(display, root, &rootReturn, &parent, &children, &childCount)) {
    for (unsigned i = 0; i < childCount && !found; i++) found = findDialog(display, children[i], title);
    if (children) XFree(children);
  }
  return found;
}

bool closeDialog(const char *title) { return closeWindow(title, findDialog); }

bool focusWindow(const char *title) {
  Display *display = XOpenDisplay(nullptr);
  if (!display) return false;
  bool focused = false;
  {
    ErrorTrap trap(display);
    Window window = findByTitle(display, DefaultRootWindow(display), title);
    if (window) {
      // X refuses the focus with an error when the window is no longer viewable; the trap counts
      // it and the result is false.
      XSetInputFocus(display, window, RevertToParent, CurrentTime);
      focused = trap.clean();
    }
  }
  XCloseDisplay(display);
  return focused;
}

bool readWindowIcon(const char *title, long *width, long *height, unsigned long *firstPixel) {
  Display *display = XOpenDisplay(nullptr);
  if (!display) return false;
  bool found = false;
  {
    ErrorTrap trap(display);
    Window window = findByTitle(display, DefaultRootWindow(display), title);
    if (window) {
      Atom type;
      int format;
      unsigned long count = 0, after = 0;
      unsigned char *data = nullptr;
      XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 64, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data);
      // The items are width, height and then pixels. Each fills a long, and on a 64-bit system a
      // pixel such as 0xFF102030 can come sign-extended as 0xFFFFFFFFFF102030; the mask brings it
      // back to 32 bits.
      if (data && count >= 3) {
        const long *values = reinterpret_cast<const long *>(data);
        *width = values[0];
        *height = values[1];
        *firstPixel = static_cast<unsigned long>(values[2]) & 0xFFFFFFFFul;
        found = true;
      }
      if (data) XFree(data);
    }
  }
  XCloseDisplay(display);
  return found;
}

static Display *s_foreignDisplay = nullptr;
static Window s_foreignWindow = 0;

bool openForeignWindow(const char *title) {
  closeForeignWindow();
  s_foreignDisplay = XOpenDisplay(nullptr);
  if (!s_foreignDisplay) return false;
  Window root = DefaultRootWindow(s_foreignDisplay);
  s_foreignWindow = XCreateSimpleWindow(s_foreignDisplay, root, 10, 10, 60, 60, 0, 0, 0);
  XStoreName(s_foreignDisplay, s_foreignWindow, title);
  // Must come before the mapping: a MapNotify sent before the selection would be missed, and the
  // loop below would wait forever.
  XSelectInput(s_foreignDisplay, s_foreignWindow, StructureNotifyMask);
  XMapRaised(s_foreignDisplay, s_foreignWindow);
  XEvent e;
  do XNextEvent(s_foreignDisplay, &e);
  while (e.type != MapNotify);
  // Only a viewable window can take the focus, so this comes after the MapNotify.
  XSetInputFocus(s_foreignDisplay, s_foreignWindow, RevertToParent, CurrentTime);
  XSync(s_foreignDisplay, False);
  return true;
}

void closeForeignWindow() {
  if (!s_foreignDisplay) return;
  XDestroyWindow(s_foreignDisplay, s_foreignWindow);
  XCloseDisplay(s_foreignDisplay);
  s_foreignDisplay = nullptr;
  s_foreignWindow = 0;
}

static Display *s_coverDisplay = nullptr;

bool coverScreenArea(int x, int y, int width, int height) {
  uncoverScreenArea();
  s_coverDisplay = XOpenDisplay(nullptr);
  if (!s_coverDisplay) return false;
  XSetWindowAttributes attributes;
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(s_coverDisplay, DefaultScreen(s_coverDisplay));
  Window cover = XCreateWindow(s_coverDisplay, DefaultRootWindow(s_coverDisplay), x, y, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(s_coverDisplay, cover);
  XSync(s_coverDisplay, False);
  return true;
}

void uncoverScreenArea() {
  if (!s_coverDisplay) return;
  // The window goes with its connection.
  XCloseDisplay(s_coverDisplay);
  s_coverDisplay = nullptr;
}

void releaseAll() {
  xdotool({"keyup", "Shift_L", "Shift_R", "Control_L", "Alt_L", "Print", "w", "space", "mouseup", "1", "mouseup", "2",
           "mouseup", "3"});
}

bool waitFor(const std::function<bool()> &condition, const std::function<void()> &pump, int timeoutMs, int intervalMs) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    // The pump runs before the condition and the condition before the clock, so even a timeout of
    // 0 gives one full look.
    if (pump) pump();
    if (condition()) return true;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative: from 1.9 s to 2.1 s the sum is 1000 - 800 = 200 ms.
    long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed > timeoutMs) return false;
    usleep(static_cast<useconds_t>(intervalMs) * 1000);  // the poll interval, not a wait for the event
  }
}

void syncServer() {
  Display *display = XOpenDisplay(nullptr);
  if (!display) return;
  XSync(display, False);
  XCloseDisplay(display);
}

bool readScreen(int x, int y, int width, int height, std::vector<uint32_t> *pixels) {
  Display *display = XOpenDisplay(nullptr);
  if (!display) return false;
  // The rectangle has to lie on the screen: X answers otherwise with an error, and no ErrorTrap is
  // set here.
  XImage *image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  bool ok = image != nullptr;
  if (ok) {
    pixels->assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    // Pixel (3, 2) of a rectangle 10 wide goes to index 2 * 10 + 3 = 23, and the mask keeps the 24
    // colour bits. XGetPixel is a macro that expands to a parenthesised expression, so the cast
    // has no parentheses of its own.
    for (int j = 0; j < height; j++)
      for (int i = 0; i < width; i++)
        (*pixels)[static_cast<size_t>(j) * width + i] = static_cast<uint32_t> XGetPixel(image, i, j) & 0xFFFFFF;
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return ok;
}

bool pointerPosition(int *x, int *y) {
  Display *display = XOpenDisplay(nullptr);
  if (!display) return false;
  Window root, child;
  int wx, wy;
  unsigned mask;
  // False when the pointer is on another screen of the display; x and y are then relative to that
  // screen's root.
  bool ok = XQueryPointer(display, DefaultRootWindow(display), &root, &child, x, y, &wx, &wy, &mask);
  XCloseDisplay(display);
  return ok;
}

}  // namespace testx
