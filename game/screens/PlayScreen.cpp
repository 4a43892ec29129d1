// The play screen: the world scrolled under the fixed background, the
// overlay and the HUD, and the texts of the ready, playing and paused states.
#include <cmath>
#include <cstdio>

#include "Events.h"
#include "KGameWindow.h"
#include "KGraphic.h"
#include "KInputState.h"
#include "KTTFont.h"
#include "KWindowEvent.h"
#include "Outcome.h"
#include "ScreenParts.h"
#include "Screens.h"
#include "World.h"

// HUD icons stand 40 pixels apart from x 150; the ones past the screen's edge
// are not drawn (a level file may give any number of grenades).
static const int kIconsOnScreen = (800 - 150 + 39) / 40;

// The engine's event callback carries no context of its own: the world and
// the stage its events go to, set once by listenToEvents.
static struct {
  World *world = nullptr;
  Stage *stage = nullptr;
} s_listener;

static bool stageEvents(KWindowEvent *event) {
  if (!s_listener.world) return true;
  bool result = handleGameEvent(*s_listener.world, event);
  if (s_listener.world->quitWanted) {
    s_listener.world->quitWanted = false;
    if (s_listener.stage->window) s_listener.stage->window->requestQuit();
  }
  return result;
}

void listenToEvents(World &world, Stage &stage) {
  s_listener.world = &world;
  s_listener.stage = &stage;
  if (stage.window) stage.window->setEventCallback(stageEvents);
}

KGraphic *picturePlace(const World &world, int index) {
  return index < static_cast<int>(world.pictures.size()) ? world.pictures[static_cast<size_t>(index)] : nullptr;
}

void rimmedText(const Stage &stage, const char *text, int left, int right, int y) {
  if (!stage.rimFont || !stage.bigFont) return;
  stage.rimFont->setColor(1, 1, 1, 1);
  stage.rimFont->drawTextCentered(text, left, right, y, 0);
  stage.bigFont->setColor(0, 0, 0, 1);
  stage.bigFont->drawTextCentered(text, left, right, y, 0);
}

void dimFrame(KGraphic *picture) {
  if (picture) picture->fillRect(0, 0, 800, 600, 0, 0, 0, 0.5f);
}

// Whether something of this size centred at (x, y) shows in the view.
static bool inView(const World &world, double x, double y, double halfWidth, double halfHeight) {
  return x + halfWidth >= world.cameraX && x - halfWidth <= world.cameraX + 800 && y + halfHeight >= world.cameraY &&
         y - halfHeight <= world.cameraY + 600;
}

static void drawWorld(World &world) {
  // Objects from the last to the first, so the first listed ends on top;
  // those outside the view are skipped.
  for (size_t i = world.statics.size(); i-- > 0;) {
    const pStatic &o = world.statics[i];
    if (!isObjectShown(world, o) || !o.picture || !inView(world, o.x, o.y, o.width / 2.0, o.height / 2.0)) continue;
    o.picture->blitRegionAlpha(0, 0, o.width, o.height, toScreenShort(o.x - o.width / 2.0),
                               toScreenShort(o.y - o.height / 2.0), false, false);
  }
  for (const pSound &noise : world.sounds) {
    world.boomSprite.setRow(0, noise.frame);
    if (inView(world, noise.x, noise.y, 32, 32)) world.boomSprite.draw(noise.x, noise.y);
  }
  for (const pMoveable &w : world.worms) {
    if (!inView(world, w.x, w.y, 16, 16)) continue;
    world.wormSprite.setRow(wormRowFor(w.headingX, w.headingY), -1);
    world.wormSprite.draw(w.x, w.y);
  }
  const pPlayer &player = world.player;
  world.runnerSprite.setRow(runnerRowFor(world.runnerSprite.row, player.dirX, player.dirY), -1);
  world.runnerSprite.draw(player.x, player.y);
}

