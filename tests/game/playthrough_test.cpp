// Plays every shipped level with the rules alone, the way a careful player
// does: harvest the nearest plant, then reach the ship; throw a grenade past a
// worm that comes close, or wait on a hard plate when none is left. A level
// passes when it is finished within a few attempts, as a player would retry;
// the table of the effort it takes (attempts, grenades, time) is printed at
// the end. Whether the effort rises as a person plays is the human-like
// bot's table (bot/level_table.cpp).
//
// MIRZAN_LEVELS=folder plays the levels of another folder (the level tuner,
// tools/content/tune_levels.py, uses it with MIRZAN_LEVEL=n).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "GameFixture.h"
#include "KIniFile.h"
#include "KSysTools.h"
#include "support/PngSize.h"

static const std::string kData =
    getenv("MIRZAN_LEVELS") ? getenv("MIRZAN_LEVELS") : std::string(KENGINE_SOURCE_DIR) + "/game/data";

// Spreads the level's worms again with a seeded generator, the same way the
// loader does, so every run of the test sees the same worms.
static void placeWormsSeeded(World &world, const std::string &path, unsigned seed) {
  KIniFile ini;
  ASSERT_TRUE(ini.load(path.c_str()));
  std::mt19937 random(seed);
  world.worms.clear();
  for (int i = 1;; i++) {
    std::string section = std::to_string(i) + "_WORM";
    int count = ini.getInt(section.c_str(), "count", 0);
    if (count == 0) break;
    char buffer[50];
    int px = 0, py = 0, sw = 1, sh = 1;
    if (ini.getString(section.c_str(), "pos", buffer, sizeof(buffer))) scanTwoInts(buffer, &px, &py);
    if (ini.getString(section.c_str(), "size", buffer, sizeof(buffer))) scanTwoInts(buffer, &sw, &sh);
    for (int k = 0; k < count; k++) {
      pMoveable w;
      w.x = static_cast<float>(px + static_cast<int>(random() % static_cast<unsigned>(sw)) - sw / 2);
      w.y = static_cast<float>(py + static_cast<int>(random() % static_cast<unsigned>(sh)) - sh / 2);
      world.worms.push_back(w);
    }
  }
}

// A player that plans: a grid over the map, blocked where rocks refuse the
// harvester, dear where worms would hear the footsteps; the cheapest way to a
// target that no worm hears is taken, worms on the way are lured away with
// grenades, and with none left the bot waits on a hard plate.
struct Bot {
  explicit Bot(World &played) : world(played) {}
  World &world;
  static constexpr int kCell = 32;
  static constexpr float kHearing = 330;
  static constexpr double kDanger = 1e6;
  int gw = 0, gh = 0;
  std::vector<double> cost;
  std::vector<int> from;
  std::vector<unsigned char> blockedCell;
  std::vector<int> path;  // cells from the target back towards the player
  int replan = 0;
  float goalX = 0, goalY = 0;  // the target itself, for the last steps
  int grenadesThrown = 0, plateWaits = 0, waiting = 0;

  static float dist(float ax, float ay, float bx, float by) { return vecLength(ax - bx, ay - by); }
  float cx(int c) const { return static_cast<float>(c % gw) * kCell + kCell / 2; }
  float cy(int c) const { return static_cast<float>(c / gw) * kCell + kCell / 2; }
  int cellAt(float x, float y) const {
    int i = std::min(gw - 1, std::max(0, static_cast<int>(x / kCell))),
        j = std::min(gh - 1, std::max(0, static_cast<int>(y / kCell)));
    return j * gw + i;
  }

  bool luredAway(const pMoveable &w) const {
    for (const pSound &s : world.sounds)
      if (s.loudness > 25 && s.life > 1 && dist(s.x, s.y, w.x, w.y) < 300) return true;
    return false;
  }

