/*
 * Holds one SDL window with an OpenGL context for tests that draw and then read pixels back.
 * open() must succeed first: it sets a projection in which one unit is one pixel and gives
 * KGraphicGL the same size. Drawing lands in the back buffer, which pixel() and frame() read with
 * row 0 at the top, and close() releases it all.
 */
#include "GLTestWindow.h"

#include <GL/gl.h>
#include <SDL.h>

#include "KGraphicGL.h"

namespace gltest {

namespace {
SDL_Window *s_window = nullptr;
SDL_GLContext s_context = nullptr;
const int kWidth = 800, kHeight = 600;
}  // namespace

bool open() {
  if (s_window) return true;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  s_window = SDL_CreateWindow("graphics tests", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth, kHeight,
                              SDL_WINDOW_OPENGL);
  if (!s_window) return false;
  s_context = SDL_GL_CreateContext(s_window);
  if (!s_context) return false;
  SDL_GL_MakeCurrent(s_window, s_context);
  // Interval 0 lets a swap return without waiting for the display's refresh.
  SDL_GL_SetSwapInterval(0);
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kWidth, 0, kHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  KGraphicGL::SetScreenSize(kWidth, kHeight, 32);
  return true;
}

void close() {
  // The context goes before the window it was made for, and both before SDL_Quit().
  if (s_context) SDL_GL_DeleteContext(s_context);
  if (s_window) SDL_DestroyWindow(s_window);
  s_context = nullptr;
  s_window = nullptr;
  SDL_Quit();
}

int width() { return kWidth; }
int height() { return kHeight; }

void clear(int r, int g, int b) {
  glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

RGB pixel(int x, int y) {
  unsigned char p[4] = {0, 0, 0, 0};
  // Read before swap(), since a swap leaves the back buffer's content undefined.
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // OpenGL counts rows from the bottom, so y = 0 reads row 599.
  glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return RGB{p[0], p[1], p[2]};
}

std::vector<uint8_t> frame() {
  std::vector<uint8_t> rgba((size_t)kWidth * kHeight * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::vector<uint8_t> rgb((size_t)kWidth * kHeight * 3);
  // Flips the rows and drops alpha: output row 0 comes from row 599 of the read.
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++)
      for (int c = 0; c < 3; c++)
        rgb[((size_t)y * kWidth + x) * 3 + c] = rgba[((size_t)(kHeight - 1 - y) * kWidth + x) * 4 + c];
  return rgb;
}

void swap() { SDL_GL_SwapWindow(s_window); }

}  // namespace gltest
