/*
 * Draws the game's screens and runs the loops behind them. The front and eaten screens block in
 * loops of their own and end by loading a level, while play advances one frame per call: the rules
 * step first, then the world is drawn, then one window message is handled. What to draw comes from
 * shared game state such as gameState, the object lists, the camera and the picture list, whose
 * order must match the picture places. The font is shared too, so code that needs another size or
 * colour sets it before drawing.
 */
#include "Screens.h"

#include <cmath>
#include <cstdio>

#include "Events.h"
#include "KGameWindow.h"
#include "KGraphic.h"
#include "KInputState.h"
#include "KSysTools.h"
#include "KTTFont.h"
#include "Level.h"
#include "Outcome.h"
#include "World.h"

// Null until set elsewhere; the drawing code here tests it and leaves the text out when there is
// no font.
KTTFont *gameFont = nullptr;

// HUD icons stand 40 pixels apart from x 150; the ones past the screen's edge
// are not drawn (a level file may give any number of grenades).
static const int kIconsOnScreen = (800 - 150 + 39) / 40;

// Picture places of the fixed pictures (startLevel loads them in this order).
enum { PLACE_BACK = 0, PLACE_OVERLAY, PLACE_PLANT_ICON, PLACE_SHIP_ICON, PLACE_STRIP, PLACE_GRENADE_ICON };

// Gives null when the list is shorter than the place asked for, so callers skip that picture. The
// index must not be negative, as just the upper end is checked.
static KGraphic *place(int index) { return index < (int)pictures.size() ? pictures[(size_t)index] : nullptr; }

static void centred(const char *text, int left, int right, int y) {
  if (gameFont) gameFont->drawTextCentered(text, left, right, y, 0);
}

void runFrontScreen() {
  KGraphic *front = makeGamePicture("frontscreen.png", true, false);
  if (gameFont) {
    gameFont->setPixelHeight(32);
    gameFont->setColor(0, 0, 0, 1);
  }
  // Each visit starts again from level 1 at normal speed; a choice made in an earlier visit does
  // not carry over.
  level = 1;
  speed = 1.0f;
  if (gameWindow) gameWindow->setEventCallback(frontScreenEvents);
  while (gameWindow) {
    gameWindow->resetView();
    if (front) front->blitRegion(0, 0, 800, 600, 0, 0, false, false);
    centred("Welcome to Velmora, the hell hole you will be harvesting spice plants in.", 40, 760, 280);
    centred("Harvest all the plants in the area and then we will come pick you up.", 40, 760, 315);
    centred("The Worms will be attract to anysound, your footsteps or the grenades.", 40, 760, 350);
    centred("Walking on top of hard surfaces will give you a limited degree of protection.", 40, 760, 385);
    centred("Speed", 300, 500, 460);
    centred(speedLabel().c_str(), 300, 500, 500);
    centred("Press Return", 300, 500, 540);
    gameWindow->presentFrame(true, true);
    // The callback runs from here and may change gameState, which is why the state is tested right
    // after and not at the top of the loop.
    gameWindow->dispatchOneMessage();
    if (gameState != GAME_FRONT) break;
    if (gameWindow->isQuitRequested()) break;
  }
  delete front;
  clearWorld();
  startLevel(levelFileName(level).c_str());
}

void runPlayFrame() {
  stepPlayFrame();
  // Tested after the step because the rules may have just ended the level; such a frame is not
  // drawn.
  if (gameState == GAME_READY || gameState == GAME_PLAYING) {
    drawPlayScreen();
    if (gameWindow) gameWindow->dispatchOneMessage();
  }
}

