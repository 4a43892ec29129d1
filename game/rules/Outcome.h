// The ends of a level and the play frame's updates: nextLevel after the ship
// is reached, the restart after being caught, and the update half of runPlayFrame.
#pragma once

#include <cstdint>
#include <string>

struct World;

// Raises levelReached past the level just finished.
void recordLevelFinished(World &world);
// Clears the world and starts the next level; after the last level the
// state becomes GAME_ENDING instead.
void nextLevel(World &world);
// Starts the current level again from its file (after the eaten screen's clearWorld).
void restartLevel(World &world);
// The updates of one play frame: only in the playing state. The frame
// counts towards the level's time; a level cleared in it is recorded.
void stepPlayFrame(World &world);
// Keeps the time of the attempt just cleared, and the level's best time.
void recordClearTime(World &world);
// "m:ss.s" for a number of frames at 60 a second.
std::string formatTime(uint32_t frames);
