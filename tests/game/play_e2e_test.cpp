// End to end: the real game under the X server, driven with XTest input and
// watched through the pixels of its window. Every wait polls a condition
// with a deadline; nothing sleeps a fixed time and hopes.
//   - front screen, Return, a click, driving, the HUD, pause and back, Escape;
//   - a level played to its end: "Level 1 cleared", level 2, the progress
//     kept in the settings, and --level accepting the level reached;
//   - SIGTERM and SIGINT end the game cleanly on the front screen and in play;
//   - F11 and Alt+Return switch full screen, kept in the settings;
//   - the command line, and data that is missing, reported with exit code 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// After GoogleTest: X11's macros (None, Bool) break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/XInput.h"

extern char **environ;

namespace {

const char *kTitle = "Mirzan: Worms";
const std::string kData = std::string(KENGINE_SOURCE_DIR) + "/game/data";

struct Rgb {
  int r = 0, g = 0, b = 0;
};

int difference(const Rgb &a, const Rgb &b) { return abs(a.r - b.r) + abs(a.g - b.g) + abs(a.b - b.b); }

// The screen as the player sees it, read back from the X server.
struct Shot {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
  // Mean brightness of the play area, 0 to 765.
  double brightness() const {
    long sum = 0, n = 0;
    for (int y = 20; y < 500; y += 7)
      for (int x = 20; x < 740; x += 7, n++) sum += at(x, y).r + at(x, y).g + at(x, y).b;
    return n ? static_cast<double>(sum) / static_cast<double>(n) : 0;
  }
};

// Polls a condition every 20 ms until it holds or the deadline passes.
bool waitUntil(const std::function<bool()> &condition, int milliseconds) {
  return testx::waitFor(condition, {}, milliseconds, 20);
}

// X errors (a window that went away between two calls) are not fatal here.
int ignoreXErrors(Display *, XErrorEvent *) { return 0; }

// A connection to the X server for the whole test.
class XServer {
 public:
  XServer() {
    XSetErrorHandler(ignoreXErrors);
    // A busy X server can refuse a connection for a moment; it is asked again.
    waitUntil([&] { return (m_display = XOpenDisplay(nullptr)) != nullptr; }, 10000);
  }
  ~XServer() {
    if (m_display) XCloseDisplay(m_display);
  }
  bool open() const { return m_display != nullptr; }
  // The game's window once it is mapped (viewable), else 0.
  Window gameWindow() {
    Window window = testx::findWindowByTitle(m_display, DefaultRootWindow(m_display), kTitle);
    XWindowAttributes attributes;
    if (!window || !XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable)
      return 0;
    return window;
  }
  // The size of the game's window on the screen; false without one.
  bool gameWindowSize(int *width, int *height) {
    Window window = gameWindow();
    XWindowAttributes attributes;
    if (!window || !XGetWindowAttributes(m_display, window, &attributes)) return false;
    *width = attributes.width;
    *height = attributes.height;
    return true;
  }
  int screenWidth() const { return DisplayWidth(m_display, DefaultScreen(m_display)); }
  // Gives the game the keyboard focus and tells whether it has it.
  bool focusGame() {
    Window window = gameWindow();
    if (!window) return false;
    XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
    XSync(m_display, False);
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focused, &revert);
    return focused == window;
  }
  bool grab(Shot *shot) {
    Window window = gameWindow();
    if (!window) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, window, &attributes)) return false;
    XImage *image = XGetImage(m_display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return false;
    shot->width = attributes.width;
    shot->height = attributes.height;
    shot->pixels.resize(static_cast<size_t>(shot->width * shot->height));
    for (int y = 0; y < shot->height; y++)
      for (int x = 0; x < shot->width; x++) {
        unsigned long p = XGetPixel(image, x, y);
        Rgb &c = shot->pixels[static_cast<size_t>(y * shot->width + x)];
        c.r = static_cast<int>((p & image->red_mask) >> 16);
        c.g = static_cast<int>((p & image->green_mask) >> 8);
        c.b = static_cast<int>(p & image->blue_mask);
      }
    XDestroyImage(image);
    return shot->width == 800 && shot->height == 600;
  }
  // Grabs shots until one satisfies the condition; false at the deadline.
  bool waitForShot(const std::function<bool(const Shot &)> &condition, int milliseconds, Shot *last) {
    return waitUntil([&] { return grab(last) && condition(*last); }, milliseconds);
  }

 private:
  Display *m_display = nullptr;
};

