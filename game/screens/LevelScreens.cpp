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
  // Without a window this answers true before isQuitRequested is reached, so the callers take
  // their early way out instead of starting a level.
  return world.gameState == GAME_FRONT || !stage.window || stage.window->isQuitRequested();
}

void runEatenScreen(World &world, Stage &stage) {
  stage.audio.quiet(world);
  // This follows quiet, which stops only the engine and the rumble and drops a pending explosion,
  // so a cue started here plays on over the screen.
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
      // The step sets the pace of the animation, whatever the frame rate: a frameStep of 250000
      // moves t on by 0.25, and the loop ends once t reaches 5.
      world.frameStep = computeFrameStep(previous, now);
      previous = now;
      t = static_cast<float>(static_cast<double>(t) + static_cast<double>(world.frameStep) / 1000000.0);
      // The whole part of t picks the picture in a strip of 80 x 60 cells: t = 2.3 takes columns
      // 160 to 240. Five times enlarged it measures 400 x 300.
      eat->blitRegionRotoZoomF(std::floor(t) * 80, 0, std::floor(t + 1) * 80, 60, 200, 150, 0, 5.0f, false, false);
      stage.window->presentFrame(true, true);
      if (leftEarly(world, stage)) break;
    }
  }
  delete eat;
  // The loop ends by time or by leaving, so the test is repeated here. A quit request also becomes
  // GAME_FRONT, and the level is not restarted.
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
  // The time of this attempt and the level's best (this one, when it is new).
  std::string time = "in " + formatTime(world.clearedFrames);
  std::string best;
  // A best time of 0 means none is stored; best then stays empty. The range test comes first
  // because the level indexes bestFrames.
  if (world.newBest)
    best = "A new best time!";
  else if (world.level >= 1 && world.level <= LAST_LEVEL && world.bestFrames[world.level] != 0)
    best = "Best: " + formatTime(world.bestFrames[world.level]);
  // The finished level stays in view, dimmed, for a moment.
  uint32_t start = KSysTools::getTimeMs();
  // The world must stay uncleared until this loop is over, since every pass draws it again;
  // runEatenScreen, which draws no world, clears it at the start.
  while (stage.window && KSysTools::getTimeMs() - start < 2400) {
    drawWorldAndHud(world, stage);
    // Dimming comes after the world and before the texts, so they keep their full brightness.
    dimFrame(picturePlace(world, PLACE_BACK));
    rimmedText(stage, text, 40, 760, 200);
    if (KTTFont *font = stage.font) {
      font->setPixelHeight(32);
      font->setColor(1, 1, 1, 1);
      font->drawTextCentered(time.c_str(), 40, 760, 330, 0);
      font->setColor(world.newBest ? 1.0f : 0.93f, world.newBest ? 0.85f : 0.80f, world.newBest ? 0.25f : 0.57f, 1);
      font->drawTextCentered(best.c_str(), 40, 760, 372, 0);
    }
    stage.window->presentFrame(true, true);
    if (leftEarly(world, stage)) break;
  }
  // Leaving early skips nextLevel, so the finished level is recorded here before the world is
  // cleared.
  if (leftEarly(world, stage)) {
    recordLevelFinished(world);
    clearWorld(world);
    world.gameState = GAME_FRONT;
    return;
  }
  nextLevel(world);
}

// The record: the best time of every level, in two columns, and their sum
// once every level has one.
static void drawBestTimes(const World &world, const Stage &stage) {
  KTTFont *small = stage.smallFont;
  if (!small) return;
  small->setColor(0.16f, 0.10f, 0.04f, 1);
  small->drawTextCentered("Best times", 40, 760, 356, 0);
  uint32_t total = 0;
  bool all = true;
  char text[64];
  for (int level = 1; level <= LAST_LEVEL; level++) {
    uint32_t frames = world.bestFrames[level];
    total += frames;
    all = all && frames != 0;
    // The string formatTime returns lives until the snprintf call is complete, so its c_str() may
    // be used inside the call but not kept.
    snprintf(text, sizeof(text), "Level %2i   %s", level, frames ? formatTime(frames).c_str() : "-");
    // Five levels fill a column: level 7 gives column 1, row 1, and is drawn at x 440, y 408.
    int column = (level - 1) / 5, row = (level - 1) % 5;
    small->drawText(text, 200 + 240 * column, 384 + 24 * row, 0);
  }
  if (all) {
    std::string sum = "All ten: " + formatTime(total);
    small->drawTextCentered(sum.c_str(), 40, 760, 508, 0);
  }
}

void runEndingScreen(World &world, Stage &stage) {
  stage.audio.quiet(world);
  KGraphic *ending = world.assets.makePicture("ending.png", true, false);
  world.events = EVENTS_ENDING;
  // The loop itself never changes gameState; it relies on the gamepad poll or the message
  // dispatched below to move it off GAME_ENDING.
  while (stage.window && world.gameState == GAME_ENDING && !stage.window->isQuitRequested()) {
    stage.audio.frontScreen(world);
    pollGamepad(world, stage);
    stage.window->resetView();
    if (ending) ending->blitRegion(0, 0, 800, 600, 0, 0, false, false);
    rimmedText(stage, "Every area", 40, 760, 40);
    rimmedText(stage, "harvested!", 40, 760, 140);
    if (KTTFont *font = stage.font) {
      font->setPixelHeight(32);
      font->setColor(0, 0, 0, 1);
      font->drawTextCentered("The ship takes you and the spice of Velmora home.", 40, 760, 282, 0);
      font->drawTextCentered("The worms keep the desert.", 40, 760, 316, 0);
      font->drawTextCentered("Press Return", 300, 500, 546, 0);
    }
    drawBestTimes(world, stage);
    stage.window->presentFrame(true, true);
    stage.window->dispatchOneMessage();
  }
  delete ending;
  world.gameState = GAME_FRONT;
}
