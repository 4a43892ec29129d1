#include "Worms.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "World.h"

static const double kNear = 300.0;     // worms and noises within this distance count
static const double kCrowd = 60.0;     // worms closer than this push apart
static const float kAvoidBox = 0.65f;  // scenery avoidance box, times the object's size
static const float kBlockBox = 0.6f;   // scenery blocking box
static const float kAvoidMain = 0.8f, kAvoidSide = 0.2f;

static float distance(float ax, float ay, float bx, float by) { return vecLength(ax - bx, ay - by); }

pVec wormCohesion(const World &world, int i) {
  const pMoveable &w = world.worms[static_cast<size_t>(i)];
  double sx = 0, sy = 0;
  int n = 0;
  for (size_t j = 0; j < world.worms.size(); j++) {
    if (static_cast<int>(j) == i) continue;
    if (distance(w.x, w.y, world.worms[j].x, world.worms[j].y) < kNear) {
      sx += world.worms[j].x;
      sy += world.worms[j].y;
      n++;
    }
  }
  pVec v;
  if (n > 0) {
    v.x = static_cast<float>(sx / n - w.x);
    v.y = static_cast<float>(sy / n - w.y);
  }
  return v;
}

pVec wormFlockPull(const World &world, int i) {
  const pMoveable &w = world.worms[static_cast<size_t>(i)];
  double sx = 0, sy = 0;
  for (size_t j = 0; j < world.worms.size(); j++) {
    if (static_cast<int>(j) == i) continue;
    if (distance(w.x, w.y, world.worms[j].x, world.worms[j].y) < kNear) {
      sx += static_cast<double>(world.worms[j].x) - w.x;
      sy += static_cast<double>(world.worms[j].y) - w.y;
    }
  }
  pVec v;
  v.x = static_cast<float>(sx);
  v.y = static_cast<float>(sy);
  return v;
}

pVec wormSeparation(const World &world, int i) {
  const pMoveable &w = world.worms[static_cast<size_t>(i)];
  float rx = 0, ry = 0;
  for (size_t j = 0; j < world.worms.size(); j++) {
    if (static_cast<int>(j) == i) continue;
    if (distance(w.x, w.y, world.worms[j].x, world.worms[j].y) < kCrowd) {
      rx = static_cast<float>(static_cast<double>(rx) + w.x - world.worms[j].x);
      ry = static_cast<float>(static_cast<double>(ry) + w.y - world.worms[j].y);
    }
  }
  vecNormalize(rx, ry, 1);

  double ax = 0, ay = 0;
  for (const pStatic &object : world.statics) {
    if (object.drop != DROP_SCENERY) continue;
    double dx = static_cast<double>(object.x) - w.x;
    double dy = static_cast<double>(object.y) - w.y;
    if (std::fabs(dx) < static_cast<double>(kAvoidBox) * object.width &&
        std::fabs(dy) < static_cast<double>(kAvoidBox) * object.height + 32) {
      if (std::fabs(dy) > std::fabs(dx)) {
        ax += dx > 0 ? -static_cast<double>(kAvoidMain) : static_cast<double>(kAvoidMain);
        ay += dy > 0 ? -static_cast<double>(kAvoidSide) : static_cast<double>(kAvoidSide);
      } else {
        ax += dx > 0 ? -static_cast<double>(kAvoidSide) : static_cast<double>(kAvoidSide);
        ay += dy > 0 ? -static_cast<double>(kAvoidMain) : static_cast<double>(kAvoidMain);
      }
    }
  }
  float avx = static_cast<float>(ax), avy = static_cast<float>(ay);
  vecNormalize(avx, avy, 1);

  pVec v;
  v.x = rx + avx;
  v.y = ry + avy;
  return v;
}

pVec wormNoisePull(const World &world, int i) {
  const pMoveable &w = world.worms[static_cast<size_t>(i)];
  double sx = 0, sy = 0;
  int n = 0;
  pVec v;
  for (const pSound &noise : world.sounds) {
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
    v.x = static_cast<float>(sx / n - w.x);
    v.y = static_cast<float>(sy / n - w.y);
  }
  return v;
}

