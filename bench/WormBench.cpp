// Worm steering cost: milliseconds per playing frame at 100, 1 000 and
// 10 000 worms, with the grids the game uses against the scan of every worm
// and object by every worm (the peer, measured in the same run). The worms
// live in groups of five at the density of the shipped levels, among
// scenery, hearing the player's footsteps; the map grows with their number.
//
//     bench_worms [frames]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "Player.h"
#include "World.h"
#include "Worms.h"

namespace {

void makeWorld(World &world, int count, unsigned seed) {
  clearWorld(world);
  std::mt19937 random(seed);
  // About one worm per 200 x 200 pixels, one object per 250 x 250.
  int side = static_cast<int>(std::sqrt(static_cast<double>(count) * 40000.0));
  world.mapWidth = world.mapHeight = side;
  for (int g = 0; g < count / 5; g++) {
    float cx = static_cast<float>(random() % static_cast<unsigned>(side)),
          cy = static_cast<float>(random() % static_cast<unsigned>(side));
    for (int k = 0; k < 5; k++) {
      pMoveable w;
      w.x = cx + static_cast<float>(random() % 120) - 60;
      w.y = cy + static_cast<float>(random() % 120) - 60;
      world.worms.push_back(w);
    }
  }
  for (int i = 0; i < count * 40000 / 62500; i++) {
    pStatic o;
    o.x = static_cast<float>(random() % static_cast<unsigned>(side));
    o.y = static_cast<float>(random() % static_cast<unsigned>(side));
    o.width = 40 + static_cast<float>(random() % 100);
    o.height = 40 + static_cast<float>(random() % 100);
    o.drop = random() % 5 == 0 ? -1 : 0;
    o.walkable = 0;
    world.statics.push_back(o);
  }
  world.player.x = world.player.y = static_cast<float>(side) / 2;
  world.gameState = GAME_PLAYING;
  world.frameStep = 42949;
  world.speed = 1.0f;
}

// Milliseconds per frame (steering, then moving) over the frames given.
double timeFrames(World &world, void (*steer)(World &), int frames) {
  auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; f++) {
    // The player's footsteps, as when driving across the middle of the map.
    pSound step;
    step.x = world.player.x + static_cast<float>(f);
    step.y = world.player.y;
    step.frame = 999;
    step.loudness = 1;
    step.life = 0.5f;
    world.sounds.push_back(step);
    steer(world);
    world.gameState = GAME_PLAYING;
    moveWorms(world);
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
}

}  // namespace

int main(int argc, char **argv) {
  int frames = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
  printf("worm steering, ms per frame (%d frames; the scan of all pairs fewer at 10 000)\n", frames);
  printf("%8s %12s %12s %8s\n", "worms", "grids", "all pairs", "ratio");
  for (int count : {100, 1000, 10000}) {
    World world;
    makeWorld(world, count, 1);
    double grid = timeFrames(world, updateNoisesAndWorms, frames);
    makeWorld(world, count, 1);
    double pairs = timeFrames(world, updateNoisesAndWormsAllPairs, count >= 10000 ? std::max(1, frames / 10) : frames);
    printf("%8d %12.3f %12.3f %7.1fx\n", count, grid, pairs, pairs / grid);
  }
  return 0;
}
