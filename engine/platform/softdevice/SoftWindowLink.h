// SoftWindowLink: finds the SDL window behind the platform layer's window
// handle, for the software device's presenter.
#pragma once

struct KPlatformWindow;
struct SDL_Window;

namespace softdevice {

SDL_Window *sdlWindowOf(KPlatformWindow *window);

}  // namespace softdevice
