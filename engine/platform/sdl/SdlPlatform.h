// What the SDL files of the platform layer share: the native window record
// behind KPlatformWindow, the window registry and the event intake.
// Private to engine/platform/sdl/.
#pragma once

#include <SDL.h>

#include <vector>

#include "platform/Platform.h"

namespace kengine::platform::detail {
struct ShmImage;  // X11Present.cpp
struct GLFrame;   // GLContext.cpp
}  // namespace kengine::platform::detail

struct KPlatformWindow {
  SDL_Window *sdl = nullptr;
  uint32_t id = 0;  // SDL window id
  SDL_GLContext gl = nullptr;
  bool openGL = false;  // made with an OpenGL-capable surface
  int depthBits = 0;    // of its OpenGL surface
  kengine::platform::WindowProc procedure = nullptr;
  void *userData = nullptr;
  kengine::platform::WindowStyle style = kengine::platform::STYLE_WINDOWED;
  int width = 0, height = 0;                  // the frame: the client size the program sees
  int windowedWidth = 0, windowedHeight = 0;  // the real client size when windowed
  bool resizable = false;
  kengine::platform::ScaleFilter filter = kengine::platform::SCALE_AUTO;
  bool needsPaint = false;  // exposed, not yet validated
  // The bars beside a scaled frame are shown for shownLayout on shownSurface.
  bool barsShown = false;
  kengine::platform::FrameLayout shownLayout;
  const void *shownSurface = nullptr;
  int fullDrawsLeft = 0;  // presents that still draw and send everything (one per buffer)
  kengine::platform::detail::ShmImage *shm = nullptr;
  kengine::platform::detail::GLFrame *glFrame = nullptr;
  unsigned long xwindow = 0;  // the X window behind it, on X11
  bool lost = false;          // destroyed by someone else (X11Errors.cpp)
  bool glUnsound = false;     // lost, and OpenGL may have read its size since (GLContext.cpp)
  bool closePosted = false;   // the WM_CLOSE of a lost window is queued
};

namespace kengine::platform {
namespace detail {

// Starts SDL's video part once for the process on a display a person can
// see (or on the driver SDL_VIDEODRIVER names); false when there is none
// (VideoStart.cpp).
bool initVideo();
// Why the video part could not start, for the message; empty after a start.
const char *videoFailure();
// Writes the one line a program that cannot start gets on standard error:
// "PROGRAM: WHAT: REASON".
void reportStartFailure(const char *what, const char *reason);
// On X11, keeps X errors that only say a window was already gone (SDL's
// wake-up messages to a destroyed window, requests to a window destroyed by
// someone else) from ending the program, and asks for the X events that
// tell a window was destroyed (X11Errors.cpp). Called once SDL's video part
// runs.
void guardX11Errors();
// Notes the X window behind a new window, so that its destruction by
// someone else is recognised.
void watchX11Window(KPlatformWindow *window);
// Reads an X event SDL passes on: a DestroyNotify for one of our windows
// marks it lost.
void takeX11Event(const SDL_SysWMEvent &event);
// Starts SDL's joystick part; false when it cannot run.
bool initJoystick();
// The live window with this SDL id, or null.
KPlatformWindow *windowFromId(uint32_t id);
// The first live window that waits for WM_PAINT, or null.
KPlatformWindow *windowNeedingPaint();
// Every live window, in creation order.
const std::vector<KPlatformWindow *> &allWindows();
// Turns one SDL event into queued messages (Events.cpp).
void takeEvent(const SDL_Event &event);
// Drops the queued messages of a window that is going away (Events.cpp).
void forgetMessages(KPlatformWindow *window);
// Shows a popup-style window full screen: at the set display mode, or over
// the desktop when no mode is set; a windowed one at its windowed size
// (Display.cpp).
void applyDisplayMode(KPlatformWindow *window);
// The window's frame in its real client area (Windows.cpp).
kengine::platform::FrameLayout frameLayout(KPlatformWindow *window);
// A point of the real client area in frame coordinates (Windows.cpp).
void toFrame(KPlatformWindow *window, int *x, int *y);
// Called when the window's real size may have changed: the bars are drawn
// again and a confined cursor follows the frame (Mouse.cpp).
void layoutChanged(KPlatformWindow *window);
// The X shared-memory image a present writes into, sized to the real client
// area; false when the window cannot present that way (X11Present.cpp).
struct PresentTarget {
  uint32_t *pixels = nullptr;
  size_t pitch = 0;
  int width = 0, height = 0;
  bool fresh = false;              // new memory: everything must be drawn
  const void *identity = nullptr;  // the same for all buffers of one image
  int buffers = 1;                 // images written in turn
};
bool beginShmPresent(KPlatformWindow *window, PresentTarget *target);
// Sends rectangles of the image to the X server without waiting for it.
void endShmPresent(KPlatformWindow *window, const SDL_Rect *rects, int count);
// Frees the window's shared-memory image (X11Present.cpp) and off-screen
// OpenGL frame (GLContext.cpp); before the window goes.
void releaseShmImage(KPlatformWindow *window);
void releaseGLFrame(KPlatformWindow *window);
// Lets go of the OpenGL context of a window someone else destroyed, while
// the frames it holds are still sound (GLContext.cpp).
void releaseLostContext(KPlatformWindow *window);
// Whether the SDL window is current with a context that must not be flushed.
bool holdsUnsoundContext(SDL_Window *window);
// The virtual key and scan code of an SDL scancode; false for keys without
// one (Keys.cpp).
bool keyFromScancode(SDL_Scancode scancode, int *virtualKey, int *scanCode);
// The joystick slot (0 or 1) of an SDL instance id, -1 for none, and the
// window that captured it (Joystick.cpp).
int joystickSlot(SDL_JoystickID instance, KPlatformWindow **window);
// Forgets a window that captured a joystick (Joystick.cpp).
void forgetJoystickWindow(KPlatformWindow *window);

}  // namespace detail
}  // namespace kengine::platform
