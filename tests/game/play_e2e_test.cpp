// End to end: the real game under the X server. It starts from a folder that
// is not its own (so it must find its data beside the executable), Return
// leaves the front screen, a click starts play, the D key drives the
// harvester, and the screen then shows the play area with the HUD.
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// After GoogleTest: X11's macros (None, Bool) break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/XInput.h"

extern char **environ;

namespace {

const char *kTitle = "Mirzan: Worms";

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// The screen as the player sees it, read back from the X server.
struct Shot {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[(size_t)(y * width + x)]; }
};

Window findByTitle(Display *display, Window window, const char *title) {
  char *name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    bool match = strcmp(name, title) == 0;
    XFree(name);
    if (match) return window;
  }
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; i++) found = findByTitle(display, children[i], title);
    if (children) XFree(children);
  }
  return found;
}

bool grabGameWindow(Shot *shot) {
  Display *display = XOpenDisplay(nullptr);
  if (!display) return false;
  Window window = findByTitle(display, DefaultRootWindow(display), kTitle);
  bool ok = false;
  if (window) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    XImage *image =
        XGetImage(display, window, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height, AllPlanes, ZPixmap);
    if (image) {
      shot->width = attributes.width;
      shot->height = attributes.height;
      shot->pixels.resize((size_t)(shot->width * shot->height));
      for (int y = 0; y < shot->height; y++)
        for (int x = 0; x < shot->width; x++) {
          unsigned long p = XGetPixel(image, x, y);
          Rgb &c = shot->pixels[(size_t)(y * shot->width + x)];
          c.r = (int)((p & image->red_mask) >> 16);
          c.g = (int)((p & image->green_mask) >> 8);
          c.b = (int)(p & image->blue_mask);
        }
      XDestroyImage(image);
      ok = true;
    }
  }
  XCloseDisplay(display);
  return ok;
}

bool windowExists() {
  Display *display = XOpenDisplay(nullptr);
  if (!display) return false;
  Window window = findByTitle(display, DefaultRootWindow(display), kTitle);
  XCloseDisplay(display);
  return window != 0;
}

// One of the game's own pictures, as RGBA rows.
bool readPng(const std::string &path, int *width, int *height, std::vector<unsigned char> *rgba) {
  png_image image;
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  rgba->resize(PNG_IMAGE_SIZE(image));
  bool ok = png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr) != 0;
  *width = (int)image.width;
  *height = (int)image.height;
  return ok;
}

int difference(const Rgb &a, const Rgb &b) { return abs(a.r - b.r) + abs(a.g - b.g) + abs(a.b - b.b); }

class GameProcess {
 public:
  bool start(const std::string &program, const std::string &folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
    int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
  }
  // Waits up to the given time for the game to end; its exit code, or -1.
  int wait(int milliseconds) {
    for (int waited = 0; m_pid > 0 && waited < milliseconds; waited += 50) {
      int status = 0;
      pid_t done = waitpid(m_pid, &status, WNOHANG);
      if (done == m_pid) {
        m_pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(50 * 1000);
    }
    return -1;
  }
  ~GameProcess() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }

 private:
  pid_t m_pid = 0;
};

}  // namespace