  void plan() {
    size_t n = static_cast<size_t>((world.mapWidth / kCell + 1) * (world.mapHeight / kCell + 1));
    if (blockedCell.size() != n) {
      // Blocking objects never change during a level (plants and pickups are walkable here).
      gw = world.mapWidth / kCell + 1;
      gh = world.mapHeight / kCell + 1;
      blockedCell.assign(n, 0);
      for (const pStatic &o : world.statics) {
        if (o.walkable) continue;
        for (int c = 0; c < static_cast<int>(n); c++)
          if (std::fabs(o.x - cx(c)) < 0.6f * o.width + 18 && std::fabs(o.y - cy(c)) < 0.6f * o.height + 18)
            blockedCell[static_cast<size_t>(c)] = 1;
      }
    }
    std::vector<unsigned char> heard(n, 0);
    const int reach = static_cast<int>(kHearing / kCell) + 1;
    for (const pMoveable &w : world.worms) {
      if (luredAway(w)) continue;
      int wc = cellAt(w.x, w.y), wi = wc % gw, wj = wc / gw;
      for (int j = std::max(0, wj - reach); j <= std::min(gh - 1, wj + reach); j++)
        for (int i = std::max(0, wi - reach); i <= std::min(gw - 1, wi + reach); i++)
          if (dist(w.x, w.y, cx(j * gw + i), cy(j * gw + i)) < kHearing) heard[static_cast<size_t>(j * gw + i)] = 1;
    }
    // Dijkstra from the player's cell.
    cost.assign(n, 1e30);
    from.assign(n, -1);
    int start = cellAt(world.player.x, world.player.y);
    cost[static_cast<size_t>(start)] = 0;
    std::vector<std::pair<double, int>> heap = {{0.0, start}};
    auto cmp = [](const std::pair<double, int> &a, const std::pair<double, int> &b) { return a.first > b.first; };
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), cmp);
      auto [c0, c] = heap.back();
      heap.pop_back();
      if (c0 > cost[static_cast<size_t>(c)]) continue;
      int i = c % gw, j = c / gw;
      for (int dj = -1; dj <= 1; dj++)
        for (int di = -1; di <= 1; di++) {
          if (!di && !dj) continue;
          int ni = i + di, nj = j + dj;
          if (ni < 0 || nj < 0 || ni >= gw || nj >= gh) continue;
          int nc = nj * gw + ni;
          if (blockedCell[static_cast<size_t>(nc)]) continue;
          // No cutting corners past a rock.
          if (di && dj &&
              (blockedCell[static_cast<size_t>(j * gw + ni)] || blockedCell[static_cast<size_t>(nj * gw + i)]))
            continue;
          double step = (di && dj) ? 1.4142 : 1.0;
          double next = c0 + step + (heard[static_cast<size_t>(nc)] ? kDanger : 0);
          if (next < cost[static_cast<size_t>(nc)]) {
            cost[static_cast<size_t>(nc)] = next;
            from[static_cast<size_t>(nc)] = c;
            heap.push_back({next, nc});
            std::push_heap(heap.begin(), heap.end(), cmp);
          }
        }
    }
  }

  void followTo(int target) {
    path.clear();
    for (int c = target; c != -1 && path.size() < 100000; c = from[static_cast<size_t>(c)]) path.push_back(c);
  }

  // Sets the keys as a player would: each axis -1, 0 or 1 (the player moves against them).
  void steer(float tx, float ty) {
    float dx = tx - world.player.x, dy = ty - world.player.y;
    float len = vecLength(dx, dy);
    if (len < 2) {
      world.player.dirX = world.player.dirY = 0;
      return;
    }
    world.player.dirX = std::fabs(dx) > 0.38f * len ? (dx > 0 ? -1.0f : 1.0f) : 0.0f;
    world.player.dirY = std::fabs(dy) > 0.38f * len ? (dy > 0 ? -1.0f : 1.0f) : 0.0f;
  }

  void throwAt(float wx, float wy) {
    updateCamera(world);
    world.pressTime = KSysTools::getTimeMs() - 3000;
    KWindowEvent e = {};
    e.type = K_EVENT_MOUSEUP;
    e.button = 1;
    e.mouseX = static_cast<int>(wx - world.cameraX);
    e.mouseY = static_cast<int>(wy - world.cameraY);
    playEvents(world, &e);
    grenadesThrown++;
  }

  // Throws a grenade past the worm, away from (fromX, fromY).
  bool lure(const pMoveable &w) { return lure(w, world.player.x, world.player.y); }
  bool lure(const pMoveable &w, float fromX, float fromY) {
    if (world.grenades == 0 || luredAway(w)) return false;
    float ax = w.x - fromX, ay = w.y - fromY;
    if (vecLength(ax, ay) < 1) ax = 1;
    for (int k = 0; k < 9; k++) {
      float angle = (k % 2 ? 1 : -1) * static_cast<float>((k + 1) / 2) * 0.45f;
      float rx = ax * std::cos(angle) - ay * std::sin(angle), ry = ax * std::sin(angle) + ay * std::cos(angle);
      vecNormalize(rx, ry, 280);
      float gx = w.x + rx, gy = w.y + ry;
      if (gx < 0 || gy < 0 || gx > world.mapWidth || gy > world.mapHeight) continue;
      if (dist(gx, gy, world.player.x, world.player.y) < 340) continue;
      throwAt(gx, gy);
      return true;
    }
    return false;
  }

  const pStatic *nearest(int drop) const {
    const pStatic *best = nullptr;
    float bestDistance = 1e30f;
    for (const pStatic &o : world.statics) {
      if (o.drop != drop) continue;
      if (drop == DROP_SCENERY && !o.walkable) continue;  // plates only
      float d = dist(o.x, o.y, world.player.x, world.player.y);
      if (d < bestDistance) {
        bestDistance = d;
        best = &o;
      }
    }
    return best;
  }

  const pMoveable *closestWorm(float *distance) const {
    const pMoveable *best = nullptr;
    *distance = 1e30f;
    for (const pMoveable &w : world.worms) {
      float d = dist(w.x, w.y, world.player.x, world.player.y);
      if (d < *distance) {
        *distance = d;
        best = &w;
      }
    }
    return best;
  }

  void think() {
    float wormDistance;
    const pMoveable *w = closestWorm(&wormDistance);
    bool quiet = false;
    for (const pStatic &o : world.statics)
      if (o.walkable && std::fabs(o.x - world.player.x) < 0.6f * o.width &&
          std::fabs(o.y - world.player.y) < 0.6f * o.height)
        quiet = true;
    if (w && wormDistance < kHearing && !quiet && !luredAway(*w)) lure(*w);

    if (replan-- <= 0) {
      replan = 20;
      plan();
      const int wanted = world.plantsLeft != 0 ? DROP_PLANT : DROP_SHIP;
      int best = -1;
      double bestCost = 1e30;
      for (const pStatic &o : world.statics) {
        if (o.drop != wanted && o.drop != DROP_GRENADE) continue;
        int c = cellAt(o.x, o.y);
        if (cost[static_cast<size_t>(c)] < bestCost) {
          bestCost = cost[static_cast<size_t>(c)];
          best = c;
          goalX = o.x;
          goalY = o.y;
        }
      }
      path.clear();
      if (best >= 0 && bestCost < kDanger) {
        waiting = 0;
        followTo(best);
      } else {
        // Every way is heard: lure the worms off the nearest target, wait on the nearest safe plate.
        const pStatic *target = nearest(wanted);
        if (target) {
          for (const pMoveable &x : world.worms) {
            if (dist(x.x, x.y, target->x, target->y) < kHearing + 40 && lure(x, target->x, target->y)) break;
          }
        }
        int plate = -1;
        double plateCost = 1e30;
        for (const pStatic &o : world.statics) {
          if (o.drop != DROP_SCENERY || !o.walkable) continue;
          int c = cellAt(o.x, o.y);
          if (cost[static_cast<size_t>(c)] < plateCost) {
            plateCost = cost[static_cast<size_t>(c)];
            plate = c;
            goalX = o.x;
            goalY = o.y;
          }
        }
        if (plate >= 0) {
          if (!waiting) plateWaits++;
          waiting = 1;
          followTo(plate);
        }
      }
    }
    if (path.empty()) {
      world.player.dirX = world.player.dirY = 0;
      return;
    }
    // Aim a few cells ahead along the way.
    size_t ahead = path.size() > 2 ? path.size() - 2 : 0;
    int c = path[ahead];
    if (path.size() <= 2) {
      steer(goalX, goalY);
      return;
    }
    steer(cx(c), cy(c));
    if (dist(cx(path.back()), cy(path.back()), world.player.x, world.player.y) < kCell) path.pop_back();
  }
};

