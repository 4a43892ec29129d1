// What both windows' saveScreenshot share: the image-kit format of a window
// screenshot format.
#pragma once

namespace kengine::window {

// The kit format for K_SHOT_BMP, K_SHOT_JPEG, K_SHOT_TGA or K_SHOT_PNG; 0 for
// any other value (nothing is written then).
int screenshotKitFormat(int shotFormat);

}  // namespace kengine::window