// One of the game's own pictures, as RGBA rows.
struct Png {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  bool read(const std::string &path) {
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
  }
  Rgb at(int x, int y) const {
    const unsigned char *p = &rgba[static_cast<size_t>(y * width + x) * 4];
    return Rgb{p[0], p[1], p[2]};
  }
};

class GameProcess {
 public:
  // Starts the game in `folder` with the arguments and extra environment
  // ("NAME=value", in place of the variable's value here); its standard
  // error goes to a file.
  bool start(const std::vector<std::string> &args, const std::vector<std::string> &env = {},
             const std::string &folder = "/") {
    char pattern[] = "/tmp/mirzan-e2e-stderr-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0) return false;
    close(fd);
    m_stderr = pattern;
    std::vector<std::string> argStrings = {MIRZAN_PROGRAM};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : argStrings) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    // The extra variables replace those of the same name.
    std::vector<std::string> envStrings;
    for (char **e = environ; *e; e++) {
      std::string entry = *e;
      bool replaced = false;
      for (const std::string &extra : env)
        replaced = replaced || entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0;
      if (!replaced) envStrings.push_back(entry);
    }
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char *> envp;
    for (std::string &e : envStrings) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 2, m_stderr.c_str(), O_WRONLY | O_TRUNC, 0644);
    m_spawnError = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return m_spawnError == 0;
  }
  bool running() {
    if (m_pid <= 0) return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = 0;
      m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return false;
    }
    return true;
  }
  // Waits for the game to end; its exit code (128 + signal when killed), or -1 at the deadline.
  int wait(int milliseconds) {
    if (!waitUntil([&] { return !running(); }, milliseconds)) return -1;
    return m_exit;
  }
  void signal(int number) {
    if (m_pid > 0) kill(m_pid, number);
  }
  std::string errors() const {
    if (m_spawnError) return std::string("could not start the game: ") + strerror(m_spawnError);
    std::string text;
    FILE *f = fopen(m_stderr.c_str(), "rb");
    if (!f) return text;
    char chunk[1024];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) text.append(chunk, n);
    fclose(f);
    return text;
  }
  ~GameProcess() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (!m_stderr.empty()) unlink(m_stderr.c_str());
  }

 private:
  pid_t m_pid = 0;
  int m_exit = -1;
  int m_spawnError = 0;
  std::string m_stderr;
};

// A scratch folder, removed at the end.
struct TempFolder {
  std::string path;
  TempFolder() {
    char pattern[] = "/tmp/mirzan-e2e-XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
  }
  ~TempFolder() {
    std::string command = "rm -rf '" + path + "'";
    if (!path.empty()) (void)!system(command.c_str());
  }
};

void writeFile(const std::string &path, const std::string &text) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

std::string readFile(const std::string &path) {
  std::string text;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return text;
  char chunk[1024];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) text.append(chunk, n);
  fclose(f);
  return text;
}

// The game's data with other levels: every file of the game linked in, the
// level files written here.
void makeDataFolder(const std::string &folder, const std::vector<std::pair<std::string, std::string>> &levels) {
  std::string command = "cp -s '" + kData + "'/* '" + folder + "'/ && rm -f '" + folder + "'/map*.ini";
  ASSERT_EQ(system(command.c_str()), 0);
  for (const auto &level : levels) writeFile(folder + "/" + level.first, level.second);
}

class GameEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(m_x.open());
    ASSERT_FALSE(m_config.path.empty());
    ASSERT_TRUE(m_front.read(kData + "/frontscreen.png"));
    // The pointer where the window will open, so a focus that follows it lands on the game.
    testx::xdotool({"mousemove", "640", "512"});
  }
  void TearDown() override { testx::releaseAll(); }

  // Starts the game with its settings in a folder of this test and waits for
  // its front screen.
  void startToFront(GameProcess &game, const std::vector<std::string> &args = {}) {
    ASSERT_TRUE(game.start(args, {"XDG_CONFIG_HOME=" + m_config.path, "SDL_AUDIODRIVER=dummy"})) << game.errors();
    // Mesa's software renderer can take a while to start on a busy machine;
    // the game holds in its first present until its window has the focus.
    ASSERT_TRUE(waitUntil([&] { return m_x.focusGame() || !game.running(); }, 60000))
        << "no game window; standard error: " << game.errors();
    ASSERT_TRUE(game.running()) << "the game ended at start: " << game.errors();
    Shot shot;
    ASSERT_TRUE(m_x.waitForShot([&](const Shot &s) { return onFront(s); }, 30000, &shot))
        << "no front screen; standard error: " << game.errors();
  }
  bool onFront(const Shot &s) const { return difference(s.at(400, 140), m_front.at(400, 140)) < 40; }
  // A key press and release with the game in front.
  void key(const char *name) {
    ASSERT_TRUE(waitUntil([&] { return m_x.focusGame(); }, 10000));
    ASSERT_TRUE(testx::xdotool({"key", name}));
  }
  // Leaves the front screen with Return and waits for the darkened ready screen.
  void toReady(Shot *ready) {
    key("Return");
    ASSERT_TRUE(m_x.waitForShot([&](const Shot &s) { return !onFront(s); }, 20000, ready));
    // The ready screen is still; two equal readings mean it is drawn whole.
    double previous = -1;
    ASSERT_TRUE(m_x.waitForShot(
        [&](const Shot &s) {
          double b = s.brightness();
          bool same = std::abs(b - previous) < 1;
          previous = b;
          return same;
        },
        10000, ready));
  }
  // A click in the middle of the window starts play: the frame is no longer darkened.
  void toPlaying(const Shot &ready, Shot *playing) {
    ASSERT_TRUE(waitUntil([&] { return m_x.focusGame(); }, 10000));
    Window window = m_x.gameWindow();
    ASSERT_TRUE(testx::xdotool({"mousemove", "--window", std::to_string(window), "400", "300"}));
    ASSERT_TRUE(testx::xdotool({"click", "1"}));
    ASSERT_TRUE(
        m_x.waitForShot([&](const Shot &s) { return s.brightness() > ready.brightness() * 1.3; }, 20000, playing))
        << "still darkened after the click";
  }
  void quitFromFront(GameProcess &game) {
    // Escape on the front screen quits; a key lost on a busy server is pressed again.
    int code = -1;
    for (int press = 0; press < 5 && code == -1; press++) {
      if (!waitUntil([&] { return m_x.focusGame() || !game.running(); }, 5000)) break;
      if (!game.running()) break;
      testx::xdotool({"key", "Escape"});
      code = game.wait(3000);
    }
    if (code == -1) code = game.wait(10000);
    EXPECT_EQ(code, 0) << game.errors();
  }

  XServer m_x;
  TempFolder m_config;
  Png m_front;
};

}  // namespace

TEST_F(GameEndToEnd, FrontScreenPlayPauseAndBack) {
  GameProcess game;
  ASSERT_NO_FATAL_FAILURE(startToFront(game));
  Shot ready, playing, moved, paused, resumed, front;
  ASSERT_NO_FATAL_FAILURE(toReady(&ready));
  ASSERT_NO_FATAL_FAILURE(toPlaying(ready, &playing));

  // D drives the harvester right: the picture of the play area changes. (Not
  // too far: level 1's worms must not hear it, or the eaten screen would follow.)
  ASSERT_TRUE(waitUntil([&] { return m_x.focusGame(); }, 10000));
  ASSERT_TRUE(testx::xdotool({"keydown", "d"}));
  bool changed = m_x.waitForShot(
      [&](const Shot &s) {
        int n = 0;
        for (int y = 10; y < 510; y += 2)
          for (int x = 10; x < 750; x += 2)
            if (difference(s.at(x, y), playing.at(x, y)) > 60) n++;
        return n > 200;
      },
      10000, &moved);
  ASSERT_TRUE(testx::xdotool({"keyup", "d"}));
  ASSERT_TRUE(changed) << "the view did not scroll";

  // The HUD: the overlay's frame at the sides and between the wells of its
  // bars, the plant icon in the top bar and level 1's grenade in the bottom
  // one (both drawn at 24 x 24).
  Png overlay, plantIcon, grenadeIcon;
  ASSERT_TRUE(overlay.read(kData + "/overlay.png"));
  int frameMatches = 0, framePoints = 0;
  auto frameAt = [&](int x, int y) {
    framePoints++;
    if (difference(moved.at(x, y), overlay.at(x, y)) < 60) frameMatches++;
  };
  for (int y = 40; y < 560; y += 37) {
    frameAt(2, y);
    frameAt(796, y);
  }
  for (int y = 4; y < 32; y += 9) {
    frameAt(267, y);
    frameAt(532, y);
    frameAt(267, y + 566);
    frameAt(406, y + 566);
  }
  EXPECT_GT(frameMatches, framePoints * 8 / 10);
  ASSERT_TRUE(plantIcon.read(kData + "/flowico.png"));
  EXPECT_LT(difference(moved.at(282 + 12, 6 + 12), plantIcon.at(16, 16)), 60);
  ASSERT_TRUE(grenadeIcon.read(kData + "/greico.png"));
  EXPECT_LT(difference(moved.at(20 + 12, 570 + 13), grenadeIcon.at(16, 17)), 60);

  // P pauses: the frame is darkened under "Paused"; P again goes on.
  Shot before;
  ASSERT_TRUE(m_x.grab(&before));
  ASSERT_NO_FATAL_FAILURE(key("p"));
  ASSERT_TRUE(
      m_x.waitForShot([&](const Shot &s) { return s.brightness() < before.brightness() * 0.75; }, 10000, &paused))
      << "no pause";
  ASSERT_NO_FATAL_FAILURE(key("p"));
  ASSERT_TRUE(
      m_x.waitForShot([&](const Shot &s) { return s.brightness() > paused.brightness() * 1.3; }, 10000, &resumed))
      << "the pause did not end";

  // Escape goes back to the front screen, Escape there quits with 0.
  ASSERT_NO_FATAL_FAILURE(key("Escape"));
  ASSERT_TRUE(m_x.waitForShot([&](const Shot &s) { return onFront(s); }, 10000, &front));
  ASSERT_NO_FATAL_FAILURE(quitFromFront(game));
}

