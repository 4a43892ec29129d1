// What the SDL files of the platform layer share: the native window record
// behind KPlatformWindow, the window registry and the event intake.
// Private to engine/platform/sdl/.
#pragma once

#include <SDL.h>

#include <vector>

#include "platform/Platform.h"

struct KPlatformWindow {
  SDL_Window *sdl = nullptr;
  uint32_t id = 0;  // SDL window id
  SDL_GLContext gl = nullptr;
  bool openGL = false;  // made with an OpenGL-capable surface
  kengine::platform::WindowProc procedure = nullptr;
  void *userData = nullptr;
  kengine::platform::WindowStyle style = kengine::platform::STYLE_WINDOWED;
  int width = 0, height = 0;  // client size asked for
  bool needsPaint = false;    // exposed, not yet validated
};

namespace kengine::platform {
namespace detail {

// Starts SDL's video part once for the process; false when there is no display.
bool initVideo();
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
// Shows a popup-style window full screen at the set display mode, or not
// full screen when no mode is set (Display.cpp).
void applyDisplayMode(KPlatformWindow *window);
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
