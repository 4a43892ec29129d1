#include "platform/system/MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kengine::platform {

bool hasDisplay() {
  const char *driver = getenv("SDL_VIDEODRIVER");
  if (driver && (strcmp(driver, "dummy") == 0 || strcmp(driver, "offscreen") == 0)) return false;
  const char *x11 = getenv("DISPLAY");
  const char *wayland = getenv("WAYLAND_DISPLAY");
  return (x11 && x11[0]) || (wayland && wayland[0]);
}

bool showMessageBox(const char *caption, const char *text) {
  // SDL shows message boxes before and without SDL_Init; the owner is only
  // known once the video part runs.
  SDL_Window *owner = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetKeyboardFocus() : nullptr;
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, owner) == 0;
}

void printMessageBox(const char *caption, const char *text) {
  fprintf(stderr, "[%s] %s\n", caption, text);
  fflush(stderr);
}

}  // namespace kengine::platform