TEST_F(GameEndToEnd, ALevelClearedIsKept) {
  // Two small levels without worms: a plant, then the ship, to the right of the start.
  const char *level =
      "[MAPINFO]\r\nstart=200 300\r\nsize=800 600\r\ngrenade=0\r\n\r\n[1_ITEM]\r\npic=plant.png\r\nwalk=0\r\n"
      "drop=5\r\nobj1=280 300\r\n\r\n[2_ITEM]\r\npic=ship.png\r\nwalk=0\r\ndrop=1\r\nobj1=480 300\r\n";
  TempFolder data;
  makeDataFolder(data.path, {{"map1.ini", level}, {"map2.ini", level}});
  std::string settings = m_config.path + "/mirzan-worms/settings.ini";

  {
    GameProcess game;
    ASSERT_NO_FATAL_FAILURE(startToFront(game, {"--data", data.path}));
    Shot ready, playing;
    ASSERT_NO_FATAL_FAILURE(toReady(&ready));
    ASSERT_NO_FATAL_FAILURE(toPlaying(ready, &playing));
    // Hold D: the plant is harvested, the ship reached. "Level 1 cleared"
    // darkens the screen, then level 2 waits under "Click 2 Start", and the
    // progress is in the settings.
    ASSERT_TRUE(waitUntil([&] { return m_x.focusGame(); }, 10000));
    ASSERT_TRUE(testx::xdotool({"keydown", "d"}));
    bool darkened = false;
    Shot shot;
    bool kept = waitUntil(
        [&] {
          if (m_x.grab(&shot) && shot.brightness() < playing.brightness() * 0.75) darkened = true;
          return readFile(settings).find("level_reached=2") != std::string::npos;
        },
        20000);
    ASSERT_TRUE(testx::xdotool({"keyup", "d"}));
    ASSERT_TRUE(kept) << "settings: " << readFile(settings) << "; standard error: " << game.errors();
    EXPECT_TRUE(darkened) << "no cleared screen was seen";
    // Level 2's ready screen: darkened, and a click starts it.
    ASSERT_TRUE(
        m_x.waitForShot([&](const Shot &s) { return s.brightness() < playing.brightness() * 0.75; }, 10000, &ready));
    ASSERT_NO_FATAL_FAILURE(toPlaying(ready, &playing));
    ASSERT_NO_FATAL_FAILURE(key("Escape"));
    ASSERT_TRUE(m_x.waitForShot([&](const Shot &s) { return onFront(s); }, 10000, &shot));
    ASSERT_NO_FATAL_FAILURE(quitFromFront(game));
  }
  // The next run may start at the level reached, not beyond.
  GameProcess beyond;
  ASSERT_TRUE(beyond.start({"--data", data.path, "--level", "3"}, {"XDG_CONFIG_HOME=" + m_config.path}));
  EXPECT_EQ(beyond.wait(20000), 2);
  EXPECT_NE(beyond.errors().find("not reached"), std::string::npos) << beyond.errors();
  GameProcess reached;
  ASSERT_TRUE(reached.start({"--data", data.path, "--level", "2"},
                            {"XDG_CONFIG_HOME=" + m_config.path, "SDL_AUDIODRIVER=dummy"}));
  ASSERT_TRUE(waitUntil([&] { return m_x.focusGame() || !reached.running(); }, 60000));
  ASSERT_TRUE(reached.running()) << reached.errors();
  Shot shot;
  // It opens on the level's ready screen, not on the front screen.
  ASSERT_TRUE(m_x.waitForShot([&](const Shot &s) { return !onFront(s) && s.brightness() > 10; }, 20000, &shot));
  reached.signal(SIGTERM);
  EXPECT_EQ(reached.wait(20000), 0) << reached.errors();
}

