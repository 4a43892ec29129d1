// BlendCeiling: the bound of the renderer benchmark's blended sprites. The
// same sprites at the same positions are blended (source alpha, inverse
// source alpha, each product rounded as the software device rounds it) into
// a bare buffer, cleared each frame, by a plain loop: every row of a sprite
// cut beforehand into groups of eight pixels to skip (transparent), to copy
// (opaque) or to blend, the source's part of each blend worked out
// beforehand, each sprite's rows drawn in one call; each thread draws the
// sprites' parts in its own rows. Nothing is recorded,
// checked or set up per sprite: no renderer can blend these sprites faster
// this way, which makes it the ceiling the software device is measured
// against.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace bench {

struct CeilingLoad {
  const uint32_t *pictures[2];  // side x side pixels, alpha in the top byte
  int side;
  std::vector<std::pair<int, int>> positions;  // sprite i draws picture i & 1 there
  int width, height;
};

// Sprites per second over about `seconds`, on `threads` threads.
double blendCeiling(const CeilingLoad &load, int threads, double seconds);

}  // namespace bench
