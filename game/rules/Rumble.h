// The worms' warning in sound: how loud the rumble under the sand is and
// from which side it comes. It starts as a worm comes within 400 pixels of
// the harvester, grows as the worm closes in (full from 100 pixels) and is
// heard on the side the worm is on, left or right of the harvester; several
// worms add to it and share the sides by how loud each is.
#pragma once

struct World;

struct RumbleCue {
  float volume = 0;  // 0 silent .. 1 a worm about to strike
  float pan = 0;     // -1 left .. 1 right; 0 ahead, behind or on both sides
};

// Distances from the harvester, in world pixels.
enum { RUMBLE_RANGE = 400, RUMBLE_FULL = 100 };

RumbleCue rumbleFor(const World &world);
