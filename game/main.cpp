// "Mirzan: Worms": the entry point and main loop. Opens the one window and the
// one font, measures the per-frame step and runs the routine of the current
// game state until quitting is requested.
#include <cstdio>

#include "KEngineFactory.h"
#include "KGameWindow.h"
#include "KSysTools.h"
#include "KTTFont.h"
#include "Outcome.h"
#include "World.h"
#include "screens/Screens.h"

// The renderer the game runs on: K_DIRECTX, the software device, which runs
// on any machine (K_OPENGL also works).
static const int kGameRenderer = K_DIRECTX;

int main(int, char **) {
  speed = 1.0f;
  gameState = GAME_FRONT;
  uint32_t previous = KSysTools::getTimeMs();
  gameWindow = newGameWindow(kGameRenderer, false);
  if (!gameWindow) {
    fprintf(stderr, "mirzan-worms: no renderer available\n");
    return 1;
  }
  if (!findGameData()) fprintf(stderr, "mirzan-worms: game data not found beside the program\n");
  gameNewPicture = newGraphic;
  gameWindow->openWindow(800, 600, 32, true, "Mirzan: Worms");
  // The game's per-frame amounts assume about 60 frames a second. The software
  // device paces its presents to 60 Hz itself; an OpenGL window is paced only
  // where the driver waits for the vertical blank, so cap it to the same rate.
  if (kGameRenderer == K_OPENGL) gameWindow->setFrameRateCap(60);
  gameWindow->setClearColor(0, 0, 1, 0);
  gameFont = new KTTFont(gameDataPath("Chiller.ttf").c_str());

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
        runPlayFrame();
        break;
      case GAME_LEVELDONE:
        nextLevel();
        break;
      case GAME_EATEN:
        runEatenScreen();
        break;
      default:
        break;
    }
  } while (!gameWindow->isQuitRequested());

  // Pictures and sprite sheets go before the window that owns their context.
  clearWorld();
  runnerSprite.reset();
  wormSprite.reset();
  boomSprite.reset();
  delete gameFont;
  gameFont = nullptr;
  delete gameWindow;
  gameWindow = nullptr;
  return 0;
}
