#include "platform/softdevice/SoftWindowLink.h"

namespace softdevice {

// Until the platform window layer provides its SDL window, there is none.
SDL_Window *sdlWindowOf(KPlatformWindow *) { return nullptr; }

}  // namespace softdevice
