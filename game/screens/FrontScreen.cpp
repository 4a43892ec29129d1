// The front screen: the briefing, the controls, the speed and the level to
// start from (the levels reached so far, or all of them in practice).
#include <cstdio>

#include "Events.h"
#include "GameAudio.h"
#include "KGameWindow.h"
#include "KGraphic.h"
#include "KTTFont.h"
#include "Level.h"
#include "Screens.h"
#include "World.h"

static void centred(KTTFont *font, const char *text, int left, int right, int y) {
  if (font) font->drawTextCentered(text, left, right, y, 0);
}

static void drawFrontScreen(KGraphic *front) {
  gameWindow->resetView();
  if (front) front->blitRegion(0, 0, 800, 600, 0, 0, false, false);
  if (gameFont) {
    gameFont->setPixelHeight(32);
    gameFont->setColor(0, 0, 0, 1);
  }
  // The briefing, as it always read.
  centred(gameFont, "Welcome to Velmora, the hell hole you will be harvesting spice plants in.", 40, 760, 280);
  centred(gameFont, "Harvest all the plants in the area and then we will come pick you up.", 40, 760, 315);
  centred(gameFont, "The Worms will be attract to anysound, your footsteps or the grenades.", 40, 760, 350);
  centred(gameFont, "Walking on top of hard surfaces will give you a limited degree of protection.", 40, 760, 385);
  centred(gameFont, "Speed", 300, 500, 460);
  centred(gameFont, speedLabel().c_str(), 300, 500, 500);
  centred(gameFont, "Press Return", 300, 500, 540);

  char text[64];
  centred(gameFont, "Level", 530, 750, 460);
  snprintf(text, sizeof(text), "%02i / %02i", level, highestOfferedLevel());
  centred(gameFont, text, 530, 750, 500);

  if (gameSmallFont) {
    gameSmallFont->setColor(0.16f, 0.10f, 0.04f, 1);
    centred(gameSmallFont, "W A S D: drive", 40, 290, 440);
    centred(gameSmallFont, "Left button: hold, then", 40, 290, 466);
    centred(gameSmallFont, "release to throw", 40, 290, 490);
    centred(gameSmallFont, "P: pause     Esc: leave", 40, 290, 516);
    centred(gameSmallFont, gameMuted ? "M: sound (now off)" : "M: sound (now on)", 40, 290, 542);
    centred(gameSmallFont, "Left / Right: speed", 530, 750, 530);
    centred(gameSmallFont, "Up / Down: level", 530, 750, 553);
  }
}

void runFrontScreen() {
  quietGameAudio();
  KGraphic *front = makeGamePicture("frontscreen.png", true, false);
  // The speed and the level are those chosen last (kept in the settings);
  // the level offered first is the highest one reached.
  if (level < 1 || level > highestOfferedLevel()) level = highestOfferedLevel();
  if (gameWindow) gameWindow->setEventCallback(frontScreenEvents);
  while (gameWindow) {
    drawFrontScreen(front);
    gameWindow->presentFrame(true, true);
    gameWindow->dispatchOneMessage();
    if (gameState != GAME_FRONT) break;
    if (gameWindow->isQuitRequested()) break;
  }
  delete front;
  clearWorld();
  // Quitting from the front screen starts nothing (and reports nothing).
  if (gameWindow && gameWindow->isQuitRequested()) return;
  startLevel(levelFileName(level).c_str());
}
