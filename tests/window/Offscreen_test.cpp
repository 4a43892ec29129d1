// The OpenGL window on SDL's offscreen driver (no X server, no keyboard
// focus): it opens, counts as in front, and presents without waiting.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "KEngineFactory.h"
#include "KGameWindow.h"

namespace {

TEST(Offscreen, WindowOpensDrawsAndNeverWaitsForAFocus) {
  ASSERT_STREQ(getenv("SDL_VIDEODRIVER"), "offscreen");
  std::unique_ptr<KGameWindow> window(newGameWindow(K_OPENGL, false));
  if (!window->openWindow(64, 48, 32, true, "offscreen")) GTEST_SKIP() << "no OpenGL on the offscreen driver here";
  EXPECT_TRUE(window->isForeground());
  window->setClearColor(0, 1, 0, 1);
  window->setView(0, 0, 0, 1, true);
  unsigned char pixel[4] = {};
  glReadBuffer(GL_BACK);
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 0);
  EXPECT_EQ(pixel[1], 255);
  for (int i = 0; i < 3; i++) window->presentFrame(true, true);
  window->requestQuit();
  EXPECT_TRUE(window->isQuitRequested());
}

}  // namespace
