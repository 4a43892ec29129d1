// The screens between levels: the eaten animation, "Level N cleared" and the
// ending after the last level.
#include <cmath>
#include <cstdio>

#include "KGameWindow.h"
#include "KGraphic.h"
#include "KSysTools.h"
#include "KTTFont.h"
#include "Outcome.h"
#include "ScreenParts.h"
#include "Screens.h"
#include "World.h"

// Escape (which the play events turn into GAME_FRONT) or a quit request ends
// a screen between levels early.
static bool leftEarly(const World &world, const Stage &stage) {
  return world.gameState == GAME_FRONT || !stage.window || stage.window->isQuitRequested();
}

void runEatenScreen(World &world, Stage &stage) {
  stage.audio.quiet(world);
  stage.audio.playCues(world);
  clearWorld(world);
  KGraphic *eat = world.assets.makePicture("eat.png", true, false);
  if (stage.window && eat) {
    float t = 0;
    stage.window->resetView();
    eat->fillRect(0, 0, 800, 600, 0, 0, 0, 0.5f);
    uint32_t previous = KSysTools::getTimeMs();
    while (t < 5.0f) {
      uint32_t now = KSysTools::getTimeMs();
      world.frameStep = computeFrameStep(previous, now);
      previous = now;
      t = static_cast<float>(static_cast<double>(t) + static_cast<double>(world.frameStep) / 1000000.0);
      eat->blitRegionRotoZoomF(std::floor(t) * 80, 0, std::floor(t + 1) * 80, 60, 200, 150, 0, 5.0f, false, false);
      stage.window->presentFrame(true, true);
      if (leftEarly(world, stage)) break;
    }
  }
  delete eat;
  if (leftEarly(world, stage)) {
    world.gameState = GAME_FRONT;
    return;
  }
  restartLevel(world);
}

void runLevelDoneScreen(World &world, Stage &stage) {
  stage.audio.quiet(world);
  stage.audio.playCues(world);
  char text[48];
  snprintf(text, sizeof(text), "Level %i cleared", world.level);
  // The finished level stays in view, dimmed, for a moment.
  uint32_t start = KSysTools::getTimeMs();
  while (stage.window && KSysTools::getTimeMs() - start < 1800) {
    drawWorldAndHud(world, stage);
    dimFrame(picturePlace(world, PLACE_BACK));
    rimmedText(stage, text, 40, 760, 250);
    stage.window->presentFrame(true, true);
    if (leftEarly(world, stage)) break;
  }
  if (leftEarly(world, stage)) {
    recordLevelFinished(world);
    clearWorld(world);
    world.gameState = GAME_FRONT;
    return;
  }
  nextLevel(world);
}

void runEndingScreen(World &world, Stage &stage) {
  stage.audio.quiet(world);
  KGraphic *ending = world.assets.makePicture("ending.png", true, false);
  world.events = EVENTS_ENDING;
  while (stage.window && world.gameState == GAME_ENDING && !stage.window->isQuitRequested()) {
    stage.window->resetView();
    if (ending) ending->blitRegion(0, 0, 800, 600, 0, 0, false, false);
    rimmedText(stage, "Every area", 40, 760, 40);
    rimmedText(stage, "harvested!", 40, 760, 140);
    if (KTTFont *font = stage.font) {
      font->setPixelHeight(32);
      font->setColor(0, 0, 0, 1);
      font->drawTextCentered("The ship takes you and the spice of Velmora home.", 40, 760, 400, 0);
      font->drawTextCentered("The worms keep the desert.", 40, 760, 440, 0);
      font->drawTextCentered("Press Return", 300, 500, 540, 0);
    }
    stage.window->presentFrame(true, true);
    stage.window->dispatchOneMessage();
  }
  delete ending;
  world.gameState = GAME_FRONT;
}
