/*
 * Moves the player by one frame and settles what it touches: objects block, quieten, get collected
 * or end the level. The new position is worked out first, tested against the objects and stored
 * only if none of them blocks. Worms move afterwards, unless the ship ended the level.
 */
#include "Player.h"

#include <cmath>

#include "World.h"
#include "Worms.h"

static const float kTouch = 0.6f;

// Keeps a coordinate inside 0..limit: below 0 gives 0, at or above the limit gives the limit.
float clampToMap(float value, int32_t limit) {
  if (value < 0) return 0;
  if (static_cast<double>(value) >= static_cast<double>(limit)) return static_cast<float>(limit);
  return value;
}

bool updatePlayer() {
  // A frameStep of 10000 at speed 1.0 moves 1 unit along each axis in use.
  double step = static_cast<double>(frameStep) / 10000.0 * static_cast<double>(speed);
  float nx = static_cast<float>(static_cast<double>(player.x) - step * static_cast<double>(player.dirX));
  float ny = static_cast<float>(static_cast<double>(player.y) - step * static_cast<double>(player.dirY));
  nx = clampToMap(nx, mapWidth);
  ny = clampToMap(ny, mapHeight);

  bool canMove = true, quiet = false;
  // The index advances only when the object stays; after an erase the next object has moved into
  // the same slot.
  for (size_t i = 0; i < statics.size();) {
    const pStatic &object = statics[i];
    // Ground detail is only drawn: the harvester drives over it as over sand.
    bool touched = object.drop != DROP_GROUND &&
                   std::fabs(static_cast<double>(object.x) - nx) < static_cast<double>(kTouch) * object.width &&
                   std::fabs(static_cast<double>(object.y) - ny) < static_cast<double>(kTouch) * object.height;
    if (!touched) {
      i++;
      continue;
    }
    // One blocking object is enough to stop the move, even if others touched are walkable.
    // Collected objects count too, in the frame they vanish.
    if (object.walkable)
      quiet = true;
    else
      canMove = false;
    if (object.drop == DROP_SHIP) {
      // With plants left, the ship acts like an ordinary object.
      if (plantsLeft == 0) {
        gameState = GAME_LEVELDONE;
        gameCues |= CUE_SHIP;
        return false;
      }
    } else if (object.drop == DROP_PLANT) {
      plantsLeft--;
      gameCues |= CUE_HARVEST;
      statics.erase(statics.begin() + static_cast<long>(i));
      continue;
    } else if (object.drop == DROP_GRENADE) {
      grenades++;
      gameCues |= CUE_PICKUP;
      statics.erase(statics.begin() + static_cast<long>(i));
      continue;
    }
    i++;
  }

  playerQuiet = quiet;
  if (canMove) {
    player.x = nx;
    player.y = ny;
    if (!quiet) {
      pSound footstep;
      footstep.x = nx;
      footstep.y = ny;
      footstep.frame = 999;
      footstep.loudness = 1.0f;
      footstep.life = 0.5f;
      sounds.push_back(footstep);
    }
  }
  runnerSprite.update(static_cast<float>(static_cast<double>(frameStep) / 330000.0));
  return true;
}

void updatePlayerAndWorms() {
  if (!updatePlayer()) return;
  moveWorms();
}
