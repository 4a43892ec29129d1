#include "Worms.h"

#include <cmath>

#include "World.h"

static const double kNear = 300.0;     // worms and noises within this distance count
static const double kCrowd = 60.0;     // worms closer than this push apart
static const float kAvoidBox = 0.65f;  // scenery avoidance box, times the object's size
static const float kBlockBox = 0.6f;   // scenery blocking box
static const float kAvoidMain = 0.8f, kAvoidSide = 0.2f;

static float distance(float ax, float ay, float bx, float by) { return vecLength(ax - bx, ay - by); }

pVec wormCohesion(int i) {
  const pMoveable &w = worms[(size_t)i];
  double sx = 0, sy = 0;
  int n = 0;
  for (size_t j = 0; j < worms.size(); j++) {
    if ((int)j == i) continue;
    if (distance(w.x, w.y, worms[j].x, worms[j].y) < kNear) {
      sx += worms[j].x;
      sy += worms[j].y;
      n++;
    }
  }
  pVec v;
  if (n > 0) {
    v.x = (float)(sx / n - w.x);
    v.y = (float)(sy / n - w.y);
  }
  return v;
}

pVec wormFlockPull(int i) {
  const pMoveable &w = worms[(size_t)i];
  double sx = 0, sy = 0;
  for (size_t j = 0; j < worms.size(); j++) {
    if ((int)j == i) continue;
    if (distance(w.x, w.y, worms[j].x, worms[j].y) < kNear) {
      sx += (double)worms[j].x - w.x;
      sy += (double)worms[j].y - w.y;
    }
  }
  pVec v;
  v.x = (float)sx;
  v.y = (float)sy;
  return v;
}

pVec wormSeparation(int i) {
  const pMoveable &w = worms[(size_t)i];
  float rx = 0, ry = 0;
  for (size_t j = 0; j < worms.size(); j++) {
    if ((int)j == i) continue;
    if (distance(w.x, w.y, worms[j].x, worms[j].y) < kCrowd) {
      rx = (float)((double)rx + w.x - worms[j].x);
      ry = (float)((double)ry + w.y - worms[j].y);
    }
  }
  vecNormalize(rx, ry, 1);

  double ax = 0, ay = 0;
  for (const pStatic &object : statics) {
    if (object.drop != DROP_SCENERY) continue;
    double dx = (double)object.x - w.x;
    double dy = (double)object.y - w.y;
    if (std::fabs(dx) < (double)kAvoidBox * object.width && std::fabs(dy) < (double)kAvoidBox * object.height + 32) {
      if (std::fabs(dy) > std::fabs(dx)) {
        ax += dx > 0 ? -(double)kAvoidMain : (double)kAvoidMain;
        ay += dy > 0 ? -(double)kAvoidSide : (double)kAvoidSide;
      } else {
        ax += dx > 0 ? -(double)kAvoidSide : (double)kAvoidSide;
        ay += dy > 0 ? -(double)kAvoidMain : (double)kAvoidMain;
      }
    }
  }
  float avx = (float)ax, avy = (float)ay;
  vecNormalize(avx, avy, 1);

  pVec v;
  v.x = rx + avx;
  v.y = ry + avy;
  return v;
}

pVec wormNoisePull(int i) {
  const pMoveable &w = worms[(size_t)i];
  double sx = 0, sy = 0;
  int n = 0;
  pVec v;
  for (const pSound &noise : sounds) {
    if (distance(w.x, w.y, noise.x, noise.y) >= kNear) continue;
    if (noise.loudness > 25) {
      v.x = noise.x - w.x;
      v.y = noise.y - w.y;
      return v;
    }
    sx += noise.x;
    sy += noise.y;
    n++;
  }
  if (n > 0) {
    v.x = (float)(sx / n - w.x);
    v.y = (float)(sy / n - w.y);
  }
  return v;
}

void updateNoisesAndWorms() {
  vecNormalize(player.dirX, player.dirY, 1);

  double ageing = (double)frameStep / 990000.0 * (double)speed;
  double frames = (double)frameStep / 110000.0;
  for (size_t k = 0; k < sounds.size();) {
    pSound &noise = sounds[k];
    if (noise.life < 0) {
      sounds.erase(sounds.begin() + (long)k);
      continue;
    }
    noise.life = (float)((double)noise.life - ageing);
    if (noise.frame < 50) noise.frame = (float)std::fmin((double)noise.frame + frames, 5.0);
    k++;
  }

  double turn = (double)frameStep / 300000.0 * (double)speed;
  for (size_t k = 0; k < worms.size(); k++) {
    int i = (int)k;
    pVec c = wormCohesion(i), s = wormSeparation(i), a = wormFlockPull(i), n = wormNoisePull(i);
    vecNormalize(c.x, c.y, 0.00001f);
    vecNormalize(s.x, s.y, 1000);
    vecNormalize(a.x, a.y, 0.00001f);
    vecNormalize(n.x, n.y, 100);
    float vx = (float)((double)c.x + s.x + a.x + n.x);
    float vy = (float)((double)c.y + s.y + a.y + n.y);
    vecNormalize(vx, vy, 1);
    pMoveable &w = worms[k];
    w.headingX = (float)((double)w.headingX + vx * turn);
    w.headingY = (float)((double)w.headingY + vy * turn);
    vecNormalize(w.headingX, w.headingY, 1);
  }
}

void moveWorms() {
  double step = (double)frameStep / 9000.0 * (double)speed;
  for (pMoveable &w : worms) {
    float nx = clampToMap((float)((double)w.x + step * w.headingX), mapWidth);
    float ny = clampToMap((float)((double)w.y + step * w.headingY), mapHeight);
    bool refused = false;
    for (const pStatic &object : statics) {
      if (object.drop > 0) continue;
      if (std::fabs((double)object.x - nx) <= (double)kBlockBox * object.width &&
          std::fabs((double)object.y - ny) <= (double)kBlockBox * object.height) {
        refused = true;
        break;
      }
    }
    bool catches = std::fabs((double)player.x - nx) < 25.0 && std::fabs((double)player.y - ny) < 25.0;
    if (!refused) {
      w.x = nx;
      w.y = ny;
      if (catches) gameState = GAME_EATEN;
    }
    wormSprite.update((float)((double)frameStep / 4410000.0));
  }
}
