// Both game windows scaled, on a 1920 x 1080 screen that has no 800 x 600
// mode (the suite runs on a virtual X server of its own): full screen
// covers the screen with the frame scaled 1.8 times between black bars,
// resizable windows scale by whole multiples, Alt+Enter and F11 toggle full
// screen, and the mouse, warps, confinement and read-backs stay in the
// frame's coordinates. The options are set through the window interface
// the factory gives. What the screen shows is read back from the X server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KEngineFactory.h"
#include "KGameWindow.h"
#include "KGraphic.h"
#include "KInputState.h"
#include "KSysTools.h"
#include "graphics/imagekit/ImageKit.h"
#include "platform/Platform.h"
#include "support/EventLog.h"
#include "support/XInput.h"

namespace {

const char *const kTitle = "scaled window test";

std::vector<std::string> g_boxes;
void recordBox(const char *caption, const char *text) { g_boxes.push_back(std::string(caption) + "|" + text); }

const uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, WHITE = 0xFFFFFF, GREY = 0x404040, BLACK = 0;

// The frame every test draws, as 0xRRGGBB at frame pixel (x, y): red, a
// one-pixel checkerboard of 16 x 16 at (20, 20) in white and grey, a green square of 100 at
// (100, 100) and a blue one of 100 in from the bottom-right corner.
uint32_t expectedFrame(int w, int h, int x, int y) {
  if (x >= 20 && x < 36 && y >= 20 && y < 36) return ((x + y) & 1) ? WHITE : GREY;
  if (x >= 100 && x < 200 && y >= 100 && y < 200) return GREEN;
  if (x >= w - 110 && x < w - 10 && y >= h - 110 && y < h - 10) return BLUE;
  return RED;
}

// A picture of one colour (0xRRGGBB), or the checkerboard.
std::unique_ptr<KGraphic> picture(int size, uint32_t rgb, bool checker) {
  std::vector<uint32_t> px(static_cast<size_t>(size) * size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      uint32_t c = checker ? (((x + y) & 1) ? WHITE : GREY) : rgb;
      // Bytes red, green, blue, alpha in memory.
      px[static_cast<size_t>(y) * size + x] = (c >> 16 & 255) | (c & 0xFF00) | (c & 255) << 16 | 0xFF000000u;
    }
  std::unique_ptr<KGraphic> g(newGraphic());
  EXPECT_TRUE(g->createFromPixels(px.data(), size, size, true));
  return g;
}

class ScaledWindow : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    g_boxes.clear();
    testx::events().clear();
    KSysTools::setMessageBoxHook(recordBox);
  }
  void TearDown() override {
    KInputState::clipMouseCursor(false);
    window.reset();
    KSysTools::setMessageBoxHook(nullptr);
  }
  // Opens the window; options are set on it before it opens.
  void open(int w, int h, bool windowed, const std::function<void(KGameWindow *)> &options = {}) {
    window.reset(newGameWindow(GetParam(), false));
    ASSERT_NE(window, nullptr);
    window->setEventCallback(testx::recordEvent);
    if (options) options(window.get());
    ASSERT_TRUE(window->openWindow(static_cast<short>(w), static_cast<short>(h), 32, windowed, kTitle));
  }
  // Draws the expected frame (pictures are made anew: a full-screen switch
  // may have taken the device they lived on) and presents it.
  void showFrame() {
    drawFrame();
    window->presentFrame(false, false);
  }
  void drawFrame() {
    int w = window->getWidth(), h = window->getHeight();
    window->setClearColor(1, 0, 0, 1);
    // In the default view both renderers put texel (i, j) at pixel (x + i, y + j).
    window->setView(0, 0, 0, 1, true);
    window->resetView();
    picture(16, 0, true)->blitRegion(0, 0, 16, 16, 20, 20, false, false);
    picture(100, GREEN, false)->blitRegion(0, 0, 100, 100, 100, 100, false, false);
    picture(100, BLUE, false)
        ->blitRegion(0, 0, 100, 100, static_cast<float>(w - 110), static_cast<float>(h - 110), false, false);
  }
  // Presents the frame until the screen shows what `check` wants of it.
  bool screenShows(const std::function<bool()> &check) {
    return testx::waitFor(
        check, [this] { showFrame(); }, 8000, 20);
  }
  static uint32_t screenPixel(int x, int y) {
    std::vector<uint32_t> px;
    return testx::readScreen(x, y, 1, 1, &px) ? px[0] : 0xDEADBEEF;
  }
  // The screen position of frame point (0, 0).
  void frameOrigin(int *x, int *y) {
    *x = *y = 0;
    kengine::platform::clientToScreen(window->getWindowHandle(), x, y);
  }
  // Compares a block of the screen, frame pixels shown `scale` times from
  // the frame's origin, with the expected frame.
  bool wholeMultipleShown(int scale, int fx, int fy, int fw, int fh, std::string *why) {
    int ox, oy;
    frameOrigin(&ox, &oy);
    std::vector<uint32_t> px;
    if (!testx::readScreen(ox + fx * scale, oy + fy * scale, fw * scale, fh * scale, &px)) return false;
    for (int y = 0; y < fh * scale; ++y)
      for (int x = 0; x < fw * scale; ++x) {
        uint32_t want = expectedFrame(window->getWidth(), window->getHeight(), fx + x / scale, fy + y / scale);
        uint32_t got = px[static_cast<size_t>(y) * fw * scale + x];
        if (got != want) {
          char text[120];
          std::snprintf(text, sizeof text, "screen (%d, %d): %06x, frame (%d, %d) is %06x", ox + fx * scale + x,
                        oy + fy * scale + y, got, fx + x / scale, fy + y / scale, want);
          *why = text;
          return false;
        }
      }
    return true;
  }

  std::unique_ptr<KGameWindow> window;
};

