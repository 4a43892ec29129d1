// Display modes and full-screen switching of the OpenGL window on Xvfb,
// whose screen offers one mode (its own size, refresh rate unknown) at the
// depth of 24 bits.
#include "DisplayModeChange.h"

#include <gtest/gtest.h>

#include <memory>

#include "KEngineFactory.h"
#include "KGameWindow.h"
#include "gl/KGameWindowGL.h"
#include "platform/Platform.h"
#include "support/EventLog.h"
#include "support/XInput.h"

using kengine::platform::DisplayMode;

namespace {

// Changes the screen's mode and a window's full-screen state and checks what the platform layer
// reports afterwards. The mode is asked for anew each time, and its desktop flag tells whether the
// desktop's own mode is in force. The first tests call setDisplayMode directly and hand the mode
// it saved to restoreDisplayMode. The fixture's tests go through a KGameWindowGL and pump its
// messages until the window has settled. The tests share one screen, so the desktop's mode has to
// be back when a test ends.
DisplayMode desktop() {
  DisplayMode m;
  kengine::platform::getCurrentDisplayMode(&m);
  return m;
}

TEST(DisplayModes, RequestsAndTheirResults) {
  DisplayMode screen = desktop();
  ASSERT_TRUE(screen.desktop);
  ASSERT_GT(screen.width, 0);
  // A size of -1 by -1 asks only about the depth. On the 24-bit screen both 32 and 24 are
  // accepted, while 16 is refused, and so is 0, which counts as 16.
  const struct {
    const char *what;
    short width, height, depth;
    bool result;
  } cases[] = {
      {"the desktop's own depth (32)", -1, -1, 32, true},
      {"the desktop's own depth (24)", -1, -1, 24, true},
      {"another depth", -1, -1, 16, false},
      {"depth 0 asks for 16 bits", -1, -1, 0, false},
      {"the screen's own size: the second attempt, without refresh rate", static_cast<short>(screen.width),
       static_cast<short>(screen.height), 32, true},
      {"a size the screen does not offer", 640, 480, 32, false},
      {"the screen's size at another depth", static_cast<short>(screen.width), static_cast<short>(screen.height), 16,
       false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh object for each request, so that filled fields can only come from this call.
    DisplayMode saved;
    EXPECT_EQ(kengine::window::setDisplayMode(&saved, c.width, c.height, c.depth), c.result);
    // The mode in force before the request is captured.
    EXPECT_NE(saved.fields, 0u);
    // This holds for refused requests too: the capture does not depend on the outcome.
    EXPECT_TRUE(saved.desktop);
    kengine::window::restoreDisplayMode(saved);
    EXPECT_TRUE(desktop().desktop);
  }
}

TEST(DisplayModes, RestoringWithoutACapturedModeChangesNothing) {
  DisplayMode saved;
  DisplayMode screen = desktop();
  ASSERT_TRUE(
      kengine::window::setDisplayMode(&saved, static_cast<short>(screen.width), static_cast<short>(screen.height), 32));
  // A mode that was set explicitly does not count as the desktop's, even at the same size.
  EXPECT_FALSE(desktop().desktop);
  // An empty mode has no captured fields and must be ignored; the mode set above stays in force
  // until the saved one is handed back.
  kengine::window::restoreDisplayMode(DisplayMode());
  EXPECT_FALSE(desktop().desktop);
  kengine::window::restoreDisplayMode(saved);
  EXPECT_TRUE(desktop().desktop);
}

class FullScreen : public ::testing::Test {
 protected:
  void open(short width, short height, bool windowed) {
    window.reset(new KGameWindowGL(false));
    // Set before the window opens, so that events sent during opening are recorded as well.
    window->setEventCallback(testx::recordEvent);
    ASSERT_TRUE(window->openWindow(width, height, 32, windowed, "full screen test"));
  }
  void TearDown() override {
    // The window has to be destroyed before the check, since its destruction is what is being
    // tested.
    window.reset();
    // The window gives the desktop back when it goes.
    EXPECT_TRUE(desktop().desktop);
  }
  // The real client area on the screen, in pixels.
  void clientRect(int *x, int *y, int *w, int *h) {
    kengine::platform::FrameLayout layout;
    kengine::platform::getFrameLayout(window->getWindowHandle(), &layout);
    // Frame point (0, 0) is shown at the layout's corner of the client area.
    *x = *y = 0;
    // x and y go in as a frame point and come out as a screen point, so they must be 0 first. With
    // a frame shown 240 pixels in from the left edge of the screen, 240 - 240 gives the client
    // corner 0.
    kengine::platform::clientToScreen(window->getWindowHandle(), x, y);
    *x -= layout.x;
    *y -= layout.y;
    *w = layout.windowWidth;
    *h = layout.windowHeight;
  }
  std::unique_ptr<KGameWindowGL> window;
};

TEST_F(FullScreen, AtTheScreensSizeCoversTheScreen) {
  DisplayMode screen = desktop();
  open(static_cast<short>(screen.width), static_cast<short>(screen.height), false);
  EXPECT_TRUE(window->isFullScreen());
  EXPECT_FALSE(desktop().desktop);
  int x, y, w, h;
  // The wait's result is not checked: after a timeout the expectations below name the value that
  // is wrong.
  testx::pumpUntil(window.get(), [&] {
    clientRect(&x, &y, &w, &h);
    return x == 0 && y == 0 && w == screen.width && h == screen.height;
  });
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(w, screen.width);
  EXPECT_EQ(h, screen.height);
}

TEST_F(FullScreen, AModeTheScreenLacksCoversTheDesktopWithTheFrameScaled) {
  DisplayMode screen = desktop();
  open(320, 200, false);
  EXPECT_TRUE(window->isFullScreen());
  // No mode was switched, so the desktop's stays in force although the window counts as full
  // screen.
  EXPECT_TRUE(desktop().desktop);
  int x, y, w, h;
  testx::pumpUntil(window.get(), [&] {
    clientRect(&x, &y, &w, &h);
    return x == 0 && y == 0 && w == screen.width && h == screen.height;
  });
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(w, screen.width);
  EXPECT_EQ(h, screen.height);
  // The program still sees its own frame.
  EXPECT_EQ(window->getWidth(), 320);
  int cw = 0, ch = 0;
  // The client size is given in frame pixels, unlike the layout's window size, which is in real
  // ones.
  kengine::platform::getClientSize(window->getWindowHandle(), &cw, &ch);
  EXPECT_EQ(cw, 320);
  EXPECT_EQ(ch, 200);
}

TEST_F(FullScreen, SwitchingBackAndForth) {
  DisplayMode screen = desktop();
  open(300, 200, true);
  // Asking for the current state does nothing and returns it.
  EXPECT_FALSE(window->setFullScreen(false));
  EXPECT_FALSE(window->isFullScreen());

  window->setClearColor(0, 1, 0, 1);
  EXPECT_TRUE(window->setFullScreen(true));
  // The second request finds the state already reached and still returns true: the result is the
  // state, not whether it changed.
  EXPECT_TRUE(window->setFullScreen(true));
  EXPECT_TRUE(window->isFullScreen());
  int x, y, w, h;
  testx::pumpUntil(window.get(), [&] {
    clientRect(&x, &y, &w, &h);
    return x == 0 && y == 0 && w == screen.width;
  });
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(w, screen.width);
  EXPECT_EQ(h, screen.height);

  EXPECT_FALSE(window->setFullScreen(false));
  EXPECT_FALSE(window->isFullScreen());
  EXPECT_TRUE(desktop().desktop);
  testx::pumpUntil(window.get(), [&] {
    clientRect(&x, &y, &w, &h);
    // Back in a window, the client area is centred across the screen: at a width of 1920, x is
    // (1920 - 300) / 2 = 810.
    return w == 300 && h == 200 && x == (screen.width - 300) / 2;
  });
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 200);
  EXPECT_EQ(x, (screen.width - 300) / 2);
  // The context survives the switches.
  window->setView(0, 0, 0, 1, true);
  window->presentFrame(false, true);
}

TEST_F(FullScreen, LosingTheForegroundRestoresTheDesktopAndMinimises) {
  DisplayMode screen = desktop();
  // The screen's own size is needed here, because only then is a mode set that losing the
  // foreground can give back.
  open(static_cast<short>(screen.width), static_cast<short>(screen.height), false);
  ASSERT_FALSE(desktop().desktop);
  KWindowHandle handle = window->getWindowHandle();
  // The message is sent straight to the window, with 0 for losing the foreground and 1 for gaining
  // it. The mode has to change before the call returns, whereas minimising may take until messages
  // are pumped.
  kengine::platform::sendMessage(handle, kengine::platform::WM_ACTIVATEAPP, 0, 0);
  EXPECT_TRUE(desktop().desktop);
  EXPECT_TRUE(testx::pumpUntil(
      window.get(), [&] { return kengine::platform::isMinimized(handle); }, 2000));
  kengine::platform::sendMessage(handle, kengine::platform::WM_ACTIVATEAPP, 1, 0);
  EXPECT_FALSE(desktop().desktop);
  window->restoreWindow();
}

TEST_F(FullScreen, ActivationChangesNothingWhenWindowed) {
  open(300, 200, true);
  KWindowHandle handle = window->getWindowHandle();
  kengine::platform::sendMessage(handle, kengine::platform::WM_ACTIVATEAPP, 0, 0);
  // A minimising that must not happen cannot be waited for. The server first handles what was sent
  // and the window's messages are drained, so that a wrong request would show below.
  testx::syncServer();
  testx::drain(window.get());
  EXPECT_FALSE(kengine::platform::isMinimized(handle));
  EXPECT_TRUE(desktop().desktop);
}

}  // namespace
