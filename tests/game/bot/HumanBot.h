// A bot that plays a level as a person can: it sees only what the screen
// shows (the worms in view, the map the minimap gives, the objects it has
// had in view), reacts to what it saw 200 ms ago, drives with the keys in 8
// directions and throws with a real hold of the left button, through the
// game's own event handler and at most two events a frame, as the window
// hands them over. The rules run without a window; the clock is the
// frames' (60 a second).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "World.h"

namespace bot {

// How one attempt at a level went.
struct Attempt {
  bool won = false;
  bool timedOut = false;
  int frames = 0;      // frames of play, 60 a second
  int closeCalls = 0;  // times a worm came within 80 pixels and the harvester got away
  int grenadesThrown = 0;
  int grenadesLeft = 0;  // when the attempt ended
  int plateWaits = 0;    // times it waited on hard ground for worms to pass
};

// Plays one attempt of level `number` from `dataFolder`, the worms spread by
// `seed` (as the loader spreads them, with a generator of its own), for at
// most `maxFrames` frames.
Attempt playLevel(const std::string &dataFolder, int number, uint32_t seed, int maxFrames = 5 * 60 * 60);

// The seeds of the placements: the tuning set and the held-out set never meet.
uint32_t placementSeed(int level, int index, bool heldOut);

// Spreads the level file's worm groups again with a seeded generator, the
// way the loader does; false when the file cannot be read.
bool placeWormsSeeded(World &world, const std::string &path, uint32_t seed);

}  // namespace bot
