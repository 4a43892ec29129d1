// Worms and noise: noises age and vanish, worms steer like a flock (keep
// apart, avoid scenery, go to noises, stay with the group), move, and catch
// the player when they come close enough.
#pragma once

struct pVec {
  float x = 0, y = 0;
};

// The first half of a playing frame: normalise the key direction, age the
// noises, steer every worm. Worms find each other and the objects near them
// through grids, so a frame costs in proportion to the worms.
void updateNoisesAndWorms();
// The same, with every worm looking at every worm and object through the
// four term functions below: the reference the grids must match, bit for bit.
void updateNoisesAndWormsAllPairs();
// The worm half of updatePlayerAndWorms.
void moveWorms();

// Steering terms for worm i.
pVec wormCohesion(int i);
pVec wormSeparation(int i);
pVec wormFlockPull(int i);
pVec wormNoisePull(int i);

// Keeps a coordinate inside 0..limit (shared with the player).
float clampToMap(float value, int limit);