// ---------------------------------------------------------------------------
// Steering at a cost that grows with the number of worms, not its square.
//
// The rules between worms look only within 300 pixels (60 for crowding), and
// those between a worm and an object only within the object's box. Two
// uniform grids (WormGrids.h) find the candidates: one of the worms, rebuilt
// every frame, and one of the objects that matter to worms, each object
// listed in every cell its boxes reach. The candidates are then taken in list order, through
// the same tests and sums as the scans over every worm and every object in
// wormCohesion, wormFlockPull and wormSeparation, so the headings come out
// bit for bit the same.
// ---------------------------------------------------------------------------
namespace {

void buildWormGrid(World &world) {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (size_t k = 0; k < world.worms.size(); k++) {
    const pMoveable &w = world.worms[k];
    if (k == 0 || w.x < x0) x0 = w.x;
    if (k == 0 || w.y < y0) y0 = w.y;
    if (k == 0 || w.x > x1) x1 = w.x;
    if (k == 0 || w.y > y1) y1 = w.y;
  }
  world.grids.wormsX0 = x0;
  world.grids.wormsY0 = y0;
  world.grids.wormsX1 = x1;
  world.grids.wormsY1 = y1;
  world.grids.worms.shape(x0, y0, x1, y1, 100.0, 4.0 * static_cast<double>(world.worms.size()) + 64.0);
  world.grids.worms.fill(world.worms.size(), [&world](size_t k, double *box) {
    box[0] = box[2] = world.worms[k].x;
    box[1] = box[3] = world.worms[k].y;
    return true;
  });
}

// The box around an object within which it can steer or stop a worm.
bool objectReach(const pStatic &o, double *box) {
  if (o.drop > 0) return false;
  double rx = static_cast<double>(kBlockBox) * o.width, ry = static_cast<double>(kBlockBox) * o.height;
  if (o.drop == DROP_SCENERY) {
    rx = std::max(rx, static_cast<double>(kAvoidBox) * o.width);
    ry = std::max(ry, static_cast<double>(kAvoidBox) * o.height + 32);
  }
  // One pixel more on every side keeps rounding at the box's edge inside.
  box[0] = static_cast<double>(o.x) - rx - 1;
  box[1] = static_cast<double>(o.y) - ry - 1;
  box[2] = static_cast<double>(o.x) + rx + 1;
  box[3] = static_cast<double>(o.y) + ry + 1;
  return true;
}

// Over the map and, while steering, the worms too (a level may place them
// outside the map, where they stay until they first move).
void buildObjectGrid(World &world, bool withWorms) {
  double x0 = 0, y0 = 0, x1 = std::max(world.mapWidth, 1), y1 = std::max(world.mapHeight, 1);
  if (withWorms && !world.worms.empty()) {
    x0 = std::min(x0, static_cast<double>(world.grids.wormsX0));
    y0 = std::min(y0, static_cast<double>(world.grids.wormsY0));
    x1 = std::max(x1, static_cast<double>(world.grids.wormsX1));
    y1 = std::max(y1, static_cast<double>(world.grids.wormsY1));
  }
  world.grids.objects.shape(x0, y0, x1, y1, 128.0, 16384.0);
  world.grids.largeObjects.clear();
  const double large = world.grids.objects.cell * 32;
  double box[4];
  for (size_t i = 0; i < world.statics.size(); i++)
    if (objectReach(world.statics[i], box) && (box[2] - box[0] > large || box[3] - box[1] > large))
      world.grids.largeObjects.push_back(static_cast<int>(i));
  world.grids.objects.fill(world.statics.size(), [&world, large](size_t i, double *b) {
    return objectReach(world.statics[i], b) && b[2] - b[0] <= large && b[3] - b[1] <= large;
  });
}

// The objects that may reach point (x, y), in list order; all of them off the grid.
template <typename Visit>
void forObjectsNear(const World &world, double x, double y, Visit visit) {
  const WormGrid &grid = world.grids.objects;
  const std::vector<int> &large = world.grids.largeObjects;
  if (!grid.inside(x, y)) {
    for (size_t i = 0; i < world.statics.size(); i++)
      if (world.statics[i].drop <= 0 && !visit(world.statics[i])) return;
    return;
  }
  size_t c = static_cast<size_t>(grid.row(y) * grid.columns + grid.column(x));
  size_t a = static_cast<size_t>(grid.first[c]), b = static_cast<size_t>(grid.first[c + 1]);
  size_t l = 0;
  // Merge the cell's list with the large objects, both ascending.
  while (a < b || l < large.size()) {
    int next;
    if (l >= large.size() || (a < b && grid.items[a] < large[l]))
      next = grid.items[a++];
    else
      next = large[l++];
    if (!visit(world.statics[static_cast<size_t>(next)])) return;
  }
}

// The other worms that may lie within 300 pixels of worm i, ascending.
const std::vector<int> &wormCandidates(World &world, size_t i) {
  const WormGrid &grid = world.grids.worms;
  std::vector<int> &candidates = world.grids.candidates;
  candidates.clear();
  const pMoveable &w = world.worms[i];
  long c0 = grid.column(static_cast<double>(w.x) - kNear), c1 = grid.column(static_cast<double>(w.x) + kNear);
  long r0 = grid.row(static_cast<double>(w.y) - kNear), r1 = grid.row(static_cast<double>(w.y) + kNear);
  size_t found = 0;
  for (long r = r0; r <= r1; r++)
    for (long c = c0; c <= c1; c++) {
      size_t cell = static_cast<size_t>(r * grid.columns + c);
      found += static_cast<size_t>(grid.first[cell + 1] - grid.first[cell]);
    }
  // In a crowd most worms are candidates: taking them all in order is cheaper than sorting.
  if (found * 2 > world.worms.size()) {
    for (size_t j = 0; j < world.worms.size(); j++)
      if (j != i) candidates.push_back(static_cast<int>(j));
    return candidates;
  }
  for (long r = r0; r <= r1; r++)
    for (long c = c0; c <= c1; c++) {
      size_t cell = static_cast<size_t>(r * grid.columns + c);
      for (int k = grid.first[cell]; k < grid.first[cell + 1]; k++)
        if (static_cast<size_t>(grid.items[static_cast<size_t>(k)]) != i)
          candidates.push_back(grid.items[static_cast<size_t>(k)]);
    }
  std::sort(candidates.begin(), candidates.end());
  return candidates;
}

// The three worm terms (cohesion, flock pull, separation) of worm i, as the
// scans over all worms compute them.
void steeringTerms(World &world, size_t i, pVec *cohesion, pVec *flock, pVec *separation) {
  const pMoveable &w = world.worms[i];
  double cx = 0, cy = 0, fx = 0, fy = 0;
  int near = 0;
  float rx = 0, ry = 0;
  for (int j : wormCandidates(world, i)) {
    const pMoveable &o = world.worms[static_cast<size_t>(j)];
    float d = distance(w.x, w.y, o.x, o.y);
    if (d < kNear) {
      cx += o.x;
      cy += o.y;
      near++;
      fx += static_cast<double>(o.x) - w.x;
      fy += static_cast<double>(o.y) - w.y;
    }
    if (d < kCrowd) {
      rx = static_cast<float>(static_cast<double>(rx) + w.x - o.x);
      ry = static_cast<float>(static_cast<double>(ry) + w.y - o.y);
    }
  }
  *cohesion = pVec();
  if (near > 0) {
    cohesion->x = static_cast<float>(cx / near - w.x);
    cohesion->y = static_cast<float>(cy / near - w.y);
  }
  flock->x = static_cast<float>(fx);
  flock->y = static_cast<float>(fy);
  vecNormalize(rx, ry, 1);

  double ax = 0, ay = 0;
  forObjectsNear(world, w.x, w.y, [&](const pStatic &object) {
    if (object.drop != DROP_SCENERY) return true;
    double dx = static_cast<double>(object.x) - w.x;
    double dy = static_cast<double>(object.y) - w.y;
    if (std::fabs(dx) < static_cast<double>(kAvoidBox) * object.width &&
        std::fabs(dy) < static_cast<double>(kAvoidBox) * object.height + 32) {
      if (std::fabs(dy) > std::fabs(dx)) {
        ax += dx > 0 ? -static_cast<double>(kAvoidMain) : static_cast<double>(kAvoidMain);
        ay += dy > 0 ? -static_cast<double>(kAvoidSide) : static_cast<double>(kAvoidSide);
      } else {
        ax += dx > 0 ? -static_cast<double>(kAvoidSide) : static_cast<double>(kAvoidSide);
        ay += dy > 0 ? -static_cast<double>(kAvoidMain) : static_cast<double>(kAvoidMain);
      }
    }
    return true;
  });
  float avx = static_cast<float>(ax), avy = static_cast<float>(ay);
  vecNormalize(avx, avy, 1);
  separation->x = rx + avx;
  separation->y = ry + avy;
}

}  // namespace

