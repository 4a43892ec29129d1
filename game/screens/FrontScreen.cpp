// The front screen: the briefing, the controls, the speed and the level to
// start from (the levels reached so far, or all of them in practice).
#include <cstdio>

#include "Events.h"
#include "KGameWindow.h"
#include "KGraphic.h"
#include "KTTFont.h"
#include "Level.h"
#include "Screens.h"
#include "World.h"

static void centred(KTTFont *font, const char *text, int left, int right, int y) {
  if (font) font->drawTextCentered(text, left, right, y, 0);
}

// A volume as ten boxes, the first `volume` of them filled, from x at y.
static void volumeBoxes(KGraphic *pen, int volume, float x, float y) {
  if (!pen) return;
  for (int i = 0; i < MAX_VOLUME; i++) {
    float left = x + 15.0f * i;
    pen->fillRect(left, y, left + 11, y + 14, 0.30f, 0.18f, 0.08f, 1);
    if (i < volume) pen->fillRect(left + 2, y + 2, left + 9, y + 12, 0.90f, 0.55f, 0.15f, 1);
  }
}

static void drawFrontScreen(const World &world, const Stage &stage, KGraphic *front) {
  stage.window->resetView();
  if (front) front->blitRegion(0, 0, 800, 600, 0, 0, false, false);
  KTTFont *font = stage.font;
  if (font) {
    font->setPixelHeight(32);
    font->setColor(0, 0, 0, 1);
  }
  // The briefing, as it always read.
  centred(font, "Welcome to Velmora, the hell hole you will be harvesting spice plants in.", 40, 760, 280);
  centred(font, "Harvest all the plants in the area and then we will come pick you up.", 40, 760, 315);
  centred(font, "The Worms will be attract to anysound, your footsteps or the grenades.", 40, 760, 350);
  centred(font, "Walking on top of hard surfaces will give you a limited degree of protection.", 40, 760, 385);

  KTTFont *small = stage.smallFont;
  if (!small) return;
  small->setColor(0.16f, 0.10f, 0.04f, 1);
  centred(small, "W A S D or arrows: drive", 40, 410, 440);
  centred(small, "Left button: hold, then release to throw", 40, 410, 466);
  centred(small, "Gamepad: stick, A to throw, Start", 40, 410, 492);
  centred(small, world.muted ? "P: pause   M: sound (off)   Esc: leave" : "P: pause   M: sound (on)   Esc: leave", 40,
          410, 518);
  centred(small, "Up / Down: choose   Left / Right: set", 40, 410, 544);

  // The menu: the row chosen is marked, its value changes with Left and Right.
  KGraphic *pen = front;
  char text[64];
  static const char *const kRows[MENU_ROWS] = {"Level", "Speed", "Music", "Effects"};
  for (int row = 0; row < MENU_ROWS; row++) {
    int y = 441 + 27 * row;
    bool chosen = row == world.menuRow;
    if (chosen && pen)
      pen->fillRect(428, static_cast<float>(y - 1), 754, static_cast<float>(y + 25), 0.55f, 0.30f, 0.10f, 0.3f);
    small->setColor(chosen ? 0.55f : 0.16f, chosen ? 0.08f : 0.10f, 0.04f, 1);
    small->drawText(kRows[row], 440, y, 0);
    switch (row) {
      case MENU_LEVEL:
        snprintf(text, sizeof(text), "<  %02i / %02i  >", world.level, highestOfferedLevel(world));
        centred(small, text, 540, 750, y);
        break;
      case MENU_SPEED:
        centred(small, speedLabel(world).c_str(), 540, 750, y);
        break;
      default:
        volumeBoxes(pen, row == MENU_MUSIC ? world.musicVolume : world.effectsVolume, 570, static_cast<float>(y + 5));
        break;
    }
  }
  small->setColor(0.16f, 0.10f, 0.04f, 1);
  centred(small, "Press Return to start", 420, 762, 549);
}

void runFrontScreen(World &world, Stage &stage) {
  stage.audio.quiet(world);
  KGraphic *front = world.assets.makePicture("frontscreen.png", true, false);
  // The speed and the level are those chosen last (kept in the settings);
  // the level offered first is the highest one reached.
  if (world.level < 1 || world.level > highestOfferedLevel(world)) world.level = highestOfferedLevel(world);
  world.events = EVENTS_FRONT;
  while (stage.window) {
    stage.audio.frontScreen(world);
    pollGamepad(world, stage);
    drawFrontScreen(world, stage, front);
    stage.window->presentFrame(true, true);
    stage.window->dispatchOneMessage();
    if (world.gameState != GAME_FRONT) break;
    if (stage.window->isQuitRequested()) break;
  }
  delete front;
  clearWorld(world);
  // Quitting from the front screen starts nothing (and reports nothing).
  if (stage.window && stage.window->isQuitRequested()) return;
  startLevel(world, levelFileName(world.level).c_str());
}
