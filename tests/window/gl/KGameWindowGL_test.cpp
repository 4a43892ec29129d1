// The OpenGL game window on a real X server (Xvfb) with Mesa: opening, the
// 2D view read back from the frame buffer, the brightness veil, the frame
// cap, quitting and destruction.
#include "gl/KGameWindowGL.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KEngineFactory.h"
#include "KGameWindow.h"
#include "KInputState.h"
#include "platform/Platform.h"
#include "support/EventLog.h"
#include "support/XInput.h"

namespace {

struct Box {
  int x1, y1, x2, y2;  // inclusive, GL coordinates (origin bottom-left)
  bool empty;
};

// Bounding box of the pure red pixels of the back buffer.
Box redBox(int width, int height) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  Box box = {width, height, -1, -1, true};
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const unsigned char *p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
      if (p[0] > 200 && p[1] < 50 && p[2] < 50) {
        box.empty = false;
        box.x1 = std::min(box.x1, x);
        box.y1 = std::min(box.y1, y);
        box.x2 = std::max(box.x2, x);
        box.y2 = std::max(box.y2, y);
      }
    }
  }
  return box;
}

void drawRedQuad(float x1, float y1, float x2, float y2) {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glColor3f(1, 0, 0);
  glBegin(GL_QUADS);
  glVertex2f(x1, y1);
  glVertex2f(x2, y1);
  glVertex2f(x2, y2);
  glVertex2f(x1, y2);
  glEnd();
  glColor3f(1, 1, 1);
}

class GLWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testx::events().clear();
    window.reset(newGameWindow(K_OPENGL, false));
    ASSERT_NE(window, nullptr);
    window->setEventCallback(testx::recordEvent);
    ASSERT_TRUE(window->openWindow(200, 200, 32, true, "KGameWindowGL test"));
  }
  std::unique_ptr<KGameWindow> window;
};

TEST_F(GLWindow, OpensACentredClientAreaOfTheRequestedSizeInTheForeground) {
  KWindowHandle handle = window->getWindowHandle();
  ASSERT_NE(handle, nullptr);
  int w = 0, h = 0;
  kengine::platform::getClientSize(handle, &w, &h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 200);
  EXPECT_EQ(window->getWidth(), 200);
  EXPECT_EQ(window->getHeight(), 200);
  int sw = 0, sh = 0, x = 0, y = 0;
  kengine::platform::getScreenSize(&sw, &sh);
  kengine::platform::clientToScreen(handle, &x, &y);
  EXPECT_EQ(x, (sw - 200) / 2);
  EXPECT_EQ(y, (sh - 200) / 2);
  EXPECT_TRUE(window->isForeground());
  EXPECT_FALSE(window->isQuitRequested());
  // Mesa's software rasteriser is not an accelerated renderer.
  EXPECT_FALSE(window->isAccelerated());
  EXPECT_EQ(KInputState::getWindow(), handle);
}

TEST_F(GLWindow, ClearingViewUsesTheClearColour) {
  window->setClearColor(1, 0, 0, 1);
  window->setView(0, 0, 0, 1, true);
  Box box = redBox(200, 200);
  EXPECT_EQ(box.x1, 0);
  EXPECT_EQ(box.y1, 0);
  EXPECT_EQ(box.x2, 199);
  EXPECT_EQ(box.y2, 199);
  // A view that does not clear keeps what is there.
  window->setClearColor(0, 0, 1, 1);
  window->setView(0, 0, 0, 1, false);
  EXPECT_FALSE(redBox(200, 200).empty);
}

