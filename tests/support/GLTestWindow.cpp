/*
 * Keeps one shared 800 x 600 game window for the tests and reads its back buffer. The other calls
 * work on the GL context that open() makes current through the engine's window, so open() has to
 * succeed before clear(), pixel() or frame(). Both readers flip rows, because OpenGL counts them
 * from the bottom and callers count from the top.
 */
#include "GLTestWindow.h"

#include <GL/gl.h>

#include <memory>

#include "KEngineFactory.h"
#include "KGameWindow.h"

namespace gltest {

namespace {
std::unique_ptr<KGameWindow> s_window;
bool s_failed = false;
const int kWidth = 800, kHeight = 600;
}  // namespace

bool open() {
  if (s_window) return true;
  if (s_failed) return false;
  // The engine's own OpenGL window: it sets the 2D view and hands the screen
  // size to the picture module.
  s_window.reset(newGameWindow(K_OPENGL, false));
  if (!s_window || !s_window->openWindow(kWidth, kHeight, 32, true, "graphics tests")) {
    s_window.reset();
    // Remembered so that later calls return false at once instead of trying again; close() leaves
    // this flag alone.
    s_failed = true;
    return false;
  }
  s_window->resetView();
  return true;
}

void close() { s_window.reset(); }

KGameWindow *window() { return s_window.get(); }

int width() { return kWidth; }
int height() { return kHeight; }

void clear(int r, int g, int b) {
  glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

RGB pixel(int x, int y) {
  unsigned char p[4] = {0, 0, 0, 0};
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // With a height of 600, y = 0 reads GL row 599, the top one.
  glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return RGB{p[0], p[1], p[2]};
}

std::vector<uint8_t> frame() {
  std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  // Drops alpha and reverses the rows: the first output pixel comes from byte 599 * 800 * 4 =
  // 1916800 of the GL data.
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++)
      for (int c = 0; c < 3; c++)
        rgb[(static_cast<size_t>(y) * kWidth + x) * 3 + c] =
            rgba[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4 + c];
  return rgb;
}

}  // namespace gltest
