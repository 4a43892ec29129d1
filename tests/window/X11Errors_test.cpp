// X errors that only say a window was already gone do not end the program:
// SDL wakes a waiting thread with a message sent to one of its windows, and
// that window may have been destroyed a moment before. Any other X error
// still reaches the handler that was there before.
// gtest before Xlib, whose macros (None, Bool) clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "KEngineFactory.h"
#include "KGameWindow.h"

namespace {

// A window id that was valid a moment ago.
Window destroyedWindow(Display *display) {
  Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(display, gone);
  XSync(display, False);
  return gone;
}

// Opens an engine window (which starts SDL's video part), then makes one
// request to a destroyed window on a connection of its own.
void requestToDestroyedWindow(bool send) {
  std::unique_ptr<KGameWindow> window(newGameWindow(K_OPENGL, false));
  if (!window->openWindow(120, 80, 32, true, "X11 errors test")) return;
  Display *display = XOpenDisplay(nullptr);
  if (!display) return;
  Window gone = destroyedWindow(display);
  if (send) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = gone;
    e.xclient.format = 32;
    XSendEvent(display, gone, False, NoEventMask, &e);
  } else {
    XMapWindow(display, gone);
  }
  XSync(display, False);
  XCloseDisplay(display);
}

TEST(X11ErrorsDeathTest, AMessageSentToADestroyedWindowIsDropped) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        requestToDestroyedWindow(true);
        fprintf(stderr, "still running\n");
        exit(0);
      },
      ::testing::ExitedWithCode(0), "still running");
}

TEST(X11ErrorsDeathTest, OtherErrorsStillEndTheProgramAsXlibDoes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        requestToDestroyedWindow(false);
        exit(0);
      },
      ::testing::ExitedWithCode(1), "BadWindow");
}

}  // namespace
