#include "Rumble.h"

#include <algorithm>
#include <cmath>

#include "World.h"

RumbleCue rumbleFor(const World &world) {
  RumbleCue cue;
  float loudest = 0, sum = 0, side = 0;
  for (const pMoveable &w : world.worms) {
    float dx = w.x - world.player.x, dy = w.y - world.player.y;
    float d = vecLength(dx, dy);
    if (!(d < RUMBLE_RANGE)) continue;
    // 0 at the edge of the range, 1 from RUMBLE_FULL in.
    float loudness = std::min(1.0f, (RUMBLE_RANGE - d) / static_cast<float>(RUMBLE_RANGE - RUMBLE_FULL));
    loudest = std::max(loudest, loudness);
    sum += loudness;
    // The worm's side: how far left or right of the harvester it is, as a
    // share of its distance (a worm straight above or below is in the middle).
    side += loudness * (d > 0 ? dx / d : 0.0f);
  }
  if (sum <= 0) return cue;
  cue.volume = std::min(1.0f, loudest + 0.25f * (sum - loudest));
  // Never wholly in one ear: the far side keeps a little of it.
  cue.pan = 0.85f * side / sum;
  return cue;
}