static void ageNoises(World &world) {
  double ageing = static_cast<double>(world.frameStep) / 990000.0 * static_cast<double>(world.speed);
  double frames = static_cast<double>(world.frameStep) / 110000.0;
  for (size_t k = 0; k < world.sounds.size();) {
    pSound &noise = world.sounds[k];
    if (noise.life < 0) {
      world.sounds.erase(world.sounds.begin() + static_cast<long>(k));
      continue;
    }
    noise.life = static_cast<float>(static_cast<double>(noise.life) - ageing);
    if (noise.frame < 50) noise.frame = static_cast<float>(std::fmin(static_cast<double>(noise.frame) + frames, 5.0));
    k++;
  }
}

// Turns worm i's heading towards the weighted sum of its four terms.
static void steer(World &world, size_t k, pVec c, pVec s, pVec a, pVec n, double turn) {
  vecNormalize(c.x, c.y, 0.00001f);
  vecNormalize(s.x, s.y, 1000);
  vecNormalize(a.x, a.y, 0.00001f);
  vecNormalize(n.x, n.y, 100);
  float vx = static_cast<float>(static_cast<double>(c.x) + s.x + a.x + n.x);
  float vy = static_cast<float>(static_cast<double>(c.y) + s.y + a.y + n.y);
  vecNormalize(vx, vy, 1);
  pMoveable &w = world.worms[k];
  w.headingX = static_cast<float>(static_cast<double>(w.headingX) + vx * turn);
  w.headingY = static_cast<float>(static_cast<double>(w.headingY) + vy * turn);
  vecNormalize(w.headingX, w.headingY, 1);
}