// A point p lands at c + R(zoom (p - c) + offset), c the screen centre.
TEST_F(GLWindow, ViewMovesTurnsAndZoomsAboutTheCentre) {
  struct Case {
    float offsetX, offsetY, angle, zoom;
    float qx1, qy1, qx2, qy2;  // quad drawn
    Box expected;              // pixels covered
  };
  const Case cases[] = {
      {0, 0, 0, 1, 90, 90, 110, 110, {90, 90, 109, 109, false}},
      {30, 0, 0, 1, 90, 90, 110, 110, {120, 90, 139, 109, false}},   // offset x moves right
      {0, 20, 0, 1, 90, 90, 110, 110, {90, 110, 109, 129, false}},   // offset y moves up
      {0, 0, 90, 1, 120, 95, 140, 105, {95, 120, 104, 139, false}},  // counter-clockwise
      {30, 0, 90, 1, 90, 90, 110, 110, {90, 120, 109, 139, false}},  // the offset turns too
      {0, 0, 0, 2, 90, 90, 110, 110, {80, 80, 119, 119, false}},     // zoom about the centre
      {10, 0, 0, 2, 90, 90, 110, 110, {90, 80, 129, 119, false}},    // offset not zoomed
      {0, 0, 0, 0, 20, 20, 180, 180, {0, 0, 0, 0, true}},            // zoom 0 collapses
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offsetX << "," << c.offsetY << " angle " << c.angle << " zoom "
                                    << c.zoom);
    window->setClearColor(0, 0, 0, 1);
    window->setView(0, 0, 0, 1, true);
    window->setView(c.offsetX, c.offsetY, c.angle, c.zoom, false);
    drawRedQuad(c.qx1, c.qy1, c.qx2, c.qy2);
    Box box = redBox(200, 200);
    ASSERT_EQ(box.empty, c.expected.empty);
    if (c.expected.empty) continue;
    EXPECT_NEAR(box.x1, c.expected.x1, 1);
    EXPECT_NEAR(box.y1, c.expected.y1, 1);
    EXPECT_NEAR(box.x2, c.expected.x2, 1);
    EXPECT_NEAR(box.y2, c.expected.y2, 1);
  }
}

