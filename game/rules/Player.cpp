#include "Player.h"

#include <cmath>

#include "World.h"
#include "Worms.h"

static const float kTouch = 0.6f;

// Keeps a coordinate inside 0..limit: below 0 gives 0, at or above the limit gives the limit.
float clampToMap(float value, int32_t limit) {
  if (value < 0) return 0;
  if ((double)value >= (double)limit) return (float)limit;
  return value;
}

bool updatePlayer() {
  double step = (double)frameStep / 10000.0 * (double)speed;
  float nx = (float)((double)player.x - step * (double)player.dirX);
  float ny = (float)((double)player.y - step * (double)player.dirY);
  nx = clampToMap(nx, mapWidth);
  ny = clampToMap(ny, mapHeight);

  bool canMove = true, quiet = false;
  for (size_t i = 0; i < statics.size();) {
    const pStatic &object = statics[i];
    // Ground detail is only drawn: the harvester drives over it as over sand.
    bool touched = object.drop != DROP_GROUND && std::fabs((double)object.x - nx) < (double)kTouch * object.width &&
                   std::fabs((double)object.y - ny) < (double)kTouch * object.height;
    if (!touched) {
      i++;
      continue;
    }
    if (object.walkable)
      quiet = true;
    else
      canMove = false;
    if (object.drop == DROP_SHIP) {
      if (plantsLeft == 0) {
        gameState = GAME_LEVELDONE;
        gameCues |= CUE_SHIP;
        return false;
      }
    } else if (object.drop == DROP_PLANT) {
      plantsLeft--;
      gameCues |= CUE_HARVEST;
      statics.erase(statics.begin() + (long)i);
      continue;
    } else if (object.drop == DROP_GRENADE) {
      grenades++;
      gameCues |= CUE_PICKUP;
      statics.erase(statics.begin() + (long)i);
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
  runnerSprite.update((float)((double)frameStep / 330000.0));
  return true;
}

void updatePlayerAndWorms() {
  if (!updatePlayer()) return;
  moveWorms();
}
