// "Mirzan: Worms": the entry point and main loop. Reads the command line and
// the player's settings, finds the game's data, opens the one window and the
// font, measures the per-frame step and runs the routine of the current game
// state until quitting is requested (window closed, Escape on the front
// screen, or SIGTERM / SIGINT, which SDL turns into a close request).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Events.h"
#include "KEngineFactory.h"
#include "KGameWindow.h"
#include "KSysTools.h"
#include "KTTFont.h"
#include "Level.h"
#include "Outcome.h"
#include "Settings.h"
#include "World.h"
#include "screens/GameAudio.h"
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

std::string s_settingsPath;
// Full screen as the player last chose it with Alt+Enter or F11 (a
// --fullscreen or --windowed of one run is not a choice that lasts).
bool s_fullScreenSetting = false;

void keepSettings() {
  if (!settingsChanged) return;
  settingsChanged = false;
  GameSettings settings = loadSettings(s_settingsPath);
  settings.fullScreen = s_fullScreenSetting;
  // Practice changes no progress that lasts.
  if (!practiceMode) {
    settings.speed = speed;
    settings.levelReached = levelReached;
    settings.muted = gameMuted;
  }
  if (!saveSettings(s_settingsPath, settings))
    fprintf(stderr, "mirzan-worms: could not write the settings to %s\n", s_settingsPath.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  Options options;
  int exitCode = parseOptions(argc, argv, &options);
  if (exitCode >= 0) return exitCode;

  std::string problem;
  if (!findGameData(options.data, &problem)) {
    KSysTools::showMessageBox("Mirzan: Worms", problem.c_str());
    return 1;
  }

  s_settingsPath = settingsPath();
  GameSettings settings = loadSettings(s_settingsPath);
  speed = settings.speed;
  levelReached = settings.levelReached;
  gameMuted = settings.muted;
  practiceMode = options.practice;
  if (options.level > 0 && !practiceMode && options.level > levelReached) {
    fprintf(stderr, "mirzan-worms: level %d is not reached yet (the highest reached is %d); try --practice\n",
            options.level, static_cast<int>(levelReached));
    return 2;
  }
  bool fullScreen = options.fullScreen >= 0 ? options.fullScreen == 1 : settings.fullScreen;

  gameState = GAME_FRONT;
  uint32_t previous = KSysTools::getTimeMs();
  gameWindow = newGameWindow(options.renderer, false);
  if (!gameWindow) {
    KSysTools::showMessageBox("Mirzan: Worms", "No renderer is available on this machine.");
    return 1;
  }
  gameNewPicture = newGraphic;
  gameReportFault = KSysTools::showMessageBox;
  // The player may resize the window (the game keeps drawing 800 x 600, scaled
  // into it) and toggles full screen with Alt+Enter or F11.
  gameWindow->setResizable(true);
  gameWindow->setFullScreenKeys(true);
  gameWindow->openWindow(800, 600, 32, true, "Mirzan: Worms");
  if (fullScreen) gameWindow->setFullScreen(true);
  s_fullScreenSetting = settings.fullScreen;
  bool shownFullScreen = gameWindow->isFullScreen();
  // The game's per-frame amounts assume about 60 frames a second. The software
  // device paces its presents to 60 Hz itself; an OpenGL window is paced only
  // where the driver waits for the vertical blank, so cap it to the same rate.
  if (options.renderer == K_OPENGL) gameWindow->setFrameRateCap(60);
  gameWindow->setClearColor(0, 0, 1, 0);
  gameFont = new KTTFont(gameDataPath("Chiller.ttf").c_str());
  gameSmallFont = new KTTFont(gameDataPath("Chiller.ttf").c_str());
  gameSmallFont->setPixelHeight(24);
  gameBigFont = new KTTFont(gameDataPath("Chiller.ttf").c_str());
  gameBigFont->setPixelHeight(100);
  gameRimFont = new KTTFont(gameDataPath("Chiller.ttf").c_str());
  gameRimFont->setPixelHeight(101);
  startGameAudio();

  if (options.level > 0) {
    level = options.level;
    clearWorld();
    startLevel(levelFileName(level).c_str());
  }

  do {
    uint32_t now = KSysTools::getTimeMs();
    frameStep = computeFrameStep(previous, now);
    previous = now;
    switch (gameState) {
      case GAME_FRONT:
        runFrontScreen();
        break;
      case GAME_READY:
      case GAME_PLAYING:
      case GAME_PAUSED:
        runPlayFrame();
        break;
      case GAME_LEVELDONE:
        runLevelDoneScreen();
        break;
      case GAME_EATEN:
        runEatenScreen();
        break;
      case GAME_ENDING:
        runEndingScreen();
        break;
      default:
        break;
    }
    if (gameWindow->isFullScreen() != shownFullScreen) {
      shownFullScreen = gameWindow->isFullScreen();
      s_fullScreenSetting = shownFullScreen;
      settingsChanged = true;
    }
    keepSettings();
  } while (!gameWindow->isQuitRequested());

  // Sounds, pictures and sprite sheets go before the window that owns their context.
  stopGameAudio();
  clearWorld();
  runnerSprite.reset();
  wormSprite.reset();
  boomSprite.reset();
  delete gameSmallFont;
  gameSmallFont = nullptr;
  delete gameBigFont;
  gameBigFont = nullptr;
  delete gameRimFont;
  gameRimFont = nullptr;
  delete gameFont;
  gameFont = nullptr;
  delete gameWindow;
  gameWindow = nullptr;
  return 0;
}
