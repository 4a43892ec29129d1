/*
 * Runs a play frame's updates and handles what follows a finished level. stepPlayFrame counts the
 * frame before updating, so the clearing frame is part of the time that recordClearTime stores.
 * nextLevel records progress while world.level is still the finished level, then moves on.
 */
#include "Outcome.h"

#include <cstdio>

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
  world.levelFrames++;
  updateNoisesAndWorms(world);
  updatePlayerAndWorms(world);
  if (world.gameState == GAME_LEVELDONE) recordClearTime(world);
}

void recordClearTime(World &world) {
  world.clearedFrames = world.levelFrames;
  if (world.level < 1 || world.level > LAST_LEVEL) return;
  uint32_t &best = world.bestFrames[world.level];
  // A best of 0 means no time yet. Practice can still set newBest, but leaves the stored time
  // alone.
  world.newBest = best == 0 || world.clearedFrames < best;
  // Practice keeps no record that lasts.
  if (world.newBest && !world.practiceMode) {
    best = world.clearedFrames;
    world.settingsChanged = true;
  }
}

std::string formatTime(uint32_t frames) {
  // Adding 30 rounds to the nearest tenth: 95 frames give 980 / 60 = 16, shown as "0:01.6".
  uint32_t tenths = (frames * 10 + 30) / 60;
  char text[32];
  snprintf(text, sizeof(text), "%u:%02u.%u", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}
