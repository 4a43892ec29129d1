// The OpenGL context of a window: made through SDL on the window's own
// OpenGL surface, made current, swapped, with the swap interval.
#include "platform/sdl/SdlPlatform.h"

namespace kengine::platform {

bool createGLContext(KPlatformWindow *window) {
  if (!isWindow(window) || !window->openGL) return false;
  if (!window->gl) window->gl = SDL_GL_CreateContext(window->sdl);
  return window->gl != nullptr;
}

bool makeGLCurrent(KPlatformWindow *window) {
  if (!window) {
    SDL_Window *current = SDL_GL_GetCurrentWindow();
    if (current) SDL_GL_MakeCurrent(current, nullptr);
    return true;
  }
  if (!isWindow(window) || !window->gl) return false;
  return SDL_GL_MakeCurrent(window->sdl, window->gl) == 0;
}

void deleteGLContext(KPlatformWindow *window) {
  if (!isWindow(window) || !window->gl) return;
  if (SDL_GL_GetCurrentContext() == window->gl) SDL_GL_MakeCurrent(window->sdl, nullptr);
  SDL_GL_DeleteContext(window->gl);
  window->gl = nullptr;
}

void swapBuffers(KPlatformWindow *window) {
  if (isWindow(window) && window->gl) SDL_GL_SwapWindow(window->sdl);
}

bool setSwapInterval(int interval) {
  if (!SDL_GL_GetCurrentContext()) return false;
  return SDL_GL_SetSwapInterval(interval) == 0;
}

}  // namespace kengine::platform
