/*
 * Moves the player one step and settles what it touches there. updatePlayer works out the clamped
 * target, tests the objects against it, and writes the position only after the whole list has been
 * checked, since one blocking object cancels the move. Reaching the ship with no plants left ends
 * the step early, and the worms then do not move.
 */
#include "Player.h"

#include <cmath>

#include "World.h"
#include "Worms.h"

// Share of an object's size that counts as contact: one 100 wide is touched when its x is less
// than 60 from the player's.
static const float kTouch = 0.6f;

// Keeps a coordinate inside 0..limit: below 0 gives 0, at or above the limit gives the limit.
float clampToMap(float value, int32_t limit) {
  if (value < 0) return 0;
  if (static_cast<double>(value) >= static_cast<double>(limit)) return static_cast<float>(limit);
  return value;
}

bool updatePlayer(World &world) {
  double step = static_cast<double>(world.frameStep) / 10000.0 * static_cast<double>(world.speed);
  float nx = static_cast<float>(static_cast<double>(world.player.x) - step * static_cast<double>(world.player.dirX));
  float ny = static_cast<float>(static_cast<double>(world.player.y) - step * static_cast<double>(world.player.dirY));
  nx = clampToMap(nx, world.mapWidth);
  ny = clampToMap(ny, world.mapHeight);

  bool canMove = true, quiet = false;
  for (size_t i = 0; i < world.statics.size();) {
    const pStatic &object = world.statics[i];
    // Ground detail is only drawn: the harvester drives over it as over sand.
    bool touched = object.drop != DROP_GROUND &&
                   std::fabs(static_cast<double>(object.x) - nx) < static_cast<double>(kTouch) * object.width &&
                   std::fabs(static_cast<double>(object.y) - ny) < static_cast<double>(kTouch) * object.height;
    if (!touched) {
      i++;
      continue;
    }
    // An object that is not walkable blocks this frame's move even if it is harvested or picked up
    // below; once erased, it no longer blocks the next.
    if (object.walkable)
      quiet = true;
    else
      canMove = false;
    if (object.drop == DROP_SHIP) {
      if (world.plantsLeft == 0) {
        world.gameState = GAME_LEVELDONE;
        world.cues |= CUE_SHIP;
        return false;
      }
    } else if (object.drop == DROP_PLANT) {
      world.plantsLeft--;
      world.cues |= CUE_HARVEST;
      // Erasing shifts the next object into place i, so i must not advance, and the object
      // reference must not be used afterwards.
      world.statics.erase(world.statics.begin() + static_cast<long>(i));
      continue;
    } else if (object.drop == DROP_GRENADE) {
      world.grenades++;
      world.cues |= CUE_PICKUP;
      world.statics.erase(world.statics.begin() + static_cast<long>(i));
      continue;
    }
    i++;
  }

  world.playerQuiet = quiet;
  if (canMove) {
    world.player.x = nx;
    world.player.y = ny;
    if (!quiet) {
      pSound footstep;
      footstep.x = nx;
      footstep.y = ny;
      footstep.frame = 999;
      footstep.loudness = 1.0f;
      footstep.life = 0.5f;
      world.sounds.push_back(footstep);
    }
  }
  world.runnerSprite.update(static_cast<float>(static_cast<double>(world.frameStep) / 330000.0));
  return true;
}

void updatePlayerAndWorms(World &world) {
  if (!updatePlayer(world)) return;
  moveWorms(world);
}
