// Worms and noise: noises age and vanish, worms steer like a flock (keep
// apart, avoid scenery, go to noises, stay with the group), move, and catch
// the player when they come close enough.
#pragma once

struct World;

struct pVec {
  float x = 0, y = 0;
};

// The first half of a playing frame: normalise the key direction, age the
// noises, steer every worm. Worms find each other and the objects near them
// through grids, so a frame costs in proportion to the worms.
void updateNoisesAndWorms(World &world);
// The same, with every worm looking at every worm and object through the
// four term functions below: the reference the grids must match, bit for bit.
void updateNoisesAndWormsAllPairs(World &world);
// The worm half of updatePlayerAndWorms.
void moveWorms(World &world);

// Steering terms for worm i.
pVec wormCohesion(const World &world, int i);
pVec wormSeparation(const World &world, int i);
pVec wormFlockPull(const World &world, int i);
pVec wormNoisePull(const World &world, int i);

// Keeps a coordinate inside 0..limit (shared with the player).
float clampToMap(float value, int limit);
