// The ends of a level and the play frame's updates: nextLevel after the ship
// is reached, the restart after being caught, and the update half of runPlayFrame.
#pragma once

struct World;

// Raises levelReached past the level just finished.
void recordLevelFinished(World &world);
// Clears the world and starts the next level; after the last level the
// state becomes GAME_ENDING instead.
void nextLevel(World &world);
// Starts the current level again from its file (after the eaten screen's clearWorld).
void restartLevel(World &world);
// The updates of one play frame: only in the playing state.
void stepPlayFrame(World &world);
