#include "Outcome.h"

#include "Level.h"
#include "Player.h"
#include "World.h"
#include "Worms.h"

void recordLevelFinished(World &world) {
  int reached = world.level + 1 > LAST_LEVEL ? LAST_LEVEL : world.level + 1;
  if (reached > world.levelReached) {
    world.levelReached = reached;
    world.settingsChanged = true;
  }
}

void nextLevel(World &world) {
  clearWorld(world);
  recordLevelFinished(world);
  // After the last level every area is harvested: the ending, not level 10 again.
  if (world.level >= LAST_LEVEL) {
    world.gameState = GAME_ENDING;
    return;
  }
  world.level = world.level + 1;
  startLevel(world, levelFileName(world.level).c_str());
}

void restartLevel(World &world) { startLevel(world, levelFileName(world.level).c_str()); }

void stepPlayFrame(World &world) {
  if (world.gameState != GAME_PLAYING) return;
  updateNoisesAndWorms(world);
  updatePlayerAndWorms(world);
}
