/*
 * Moves the game on after a level is finished or restarted, and runs the updates of a playing
 * frame.
 */
#include "Outcome.h"

#include "Events.h"
#include "Level.h"
#include "Player.h"
#include "World.h"
#include "Worms.h"

void recordLevelFinished() {
  int reached = level + 1 > LAST_LEVEL ? LAST_LEVEL : level + 1;
  // Progress only rises: finishing level 3 again after reaching 7 changes nothing.
  if (reached > levelReached) {
    levelReached = reached;
    settingsChanged = true;
  }
}

void nextLevel() {
  clearWorld();
  recordLevelFinished();
  // After the last level every area is harvested: the ending, not level 10 again.
  if (level >= LAST_LEVEL) {
    gameState = GAME_ENDING;
    return;
  }
  level = level + 1;
  // startLevel may lower `level` again when this file is missing.
  startLevel(levelFileName(level).c_str());
}

void restartLevel() { startLevel(levelFileName(level).c_str()); }

void stepPlayFrame() {
  if (gameState != GAME_PLAYING) return;
  updateNoisesAndWorms();
  updatePlayerAndWorms();
}