TEST_P(ScaledWindow, FullScreenCoversTheScreenWithTheFrameScaledBetweenBars) {
  open(800, 600, false);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_TRUE(window->isFullScreen());
  EXPECT_EQ(window->getWidth(), 800);
  EXPECT_EQ(window->getHeight(), 600);
  EXPECT_TRUE(testx::waitFor([this] { return window->getClientWidth() == 1920 && window->getClientHeight() == 1080; },
                             [this] { window->dispatchOneMessage(); }));
  // 1.8 times: 1440 x 1080 from x = 240, smoothly scaled.
  kengine::platform::FrameLayout layout;
  ASSERT_TRUE(kengine::platform::getFrameLayout(window->getWindowHandle(), &layout));
  EXPECT_EQ(layout.x, 240);
  EXPECT_EQ(layout.y, 0);
  EXPECT_EQ(layout.width, 1440);
  EXPECT_EQ(layout.height, 1080);
  EXPECT_TRUE(layout.smooth);

  const struct {
    int x, y;
    uint32_t rgb;
  } samples[] = {
      {0, 0, BLACK},           {239, 540, BLACK}, {1680, 540, BLACK}, {1919, 1079, BLACK},  // the bars
      {240, 0, RED},           {1679, 1079, RED}, {960, 540, RED},  // the frame's corners, centre
      {240 + 270, 270, GREEN},                                      // frame (150, 150)
      {240 + 1332, 972, BLUE},                                      // frame (740, 540)
  };
  std::string why;
  bool shown = screenShows([&] {
    for (const auto &s : samples) {
      uint32_t got = screenPixel(s.x, s.y);
      if (got != s.rgb) {
        char text[80];
        std::snprintf(text, sizeof text, "(%d, %d) is %06x, not %06x", s.x, s.y, got, s.rgb);
        why = text;
        return false;
      }
    }
    return true;
  });
  EXPECT_TRUE(shown) << why;

  // Read-backs stay in the frame's coordinates (the back buffer, before the
  // frame is presented: a full-screen flip swaps it with the shown one).
  drawFrame();
  std::string path = static_cast<std::string>(::testing::TempDir()) + "scaled_" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(window->saveScreenshot(path.c_str(), K_SHOT_PNG, 0, 0));
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  kengine::imagekit::Image shot(bytes.data(), bytes.size(), kengine::imagekit::FORMAT_PNG);
  ASSERT_EQ(shot.getWidth(), 800);
  ASSERT_EQ(shot.getHeight(), 600);
  for (int y = 0; y < 600; y += 7)
    for (int x = 0; x < 800; x += 3) {
      kengine::imagekit::Pixel p = shot.getPixel(x, 599 - y, false);
      uint32_t got = static_cast<uint32_t>(p.r) << 16 | p.g << 8 | p.b;
      ASSERT_EQ(got, expectedFrame(800, 600, x, y)) << x << "," << y;
    }
}