// The volumes are set on the front screen's menu and kept for the next run.
TEST_F(GameEndToEnd, VolumesSetOnTheFrontScreenAreKept) {
  std::string settings = m_config.path + "/mirzan-worms/settings.ini";
  {
    GameProcess game;
    ASSERT_NO_FATAL_FAILURE(startToFront(game));
    // The menu opens on the speed: Down once is the music row, twice the effects row.
    for (const char *k : {"Down", "Left", "Left", "Left", "Down", "Left"}) ASSERT_NO_FATAL_FAILURE(key(k));
    ASSERT_NO_FATAL_FAILURE(quitFromFront(game));
  }
  std::string text = readFile(settings);
  EXPECT_NE(text.find("music_volume=4"), std::string::npos) << text;
  EXPECT_NE(text.find("effects_volume=9"), std::string::npos) << text;
  // The next run starts with them: one more step down is kept from there.
  {
    GameProcess game;
    ASSERT_NO_FATAL_FAILURE(startToFront(game));
    for (const char *k : {"Down", "Left"}) ASSERT_NO_FATAL_FAILURE(key(k));
    ASSERT_NO_FATAL_FAILURE(quitFromFront(game));
  }
  text = readFile(settings);
  EXPECT_NE(text.find("music_volume=3"), std::string::npos) << text;
  EXPECT_NE(text.find("effects_volume=9"), std::string::npos) << text;
}

// Escape while the worm's gulp plays goes back to the front screen (without
// it the level would start again under "Click 2 Start").
TEST_F(GameEndToEnd, EscapeDuringTheEatenAnimation) {
  // A worm 100 pixels below the start hears the harvester at once.
  const char *level =
      "[MAPINFO]\r\nstart=400 300\r\nsize=800 600\r\ngrenade=0\r\n\r\n[1_WORM]\r\ncount=1\r\npos=400 400\r\n"
      "size=1 1\r\n\r\n[1_ITEM]\r\npic=plant.png\r\nwalk=0\r\ndrop=5\r\nobj1=60 60\r\n\r\n[2_ITEM]\r\n"
      "pic=ship.png\r\nwalk=0\r\ndrop=1\r\nobj1=700 80\r\n";
  TempFolder data;
  makeDataFolder(data.path, {{"map1.ini", level}});
  GameProcess game;
  ASSERT_NO_FATAL_FAILURE(startToFront(game, {"--data", data.path}));
  Shot ready, playing, eaten, front;
  ASSERT_NO_FATAL_FAILURE(toReady(&ready));
  ASSERT_NO_FATAL_FAILURE(toPlaying(ready, &playing));
  // Caught: the eaten animation darkens the screen.
  ASSERT_TRUE(
      m_x.waitForShot([&](const Shot &s) { return s.brightness() < playing.brightness() * 0.75; }, 20000, &eaten))
      << "not caught";
  ASSERT_NO_FATAL_FAILURE(key("Escape"));
  ASSERT_TRUE(m_x.waitForShot([&](const Shot &s) { return onFront(s); }, 10000, &front))
      << "Escape during the animation did not lead to the front screen";
  ASSERT_NO_FATAL_FAILURE(quitFromFront(game));
}

