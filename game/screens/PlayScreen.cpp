// The play screen: the world scrolled under the fixed background, the
// overlay and the HUD, and the texts of the ready, playing and paused states.
#include <cmath>
#include <cstdio>

#include "Events.h"
#include "Gamepad.h"
#include "KGameWindow.h"
#include "KGraphic.h"
#include "KInputState.h"
#include "KTTFont.h"
#include "KWindowEvent.h"
#include "Outcome.h"
#include "ScreenParts.h"
#include "Screens.h"
#include "World.h"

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

void pollGamepad(World &world, Stage &stage) {
  if (!pollGamepadDevice(world, stage.pad, world.clock())) return;
  if (world.quitWanted && stage.window) {
    world.quitWanted = false;
    stage.window->requestQuit();
  }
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

void drawWorm(World &world, const Stage &stage, const pMoveable &w, float alpha) {
  // A worm on its way stirs up the sand: a ring that pulses outwards, so it
  // shows from afar before it strikes.
  if (stage.wake && (w.headingX != 0 || w.headingY != 0)) {
    float phase = std::fmod(static_cast<float>(world.clock() % 100000) / 600.0f + w.x * 0.003f, 1.0f);
    float r = 30 + 22 * phase;
    stage.wake->stretchRegionAlpha(0, 0, 96, 96, w.x - r, w.y - r, w.x + r, w.y + r, alpha * (1 - phase * 0.8f), 0,
                                   false, false, 0, 0);
  }
  SpriteAnim &sheet = world.wormSprite;
  if (!sheet.picture) return;
  sheet.setRow(wormRowFor(w.headingX, w.headingY), -1);
  if (alpha < 1) sheet.picture->setColor(1, 1, 1, alpha);
  sheet.draw(w.x, w.y);
  if (alpha < 1) sheet.picture->setColor(1, 1, 1, 1);
}

static void drawWorld(World &world, const Stage &stage) {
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
  for (const pMoveable &w : world.worms)
    if (inView(world, w.x, w.y, 52, 52)) drawWorm(world, stage, w, 1);
  const pPlayer &player = world.player;
  world.runnerSprite.setRow(runnerRowFor(world.runnerSprite.row, player.dirX, player.dirY), -1);
  world.runnerSprite.draw(player.x, player.y);
}

void drawWorldAndHud(World &world, Stage &stage) {
  if (!stage.window) return;
  updateCamera(world);
  stage.window->resetView();
  if (KGraphic *back = picturePlace(world, PLACE_BACK)) back->blitRegion(0, 0, 800, 600, 0, 0, false, false);
  stage.window->setView(-world.cameraX, world.cameraY, 0, 1, false);
  drawWorld(world, stage);
  stage.window->setView(0, 0, 0, 1, false);
  drawHud(world, stage);
}

// Draws the frame; true when it shows the paused look (paused, or the window
// is in the background, where the game holds until it is in front again).
static bool drawFrame(World &world, Stage &stage) {
  drawWorldAndHud(world, stage);
  bool inBackground = !stage.window->isForeground();
  char text[64];
  if (world.gameState == GAME_PAUSED || (inBackground && world.gameState == GAME_PLAYING)) {
    dimFrame(picturePlace(world, PLACE_BACK));
    rimmedText(stage, "Paused", 200, 600, 300);
    if (stage.smallFont && world.gameState == GAME_PAUSED) {
      // The two choices, the chosen one marked and in yellow.
      const char *rows[2] = {"Go on", "Leave the level"};
      for (int i = 0; i < 2; i++) {
        bool chosen = (i == 1) == world.leaveChosen;
        snprintf(text, sizeof(text), chosen ? "> %s <" : "%s", rows[i]);
        if (chosen)
          stage.smallFont->setColor(1, 0.85f, 0.2f, 1);
        else
          stage.smallFont->setColor(1, 1, 1, 1);
        stage.smallFont->drawTextCentered(text, 200, 600, 410 + 34 * i, 0);
      }
      stage.smallFont->setColor(1, 1, 1, 1);
      stage.smallFont->drawTextCentered("P or Start: go on      Esc: leave", 100, 700, 500, 0);
    }
    return true;
  }
  if (world.gameState == GAME_READY) {
    dimFrame(picturePlace(world, PLACE_BACK));
    snprintf(text, sizeof(text), "Level %i of %i", world.level, static_cast<int>(LAST_LEVEL));
    rimmedText(stage, text, 40, 760, 200);
    rimmedText(stage, "Click 2 Start", 200, 600, 400);
    if (stage.smallFont) {
      snprintf(text, sizeof(text),
               world.plantsLeft == 1 ? "%i plant to harvest, then the ship" : "%i plants to harvest, then the ship",
               static_cast<int>(world.plantsLeft));
      stage.smallFont->setColor(1, 1, 1, 1);
      stage.smallFont->drawTextCentered(text, 200, 600, 330, 0);
    }
    return inBackground;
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
  pollGamepad(world, stage);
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