TEST_P(ScaledWindow, NearestScalingOnRequestShowsFramePixelsOnly) {
  open(800, 600, false, [](KGameWindow *w) { w->setNearestScaling(true); });
  std::string why;
  // Screen pixel X of the frame's area shows frame pixel floor((X + 0.5) / 1.8).
  bool shown = screenShows([&] {
    std::vector<uint32_t> px;
    const int x0 = 240 + 30, y0 = 30, w = 90, h = 60;  // over the checkerboard
    if (!testx::readScreen(x0, y0, w, h, &px)) return false;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int fx = (2 * (x0 - 240 + x) + 1) * 800 / (2 * 1440), fy = (2 * (y0 + y) + 1) * 600 / (2 * 1080);
        uint32_t got = px[static_cast<size_t>(y) * w + x], want = expectedFrame(800, 600, fx, fy);
        if (got != want) {
          char text[100];
          std::snprintf(text, sizeof text, "(%d, %d) is %06x, frame (%d, %d) %06x", x0 + x, y0 + y, got, fx, fy, want);
          why = text;
          return false;
        }
      }
    return true;
  });
  EXPECT_TRUE(shown) << why;
}

TEST_P(ScaledWindow, MouseWarpsAndConfinementStayInFrameCoordinates) {
  open(800, 600, false);
  ASSERT_TRUE(
      testx::waitFor([this] { return window->getClientWidth() == 1920; }, [this] { window->dispatchOneMessage(); }));
  showFrame();
  // A warp to frame point (400, 300) lands on the real pixel that shows it.
  KInputState::setMousePosition(400, 300);
  int px = 0, py = 0;
  EXPECT_TRUE(testx::waitFor([&] { return testx::pointerPosition(&px, &py) && px == 960 && py == 540; }));
  EXPECT_EQ(KInputState::getMouseX(), 400);
  EXPECT_EQ(KInputState::getMouseY(), 300);

  // A pointer moved by the user reads in frame coordinates, in events too.
  ASSERT_TRUE(testx::xdotool({"mousemove", "258", "18"}));
  EXPECT_TRUE(testx::waitFor([] { return KInputState::getMouseX() == 10 && KInputState::getMouseY() == 10; }));
  auto movedTo = [](int x, int y) {
    for (const KWindowEvent &e : testx::eventsOfType({K_EVENT_MOUSEMOVE}))
      if (e.mouseX == x && e.mouseY == y && (e.lParam & 0xFFFF) == x && (e.lParam >> 16 & 0xFFFF) == y) return true;
    return false;
  };
  EXPECT_TRUE(testx::waitFor([&] { return movedTo(10, 10); }, [this] { window->dispatchOneMessage(); }));
  // Over a bar the pointer is outside the frame.
  ASSERT_TRUE(testx::xdotool({"mousemove", "100", "540"}));
  EXPECT_TRUE(testx::waitFor([] { return KInputState::getMouseX() < 0; }));
  EXPECT_EQ(KInputState::getMouseY(), 300);

  // Confined, the pointer stays on the frame, not on the bars.
  KInputState::setMousePosition(400, 300);
  EXPECT_TRUE(testx::waitFor([] { return KInputState::getMouseX() == 400; }));
  KInputState::clipMouseCursor(true);
  ASSERT_TRUE(testx::xdotool({"mousemove_relative", "--", "-900", "0"}));
  testx::syncServer();
  EXPECT_TRUE(testx::waitFor([] { return KInputState::getMouseX() != 400; }, [this] { window->dispatchOneMessage(); }));
  EXPECT_GE(KInputState::getMouseX(), 0);
  EXPECT_LT(KInputState::getMouseX(), 800);
  KInputState::clipMouseCursor(false);
}

