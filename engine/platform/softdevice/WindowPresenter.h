// WindowPresenter: the software device's link to the SDL window: shows a
// block of pixels in the window, switches it into and out of a full-screen
// mode, reads its size and whether it is minimised. The only file of the
// device that talks to SDL.
#pragma once

#include "platform/softdevice/SoftTypes.h"

struct KPlatformWindow;

namespace softdevice {

// Shows width x height pixels (rows pitch bytes apart, in format) in the
// window's client area. False when there is no window to show them in.
bool presentToWindow(KPlatformWindow *window, const uint8_t *pixels, int width, int height, int pitch,
                     PixelFormat format);
// Makes the window full screen at width x height; false when the mode is refused.
bool enterFullScreenMode(KPlatformWindow *window, int width, int height);
void leaveFullScreenMode(KPlatformWindow *window);
bool getWindowClientSize(KPlatformWindow *window, int *width, int *height);
bool isWindowMinimised(KPlatformWindow *window);
// Forgets whatever the presenter keeps for the window (before it is destroyed).
void releaseWindowPresenter(KPlatformWindow *window);

}  // namespace softdevice