static void drawHud(const World &world) {
  if (KGraphic *overlay = picturePlace(world, PLACE_OVERLAY))
    overlay->blitRegionAlpha(0, 0, 800, 600, 0, 0, false, false);
  if (world.plantsLeft != 0) {
    if (KGraphic *icon = picturePlace(world, PLACE_PLANT_ICON))
      for (int i = 0; i < world.plantsLeft && i < kIconsOnScreen; i++)
        icon->blitRegionAlpha(0, 0, 32, 32, toScreenShort(150 + 40.0 * i), 525, false, false);
  } else if (KGraphic *ship = picturePlace(world, PLACE_SHIP_ICON)) {
    ship->blitRegionAlpha(0, 0, 352, 64, 150, 470, false, false);
  }
  if (world.grenades != 0) {
    KGraphic *strip = picturePlace(world, PLACE_STRIP);
    if (strip && world.gameState == GAME_PLAYING && KInputState::isLeftButtonDown() && world.pressTime != 0) {
      float p = throwProgress(world, world.clock() - world.pressTime);
      strip->blitRegionAlpha(std::floor(p) * 271, 0, std::floor(p + 1) * 271, 80, 512, 8, false, false);
      if (p < 1) strip->fillRect(512, 80, 512 + 271 * p, 90, 1, 0, 0, 1);
    }
    if (KGraphic *icon = picturePlace(world, PLACE_GRENADE_ICON))
      for (int i = 0; i < world.grenades && i < kIconsOnScreen; i++)
        icon->blitRegionAlpha(0, 0, 32, 32, toScreenShort(150 + 40.0 * i), 563, false, false);
  }
}

void drawWorldAndHud(World &world, const Stage &stage) {
  if (!stage.window) return;
  updateCamera(world);
  stage.window->resetView();
  if (KGraphic *back = picturePlace(world, PLACE_BACK)) back->blitRegion(0, 0, 800, 600, 0, 0, false, false);
  stage.window->setView(-world.cameraX, world.cameraY, 0, 1, false);
  drawWorld(world);
  stage.window->setView(0, 0, 0, 1, false);
  drawHud(world);
}

// Draws the frame; true when it shows the paused look (paused, or the window
// is in the background, where the game holds until it is in front again).
static bool drawFrame(World &world, const Stage &stage) {
  drawWorldAndHud(world, stage);
  bool inBackground = !stage.window->isForeground();
  char text[32];
  if (world.gameState == GAME_PAUSED || (inBackground && world.gameState == GAME_PLAYING)) {
    dimFrame(picturePlace(world, PLACE_BACK));
    rimmedText(stage, "Paused", 200, 600, 300);
    if (stage.smallFont && world.gameState == GAME_PAUSED) {
      stage.smallFont->setColor(1, 1, 1, 1);
      stage.smallFont->drawTextCentered("P: go on      Esc: leave", 200, 600, 430, 0);
    }
    return true;
  }
  if (world.gameState == GAME_READY) {
    dimFrame(picturePlace(world, PLACE_BACK));
    snprintf(text, sizeof(text), "Level %i", world.level);
    rimmedText(stage, text, 200, 600, 230);
    rimmedText(stage, "Click 2 Start", 200, 600, 400);
    return inBackground;
  }
  if (stage.font) {
    snprintf(text, sizeof(text), "Level: %02i", world.level);
    stage.font->setPixelHeight(30);
    stage.font->setColor(0, 0, 0, 1);
    stage.font->drawText(text, 20, 10, 0);
  }
  return false;
}

void drawPlayScreen(World &world, Stage &stage) {
  if (!stage.window) return;
  // A playing frame does not wait when the window goes to the background:
  // the next frame shows the paused look first, and that one waits.
  bool paused = drawFrame(world, stage);
  stage.window->presentFrame(paused, true);
}

void runPlayFrame(World &world, Stage &stage) {
  stepPlayFrame(world);
  if (world.gameState == GAME_READY || world.gameState == GAME_PLAYING || world.gameState == GAME_PAUSED) {
    if (world.gameState == GAME_PLAYING)
      stage.audio.update(world);
    else
      stage.audio.quiet(world);
    drawPlayScreen(world, stage);
    if (stage.window) stage.window->dispatchOneMessage();
  }
}