void updateNoisesAndWorms(World &world) {
  vecNormalize(world.player.dirX, world.player.dirY, 1);
  ageNoises(world);
  // Positions do not change while the worms steer, so one grid serves the pass.
  buildWormGrid(world);
  buildObjectGrid(world, true);
  double turn = static_cast<double>(world.frameStep) / 300000.0 * static_cast<double>(world.speed);
  for (size_t k = 0; k < world.worms.size(); k++) {
    pVec c, a, s;
    steeringTerms(world, k, &c, &a, &s);
    steer(world, k, c, s, a, wormNoisePull(world, static_cast<int>(k)), turn);
  }
}

void updateNoisesAndWormsAllPairs(World &world) {
  vecNormalize(world.player.dirX, world.player.dirY, 1);
  ageNoises(world);
  double turn = static_cast<double>(world.frameStep) / 300000.0 * static_cast<double>(world.speed);
  for (size_t k = 0; k < world.worms.size(); k++) {
    int i = static_cast<int>(k);
    steer(world, k, wormCohesion(world, i), wormSeparation(world, i), wormFlockPull(world, i), wormNoisePull(world, i),
          turn);
  }
}

void moveWorms(World &world) {
  buildObjectGrid(world, false);
  double step = static_cast<double>(world.frameStep) / 9000.0 * static_cast<double>(world.speed);
  for (pMoveable &w : world.worms) {
    float nx = clampToMap(static_cast<float>(static_cast<double>(w.x) + step * w.headingX), world.mapWidth);
    float ny = clampToMap(static_cast<float>(static_cast<double>(w.y) + step * w.headingY), world.mapHeight);
    bool refused = false;
    forObjectsNear(world, nx, ny, [&](const pStatic &object) {
      if (object.drop > 0) return true;
      refused = std::fabs(static_cast<double>(object.x) - nx) <= static_cast<double>(kBlockBox) * object.width &&
                std::fabs(static_cast<double>(object.y) - ny) <= static_cast<double>(kBlockBox) * object.height;
      return !refused;
    });
    bool catches = std::fabs(static_cast<double>(world.player.x) - nx) < 25.0 &&
                   std::fabs(static_cast<double>(world.player.y) - ny) < 25.0;
    if (!refused) {
      w.x = nx;
      w.y = ny;
      if (catches) {
        world.gameState = GAME_EATEN;
        world.cues |= CUE_EATEN;
      }
    }
    world.wormSprite.update(static_cast<float>(static_cast<double>(world.frameStep) / 4410000.0));
  }
}
