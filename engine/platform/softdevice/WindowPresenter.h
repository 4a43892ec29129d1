// WindowPresenter: the software device's link to the platform window: shows a
// block of pixels in the window, sets and restores the display mode of full
// screen, reads the client size and whether it is minimised. Everything goes
// through the platform layer's calls.
#pragma once

#include "platform/softdevice/SoftTypes.h"

struct KPlatformWindow;

namespace kengine::softdevice {

// Shows width x height pixels (rows pitch bytes apart, in format) as the
// window's frame, scaled when its client area has another size. False when
// there is no window to show them in.
bool presentToWindow(KPlatformWindow *window, const uint8_t *pixels, int width, int height, int pitch,
                     PixelFormat format);
// True when the window still shows the frame of width x height presented
// last, untouched (nothing exposed or resized since).
bool windowStillShows(KPlatformWindow *window, int width, int height);
// Shows the (popup) window full screen: at a display mode of width x height
// when there is one, otherwise over the whole desktop with the frame scaled.
// False when the window cannot be shown full screen at all.
bool enterFullScreenMode(KPlatformWindow *window, int width, int height, int bitsPerPixel);
void leaveFullScreenMode(KPlatformWindow *window);
bool getWindowClientSize(KPlatformWindow *window, int *width, int *height);
bool isWindowMinimised(KPlatformWindow *window);
// Sleeps until the monotonic clock reaches the deadline (microseconds),
// taking the input that arrives meanwhile into the message queue.
void waitForInputUntil(int64_t deadlineMicros);

}  // namespace kengine::softdevice
