/*
 * Calculations on the world's state, and the cleanup of its lists. updateCamera stores a position
 * derived from the player and the map's size, so it must run again once either changes. The row,
 * visibility and throw functions only return a value.
 */
#include "World.h"

#include <algorithm>
#include <cmath>

#include "KGraphic.h"
#include "KSysTools.h"

World::World() : clock(KSysTools::getTimeMs) {}

World::~World() { clearWorld(*this); }

float vecLength(float x, float y) {
  if (x == 0 && y == 0) return 0;
  return static_cast<float>(std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y));
}

void vecNormalize(float &x, float &y, float length) {
  float current = vecLength(x, y);
  // A shorter vector is left as it is, so a zero vector stays zero instead of being divided by
  // zero.
  if (static_cast<double>(current) > static_cast<double>(1e-7f)) {
    x = static_cast<float>(static_cast<double>(x) / current * length);
    y = static_cast<float>(static_cast<double>(y) / current * length);
  }
}

void clearWorld(World &world) {
  world.statics.clear();
  world.worms.clear();
  world.sounds.clear();
  for (KGraphic *picture : world.pictures) delete picture;
  // Emptied after the deletes so that a second call, such as the destructor's, cannot delete a
  // picture twice.
  world.pictures.clear();
}

// A later now wraps the difference: 0 and 16 give 4294967280, so a step of 42949; equal times give
// 0.
uint32_t computeFrameStep(uint32_t previous, uint32_t now) { return static_cast<uint32_t>(previous - now) / 100000u; }

ScreenArea playWindow() { return {8, 36, 792, 564}; }

ScreenArea wormViewArea() { return {0, 0, 800, 600}; }

// One axis of the camera: the player at the window's centre, held so that
// the map's edges stay at the window's (lo and hi), or centred when the map
// is narrower than the window.
static float cameraAxis(double player, double windowLow, double windowHigh, int mapSize) {
  double lo = -windowLow, hi = static_cast<double>(mapSize) - windowHigh;
  // A map 600 wide gives lo -8 and hi -192, so the camera rests at -100.
  if (hi < lo) return static_cast<float>((lo + hi) / 2);
  return static_cast<float>(std::min(std::max(player - (windowLow + windowHigh) / 2, lo), hi));
}

void updateCamera(World &world) {
  const ScreenArea window = playWindow();
  world.cameraX = cameraAxis(world.player.x, window.left, window.right, world.mapWidth);
  world.cameraY = cameraAxis(world.player.y, window.top, window.bottom, world.mapHeight);
}

bool isObjectShown(const World &world, const pStatic &object) {
  return !(object.drop == DROP_SHIP && world.plantsLeft != 0);
}

int wormRowFor(float hx, float hy) {
  if (static_cast<double>(std::fabs(hx)) > static_cast<double>(0.8f)) return hx > 0 ? 1 : 3;
  if (static_cast<double>(std::fabs(hy)) > static_cast<double>(0.8f)) return hy > 0 ? 2 : 0;
  if (hx > 0) return hy > 0 ? 5 : 4;
  return 0;
}

int runnerRowFor(int currentRow, float dirX, float dirY) {
  // An exact diagonal of length 1 has about 0.707 on both axes, so x, tested first, picks the side
  // row.
  if (static_cast<double>(std::fabs(dirX)) > static_cast<double>(0.7f)) return dirX > 0 ? 3 : 1;
  if (static_cast<double>(std::fabs(dirY)) > static_cast<double>(0.7f)) return dirY > 0 ? 0 : 2;
  return currentRow;
}

float throwProgress(const World &world, uint32_t heldMs) {
  // At speed 2 a hold of 500 ms gives 1, and 750 ms reaches the cap.
  float p = static_cast<float>(static_cast<double>(heldMs) / (1000.0 / static_cast<double>(world.speed)));
  return p >= 1.5f ? 1.5f : p;
}