TEST(GameEndToEnd, FrontScreenThenPlayWithHud) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
  const std::string data = std::string(KENGINE_SOURCE_DIR) + "/game/data";

  // Started from the test's own folder, not the game's.
  GameProcess game;
  ASSERT_TRUE(game.start(MIRZAN_PROGRAM, "/"));
  for (int i = 0; i < 200 && !windowExists(); i++) testx::settle(100);
  ASSERT_TRUE(windowExists());
  testx::settle(1500);
  testx::focusWindow(kTitle);
  testx::settle(300);

  // The front screen: its picture with the briefing panel.
  Shot front;
  ASSERT_TRUE(grabGameWindow(&front));
  ASSERT_EQ(front.width, 800);
  ASSERT_EQ(front.height, 600);
  int fw, fh;
  std::vector<unsigned char> frontPng;
  ASSERT_TRUE(readPng(data + "/frontscreen.png", &fw, &fh, &frontPng));
  auto pngAt = [](const std::vector<unsigned char> &png, int w, int x, int y) {
    const unsigned char *p = &png[(size_t)(y * w + x) * 4];
    return Rgb{p[0], p[1], p[2]};
  };
  EXPECT_LT(difference(front.at(400, 140), pngAt(frontPng, fw, 400, 140)), 40);

  // Return leaves the front screen; the ready screen is darkened.
  // The game holds while its window is in the background, so it gets the
  // keyboard focus before every input.
  ASSERT_TRUE(testx::focusWindow(kTitle));
  ASSERT_TRUE(testx::xdotool({"key", "Return"}));
  testx::settle(1200);
  Shot ready;
  ASSERT_TRUE(grabGameWindow(&ready));

  // A click starts play (the pointer is moved in first).
  Display *display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  Window window = findByTitle(display, DefaultRootWindow(display), kTitle);
  XCloseDisplay(display);
  ASSERT_TRUE(testx::focusWindow(kTitle));
  ASSERT_TRUE(testx::xdotool({"mousemove", "--window", std::to_string(window), "400", "300"}));
  testx::settle(400);
  ASSERT_TRUE(testx::xdotool({"click", "1"}));
  testx::settle(800);
  Shot playing;
  ASSERT_TRUE(grabGameWindow(&playing));
  // No longer darkened: the play area is brighter than in the ready state.
  auto brightness = [](const Shot &s) {
    long sum = 0;
    for (int y = 20; y < 500; y += 7)
      for (int x = 20; x < 740; x += 7) sum += s.at(x, y).r + s.at(x, y).g + s.at(x, y).b;
    return sum;
  };
  EXPECT_GT(brightness(playing), brightness(ready) * 13 / 10);

  // D drives the harvester right: the picture of the play area changes. (Not
  // too far: level 1's worms must not hear it, or the eaten screen would follow.)
  ASSERT_TRUE(testx::focusWindow(kTitle));
  ASSERT_TRUE(testx::xdotool({"keydown", "d"}));
  testx::settle(600);
  ASSERT_TRUE(testx::xdotool({"keyup", "d"}));
  testx::settle(500);
  Shot moved;
  ASSERT_TRUE(grabGameWindow(&moved));
  int changed = 0;
  for (int y = 10; y < 510; y += 2)
    for (int x = 10; x < 750; x += 2)
      if (difference(moved.at(x, y), playing.at(x, y)) > 60) changed++;
  EXPECT_GT(changed, 200);

  // The HUD: the overlay frame, the plant icons of level 1 and its grenade icon.
  int ow, oh;
  std::vector<unsigned char> overlay;
  ASSERT_TRUE(readPng(data + "/overlay.png", &ow, &oh, &overlay));
  int frameMatches = 0, framePoints = 0;
  for (int y = 40; y < 600; y += 37)
    for (int x = 764; x < 796; x += 9) {
      framePoints++;
      if (difference(moved.at(x, y), pngAt(overlay, ow, x, y)) < 60) frameMatches++;
    }
  EXPECT_GT(frameMatches, framePoints * 8 / 10);
  int iw, ih;
  std::vector<unsigned char> icon;
  ASSERT_TRUE(readPng(data + "/flowico.png", &iw, &ih, &icon));
  // The bloom in the middle of the first plant icon at (150, 525).
  EXPECT_LT(difference(moved.at(150 + 16, 525 + 16), pngAt(icon, iw, 16, 16)), 60);
  std::vector<unsigned char> grenadeIcon;
  ASSERT_TRUE(readPng(data + "/greico.png", &iw, &ih, &grenadeIcon));
  EXPECT_LT(difference(moved.at(150 + 16, 563 + 18), pngAt(grenadeIcon, iw, 16, 18)), 60);

  // Escape goes back to the front screen, Escape there quits: the game ends with 0.
  ASSERT_TRUE(testx::focusWindow(kTitle));
  ASSERT_TRUE(testx::xdotool({"key", "Escape"}));
  testx::settle(800);
  ASSERT_TRUE(testx::focusWindow(kTitle));
  ASSERT_TRUE(testx::xdotool({"key", "Escape"}));
  EXPECT_EQ(game.wait(15000), 0);
}