struct LevelResult {
  bool finished = false;
  int attempts = 0;
  int frames = 0;
  int grenades = 0;
  int plateWaits = 0;
};

static LevelResult playLevel(int n, int maxAttempts) {
  LevelResult result;
  const std::string name = levelFileName(n);
  World world;
  resetGame(world);
  world.assets.dataFolder = kData;
  world.assets.pictureSize = testx::pngSize;
  world.level = n;
  for (int attempt = 1; attempt <= maxAttempts; attempt++) {
    result.attempts = attempt;
    clearWorld(world);
    startLevel(world, name.c_str());
    placeWormsSeeded(world, kData + "/" + name, 7919u * static_cast<unsigned>(n) + static_cast<unsigned>(attempt));
    if (::testing::Test::HasFatalFailure()) return result;
    world.gameState = GAME_PLAYING;
    world.player.dirX = world.player.dirY = 0;
    Bot bot(world);
    for (int frame = 0; frame < 12000 && world.gameState == GAME_PLAYING; frame++) {
      bot.think();
      float x0 = world.player.x, y0 = world.player.y;
      stepPlayFrame(world);
      result.frames++;
      if (world.gameState == GAME_PLAYING && (world.player.dirX != 0 || world.player.dirY != 0) &&
          world.player.x == x0 && world.player.y == y0)
        bot.replan = std::min(bot.replan, 4);
    }
    if (getenv("MIRZAN_BOT_TRACE")) {
      float wd;
      bot.closestWorm(&wd);
      printf("  attempt %d: state %d at (%.0f, %.0f), plants left %d, grenades %d, waiting %d, nearest worm %.0f\n",
             attempt, world.gameState, world.player.x, world.player.y, world.plantsLeft, world.grenades, bot.waiting,
             wd);
    }
    result.grenades += bot.grenadesThrown;
    result.plateWaits += bot.plateWaits;
    if (world.gameState == GAME_LEVELDONE) {
      result.finished = true;
      break;
    }
  }
  return result;
}

// The effort a level took the bot, in seconds of play: the time played
// (every attempt, at 60 frames a second), 8 s for each grenade it needed and
// 20 s for each attempt after the first.
static double effortOf(const LevelResult &r) { return r.frames / 60.0 + 8.0 * r.grenades + 20.0 * (r.attempts - 1); }

TEST(Playthrough, EveryLevelCanBeFinished) {
  const char *only = getenv("MIRZAN_LEVEL");
  int first = only ? atoi(only) : 1, last = only ? atoi(only) : 10;
  std::vector<LevelResult> results;
  for (int n = first; n <= last; n++) {
    results.push_back(playLevel(n, 5));
    EXPECT_TRUE(results.back().finished) << "level " << n;
  }
  printf("\n level  finished  attempts  seconds  grenades  plate waits  effort\n");
  for (size_t i = 0; i < results.size(); i++) {
    const LevelResult &r = results[i];
    printf(" %5d  %8s  %8d  %7.1f  %8d  %11d  %6.1f\n", first + static_cast<int>(i), r.finished ? "yes" : "NO",
           r.attempts, r.frames / 60.0, r.grenades, r.plateWaits, effortOf(r));
  }
}