void drawPlayScreen() {
  if (!gameWindow) return;
  updateCamera();
  gameWindow->resetView();
  if (KGraphic *back = place(PLACE_BACK)) back->blitRegion(0, 0, 800, 600, 0, 0, false, false);
  // Shifts what follows by the camera, so the world is drawn at map positions. The background
  // before it and the HUD after the next setView stay fixed on the screen.
  gameWindow->setView(-cameraX, cameraY, 0, 1, false);

  // Objects from the last to the first, so the first listed ends on top.
  for (size_t i = statics.size(); i-- > 0;) {
    const pStatic &o = statics[i];
    if (!isObjectShown(o) || !o.picture) continue;
    // Objects are stored by their centre, so half the size is taken off: one 64 wide at x 100
    // starts at x 68.
    o.picture->blitRegionAlpha(0, 0, o.width, o.height, toScreenShort(o.x - o.width / 2.0),
                               toScreenShort(o.y - o.height / 2.0), false, false);
  }
  for (const pSound &noise : sounds) {
    boomSprite.setRow(0, noise.frame);
    boomSprite.draw(noise.x, noise.y);
  }
  for (const pMoveable &w : worms) {
    wormSprite.setRow(wormRowFor(w.headingX, w.headingY), -1);
    wormSprite.draw(w.x, w.y);
  }
  // The current row is passed in as well, so the new row can depend on the one shown before.
  runnerSprite.setRow(runnerRowFor(runnerSprite.row, player.dirX, player.dirY), -1);
  runnerSprite.draw(player.x, player.y);

  gameWindow->setView(0, 0, 0, 1, false);
  if (KGraphic *overlay = place(PLACE_OVERLAY)) overlay->blitRegionAlpha(0, 0, 800, 600, 0, 0, false, false);

  if (plantsLeft != 0) {
    // At most 689 / 40 = 17 icons are drawn; the last starts at x 150 + 16 * 40 = 790, just inside
    // the 800-pixel frame. With no plants left, the ship picture is shown instead.
    if (KGraphic *icon = place(PLACE_PLANT_ICON))
      for (int i = 0; i < plantsLeft && i < kIconsOnScreen; i++)
        icon->blitRegionAlpha(0, 0, 32, 32, toScreenShort(150 + 40.0 * i), 525, false, false);
  } else if (KGraphic *ship = place(PLACE_SHIP_ICON)) {
    ship->blitRegionAlpha(0, 0, 352, 64, 150, 470, false, false);
  }

  if (grenades != 0) {
    KGraphic *strip = place(PLACE_STRIP);
    // A pressTime of 0 means no press is being timed, so the throw gauge stays hidden.
    if (strip && KInputState::isLeftButtonDown() && pressTime != 0) {
      float p = throwProgress(KSysTools::getTimeMs() - pressTime);
      // The strip holds 271-pixel-wide cells side by side: progress 0.4 shows x 0 to 271, and
      // progress 1 shows x 271 to 542.
      strip->blitRegionAlpha(std::floor(p) * 271, 0, std::floor(p + 1) * 271, 80, 512, 8, false, false);
      // The red bar grows with the progress: at 0.5 it ends at x 512 + 135.5 = 647.5. From 1 on it
      // is gone and the second cell takes over.
      if (p < 1) strip->fillRect(512, 80, 512 + 271 * p, 90, 1, 0, 0, 1);
    }
    if (KGraphic *icon = place(PLACE_GRENADE_ICON))
      for (int i = 0; i < grenades && i < kIconsOnScreen; i++)
        icon->blitRegionAlpha(0, 0, 32, 32, toScreenShort(150 + 40.0 * i), 563, false, false);
  }

  if (gameState == GAME_READY) {
    if (KGraphic *back = place(PLACE_BACK)) back->fillRect(0, 0, 800, 600, 0, 0, 0, 0.5f);
    if (gameFont) {
      // White at 101 pixels goes first and black at 100 on top, which leaves a thin white rim; the
      // other order would cover the black letters.
      gameFont->setPixelHeight(101);
      gameFont->setColor(1, 1, 1, 1);
      gameFont->drawTextCentered("Click 2 Start", 200, 600, 400, 0);
      gameFont->setPixelHeight(100);
      gameFont->setColor(0, 0, 0, 1);
      gameFont->drawTextCentered("Click 2 Start", 200, 600, 400, 0);
    }
  } else if (gameFont) {
    char text[32];
    snprintf(text, sizeof(text), "Level: %02i", level);
    // Set every frame, since the front screen and the ready text leave the shared font at other
    // sizes.
    gameFont->setPixelHeight(30);
    gameFont->setColor(0, 0, 0, 1);
    gameFont->drawText(text, 20, 10, 0);
  }
  gameWindow->presentFrame(true, true);
}

void runEatenScreen() {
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
      // Adds up seconds from frameStep, so the length of the animation follows the clock and not
      // the number of frames.
      t = (float)((double)t + (double)frameStep / 1000000.0);
      eat->blitRegionRotoZoomF(std::floor(t) * 80, 0, std::floor(t + 1) * 80, 60, 200, 150, 0, 5.0f, false, false);
      gameWindow->presentFrame(true, true);
    }
  }
  delete eat;
  restartLevel();
}
