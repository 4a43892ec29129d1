// The icon of the game windows: icon resource 160 of the executable, i.e. PNG
// bytes that the program links in as
//   extern "C" const unsigned char kengineIcon160[];
//   extern "C" const unsigned int kengineIcon160Size;
// A program without them keeps the system's default icon.
#pragma once

#include "KWindowEvent.h"

namespace kengine::window {

// Gives the window the executable's icon, when it has one that decodes.
void applyExecutableIcon(KWindowHandle window);

}  // namespace kengine::window