TEST_F(GLWindow, BrightnessBelowOneVeilsThePresentedFrame) {
  struct Case {
    float brightness;
    int expected;  // grey level of a white frame after the veil
  };
  const Case cases[] = {{1.0f, 255}, {2.0f, 255}, {0.5f, 128}, {0.0f, 0}, {-1.0f, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.brightness);
    window->setBrightness(c.brightness);
    window->setClearColor(1, 1, 1, 1);
    window->setView(0, 0, 0, 1, true);
    window->presentFrame(false, true);
    // The swap copies the back buffer to the window and keeps it.
    unsigned char pixel[4] = {};
    glReadBuffer(GL_BACK);
    glReadPixels(100, 100, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_NEAR(pixel[0], c.expected, 2);
    EXPECT_NEAR(pixel[1], c.expected, 2);
    EXPECT_NEAR(pixel[2], c.expected, 2);
  }
}

TEST_F(GLWindow, FrameRateCapIsTheMinimumFrameTime) {
  KGameWindowGL *gl = dynamic_cast<KGameWindowGL *>(window.get());
  ASSERT_NE(gl, nullptr);
  const struct {
    int fps;
    uint32_t frameTimeMs;
  } cases[] = {{60, 16}, {1, 1000}, {2000, 0}, {0, 0}, {-1, 0}};
  for (const auto &c : cases) {
    window->setFrameRateCap(c.fps);
    EXPECT_EQ(gl->getFrameTimeMs(), c.frameTimeMs) << c.fps;
  }
  // With a cap, frames are at least the frame time apart: five frames take
  // at least four frame times. The clock is read before the first frame,
  // whose own end time the cap measures from, so a pause of this thread
  // between frames cannot shorten what is measured.
  window->setFrameRateCap(25);
  uint32_t start = KSysTools::getTimeMs();
  for (int i = 0; i < 5; i++) window->presentFrame(false, true);
  EXPECT_GE(KSysTools::getTimeMs() - start, 4u * 40u);
}

TEST_F(GLWindow, RequestQuitSetsTheFlagForGood) {
  window->requestQuit();
  EXPECT_TRUE(window->isQuitRequested());
  testx::drain(window.get());
  EXPECT_TRUE(window->isQuitRequested());
  EXPECT_TRUE(kengine::platform::isWindow(window->getWindowHandle()));
}

TEST_F(GLWindow, DestructionDestroysTheWindowWithoutCallingTheCallback) {
  KWindowHandle handle = window->getWindowHandle();
  testx::events().clear();
  window.reset();
  EXPECT_FALSE(kengine::platform::isWindow(handle));
  for (const KWindowEvent &e : testx::events()) EXPECT_NE(e.message, static_cast<int>(kengine::platform::WM_DESTROY));
}

TEST_F(GLWindow, MinimiseAndRestore) {
  window->minimizeWindow();
  EXPECT_TRUE(testx::pumpUntil(
      window.get(), [&] { return kengine::platform::isMinimized(window->getWindowHandle()); }, 2000));
  window->restoreWindow();
  EXPECT_TRUE(testx::pumpUntil(
      window.get(), [&] { return !kengine::platform::isMinimized(window->getWindowHandle()); }, 2000));
}

TEST_F(GLWindow, InTheBackgroundTheFlipWaitsOnlyWhenAskedTo) {
  // The paint request left from the window's exposure is answered: in the
  // background it would run a waiting flip of its own.
  kengine::platform::validateWindow(window->getWindowHandle());
  ASSERT_TRUE(testx::openForeignWindow("another program"));
  ASSERT_TRUE(testx::waitFor([&] { return !window->isForeground(); }));
  // Without waiting the loop keeps running.
  for (int i = 0; i < 5; i++) window->presentFrame(false, true);
  EXPECT_FALSE(window->isForeground());
  // With waiting the flip returns once the window is in front again.
  int pid =
      testx::xdotoolAsync({"sleep", "0.3", "search", "--onlyvisible", "--name", "^KGameWindowGL test$", "windowfocus"});
  uint32_t start = KSysTools::getTimeMs();
  window->presentFrame(true, true);
  EXPECT_GE(KSysTools::getTimeMs() - start, 200u);
  EXPECT_TRUE(window->isForeground());
  EXPECT_TRUE(testx::finish(pid));
  testx::closeForeignWindow();
  // The focus went and came back: two WM_ACTIVATEAPP messages.
  int activations = 0;
  for (const KWindowEvent &e : testx::events()) activations += e.message == 0x001C;
  EXPECT_GE(activations, 2);
}

TEST_F(GLWindow, PaintRequestsNeverWaitForTheForeground) {
  kengine::platform::validateWindow(window->getWindowHandle());
  ASSERT_TRUE(testx::openForeignWindow("another program"));
  ASSERT_TRUE(testx::waitFor([&] { return !window->isForeground(); }));
  // Neither in the background nor in front does a paint request wait for
  // the window to come to the front.
  for (int i = 0; i < 3; i++)
    kengine::platform::sendMessage(window->getWindowHandle(), kengine::platform::WM_PAINT, 0, 0);
  EXPECT_FALSE(window->isForeground());
  testx::closeForeignWindow();
  ASSERT_TRUE(testx::focusWindow("KGameWindowGL test"));
  ASSERT_TRUE(testx::waitFor([&] { return window->isForeground(); }));
  kengine::platform::sendMessage(window->getWindowHandle(), kengine::platform::WM_PAINT, 0, 0);
  EXPECT_TRUE(window->isForeground());
}

TEST_F(GLWindow, QuitRequestedInTheBackgroundEndsTheWait) {
  kengine::platform::validateWindow(window->getWindowHandle());
  ASSERT_TRUE(testx::openForeignWindow("another program"));
  ASSERT_TRUE(testx::waitFor([&] { return !window->isForeground(); }));
  // The close box of the window in the background, as a window manager lets
  // a person click it.
  // The close box is clicked a moment later, while the program waits.
  std::thread closer([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    testx::sendCloseRequest("KGameWindowGL test");
  });
  uint32_t start = KSysTools::getTimeMs();
  window->presentFrame(true, true);
  closer.join();
  EXPECT_GE(KSysTools::getTimeMs() - start, 200u);
  EXPECT_TRUE(window->isQuitRequested());
  EXPECT_FALSE(window->isForeground());
  testx::closeForeignWindow();
}

TEST_F(GLWindow, TitleChanges) {
  window->setWindowTitle("a new title");
  EXPECT_TRUE(testx::focusWindow("a new title"));
  EXPECT_TRUE(testx::waitFor([&] { return window->isForeground(); }));
}

// A window whose screenshots are only recorded.
class ShotWindow : public KGameWindowGL {
 public:
  bool saveScreenshot(const char *path, int format, int width, int height) override {
    shots.push_back(path);
    EXPECT_EQ(format, K_SHOT_TGA);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    return true;
  }
  std::vector<std::string> shots;
};

TEST(ScreenshotHotKey, ShiftPrintScreenWritesOneNumberedFilePerPress) {
  ShotWindow window;
  ASSERT_TRUE(window.openWindow(160, 120, 32, true, "hot key test"));
  std::string folder = KSysTools::getAppFolder();
  for (const char *shift : {"Shift_L", "Shift_R"}) {
    SCOPED_TRACE(shift);
    size_t before = window.shots.size();
    ASSERT_TRUE(testx::xdotool({"keydown", shift, "keydown", "Print"}));
    ASSERT_TRUE(testx::waitFor([] { return KInputState::isKeyDown(5) && KInputState::isKeyDown(97); }));
    int pid = testx::xdotoolAsync({"sleep", "0.3", "keyup", "Print", "keyup", shift});
    uint32_t start = KSysTools::getTimeMs();
    window.dispatchOneMessage();
    // The frame stood still until both keys were up.
    EXPECT_GE(KSysTools::getTimeMs() - start, 200u);
    EXPECT_TRUE(testx::finish(pid));
    ASSERT_EQ(window.shots.size(), before + 1);
    window.dispatchOneMessage();
    EXPECT_EQ(window.shots.size(), before + 1);
  }
  // Numbered in the executable's folder, one number per press (from 1 in a
  // fresh process).
  ASSERT_EQ(window.shots.size(), 2u);
  EXPECT_EQ(window.shots[0].substr(0, folder.size() + 1), folder + "/");
  unsigned first = 0, second = 0;
  EXPECT_EQ(sscanf(window.shots[0].c_str() + folder.size() + 1, "screenshot%u.tga", &first), 1);
  EXPECT_EQ(sscanf(window.shots[1].c_str() + folder.size() + 1, "screenshot%u.tga", &second), 1);
  EXPECT_GE(first, 1u);
  EXPECT_EQ(second, first + 1);
}

TEST(GLWindowFactory, OpenGLKindAndAnyOtherNonZeroKindGiveTheOpenGLWindow) {
  for (int kind : {static_cast<int>(K_OPENGL), 2}) {
    std::unique_ptr<KGameWindow> w(newGameWindow(kind, true));
    ASSERT_NE(w, nullptr);
    EXPECT_NE(dynamic_cast<KGameWindowGL *>(w.get()), nullptr);
    EXPECT_EQ(getRendererKind(), kind);
    EXPECT_FALSE(w->isQuitRequested());
  }
}

TEST(GLWindowFactory, AFailedOpenLeavesAWindowThatStillQuitsCleanly) {
  std::unique_ptr<KGameWindow> w(newGameWindow(K_OPENGL, false));
  EXPECT_FALSE(w->openWindow(0, 0, 32, true, "no size"));
  w->presentFrame(false, true);
  w->setView(1, 2, 3, 4, true);
  w->dispatchOneMessage();
  EXPECT_FALSE(w->isQuitRequested());
}

}  // namespace