// SIGTERM and SIGINT end the game cleanly (exit code 0) wherever it is.
TEST_F(GameEndToEnd, SignalsEndTheGameCleanly) {
  {
    GameProcess game;
    ASSERT_NO_FATAL_FAILURE(startToFront(game));
    game.signal(SIGTERM);
    EXPECT_EQ(game.wait(20000), 0) << game.errors();
  }
  {
    GameProcess game;
    ASSERT_NO_FATAL_FAILURE(startToFront(game));
    Shot ready, playing;
    ASSERT_NO_FATAL_FAILURE(toReady(&ready));
    ASSERT_NO_FATAL_FAILURE(toPlaying(ready, &playing));
    game.signal(SIGINT);
    EXPECT_EQ(game.wait(20000), 0) << game.errors();
  }
}

// F11 and Alt+Return switch full screen (the picture scaled to the screen,
// which has no 800 x 600 mode) and back; the choice is kept for the next
// run, while --windowed applies to one run only.
TEST_F(GameEndToEnd, FullScreenKeysAndTheKeptChoice) {
  std::string settings = m_config.path + "/mirzan-worms/settings.ini";
  auto covers = [&](bool full) {
    int w = 0, h = 0;
    if (!m_x.gameWindowSize(&w, &h)) return false;
    return full ? w == m_x.screenWidth() : w == 800 && h == 600;
  };
  {
    GameProcess game;
    ASSERT_NO_FATAL_FAILURE(startToFront(game));
    ASSERT_NO_FATAL_FAILURE(key("F11"));
    EXPECT_TRUE(waitUntil([&] { return covers(true); }, 20000)) << game.errors();
    // The front screen's choices are written as it ends.
    game.signal(SIGTERM);
    EXPECT_EQ(game.wait(20000), 0) << game.errors();
    EXPECT_NE(readFile(settings).find("fullscreen=1"), std::string::npos) << readFile(settings);
  }
  {
    // Kept: the next run opens full screen; Alt+Return goes back to the window.
    GameProcess game;
    ASSERT_TRUE(game.start({}, {"XDG_CONFIG_HOME=" + m_config.path, "SDL_AUDIODRIVER=dummy"})) << game.errors();
    ASSERT_TRUE(waitUntil([&] { return (m_x.focusGame() && covers(true)) || !game.running(); }, 60000))
        << game.errors();
    ASSERT_NO_FATAL_FAILURE(key("alt+Return"));
    EXPECT_TRUE(waitUntil([&] { return covers(false); }, 20000)) << game.errors();
    Shot shot;
    EXPECT_TRUE(m_x.waitForShot([&](const Shot &s) { return onFront(s); }, 20000, &shot));
    ASSERT_NO_FATAL_FAILURE(quitFromFront(game));
    EXPECT_NE(readFile(settings).find("fullscreen=0"), std::string::npos) << readFile(settings);
  }
  {
    // One run full screen from the command line changes nothing kept.
    GameProcess game;
    ASSERT_TRUE(game.start({"--fullscreen"}, {"XDG_CONFIG_HOME=" + m_config.path, "SDL_AUDIODRIVER=dummy"}));
    ASSERT_TRUE(waitUntil([&] { return (m_x.focusGame() && covers(true)) || !game.running(); }, 60000))
        << game.errors();
    game.signal(SIGTERM);
    EXPECT_EQ(game.wait(20000), 0) << game.errors();
    EXPECT_NE(readFile(settings).find("fullscreen=0"), std::string::npos) << readFile(settings);
  }
}

// A settings file that is there but cannot be read (every read of it fails,
// as on a failing disk) is said to be so and left as it was, also when the
// player changes the speed: the progress it holds is not reset.
TEST_F(GameEndToEnd, SettingsThatCannotBeReadAreLeftAsTheyAre) {
  std::string folder = m_config.path + "/mirzan-worms", settings = folder + "/settings.ini";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string kept = "[settings]\nspeed=1.5\nlevel_reached=7\nmuted=0\nfullscreen=0\n";
  writeFile(settings, kept);
  std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
  GameProcess game;
  // The preloaded library comes before the sanitizer's runtime; that is allowed here.
  ASSERT_TRUE(game.start({}, {"XDG_CONFIG_HOME=" + m_config.path, "SDL_AUDIODRIVER=dummy",
                              std::string("LD_PRELOAD=") + FAILING_READS_LIBRARY, "KENGINE_FAILING_READS=" + settings,
                              "ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0"}))
      << game.errors();
  // The game says so in a message box before its window opens.
  ASSERT_TRUE(waitUntil([&] { return testx::closeDialog(kTitle) || !game.running(); }, 60000)) << game.errors();
  ASSERT_TRUE(game.running()) << game.errors();
  EXPECT_NE(game.errors().find("could not be read"), std::string::npos) << game.errors();
  ASSERT_TRUE(waitUntil([&] { return m_x.focusGame() || !game.running(); }, 60000)) << game.errors();
  Shot shot;
  ASSERT_TRUE(m_x.waitForShot([&](const Shot &s) { return onFront(s); }, 30000, &shot)) << game.errors();
  ASSERT_NO_FATAL_FAILURE(key("Right"));  // a faster game: a setting that changed
  ASSERT_NO_FATAL_FAILURE(quitFromFront(game));
  EXPECT_EQ(readFile(settings), kept);
}

