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
  centred(font, "Speed", 300, 500, 460);
  centred(font, speedLabel(world).c_str(), 300, 500, 500);
  centred(font, "Press Return", 300, 500, 540);

  char text[64];
  centred(font, "Level", 530, 750, 460);
  snprintf(text, sizeof(text), "%02i / %02i", world.level, highestOfferedLevel(world));
  centred(font, text, 530, 750, 500);

  if (KTTFont *small = stage.smallFont) {
    small->setColor(0.16f, 0.10f, 0.04f, 1);
    centred(small, "W A S D or arrows: drive", 40, 290, 440);
    centred(small, "Left button: hold, then", 40, 290, 466);
    centred(small, "release to throw", 40, 290, 490);
    centred(small, "P: pause     Esc: leave", 40, 290, 516);
    centred(small, world.muted ? "M: sound (now off)" : "M: sound (now on)", 40, 290, 542);
    centred(small, "Left / Right: speed", 530, 750, 530);
    centred(small, "Up / Down: level", 530, 750, 553);
  }
}

void runFrontScreen(World &world, Stage &stage) {
  stage.audio.quiet(world);
  KGraphic *front = world.assets.makePicture("frontscreen.png", true, false);
  // The speed and the level are those chosen last (kept in the settings);
  // the level offered first is the highest one reached.
  if (world.level < 1 || world.level > highestOfferedLevel(world)) world.level = highestOfferedLevel(world);
  world.events = EVENTS_FRONT;
  while (stage.window) {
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