TEST_P(ScaledWindow, AltEnterAndF11ToggleFullScreenWhenAsked) {
  open(800, 600, true, [](KGameWindow *w) { w->setFullScreenKeys(true); });
  ASSERT_TRUE(testx::focusWindow(kTitle));
  ASSERT_TRUE(testx::waitFor([this] { return window->isForeground(); }, [this] { window->dispatchOneMessage(); }));
  ASSERT_TRUE(testx::xdotool({"key", "alt+Return"}));
  EXPECT_TRUE(testx::waitFor([this] { return window->isFullScreen() && window->getClientWidth() == 1920; },
                             [this] { window->dispatchOneMessage(); }));
  std::string why;
  EXPECT_TRUE(screenShows([&] { return screenPixel(100, 540) == BLACK && screenPixel(960, 540) == RED; }));
  ASSERT_TRUE(testx::focusWindow(kTitle));
  ASSERT_TRUE(testx::xdotool({"key", "F11"}));
  EXPECT_TRUE(testx::waitFor([this] { return !window->isFullScreen() && window->getClientWidth() == 800; },
                             [this] { window->dispatchOneMessage(); }));
  // Windowed again, pixel for pixel.
  EXPECT_TRUE(screenShows([&] { return wholeMultipleShown(1, 10, 10, 40, 40, &why); })) << why;
  // Without the option the keys are only keys.
  window->setFullScreenKeys(false);
  ASSERT_TRUE(testx::focusWindow(kTitle));
  ASSERT_TRUE(testx::xdotool({"key", "F11"}));
  EXPECT_TRUE(testx::waitFor(
      [] {
        for (const KWindowEvent &e : testx::eventsOfType({K_EVENT_KEYUP}))
          if (e.virtualKey == 0x7A) return true;
        return false;
      },
      [this] { window->dispatchOneMessage(); }));
  EXPECT_FALSE(window->isFullScreen());
}

TEST_P(ScaledWindow, ResizableWindowOpensAtAWholeMultipleAndScalesWhenResized) {
  // On 1920 x 1080, 400 x 300 fits three times with room for a title bar.
  open(400, 300, true, [](KGameWindow *w) { w->setResizable(true); });
  EXPECT_TRUE(window->isResizable());
  EXPECT_EQ(window->getWidth(), 400);
  EXPECT_EQ(window->getClientWidth(), 1200);
  EXPECT_EQ(window->getClientHeight(), 900);
  std::string why;
  EXPECT_TRUE(screenShows([&] { return wholeMultipleShown(3, 10, 10, 40, 40, &why); })) << why;
  EXPECT_TRUE(screenShows([&] { return wholeMultipleShown(3, 280, 180, 30, 30, &why); })) << why;

  // 1000 x 700 holds it twice, with bars around.
  window->setClientSize(1000, 700);
  EXPECT_TRUE(testx::waitFor([this] { return window->getClientWidth() == 1000 && window->getClientHeight() == 700; },
                             [this] { window->dispatchOneMessage(); }));
  EXPECT_TRUE(screenShows([&] { return wholeMultipleShown(2, 10, 10, 40, 40, &why); })) << why;
  int ox, oy;
  frameOrigin(&ox, &oy);
  EXPECT_TRUE(screenShows([&] { return screenPixel(ox - 50, oy + 100) == BLACK; }));
  // The mouse over it reads in frame coordinates.
  KInputState::setMousePosition(123, 45);
  EXPECT_TRUE(testx::waitFor([] { return KInputState::getMouseX() == 123 && KInputState::getMouseY() == 45; }));
}

std::string kindName(const ::testing::TestParamInfo<int> &info) {
  return info.param == K_OPENGL ? "OpenGL" : "Software";
}

INSTANTIATE_TEST_SUITE_P(BothRenderers, ScaledWindow, ::testing::Values(K_DIRECTX, K_OPENGL), kindName);

}  // namespace
