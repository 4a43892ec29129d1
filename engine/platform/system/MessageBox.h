// MessageBox: the modal message box with an OK button, shown through SDL
// (SDL_ShowSimpleMessageBox), and the test that tells whether a display is
// there to show it on. SDL2.
#pragma once

namespace kengine::platform {

// False without an X11 or Wayland display, or when SDL is told to draw
// nowhere (SDL_VIDEODRIVER dummy or offscreen).
bool hasDisplay();

// Shows a modal box owned by the window that has the keyboard focus, if any.
// False when SDL could not show it.
bool showMessageBox(const char *caption, const char *text);

// Writes caption and text to standard error, for runs without a display.
void printMessageBox(const char *caption, const char *text);

}  // namespace kengine::platform
