// "Mirzan: Worms": the entry point and main loop. Reads the command line and
// the player's settings, finds the game's data, opens the one window and the
// font, measures the per-frame step and runs the routine of the current game
// state until quitting is requested (window closed, Escape on the front
// screen, or SIGTERM / SIGINT, which SDL turns into a close request).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KEngineFactory.h"
#include "KGameWindow.h"
#include "KGraphic.h"
#include "KInputState.h"
#include "KSysTools.h"
#include "KTTFont.h"
#include "Level.h"
#include "Outcome.h"
#include "Settings.h"
#include "World.h"
#include "screens/Screens.h"

#ifndef MIRZAN_VERSION
#define MIRZAN_VERSION "0"
#endif

namespace {

const char *const kUsage =
    "Usage: mirzan-worms [options]\n"
    "  --software        draw with the software renderer (the default)\n"
    "  --opengl          draw with OpenGL\n"
    "  --fullscreen      start full screen\n"
    "  --windowed        start in a window\n"
    "  --level N         start at level N (a level reached before, or any with --practice)\n"
    "  --practice        offer every level; progress is not kept\n"
    "  --data DIR        read the game's data from DIR\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n";

struct Options {
  int renderer = K_DIRECTX;
  int fullScreen = -1;  // -1: as the settings say
  int level = 0;        // 0: the front screen
  bool practice = false;
  std::string data;
};

// Reads the command line; returns -1 to go on, else the exit code.
int parseOptions(int argc, char **argv, Options *options) {
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    std::string value;
    bool hasValue = false;
    size_t equals = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg.resize(equals);
      hasValue = true;
    }
    auto takeValue = [&]() {
      if (hasValue) return true;
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      printf("mirzan-worms %s\n", MIRZAN_VERSION);
      return 0;
    } else if (arg == "--software" && !hasValue) {
      options->renderer = K_DIRECTX;
    } else if (arg == "--opengl" && !hasValue) {
      options->renderer = K_OPENGL;
    } else if (arg == "--fullscreen" && !hasValue) {
      options->fullScreen = 1;
    } else if (arg == "--windowed" && !hasValue) {
      options->fullScreen = 0;
    } else if (arg == "--practice" && !hasValue) {
      options->practice = true;
    } else if (arg == "--level") {
      char *end = nullptr;
      long n = takeValue() ? strtol(value.c_str(), &end, 10) : 0;
      if (!end || *end || n < 1 || n > LAST_LEVEL) {
        fprintf(stderr, "mirzan-worms: --level needs a level from 1 to %d\n", static_cast<int>(LAST_LEVEL));
        return 2;
      }
      options->level = static_cast<int>(n);
    } else if (arg == "--data") {
      if (!takeValue() || value.empty()) {
        fprintf(stderr, "mirzan-worms: --data needs a folder\n");
        return 2;
      }
      options->data = value;
    } else {
      fprintf(stderr, "mirzan-worms: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  return -1;
}

// Writes what changed of the settings. Full screen is kept as the player last
// chose it with Alt+Enter or F11 (a --fullscreen or --windowed of one run is
// not a choice that lasts).
// Tells the player once that the settings file is left alone in this run.
void settingsUnreadable(const std::string &path) {
  std::string text = "The settings file " + path +
                     "\nis there but could not be read.\n\nThe game goes on with the default settings and leaves "
                     "the file as it is:\nnothing is saved in it until it can be read again.";
  fprintf(stderr, "mirzan-worms: the settings file %s could not be read; it is left as it is\n", path.c_str());
  KSysTools::showMessageBox("Mirzan: Worms", text.c_str());
}

void keepSettings(World &world, const std::string &path, bool fullScreenSetting, bool *writable) {
  if (!world.settingsChanged || !*writable) return;
  world.settingsChanged = false;
  SettingsRead read = SettingsRead::Read;
  GameSettings settings = loadSettings(path, &read);
  // What could not be read now is never replaced by defaults.
  if (read == SettingsRead::Unreadable) {
    *writable = false;
    settingsUnreadable(path);
    return;
  }
  settings.fullScreen = fullScreenSetting;
  // Practice changes no progress that lasts.
  if (!world.practiceMode) {
    settings.speed = world.speed;
    settings.levelReached = world.levelReached;
    settings.muted = world.muted;
    for (int level = 1; level <= LAST_LEVEL; level++) settings.bestFrames[level] = world.bestFrames[level];
  }
  settings.musicVolume = world.musicVolume;
  settings.effectsVolume = world.effectsVolume;
  if (!saveSettings(path, settings))
    fprintf(stderr, "mirzan-worms: could not write the settings to %s\n", path.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  Options options;
  int exitCode = parseOptions(argc, argv, &options);
  if (exitCode >= 0) return exitCode;

  // The game's whole state; the screens draw it on the stage.
  World world;
  Stage stage;
  std::string problem;
  if (!findGameData(options.data, &world.assets.dataFolder, &problem)) {
    KSysTools::showMessageBox("Mirzan: Worms", problem.c_str());
    return 1;
  }

  const std::string settingsFile = settingsPath();
  SettingsRead settingsRead = SettingsRead::Read;
  GameSettings settings = loadSettings(settingsFile, &settingsRead);
  bool settingsWritable = settingsRead != SettingsRead::Unreadable;
  if (!settingsWritable) settingsUnreadable(settingsFile);
  world.speed = settings.speed;
  world.levelReached = settings.levelReached;
  world.muted = settings.muted;
  world.musicVolume = settings.musicVolume;
  world.effectsVolume = settings.effectsVolume;
  for (int level = 1; level <= LAST_LEVEL; level++) world.bestFrames[level] = settings.bestFrames[level];
  world.practiceMode = options.practice;
  if (options.level > 0 && !world.practiceMode && options.level > world.levelReached) {
    fprintf(stderr, "mirzan-worms: level %d is not reached yet (the highest reached is %d); try --practice\n",
            options.level, static_cast<int>(world.levelReached));
    return 2;
  }
  bool fullScreen = options.fullScreen >= 0 ? options.fullScreen == 1 : settings.fullScreen;

  world.gameState = GAME_FRONT;
  uint32_t previous = KSysTools::getTimeMs();
  KGameWindow *window = newGameWindow(options.renderer, false);
  if (!window) {
    KSysTools::showMessageBox("Mirzan: Worms", "No renderer is available on this machine.");
    return 1;
  }
  stage.window = window;
  world.assets.newPicture = newGraphic;
  world.assets.reportFault = KSysTools::showMessageBox;
  // The player may resize the window (the game keeps drawing 800 x 600, scaled
  // into it) and toggles full screen with Alt+Enter or F11.
  window->setResizable(true);
  window->setFullScreenKeys(true);
  if (!window->openWindow(800, 600, 32, true, "Mirzan: Worms")) {
    // The engine has said why on standard error (no display, no OpenGL).
    stage.window = nullptr;
    delete window;
    return 1;
  }
  if (fullScreen) window->setFullScreen(true);
  bool fullScreenSetting = settings.fullScreen;
  bool shownFullScreen = window->isFullScreen();
  // The game's per-frame amounts assume about 60 frames a second. The software
  // device paces its presents to 60 Hz itself; an OpenGL window is paced only
  // where the driver waits for the vertical blank, so cap it to the same rate.
  if (options.renderer == K_OPENGL) window->setFrameRateCap(60);
  window->setClearColor(0, 0, 1, 0);
  const std::string fontPath = world.assets.path("Chiller.ttf");
  stage.font = new KTTFont(fontPath.c_str());
  stage.smallFont = new KTTFont(fontPath.c_str());
  stage.smallFont->setPixelHeight(24);
  stage.bigFont = new KTTFont(fontPath.c_str());
  stage.bigFont->setPixelHeight(100);
  stage.rimFont = new KTTFont(fontPath.c_str());
  stage.rimFont->setPixelHeight(101);
  // Without its font the game can show nothing of what it says.
  if (stage.font->getLineHeight() <= 0 || stage.smallFont->getLineHeight() <= 0 ||
      stage.bigFont->getLineHeight() <= 0 || stage.rimFont->getLineHeight() <= 0) {
    std::string text = "The font file " + fontPath +
                       "\ncould not be loaded: it is damaged, not a font the game can read,\nor there was "
                       "not enough memory.\n\nThe game cannot run without it.";
    fprintf(stderr, "mirzan-worms: the font file %s could not be loaded\n", fontPath.c_str());
    KSysTools::showMessageBox("Mirzan: Worms", text.c_str());
    delete stage.font;
    delete stage.smallFont;
    delete stage.bigFont;
    delete stage.rimFont;
    delete window;
    return 1;
  }
  stage.wake = world.assets.makePicture("wake.png", true, true);
  stage.audio.start(world);
  listenToEvents(world, stage);

  if (options.level > 0) {
    world.level = options.level;
    clearWorld(world);
    startLevel(world, levelFileName(world.level).c_str());
  }

  do {
    uint32_t now = KSysTools::getTimeMs();
    world.frameStep = computeFrameStep(previous, now);
    previous = now;
    switch (world.gameState) {
      case GAME_FRONT:
        runFrontScreen(world, stage);
        break;
      case GAME_READY:
      case GAME_PLAYING:
      case GAME_PAUSED:
        runPlayFrame(world, stage);
        break;
      case GAME_LEVELDONE:
        runLevelDoneScreen(world, stage);
        break;
      case GAME_EATEN:
        runEatenScreen(world, stage);
        break;
      case GAME_ENDING:
        runEndingScreen(world, stage);
        break;
      default:
        break;
    }
    if (window->isFullScreen() != shownFullScreen) {
      shownFullScreen = window->isFullScreen();
      fullScreenSetting = shownFullScreen;
      world.settingsChanged = true;
    }
    keepSettings(world, settingsFile, fullScreenSetting, &settingsWritable);
  } while (!window->isQuitRequested());

  // Sounds, pictures and sprite sheets go before the window that owns their context.
  KInputState::releaseJoystick(0);
  stage.audio.stop();
  clearWorld(world);
  world.runnerSprite.reset();
  world.wormSprite.reset();
  world.boomSprite.reset();
  delete stage.wake;
  stage.wake = nullptr;
  delete stage.smallFont;
  delete stage.bigFont;
  delete stage.rimFont;
  delete stage.font;
  stage.font = stage.smallFont = stage.bigFont = stage.rimFont = nullptr;
  stage.window = nullptr;
  delete window;
  return 0;
}
