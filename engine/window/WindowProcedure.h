// The part of the window procedure and of the frame loop that every game
// window shares, whatever its renderer: the raw hook, the KWindowEvent for
// the event callback, the one-message pump, the background wait, the frame
// cap and the screenshot hot key. KGameWindowGL and KGameWindowDX call these.
#pragma once

#include <cstdint>

#include "KGameWindow.h"
#include "KWindowEvent.h"

namespace kengine::window {

// Fills the event record of one message (mouse position read now).
void buildWindowEvent(KWindowEvent *event, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Steps before a window's own handling: offers the message to the hook, then
// (with a callback) builds the event, sets the wheel delta for WM_MOUSEWHEEL
// and calls the callback. True when the hook or the callback consumed the
// message: the procedure then returns 0 at once.
bool offerMessage(KMessageHook hook, KEventCallback callback, KWindowHandle window, uint32_t message, uintptr_t wParam,
                  intptr_t lParam);

// Removes, translates and dispatches at most one message.
void pumpOneMessage();

// While `window` exists and is not in the foreground: waits for messages and
// dispatches them (a WM_QUIT does not end the wait). With `quitRequested`,
// the wait also ends once that flag is set: here a window can be closed, or
// the program told to end, while another window has the focus. A call made
// from inside the wait (by a callback) returns at once.
void waitWhileInBackground(KWindowHandle window, const bool *quitRequested = nullptr);

// Frame-rate cap: when a minimum frame time is set and the frame began (t0)
// no later than that time after the last frame, spins on the clock until it
// has passed; then stamps the last frame time.
void applyFrameCap(uint32_t frameTimeMs, uint32_t t0, uint32_t *lastFrameTime);

// Shift + Print Screen: writes "screenshot<n>.tga" beside the executable (or
// in the user's pictures folder) with the window's saveScreenshot, n the next
// number after *counter that no file there has, and waits until both keys are up.
void screenshotHotKey(KGameWindow *window, uint32_t *counter);

}  // namespace kengine::window
