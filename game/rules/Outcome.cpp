#include "Outcome.h"

#include "Level.h"
#include "Player.h"
#include "World.h"
#include "Worms.h"

void nextLevel() {
  clearWorld();
  level = level + 1 < 10 ? level + 1 : 10;
  startLevel(levelFileName(level).c_str());
}

void restartLevel() { startLevel(levelFileName(level).c_str()); }

void stepPlayFrame() {
  if (gameState != GAME_PLAYING) return;
  updateNoisesAndWorms();
  updatePlayerAndWorms();
}
