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

pVec wormCohesion(int i) {
  const pMoveable &w = worms[static_cast<size_t>(i)];
  double sx = 0, sy = 0;
  int n = 0;
  for (size_t j = 0; j < worms.size(); j++) {
    if (static_cast<int>(j) == i) continue;
    if (distance(w.x, w.y, worms[j].x, worms[j].y) < kNear) {
      sx += worms[j].x;
      sy += worms[j].y;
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

pVec wormFlockPull(int i) {
  const pMoveable &w = worms[static_cast<size_t>(i)];
  double sx = 0, sy = 0;
  for (size_t j = 0; j < worms.size(); j++) {
    if (static_cast<int>(j) == i) continue;
    if (distance(w.x, w.y, worms[j].x, worms[j].y) < kNear) {
      sx += static_cast<double>(worms[j].x) - w.x;
      sy += static_cast<double>(worms[j].y) - w.y;
    }
  }
  pVec v;
  v.x = static_cast<float>(sx);
  v.y = static_cast<float>(sy);
  return v;
}

pVec wormSeparation(int i) {
  const pMoveable &w = worms[static_cast<size_t>(i)];
  float rx = 0, ry = 0;
  for (size_t j = 0; j < worms.size(); j++) {
    if (static_cast<int>(j) == i) continue;
    if (distance(w.x, w.y, worms[j].x, worms[j].y) < kCrowd) {
      rx = static_cast<float>(static_cast<double>(rx) + w.x - worms[j].x);
      ry = static_cast<float>(static_cast<double>(ry) + w.y - worms[j].y);
    }
  }
  vecNormalize(rx, ry, 1);

  double ax = 0, ay = 0;
  for (const pStatic &object : statics) {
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

pVec wormNoisePull(int i) {
  const pMoveable &w = worms[static_cast<size_t>(i)];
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
// uniform grids find the candidates: one of the worms, rebuilt every frame,
// and one of the objects that matter to worms, each object listed in every
// cell its boxes reach. The candidates are then taken in list order, through
// the same tests and sums as the scans over every worm and every object in
// wormCohesion, wormFlockPull and wormSeparation, so the headings come out
// bit for bit the same.
// ---------------------------------------------------------------------------
namespace {

struct Grid {
  double originX = 0, originY = 0, cell = 1;
  long columns = 0, rows = 0;
  std::vector<int> first;  // cell c holds items[first[c] .. first[c + 1])
  std::vector<int> items;

  // A grid over [x0, x1] x [y0, y1] with cells of at least minCell pixels and
  // at most about maxCells cells.
  void shape(double x0, double y0, double x1, double y1, double minCell, double maxCells) {
    originX = x0;
    originY = y0;
    double w = std::min(std::max(x1 - x0, 1.0), 1e12), h = std::min(std::max(y1 - y0, 1.0), 1e12);
    // At most about 3 x maxCells cells, however long and thin the extent.
    cell = std::max({minCell, std::sqrt(w * h / maxCells), w / maxCells, h / maxCells});
    columns = static_cast<long>(w / cell) + 1;
    rows = static_cast<long>(h / cell) + 1;
  }
  static long index(double offset, double cell, long count) {
    double at = std::floor(offset / cell);
    if (!(at > 0)) return 0;  // also NaN
    return at >= static_cast<double>(count - 1) ? count - 1 : static_cast<long>(at);
  }
  long column(double x) const { return index(x - originX, cell, columns); }
  long row(double y) const { return index(y - originY, cell, rows); }
  bool inside(double x, double y) const {
    return x >= originX && y >= originY && x < originX + static_cast<double>(columns) * cell &&
           y < originY + static_cast<double>(rows) * cell;
  }
  // Fills the cells from (item, box) pairs given in item order, so that every
  // cell lists its items in ascending order.
  template <typename Boxes>
  void fill(size_t count, Boxes boxOf) {
    first.assign(static_cast<size_t>(columns * rows + 1), 0);
    double box[4];
    for (size_t i = 0; i < count; i++) {
      if (!boxOf(i, box)) continue;
      for (long r = row(box[1]); r <= row(box[3]); r++)
        for (long c = column(box[0]); c <= column(box[2]); c++) first[static_cast<size_t>(r * columns + c + 1)]++;
    }
    for (size_t c = 1; c < first.size(); c++) first[c] += first[c - 1];
    items.assign(static_cast<size_t>(first.back()), 0);
    std::vector<int> next(first.begin(), first.end() - 1);
    for (size_t i = 0; i < count; i++) {
      if (!boxOf(i, box)) continue;
      for (long r = row(box[1]); r <= row(box[3]); r++)
        for (long c = column(box[0]); c <= column(box[2]); c++)
          items[static_cast<size_t>(next[static_cast<size_t>(r * columns + c)]++)] = static_cast<int>(i);
    }
  }
};

// The worms' grid: cells of 100 pixels over the worms' own extent.
Grid s_wormGrid;
// The objects that steer or stop worms (drop 0 or below), over the map.
Grid s_objectGrid;
// Objects too large for the grid are checked for every worm.
std::vector<int> s_largeObjects;
std::vector<int> s_candidates;

// The extent of the worms' positions, from the last buildWormGrid.
float s_wormsX0 = 0, s_wormsY0 = 0, s_wormsX1 = 0, s_wormsY1 = 0;

void buildWormGrid() {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (size_t k = 0; k < worms.size(); k++) {
    const pMoveable &w = worms[k];
    if (k == 0 || w.x < x0) x0 = w.x;
    if (k == 0 || w.y < y0) y0 = w.y;
    if (k == 0 || w.x > x1) x1 = w.x;
    if (k == 0 || w.y > y1) y1 = w.y;
  }
  s_wormsX0 = x0;
  s_wormsY0 = y0;
  s_wormsX1 = x1;
  s_wormsY1 = y1;
  s_wormGrid.shape(x0, y0, x1, y1, 100.0, 4.0 * static_cast<double>(worms.size()) + 64.0);
  s_wormGrid.fill(worms.size(), [](size_t k, double *box) {
    box[0] = box[2] = worms[k].x;
    box[1] = box[3] = worms[k].y;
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
void buildObjectGrid(bool withWorms) {
  double x0 = 0, y0 = 0, x1 = std::max(mapWidth, 1), y1 = std::max(mapHeight, 1);
  if (withWorms && !worms.empty()) {
    x0 = std::min(x0, static_cast<double>(s_wormsX0));
    y0 = std::min(y0, static_cast<double>(s_wormsY0));
    x1 = std::max(x1, static_cast<double>(s_wormsX1));
    y1 = std::max(y1, static_cast<double>(s_wormsY1));
  }
  s_objectGrid.shape(x0, y0, x1, y1, 128.0, 16384.0);
  s_largeObjects.clear();
  const double large = s_objectGrid.cell * 32;
  double box[4];
  for (size_t i = 0; i < statics.size(); i++)
    if (objectReach(statics[i], box) && (box[2] - box[0] > large || box[3] - box[1] > large))
      s_largeObjects.push_back(static_cast<int>(i));
  s_objectGrid.fill(statics.size(), [large](size_t i, double *b) {
    return objectReach(statics[i], b) && b[2] - b[0] <= large && b[3] - b[1] <= large;
  });
}

// The objects that may reach point (x, y), in list order; all of them off the grid.
template <typename Visit>
void forObjectsNear(double x, double y, Visit visit) {
  if (!s_objectGrid.inside(x, y)) {
    for (size_t i = 0; i < statics.size(); i++)
      if (statics[i].drop <= 0 && !visit(statics[i])) return;
    return;
  }
  size_t c = static_cast<size_t>(s_objectGrid.row(y) * s_objectGrid.columns + s_objectGrid.column(x));
  size_t a = static_cast<size_t>(s_objectGrid.first[c]), b = static_cast<size_t>(s_objectGrid.first[c + 1]);
  size_t l = 0;
  // Merge the cell's list with the large objects, both ascending.
  while (a < b || l < s_largeObjects.size()) {
    int next;
    if (l >= s_largeObjects.size() || (a < b && s_objectGrid.items[a] < s_largeObjects[l]))
      next = s_objectGrid.items[a++];
    else
      next = s_largeObjects[l++];
    if (!visit(statics[static_cast<size_t>(next)])) return;
  }
}

// The other worms that may lie within 300 pixels of worm i, ascending.
const std::vector<int> &wormCandidates(size_t i) {
  s_candidates.clear();
  const pMoveable &w = worms[i];
  long c0 = s_wormGrid.column(static_cast<double>(w.x) - kNear),
       c1 = s_wormGrid.column(static_cast<double>(w.x) + kNear);
  long r0 = s_wormGrid.row(static_cast<double>(w.y) - kNear), r1 = s_wormGrid.row(static_cast<double>(w.y) + kNear);
  size_t found = 0;
  for (long r = r0; r <= r1; r++)
    for (long c = c0; c <= c1; c++) {
      size_t cell = static_cast<size_t>(r * s_wormGrid.columns + c);
      found += static_cast<size_t>(s_wormGrid.first[cell + 1] - s_wormGrid.first[cell]);
    }
  // In a crowd most worms are candidates: taking them all in order is cheaper than sorting.
  if (found * 2 > worms.size()) {
    for (size_t j = 0; j < worms.size(); j++)
      if (j != i) s_candidates.push_back(static_cast<int>(j));
    return s_candidates;
  }
  for (long r = r0; r <= r1; r++)
    for (long c = c0; c <= c1; c++) {
      size_t cell = static_cast<size_t>(r * s_wormGrid.columns + c);
      for (int k = s_wormGrid.first[cell]; k < s_wormGrid.first[cell + 1]; k++)
        if (static_cast<size_t>(s_wormGrid.items[static_cast<size_t>(k)]) != i)
          s_candidates.push_back(s_wormGrid.items[static_cast<size_t>(k)]);
    }
  std::sort(s_candidates.begin(), s_candidates.end());
  return s_candidates;
}

// The three worm terms (cohesion, flock pull, separation) of worm i, as the
// scans over all worms compute them.
void steeringTerms(size_t i, pVec *cohesion, pVec *flock, pVec *separation) {
  const pMoveable &w = worms[i];
  double cx = 0, cy = 0, fx = 0, fy = 0;
  int near = 0;
  float rx = 0, ry = 0;
  for (int j : wormCandidates(i)) {
    const pMoveable &o = worms[static_cast<size_t>(j)];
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
  forObjectsNear(w.x, w.y, [&](const pStatic &object) {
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

static void ageNoises() {
  double ageing = static_cast<double>(frameStep) / 990000.0 * static_cast<double>(speed);
  double frames = static_cast<double>(frameStep) / 110000.0;
  for (size_t k = 0; k < sounds.size();) {
    pSound &noise = sounds[k];
    if (noise.life < 0) {
      sounds.erase(sounds.begin() + static_cast<long>(k));
      continue;
    }
    noise.life = static_cast<float>(static_cast<double>(noise.life) - ageing);
    if (noise.frame < 50) noise.frame = static_cast<float>(std::fmin(static_cast<double>(noise.frame) + frames, 5.0));
    k++;
  }
}

// Turns worm i's heading towards the weighted sum of its four terms.
static void steer(size_t k, pVec c, pVec s, pVec a, pVec n, double turn) {
  vecNormalize(c.x, c.y, 0.00001f);
  vecNormalize(s.x, s.y, 1000);
  vecNormalize(a.x, a.y, 0.00001f);
  vecNormalize(n.x, n.y, 100);
  float vx = static_cast<float>(static_cast<double>(c.x) + s.x + a.x + n.x);
  float vy = static_cast<float>(static_cast<double>(c.y) + s.y + a.y + n.y);
  vecNormalize(vx, vy, 1);
  pMoveable &w = worms[k];
  w.headingX = static_cast<float>(static_cast<double>(w.headingX) + vx * turn);
  w.headingY = static_cast<float>(static_cast<double>(w.headingY) + vy * turn);
  vecNormalize(w.headingX, w.headingY, 1);
}

void updateNoisesAndWorms() {
  vecNormalize(player.dirX, player.dirY, 1);
  ageNoises();
  // Positions do not change while the worms steer, so one grid serves the pass.
  buildWormGrid();
  buildObjectGrid(true);
  double turn = static_cast<double>(frameStep) / 300000.0 * static_cast<double>(speed);
  for (size_t k = 0; k < worms.size(); k++) {
    pVec c, a, s;
    steeringTerms(k, &c, &a, &s);
    steer(k, c, s, a, wormNoisePull(static_cast<int>(k)), turn);
  }
}

void updateNoisesAndWormsAllPairs() {
  vecNormalize(player.dirX, player.dirY, 1);
  ageNoises();
  double turn = static_cast<double>(frameStep) / 300000.0 * static_cast<double>(speed);
  for (size_t k = 0; k < worms.size(); k++) {
    int i = static_cast<int>(k);
    steer(k, wormCohesion(i), wormSeparation(i), wormFlockPull(i), wormNoisePull(i), turn);
  }
}

void moveWorms() {
  buildObjectGrid(false);
  double step = static_cast<double>(frameStep) / 9000.0 * static_cast<double>(speed);
  for (pMoveable &w : worms) {
    float nx = clampToMap(static_cast<float>(static_cast<double>(w.x) + step * w.headingX), mapWidth);
    float ny = clampToMap(static_cast<float>(static_cast<double>(w.y) + step * w.headingY), mapHeight);
    bool refused = false;
    forObjectsNear(nx, ny, [&](const pStatic &object) {
      if (object.drop > 0) return true;
      refused = std::fabs(static_cast<double>(object.x) - nx) <= static_cast<double>(kBlockBox) * object.width &&
                std::fabs(static_cast<double>(object.y) - ny) <= static_cast<double>(kBlockBox) * object.height;
      return !refused;
    });
    bool catches =
        std::fabs(static_cast<double>(player.x) - nx) < 25.0 && std::fabs(static_cast<double>(player.y) - ny) < 25.0;
    if (!refused) {
      w.x = nx;
      w.y = ny;
      if (catches) {
        gameState = GAME_EATEN;
        gameCues |= CUE_EATEN;
      }
    }
    wormSprite.update(static_cast<float>(static_cast<double>(frameStep) / 4410000.0));
  }
}