// Files of the game that are there but damaged are named in a message box:
// without its font the game ends with exit code 1; without its front-screen
// picture or a sound it goes on.
TEST_F(GameEndToEnd, DamagedGameDataIsNamed) {
  struct Case {
    const char *file;
    int code;  // -1: the game goes on
  } cases[] = {{"Chiller.ttf", 1}, {"frontscreen.png", -1}, {"gulp.wav", -1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    TempFolder data;
    ASSERT_NO_FATAL_FAILURE(makeDataFolder(data.path, {{"map1.ini", readFile(kData + "/map1.ini")}}));
    std::string damaged = data.path + "/" + c.file;
    ASSERT_EQ(unlink(damaged.c_str()), 0);
    writeFile(damaged, std::string(4000, 'x'));
    GameProcess game;
    ASSERT_TRUE(game.start({"--data", data.path}, {"XDG_CONFIG_HOME=" + m_config.path, "SDL_AUDIODRIVER=dummy"}));
    ASSERT_TRUE(waitUntil([&] { return testx::closeDialog(kTitle) || !game.running(); }, 60000)) << game.errors();
    if (c.code >= 0) {
      EXPECT_EQ(game.wait(20000), c.code) << game.errors();
      EXPECT_NE(game.errors().find(damaged), std::string::npos) << game.errors();
      continue;
    }
    // Goes on: the front screen answers Escape.
    ASSERT_TRUE(waitUntil([&] { return m_x.focusGame() || !game.running(); }, 20000)) << game.errors();
    ASSERT_TRUE(game.running()) << game.errors();
    ASSERT_NO_FATAL_FAILURE(quitFromFront(game));
  }
}

// No window is needed for these: the command line, and data that is missing
// (the message box goes to standard error on SDL's dummy video driver).
TEST(GameCommandLine, OptionsAndMissingData) {
  TempFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  std::vector<std::string> headless = {"SDL_VIDEODRIVER=dummy", "XDG_CONFIG_HOME=" + scratch.path + "/config"};
  {
    GameProcess game;
    ASSERT_TRUE(game.start({"--help"}, headless)) << game.errors();
    EXPECT_EQ(game.wait(20000), 0);
  }
  {
    GameProcess game;
    ASSERT_TRUE(game.start({"--version"}, headless));
    EXPECT_EQ(game.wait(20000), 0);
  }
  struct Case {
    const char *what;
    std::vector<std::string> args;
    int code;
    std::string says;
  } cases[] = {
      {"unknown option", {"--no-such-option"}, 2, "Usage: mirzan-worms"},
      {"level out of range", {"--level", "11"}, 2, "--level"},
      {"level without a number", {"--level"}, 2, "--level"},
      {"level not reached", {"--level", "4"}, 2, "not reached"},
      {"no data folder", {"--data", scratch.path + "/nowhere"}, 1, scratch.path + "/nowhere"},
      {"data without map1.ini", {"--data", scratch.path + "/data"}, 1, "map1.ini"},
  };
  std::string command = "mkdir -p '" + scratch.path + "/data' && cp -s '" + kData + "'/*.png '" + scratch.path +
                        "/data/' && rm -f '" + scratch.path + "/data/map1.ini'";
  ASSERT_EQ(system(command.c_str()), 0);
  for (const Case &c : cases) {
    GameProcess game;
    ASSERT_TRUE(game.start(c.args, headless));
    EXPECT_EQ(game.wait(20000), c.code) << c.what;
    EXPECT_NE(game.errors().find(c.says), std::string::npos) << c.what << ": " << game.errors();
  }
}
