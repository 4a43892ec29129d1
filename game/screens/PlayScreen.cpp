// The play screen: the world scrolled under the fixed background, the
// overlay and the HUD, and the texts of the ready, playing and paused states.
#include <cmath>
#include <cstdio>

#include "GameAudio.h"
#include "KGameWindow.h"
#include "KGraphic.h"
#include "KInputState.h"
#include "KSysTools.h"
#include "KTTFont.h"
#include "Outcome.h"
#include "ScreenParts.h"
#include "Screens.h"
#include "World.h"

KTTFont *gameFont = nullptr;
KTTFont *gameSmallFont = nullptr;
KTTFont *gameBigFont = nullptr;
KTTFont *gameRimFont = nullptr;

// HUD icons stand 40 pixels apart from x 150; the ones past the screen's edge
// are not drawn (a level file may give any number of grenades).
static const int kIconsOnScreen = (800 - 150 + 39) / 40;

KGraphic *picturePlace(int index) {
  return index < static_cast<int>(pictures.size()) ? pictures[static_cast<size_t>(index)] : nullptr;
}

void rimmedText(const char *text, int left, int right, int y) {
  if (!gameRimFont || !gameBigFont) return;
  gameRimFont->setColor(1, 1, 1, 1);
  gameRimFont->drawTextCentered(text, left, right, y, 0);
  gameBigFont->setColor(0, 0, 0, 1);
  gameBigFont->drawTextCentered(text, left, right, y, 0);
}

void dimFrame(KGraphic *picture) {
  if (picture) picture->fillRect(0, 0, 800, 600, 0, 0, 0, 0.5f);
}

// Whether something of this size centred at (x, y) shows in the view.
static bool inView(double x, double y, double halfWidth, double halfHeight) {
  return x + halfWidth >= cameraX && x - halfWidth <= cameraX + 800 && y + halfHeight >= cameraY &&
         y - halfHeight <= cameraY + 600;
}

static void drawWorld() {
  // Objects from the last to the first, so the first listed ends on top;
  // those outside the view are skipped.
  for (size_t i = statics.size(); i-- > 0;) {
    const pStatic &o = statics[i];
    if (!isObjectShown(o) || !o.picture || !inView(o.x, o.y, o.width / 2.0, o.height / 2.0)) continue;
    o.picture->blitRegionAlpha(0, 0, o.width, o.height, toScreenShort(o.x - o.width / 2.0),
                               toScreenShort(o.y - o.height / 2.0), false, false);
  }
  for (const pSound &noise : sounds) {
    boomSprite.setRow(0, noise.frame);
    if (inView(noise.x, noise.y, 32, 32)) boomSprite.draw(noise.x, noise.y);
  }
  for (const pMoveable &w : worms) {
    if (!inView(w.x, w.y, 16, 16)) continue;
    wormSprite.setRow(wormRowFor(w.headingX, w.headingY), -1);
    wormSprite.draw(w.x, w.y);
  }
  runnerSprite.setRow(runnerRowFor(runnerSprite.row, player.dirX, player.dirY), -1);
  runnerSprite.draw(player.x, player.y);
}

static void drawHud() {
  if (KGraphic *overlay = picturePlace(PLACE_OVERLAY)) overlay->blitRegionAlpha(0, 0, 800, 600, 0, 0, false, false);
  if (plantsLeft != 0) {
    if (KGraphic *icon = picturePlace(PLACE_PLANT_ICON))
      for (int i = 0; i < plantsLeft && i < kIconsOnScreen; i++)
        icon->blitRegionAlpha(0, 0, 32, 32, toScreenShort(150 + 40.0 * i), 525, false, false);
  } else if (KGraphic *ship = picturePlace(PLACE_SHIP_ICON)) {
    ship->blitRegionAlpha(0, 0, 352, 64, 150, 470, false, false);
  }
  if (grenades != 0) {
    KGraphic *strip = picturePlace(PLACE_STRIP);
    if (strip && gameState == GAME_PLAYING && KInputState::isLeftButtonDown() && pressTime != 0) {
      float p = throwProgress(KSysTools::getTimeMs() - pressTime);
      strip->blitRegionAlpha(std::floor(p) * 271, 0, std::floor(p + 1) * 271, 80, 512, 8, false, false);
      if (p < 1) strip->fillRect(512, 80, 512 + 271 * p, 90, 1, 0, 0, 1);
    }
    if (KGraphic *icon = picturePlace(PLACE_GRENADE_ICON))
      for (int i = 0; i < grenades && i < kIconsOnScreen; i++)
        icon->blitRegionAlpha(0, 0, 32, 32, toScreenShort(150 + 40.0 * i), 563, false, false);
  }
}

void drawWorldAndHud() {
  if (!gameWindow) return;
  updateCamera();
  gameWindow->resetView();
  if (KGraphic *back = picturePlace(PLACE_BACK)) back->blitRegion(0, 0, 800, 600, 0, 0, false, false);
  gameWindow->setView(-cameraX, cameraY, 0, 1, false);
  drawWorld();
  gameWindow->setView(0, 0, 0, 1, false);
  drawHud();
}

// Draws the frame; true when it shows the paused look (paused, or the window
// is in the background, where the game holds until it is in front again).
static bool drawFrame() {
  drawWorldAndHud();
  bool inBackground = !gameWindow->isForeground();
  char text[32];
  if (gameState == GAME_PAUSED || (inBackground && gameState == GAME_PLAYING)) {
    dimFrame(picturePlace(PLACE_BACK));
    rimmedText("Paused", 200, 600, 300);
    if (gameSmallFont && gameState == GAME_PAUSED) {
      gameSmallFont->setColor(1, 1, 1, 1);
      gameSmallFont->drawTextCentered("P: go on      Esc: leave", 200, 600, 430, 0);
    }
    return true;
  }
  if (gameState == GAME_READY) {
    dimFrame(picturePlace(PLACE_BACK));
    snprintf(text, sizeof(text), "Level %i", level);
    rimmedText(text, 200, 600, 230);
    rimmedText("Click 2 Start", 200, 600, 400);
    return inBackground;
  }
  if (gameFont) {
    snprintf(text, sizeof(text), "Level: %02i", level);
    gameFont->setPixelHeight(30);
    gameFont->setColor(0, 0, 0, 1);
    gameFont->drawText(text, 20, 10, 0);
  }
  return false;
}

void drawPlayScreen() {
  if (!gameWindow) return;
  // A playing frame does not wait when the window goes to the background:
  // the next frame shows the paused look first, and that one waits.
  bool paused = drawFrame();
  gameWindow->presentFrame(paused, true);
}

void runPlayFrame() {
  stepPlayFrame();
  if (gameState == GAME_READY || gameState == GAME_PLAYING || gameState == GAME_PAUSED) {
    if (gameState == GAME_PLAYING)
      updateGameAudio();
    else
      quietGameAudio();
    drawPlayScreen();
    if (gameWindow) gameWindow->dispatchOneMessage();
  }
}
