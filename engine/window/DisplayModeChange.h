// The display-mode change both game windows make: a full mode (width and
// height above 0) or the colour depth alone, first at the preferred refresh
// rate, then once more letting the system choose it; the mode in force before
// is captured into `saved` so that restoreDisplayMode can return to it.
#pragma once

#include "platform/Platform.h"

namespace kengine::window {

bool setDisplayMode(kengine::platform::DisplayMode *saved, short width, short height, short depth);
// Returns to `saved`; nothing happens when no mode was ever captured.
void restoreDisplayMode(const kengine::platform::DisplayMode &saved);

}  // namespace kengine::window
