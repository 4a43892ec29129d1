// The screens between levels: the eaten animation, "Level N cleared" and the
// ending after the last level.
#include <cmath>
#include <cstdio>

#include "Events.h"
#include "GameAudio.h"
#include "KGameWindow.h"
#include "KGraphic.h"
#include "KSysTools.h"
#include "KTTFont.h"
#include "KWindowEvent.h"
#include "Outcome.h"
#include "ScreenParts.h"
#include "Screens.h"
#include "World.h"

// Escape (which the play events turn into GAME_FRONT) or a quit request ends
// a screen between levels early.
static bool leftEarly() { return gameState == GAME_FRONT || !gameWindow || gameWindow->isQuitRequested(); }

// Stops the looping engine and rumble first, then plays the cues still waiting, because this loop
// never calls updateGameAudio. Without a window or picture the animation is skipped.
void runEatenScreen() {
  quietGameAudio();
  playGameCues();
  clearWorld();
  KGraphic *eat = makeGamePicture("eat.png", true, false);
  if (gameWindow && eat) {
    float t = 0;
    gameWindow->resetView();
    eat->fillRect(0, 0, 800, 600, 0, 0, 0, 0.5f);
    uint32_t previous = KSysTools::getTimeMs();
    while (t < 5.0f) {
      uint32_t now = KSysTools::getTimeMs();
      frameStep = computeFrameStep(previous, now);
      previous = now;
      // Seconds shown so far: frameStep is divided by a million, so a step of 16000 adds 0.016.
      t = static_cast<float>(static_cast<double>(t) + static_cast<double>(frameStep) / 1000000.0);
      // The whole seconds pick the 80-pixel-wide cell: at t = 2.4 the source runs from x 160 to
      // 240.
      eat->blitRegionRotoZoomF(std::floor(t) * 80, 0, std::floor(t + 1) * 80, 60, 200, 150, 0, 5.0f, false, false);
      gameWindow->presentFrame(true, true);
      if (leftEarly()) break;
    }
  }
  delete eat;
  // Asked again because the loop can end by time or by a break. A missing window also counts as
  // leaving, so the level is not restarted then.
  if (leftEarly()) {
    gameState = GAME_FRONT;
    return;
  }
  restartLevel();
}

void runLevelDoneScreen() {
  quietGameAudio();
  playGameCues();
  char text[48];
  snprintf(text, sizeof(text), "Level %i cleared", level);
  // The finished level stays in view, dimmed, for a moment.
  uint32_t start = KSysTools::getTimeMs();
  while (gameWindow && KSysTools::getTimeMs() - start < 1800) {
    drawWorldAndHud();
    // drawWorldAndHud repaints the background each pass, so the half-black layer does not build up
    // from frame to frame.
    dimFrame(picturePlace(PLACE_BACK));
    rimmedText(text, 40, 760, 250);
    gameWindow->presentFrame(true, true);
    if (leftEarly()) break;
  }
  if (leftEarly()) {
    // Leaving early skips nextLevel below, so the finished level is recorded here before the world
    // is cleared.
    recordLevelFinished();
    clearWorld();
    gameState = GAME_FRONT;
    return;
  }
  nextLevel();
}

// Changes nothing but gameState; the loop in runEndingScreen sees it after dispatching the message
// and stops.
static bool endingEvents(KWindowEvent *event) {
  if (!event) return true;
  bool key = event->type == K_EVENT_KEYUP &&
             (event->key == GAME_KEY_RETURN || event->key == GAME_KEY_ESCAPE || event->key == 4 /* space */);
  if (key || event->type == K_EVENT_MOUSEUP) gameState = GAME_FRONT;
  return true;
}

void runEndingScreen() {
  quietGameAudio();
  KGraphic *ending = makeGamePicture("ending.png", true, false);
  if (gameWindow) gameWindow->setEventCallback(endingEvents);
  while (gameWindow && gameState == GAME_ENDING && !gameWindow->isQuitRequested()) {
    gameWindow->resetView();
    if (ending) ending->blitRegion(0, 0, 800, 600, 0, 0, false, false);
    rimmedText("Every area", 40, 760, 40);
    rimmedText("harvested!", 40, 760, 140);
    if (gameFont) {
      gameFont->setPixelHeight(32);
      gameFont->setColor(0, 0, 0, 1);
      gameFont->drawTextCentered("The ship takes you and the spice of Velmora home.", 40, 760, 400, 0);
      gameFont->drawTextCentered("The worms keep the desert.", 40, 760, 440, 0);
      gameFont->drawTextCentered("Press Return", 300, 500, 540, 0);
    }
    gameWindow->presentFrame(true, true);
    gameWindow->dispatchOneMessage();
  }
  delete ending;
  // Also covers a quit request or a missing window, where gameState could still be GAME_ENDING.
  // The callback set above stays installed until another replaces it, as runFrontScreen does.
  gameState = GAME_FRONT;
}
