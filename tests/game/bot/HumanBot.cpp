#include "HumanBot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>

#include "Events.h"
#include "KIniFile.h"
#include "KInputState.h"
#include "KWindowEvent.h"
#include "Level.h"
#include "Outcome.h"
#include "support/PngSize.h"

namespace bot {

namespace {

constexpr int kDelay = 12;                  // reaction: what it acts on is 200 ms old
constexpr double kFrameMs = 1000.0 / 60.0;  // presents are paced at 60 a second
constexpr int kHoldFrames = 66;             // a throw's hold: 1.1 s, a little over the second needed
constexpr int kCell = 32;                   // the planning grid
constexpr float kThreat = 330;              // a worm this near is dealt with
constexpr int kMemory = 90;                 // frames a worm seen is remembered where it was
constexpr float kPlayerStep = 4.2949f;      // pixels a frame at speed 1
constexpr float kLureDistance = 160;        // a lure lands this far from the worm, at its side

struct SeenWorm {
  int index;
  float x, y, hx, hy;
};

// What the screen showed at one frame.
struct Observation {
  float playerX = 0, playerY = 0;
  float cameraX = 0, cameraY = 0;
  std::vector<SeenWorm> worms;
  int grenades = 0;
  int plantsLeft = 0;
};

struct Remembered {
  float seenX = 0, seenY = 0;  // where it was seen
  float x = 0, y = 0;          // where it is thought to be now
  float hx = 0, hy = 0;
  bool moving = false;
  int seen = -1000000;  // frame it was last seen at
};

float dist(float ax, float ay, float bx, float by) { return vecLength(ax - bx, ay - by); }

// MIRZAN_BOT_TRACE=1 prints what the bot does (with --threads 1): every 10
// frames while a worm is near, and with MIRZAN_BOT_TRACE_ALL=1 also once a
// second when none is.
const bool kTrace = getenv("MIRZAN_BOT_TRACE") != nullptr;
const bool kTraceAll = getenv("MIRZAN_BOT_TRACE_ALL") != nullptr;

class Player {
 public:
  explicit Player(World &world) : m_world(world) {
    // The map's layout as the minimap gives it; blocking objects become
    // known once they have been in view.
    for (const pStatic &o : world.statics) m_objects.push_back({o, false});
    m_gw = world.mapWidth / kCell + 1;
    m_gh = world.mapHeight / kCell + 1;
    m_blocked.assign(static_cast<size_t>(m_gw * m_gh), 0);
    m_remembered.resize(world.worms.size());
  }

  // Records what the screen shows now.
  void observe(int frame) {
    updateCamera(m_world);
    const ScreenArea area = wormViewArea();
    Observation o;
    o.playerX = m_world.player.x;
    o.playerY = m_world.player.y;
    o.cameraX = m_world.cameraX;
    o.cameraY = m_world.cameraY;
    o.grenades = m_world.grenades;
    o.plantsLeft = m_world.plantsLeft;
    float left = o.cameraX + area.left, top = o.cameraY + area.top, right = o.cameraX + area.right,
          bottom = o.cameraY + area.bottom;
    for (size_t k = 0; k < m_world.worms.size(); k++) {
      const pMoveable &w = m_world.worms[k];
      if (w.x >= left && w.x <= right && w.y >= top && w.y <= bottom)
        o.worms.push_back({static_cast<int>(k), w.x, w.y, w.headingX, w.headingY});
    }
    // Objects in the open window join the known map.
    const ScreenArea window = playWindow();
    left = o.cameraX + window.left;
    top = o.cameraY + window.top;
    right = o.cameraX + window.right;
    bottom = o.cameraY + window.bottom;
    for (Known &k : m_objects) {
      if (k.seen) continue;
      const pStatic &s = k.object;
      if (s.x + s.width / 2 >= left && s.x - s.width / 2 <= right && s.y + s.height / 2 >= top &&
          s.y - s.height / 2 <= bottom) {
        k.seen = true;
        if (!s.walkable && s.drop != DROP_GROUND) markBlocked(s);
      }
    }
    m_seen.push_back(o);
    if (static_cast<int>(m_seen.size()) > kDelay + 1) m_seen.pop_front();
    m_frame = frame;
  }

  // Decides from what it saw kDelay frames ago and queues the events.
  void act() {
    if (m_world.gameState == GAME_READY) {
      if (!m_clicked) queue(inputEvent(K_EVENT_MOUSEUP, K_KEY_NONE, 1, 400, 300));
      m_clicked = true;
      return;
    }
    const Observation &o = m_seen.front();  // kDelay frames old once the queue is full
    const int seenAt = m_frame - static_cast<int>(m_seen.size()) + 1;
    for (const SeenWorm &w : o.worms) {
      Remembered &r = m_remembered[static_cast<size_t>(w.index)];
      // Moving: it went somewhere since it was last seen a moment ago.
      if (seenAt - r.seen <= 3)
        r.moving = dist(r.seenX, r.seenY, w.x, w.y) > 0.5f;
      else
        r.moving = w.hx != 0 || w.hy != 0;
      r.seenX = w.x;
      r.seenY = w.y;
      r.hx = w.hx;
      r.hy = w.hy;
      r.seen = seenAt;
    }
    // Where the worms are now: a moving one has gone on along its heading
    // since it was seen (as far as a second ahead).
    for (Remembered &r : m_remembered) {
      float ahead = r.moving ? 4.7721f * static_cast<float>(std::min(m_frame - r.seen, 60)) : 0.0f;
      r.x = r.seenX + r.hx * ahead;
      r.y = r.seenY + r.hy * ahead;
    }
    // Stuck: what it saw did not move although it held a direction.
    bool pressed = !m_moves.empty() && (m_moves.front().dx != 0 || m_moves.front().dy != 0);
    if (pressed && std::fabs(o.playerX - m_lastObservedX) < 0.01f && std::fabs(o.playerY - m_lastObservedY) < 0.01f)
      m_stuck++;
    else
      m_stuck = 0;
    m_lastObservedX = o.playerX;
    m_lastObservedY = o.playerY;
    // Where it is now: what it saw plus what it has pressed since; while it
    // sees the harvester held by an object, the keys pressed since did nothing.
    float px = o.playerX, py = o.playerY;
    for (const Move &m : m_moves) {
      if (m_stuck > 0) break;
      float mx = m.dx, my = m.dy;
      vecNormalize(mx, my, kPlayerStep);
      px += mx;
      py += my;
    }
    m_px = std::min(std::max(px, 0.0f), static_cast<float>(m_world.mapWidth));
    m_py = std::min(std::max(py, 0.0f), static_cast<float>(m_world.mapHeight));

    // The worm that comes for it: seen a moment ago, moving its way, near.
    const Remembered *threat = nullptr;
    float threatDistance = 1e30f, nearest = 1e30f;
    for (const Remembered &r : m_remembered) {
      if (m_frame - r.seen > kMemory) continue;
      float d = dist(r.x, r.y, m_px, m_py);
      nearest = std::min(nearest, d);
      float tx = m_px - r.x, ty = m_py - r.y;
      vecNormalize(tx, ty, 1);
      bool coming = r.moving && r.hx * tx + r.hy * ty > 0.6f;
      // On hard ground the worms that mill around are no threat; only one
      // that comes straight on, or comes close, is.
      float reach = m_waiting ? 250.0f : kThreat;
      // A worm that does not move (stuck at an object, or at rest) is a
      // danger only right beside the harvester.
      // One on the move this near is a threat whatever it seems to go for.
      bool close = (r.moving && d < 150) || d < 60;
      if ((coming && d < reach) || close) {
        if (d < threatDistance && (close || !lured(r))) {
          threatDistance = d;
          threat = &r;
        }
      }
    }

    bool quiet = standsOnPlate(m_px, m_py);
    // With the last grenade (or none) a plate it reaches in time is better.
    bool plateFirst = threat && m_world.grenades <= 1 && !m_waiting &&
                      (quiet ? plateUnder(&m_plateX, &m_plateY) : racePlate(*threat, &m_plateX, &m_plateY));
    handleThrow(o, plateFirst ? nullptr : threat, nearest);

    if (m_waiting) {
      // On hard ground until nothing comes for a while (or too long has passed).
      m_calm = threat ? 0 : m_calm + 1;
      if (m_calm > 45 || m_frame - m_waitStart > 60 * 20) {
        m_waiting = false;
        m_waitEnd = m_frame;
        m_replan = 0;
      }
    } else if (threat &&
               (plateFirst || (m_world.grenades == 0 && (quiet ? plateUnder(&m_plateX, &m_plateY)
                                                               : racePlate(*threat, &m_plateX, &m_plateY)))) &&
               (m_frame - m_waitEnd > 300 || threatDistance < 150)) {
      if (kTrace)
        printf("  %5d waits: worm %.0f away, harvester (%.0f, %.0f), plate (%.0f, %.0f)\n", m_frame, threatDistance,
               m_px, m_py, m_plateX, m_plateY);
      m_plateWaits++;
      m_waiting = true;
      m_waitStart = m_frame;
      m_calm = 0;
      m_replan = 0;
    }

    if (--m_replan <= 0 || m_stuck > 20) {
      plan(o);
      m_replan = 15;
      if (m_stuck > 20) m_stuck = 0;
    }
    if (kTrace && ((m_frame % 10 == 0 && nearest < 400) || (kTraceAll && m_frame % 60 == 0))) {
      float trueNearest = 1e30f;
      int trueIndex = -1;
      for (size_t k = 0; k < m_world.worms.size(); k++) {
        float d = dist(m_world.worms[k].x, m_world.worms[k].y, m_world.player.x, m_world.player.y);
        if (d < trueNearest) {
          trueNearest = d;
          trueIndex = static_cast<int>(k);
        }
      }
      printf(
          "  %5d at (%.0f, %.0f) true (%.0f, %.0f): nearest %.0f (true %.0f, worm %d at %.0f %.0f), threat %.0f%s%s, "
          "%s%s, "
          "grenades %d, goal (%.0f, %.0f), path %zu, keys %d %d, stuck %d\n",
          m_frame, m_px, m_py, m_world.player.x, m_world.player.y, nearest, trueNearest, trueIndex,
          m_world.worms[static_cast<size_t>(trueIndex)].x, m_world.worms[static_cast<size_t>(trueIndex)].y,
          threat ? threatDistance : -1.0f, threat ? (threat->moving ? " moving" : " still") : "",
          threat && lured(*threat) ? " (lured)" : "", m_waiting ? "waiting" : "going",
          m_holding >= 0 ? ", holding" : "", o.grenades, m_goalX, m_goalY, m_path.size(), m_keyX, m_keyY, m_stuck);
    }
    if (m_waiting && m_goalIsPlate && dist(m_goalX, m_goalY, m_px, m_py) < 40) {
      steerTowards(m_goalX, m_goalY, 3);  // on the plate: stand still, well inside it
    } else if (threat && !m_waiting && (!lured(*threat) || threatDistance < 150)) {
      // A lured worm whose way to its grenade runs past the harvester is
      // fled from as any other.
      flee(*threat);
    } else {
      followPath();
    }
  }

  // Hands at most two queued events to the game, as the window does in a frame.
  void deliver() {
    for (int n = 0; n < 2 && !m_events.empty(); n++) {
      KWindowEvent e = m_events.front();
      m_events.pop_front();
      int before = m_world.grenades;
      playEvents(m_world, &e);
      if (e.type == K_EVENT_MOUSEUP && e.button == 1 && m_holding == -2) {
        m_holding = -1;
        if (m_world.grenades < before) m_grenadesThrown++;
        if (kTrace && m_world.grenades < before) {
          const pSound &g = m_world.sounds.back();
          printf("  %5d grenade lands at (%.0f, %.0f); worms:", m_frame, g.x, g.y);
          for (const pMoveable &w : m_world.worms)
            if (dist(w.x, w.y, g.x, g.y) < 600) printf(" %.0f", dist(w.x, w.y, g.x, g.y));
          printf("\n");
        }
      }
    }
    // What the keys held now do in this frame.
    m_moves.push_back({static_cast<float>(m_keyX), static_cast<float>(m_keyY)});
    if (static_cast<int>(m_moves.size()) > kDelay) m_moves.pop_front();
  }

  int grenadesThrown() const { return m_grenadesThrown; }
  int plateWaits() const { return m_plateWaits; }

 private:
  struct Known {
    pStatic object;
    bool seen;
  };
  struct Move {
    float dx, dy;
  };
  struct Throw {
    float x, y;
    int frame;
  };

  void queue(const KWindowEvent &e) { m_events.push_back(e); }

  // Cells whose centre the harvester cannot reach (2), and those in a
  // margin around them that its steering would scrape (1: dear, not closed).
  void markBlocked(const pStatic &s) {
    const float margin = 18, tight = 2;
    int i0 = std::max(0, static_cast<int>((s.x - 0.6f * s.width - margin) / kCell));
    int i1 = std::min(m_gw - 1, static_cast<int>((s.x + 0.6f * s.width + margin) / kCell));
    int j0 = std::max(0, static_cast<int>((s.y - 0.6f * s.height - margin) / kCell));
    int j1 = std::min(m_gh - 1, static_cast<int>((s.y + 0.6f * s.height + margin) / kCell));
    for (int j = j0; j <= j1; j++)
      for (int i = i0; i <= i1; i++) {
        float dx = std::fabs(s.x - cx(i)), dy = std::fabs(s.y - cy(j));
        unsigned char &cell = m_blocked[static_cast<size_t>(j * m_gw + i)];
        if (dx < 0.6f * s.width + tight && dy < 0.6f * s.height + tight)
          cell = 2;
        else if (dx < 0.6f * s.width + margin && dy < 0.6f * s.height + margin)
          cell = std::max<unsigned char>(cell, 1);
      }
  }
  float cx(int i) const { return static_cast<float>(i) * kCell + kCell / 2.0f; }
  float cy(int j) const { return static_cast<float>(j) * kCell + kCell / 2.0f; }
  int cellAt(float x, float y) const {
    int i = std::min(m_gw - 1, std::max(0, static_cast<int>(x / kCell)));
    int j = std::min(m_gh - 1, std::max(0, static_cast<int>(y / kCell)));
    return j * m_gw + i;
  }

  bool standsOnPlate(float x, float y) const {
    for (const Known &k : m_objects) {
      const pStatic &s = k.object;
      if (k.seen && s.walkable && s.drop == DROP_SCENERY && std::fabs(s.x - x) < 0.35f * s.width &&
          std::fabs(s.y - y) < 0.35f * s.height)
        return true;
    }
    return false;
  }

  // A worm heading for a grenade thrown at it a moment ago is left to it.
  bool lured(const Remembered &r) const {
    for (const Throw &t : m_throws) {
      if (m_frame - t.frame > 230) continue;
      float d = dist(t.x, t.y, r.x, r.y);
      float gx = t.x - r.x, gy = t.y - r.y;
      vecNormalize(gx, gy, 1);
      // Seen turning to the grenade, or near it while it lasts.
      if (d < 120 || (d < 300 && r.hx * gx + r.hy * gy > 0.6f)) return true;
    }
    return false;
  }

  // The world point beyond the worm, away from the harvester, that the
  // cursor can reach: inside the view as it was seen.
  // A worm turns only a little each frame and never straight about: the
  // grenade goes to its side, away from the harvester and a little behind,
  // where the cursor can reach (inside the view as it was seen).
  bool lureTarget(const Observation &o, const Remembered &w, float *tx, float *ty) const {
    const ScreenArea area = playWindow();
    float hx = w.hx, hy = w.hy;
    if (vecLength(hx, hy) < 0.5f) {
      hx = m_px - w.x;
      hy = m_py - w.y;
    }
    vecNormalize(hx, hy, 1);
    // The side away from the harvester first.
    float side = (m_px - w.x) * -hy + (m_py - w.y) * hx > 0 ? -1.0f : 1.0f;
    static const float kAngles[] = {1.9f, 1.6f, 2.2f, 1.3f, 2.5f};
    for (float turn : {side, -side})
      for (float angle : kAngles) {
        float a = turn * angle;
        float rx = hx * std::cos(a) - hy * std::sin(a), ry = hx * std::sin(a) + hy * std::cos(a);
        float gx = w.x + rx * kLureDistance, gy = w.y + ry * kLureDistance;
        float sx = gx - o.cameraX, sy = gy - o.cameraY;
        if (sx < area.left + 4 || sy < area.top + 4 || sx > area.right - 4 || sy > area.bottom - 4) continue;
        if (gx < 0 || gy < 0 || gx > static_cast<float>(m_world.mapWidth) || gy > static_cast<float>(m_world.mapHeight))
          continue;
        if (dist(gx, gy, m_px, m_py) < 200) continue;
        *tx = gx;
        *ty = gy;
        return true;
      }
    return false;
  }

  // Worms resting near the goal it is about to go for are drawn off first:
  // a grenade on their far side, beyond the hearing of the goal.
  bool clearingTarget(const Observation &o, float *tx, float *ty) const {
    if (m_waiting || m_goalIsPlate || dist(m_goalX, m_goalY, m_px, m_py) > 520) return false;
    const ScreenArea area = playWindow();
    for (const Remembered &r : m_remembered) {
      if (m_frame - r.seen > 30 || lured(r) || dist(r.x, r.y, m_goalX, m_goalY) > 330) continue;
      float ax = r.x - m_goalX, ay = r.y - m_goalY;
      if (vecLength(ax, ay) < 1) ax = 1;
      vecNormalize(ax, ay, 1);
      for (float a : {0.0f, 0.5f, -0.5f, 1.0f, -1.0f}) {
        float rx = ax * std::cos(a) - ay * std::sin(a), ry = ax * std::sin(a) + ay * std::cos(a);
        float gx = r.x + rx * 200, gy = r.y + ry * 200;
        float sx = gx - o.cameraX, sy = gy - o.cameraY;
        if (sx < area.left + 4 || sy < area.top + 4 || sx > area.right - 4 || sy > area.bottom - 4) continue;
        if (gx < 0 || gy < 0 || gx > static_cast<float>(m_world.mapWidth) || gy > static_cast<float>(m_world.mapHeight))
          continue;
        if (dist(gx, gy, m_goalX, m_goalY) < 330 || dist(gx, gy, m_px, m_py) < 250) continue;
        *tx = gx;
        *ty = gy;
        return true;
      }
    }
    return false;
  }

  // The button goes down (a throw armed) as soon as a worm is near, since a
  // throw needs a second's hold; it comes up over the spot beyond the worm
  // that comes for the harvester.
  void handleThrow(const Observation &o, const Remembered *threat, float nearest) {
    if (m_holding == -2) return;  // released, not yet delivered
    if (m_holding == -1) {
      if (m_world.grenades == 0 || nearest > 480) return;
      m_holding = m_frame;
      const ScreenArea area = playWindow();
      queue(inputEvent(K_EVENT_MOUSEDOWN, K_KEY_NONE, 1, static_cast<int>((area.left + area.right) / 2),
                       static_cast<int>((area.top + area.bottom) / 2)));
      return;
    }
    if (m_frame - m_holding < kHoldFrames) return;
    float tx, ty;
    if (threat) {
      if (!lureTarget(o, *threat, &tx, &ty)) return;
    } else if (!clearingTarget(o, &tx, &ty)) {
      return;
    }
    if (kTrace)
      printf("  %5d throws at (%.0f, %.0f) %s; harvester (%.0f, %.0f)\n", m_frame, tx, ty,
             threat ? "for a worm that comes" : "to clear the way", m_px, m_py);
    // The view has scrolled with the harvester since: the cursor goes where
    // the spot is now.
    float camX = o.cameraX + m_px - o.playerX, camY = o.cameraY + m_py - o.playerY;
    queue(inputEvent(K_EVENT_MOUSEUP, K_KEY_NONE, 1, static_cast<int>(tx - camX), static_cast<int>(ty - camY)));
    m_throws.push_back({tx, ty, m_frame});
    m_holding = -2;
  }

  // The nearest plate it knows of that it reaches before the worm that
  // comes for it does.
  bool racePlate(const Remembered &w, float *x, float *y) const {
    float best = 1e30f;
    for (const Known &k : m_objects) {
      const pStatic &p = k.object;
      if (!k.seen || !p.walkable || p.drop != DROP_SCENERY) continue;
      float ours = dist(p.x, p.y, m_px, m_py) * 1.15f, theirs = dist(p.x, p.y, w.x, w.y);
      if (ours / kPlayerStep < (theirs - 40) / 4.7721f && ours < best) {
        best = ours;
        *x = p.x;
        *y = p.y;
      }
    }
    return best < 1e30f;
  }

  bool plateUnder(float *x, float *y) const {
    for (const Known &k : m_objects) {
      const pStatic &p = k.object;
      if (k.seen && p.walkable && p.drop == DROP_SCENERY && std::fabs(p.x - m_px) < 0.5f * p.width &&
          std::fabs(p.y - m_py) < 0.5f * p.height) {
        *x = p.x;
        *y = p.y;
        return true;
      }
    }
    return false;
  }

  bool passable(float x, float y) const {
    if (x < 0 || y < 0 || x > static_cast<float>(m_world.mapWidth) || y > static_cast<float>(m_world.mapHeight))
      return false;
    return m_blocked[static_cast<size_t>(cellAt(x, y))] != 2;
  }

  // Away from the worm, as near the way it was going as that allows.
  void flee(const Remembered &w) {
    float ax = m_px - w.x, ay = m_py - w.y;
    vecNormalize(ax, ay, 1);
    float gx = 0, gy = 0;
    if (!m_path.empty()) {
      int c = m_path.size() > 2 ? m_path[m_path.size() - 2] : m_path.front();
      gx = cx(c % m_gw) - m_px;
      gy = cy(c / m_gw) - m_py;
      vecNormalize(gx, gy, 1);
    }
    int bestX = 0, bestY = 0;
    float best = -1e30f;
    for (int ky = -1; ky <= 1; ky++)
      for (int kx = -1; kx <= 1; kx++) {
        if (!kx && !ky) continue;
        float dx = static_cast<float>(kx), dy = static_cast<float>(ky);
        vecNormalize(dx, dy, 1);
        if (!passable(m_px + dx * kCell, m_py + dy * kCell) || !passable(m_px + dx * 2 * kCell, m_py + dy * 2 * kCell))
          continue;
        float score = dx * ax + dy * ay + 0.5f * (dx * gx + dy * gy);
        if (score > best) {
          best = score;
          bestX = kx;
          bestY = ky;
        }
      }
    setKeys(bestX, bestY);
  }

  // Dijkstra from where it is, through the known map, dearer where the worms
  // it remembers would hear it; picks the plant (or the ship, a grenade
  // pickup, a plate while waiting) that is cheapest to reach.
  void plan(const Observation &o) {
    size_t n = m_blocked.size();
    std::vector<float> danger(n, 0.0f);
    const int reach = static_cast<int>(kThreat / kCell) + 1;
    for (const Remembered &r : m_remembered) {
      // A worm at rest stays where it was seen until it hears something.
      if (m_frame - r.seen > (r.moving ? kMemory : 30 * 60) || lured(r)) continue;
      int wc = cellAt(r.x, r.y), wi = wc % m_gw, wj = wc / m_gw;
      for (int j = std::max(0, wj - reach); j <= std::min(m_gh - 1, wj + reach); j++)
        for (int i = std::max(0, wi - reach); i <= std::min(m_gw - 1, wi + reach); i++) {
          float d = dist(r.x, r.y, cx(i), cy(j));
          if (d >= kThreat) continue;
          float &v = danger[static_cast<size_t>(j * m_gw + i)];
          v += d < 120 ? 300.0f : 20.0f;
        }
    }
    m_cost.assign(n, 1e30f);
    m_from.assign(n, -1);
    int start = cellAt(m_px, m_py);
    m_cost[static_cast<size_t>(start)] = 0;
    std::vector<std::pair<float, int>> heap = {{0.0f, start}};
    auto cmp = [](const std::pair<float, int> &a, const std::pair<float, int> &b) { return a.first > b.first; };
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), cmp);
      auto [c0, c] = heap.back();
      heap.pop_back();
      if (c0 > m_cost[static_cast<size_t>(c)]) continue;
      int i = c % m_gw, j = c / m_gw;
      for (int dj = -1; dj <= 1; dj++)
        for (int di = -1; di <= 1; di++) {
          if (!di && !dj) continue;
          int ni = i + di, nj = j + dj;
          if (ni < 0 || nj < 0 || ni >= m_gw || nj >= m_gh) continue;
          int nc = nj * m_gw + ni;
          unsigned char blocked = m_blocked[static_cast<size_t>(nc)];
          if (blocked == 2) continue;
          if (di && dj &&
              (m_blocked[static_cast<size_t>(j * m_gw + ni)] || m_blocked[static_cast<size_t>(nj * m_gw + i)]))
            continue;
          float next = c0 + ((di && dj) ? 1.4142f : 1.0f) + danger[static_cast<size_t>(nc)] + (blocked ? 300.0f : 0.0f);
          if (next < m_cost[static_cast<size_t>(nc)]) {
            m_cost[static_cast<size_t>(nc)] = next;
            m_from[static_cast<size_t>(nc)] = c;
            heap.push_back({next, nc});
            std::push_heap(heap.begin(), heap.end(), cmp);
          }
        }
    }

    float best = 1e30f;
    int target = -1;
    m_goalIsPlate = false;
    auto consider = [&](float x, float y, float bias, bool plate) {
      // The goal's own cell, or the cheapest one beside it (a goal beside a
      // rock can lie in the rock's margin).
      int c = cellAt(x, y);
      for (int dj = -1; dj <= 1; dj++)
        for (int di = -1; di <= 1; di++) {
          int beside = cellAt(x + static_cast<float>(di * kCell), y + static_cast<float>(dj * kCell));
          if (m_cost[static_cast<size_t>(beside)] < m_cost[static_cast<size_t>(c)]) c = beside;
        }
      float cost = m_cost[static_cast<size_t>(c)] * bias;
      if (cost < best) {
        best = cost;
        target = c;
        m_goalX = x;
        m_goalY = y;
        m_goalIsPlate = plate;
      }
    };
    if (m_waiting) consider(m_plateX, m_plateY, 1, true);
    // No plate to wait on: on to the plants.
    if (target < 0) {
      const int wanted = o.plantsLeft != 0 ? DROP_PLANT : DROP_SHIP;
      for (const pStatic &s : m_world.statics) {
        if (s.drop == wanted) {
          consider(s.x, s.y, 1, false);
        } else if (s.drop == DROP_GRENADE && o.grenades < 3) {
          // A pickup it has seen is worth a small way round.
          for (const Known &k : m_objects)
            if (k.seen && k.object.drop == DROP_GRENADE && k.object.x == s.x && k.object.y == s.y) {
              consider(s.x, s.y, 0.6f, false);
              break;
            }
        }
      }
    }
    m_path.clear();
    for (int c = target; c != -1 && m_path.size() < 100000; c = m_from[static_cast<size_t>(c)]) m_path.push_back(c);
  }

  void followPath() {
    if (m_path.empty()) {
      setKeys(0, 0);
      return;
    }
    while (m_path.size() > 1 && dist(cx(m_path.back() % m_gw), cy(m_path.back() / m_gw), m_px, m_py) < kCell * 0.75f)
      m_path.pop_back();
    if (m_path.size() <= 2) {
      steerTowards(m_goalX, m_goalY, 2);
      return;
    }
    int c = m_path[m_path.size() - 2];
    steerTowards(cx(c % m_gw), cy(c / m_gw), 0);
  }

  // One of the 8 directions (or none) towards the point.
  void steerTowards(float tx, float ty, float stopWithin) {
    float dx = tx - m_px, dy = ty - m_py;
    float len = vecLength(dx, dy);
    if (len <= stopWithin || len < 1) {
      setKeys(0, 0);
      return;
    }
    int kx = std::fabs(dx) > 0.38f * len ? (dx > 0 ? 1 : -1) : 0;
    int ky = std::fabs(dy) > 0.38f * len ? (dy > 0 ? 1 : -1) : 0;
    if (bumps(kx, ky)) {
      // Along the object it would bump into, as a driver slides past a rock:
      // the nearest of the other directions that is free.
      int bestX = kx, bestY = ky;
      float best = -2;
      for (int jy = -1; jy <= 1; jy++)
        for (int jx = -1; jx <= 1; jx++) {
          if ((!jx && !jy) || bumps(jx, jy)) continue;
          float ux = static_cast<float>(jx), uy = static_cast<float>(jy);
          vecNormalize(ux, uy, 1);
          float score = (ux * dx + uy * dy) / len;
          if (score > best && score > 0) {
            best = score;
            bestX = jx;
            bestY = jy;
          }
        }
      kx = bestX;
      ky = bestY;
    }
    setKeys(kx, ky);
  }

  // Whether driving (kx, ky) for the next few frames runs into a blocking
  // object it has seen.
  bool bumps(int kx, int ky) const {
    float ux = static_cast<float>(kx), uy = static_cast<float>(ky);
    vecNormalize(ux, uy, 3 * kPlayerStep);
    float nx = m_px + ux, ny = m_py + uy;
    for (const Known &k : m_objects) {
      const pStatic &s = k.object;
      if (k.seen && !s.walkable && s.drop != DROP_GROUND && std::fabs(s.x - nx) < 0.6f * s.width &&
          std::fabs(s.y - ny) < 0.6f * s.height)
        return true;
    }
    return false;
  }

  // Holds the keys of a direction: kx -1 left (A), 1 right (D); ky -1 up (W), 1 down (S).
  void setKeys(int kx, int ky) {
    if (kx != m_keyX) {
      if (m_keyX) queue(inputEvent(K_EVENT_KEYUP, m_keyX < 0 ? K_KEY_A : K_KEY_D, 0, 0, 0));
      if (kx) queue(inputEvent(K_EVENT_KEYDOWN, kx < 0 ? K_KEY_A : K_KEY_D, 0, 0, 0));
      m_keyX = kx;
    }
    if (ky != m_keyY) {
      if (m_keyY) queue(inputEvent(K_EVENT_KEYUP, m_keyY < 0 ? K_KEY_W : K_KEY_S, 0, 0, 0));
      if (ky) queue(inputEvent(K_EVENT_KEYDOWN, ky < 0 ? K_KEY_W : K_KEY_S, 0, 0, 0));
      m_keyY = ky;
    }
  }

  World &m_world;
  std::vector<Known> m_objects;
  int m_gw = 0, m_gh = 0;
  std::vector<unsigned char> m_blocked;
  std::vector<float> m_cost;
  std::vector<int> m_from;
  std::vector<int> m_path;  // cells from the goal back towards the harvester
  std::vector<Remembered> m_remembered;
  std::deque<Observation> m_seen;
  std::deque<Move> m_moves;
  std::deque<KWindowEvent> m_events;
  std::vector<Throw> m_throws;
  int m_frame = 0;
  bool m_clicked = false;
  int m_keyX = 0, m_keyY = 0;
  float m_px = 0, m_py = 0;
  float m_goalX = 0, m_goalY = 0;
  bool m_goalIsPlate = false;
  int m_replan = 0;
  int m_stuck = 0;
  float m_lastObservedX = -1, m_lastObservedY = -1;
  int m_holding = -1;  // frame the button went down; -1 none, -2 released
  bool m_waiting = false;
  float m_plateX = 0, m_plateY = 0;  // the plate it waits on
  int m_waitStart = 0, m_waitEnd = -100000;
  int m_calm = 0;
  int m_grenadesThrown = 0, m_plateWaits = 0;
};

std::mutex s_reading;

uint32_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return static_cast<uint32_t>(x ^ (x >> 31));
}

}  // namespace

uint32_t placementSeed(int level, int index, bool heldOut) {
  return mix((heldOut ? 0x5EED0000000ull : 0x7E570000000ull) + static_cast<uint64_t>(level) * 100003u +
             static_cast<uint64_t>(index));
}

bool placeWormsSeeded(World &world, const std::string &path, uint32_t seed) {
  KIniFile ini;
  if (!ini.load(path.c_str())) return false;
  std::mt19937 random(seed);
  world.worms.clear();
  for (int i = 1;; i++) {
    std::string section = std::to_string(i) + "_WORM";
    int count = ini.getInt(section.c_str(), "count", 0);
    if (count == 0) break;
    if (count < 0) continue;
    char buffer[50];
    int px = 0, py = 0, sw = 1, sh = 1;
    if (ini.getString(section.c_str(), "pos", buffer, sizeof(buffer))) scanTwoInts(buffer, &px, &py);
    if (ini.getString(section.c_str(), "size", buffer, sizeof(buffer))) scanTwoInts(buffer, &sw, &sh);
    sw = std::max(sw, 1);
    sh = std::max(sh, 1);
    for (int k = 0; k < count; k++) {
      pMoveable w;
      w.x = static_cast<float>(px + static_cast<int>(random() % static_cast<unsigned>(sw)) - sw / 2);
      w.y = static_cast<float>(py + static_cast<int>(random() % static_cast<unsigned>(sh)) - sh / 2);
      world.worms.push_back(w);
    }
  }
  return true;
}

Attempt playLevel(const std::string &dataFolder, int number, uint32_t seed, int maxFrames) {
  Attempt attempt;
  World world;
  world.assets.dataFolder = dataFolder;
  world.assets.pictureSize = testx::pngSize;
  double now = 1000;
  world.clock = [&now] { return static_cast<uint32_t>(now); };
  world.level = number;
  {
    // The engine's files are read on one thread at a time (the file layer and
    // the system helpers share buffers); the play itself touches only the world.
    std::lock_guard<std::mutex> reading(s_reading);
    startLevel(world, levelFileName(number).c_str());
    if (world.gameState != GAME_READY || world.level != number) return attempt;
    if (!placeWormsSeeded(world, world.levelFilePath, seed)) return attempt;
  }
  world.frameStep = 42949;
  Player player(world);
  // Close calls: a worm that came within 80 pixels, counted again only after it went beyond 160.
  std::vector<char> close(world.worms.size(), 0);
  for (int frame = 0; frame < maxFrames; frame++) {
    player.observe(frame);
    player.act();
    player.deliver();
    if (world.gameState == GAME_PLAYING) {
      stepPlayFrame(world);
      attempt.frames++;
    }
    now += kFrameMs;
    for (size_t k = 0; k < world.worms.size(); k++) {
      float d = dist(world.worms[k].x, world.worms[k].y, world.player.x, world.player.y);
      if (!close[k] && d < 80) {
        close[k] = 1;
        attempt.closeCalls++;
      } else if (close[k] && d > 160) {
        close[k] = 0;
      }
    }
    if (world.gameState != GAME_READY && world.gameState != GAME_PLAYING) break;
  }
  attempt.won = world.gameState == GAME_LEVELDONE;
  if (kTrace) {
    float nearest = 1e30f;
    for (const pMoveable &w : world.worms) nearest = std::min(nearest, dist(w.x, w.y, world.player.x, world.player.y));
    printf(
        "level %d seed %u: state %d after %d frames at (%.0f, %.0f), plants left %d, grenades %d, nearest worm %.0f\n",
        number, seed, world.gameState, attempt.frames, world.player.x, world.player.y, world.plantsLeft, world.grenades,
        nearest);
  }
  attempt.timedOut = world.gameState == GAME_PLAYING;
  // The last approach of a lost attempt was no escape.
  if (world.gameState == GAME_EATEN && attempt.closeCalls > 0) attempt.closeCalls--;
  attempt.grenadesThrown = player.grenadesThrown();
  attempt.grenadesLeft = world.grenades;
  attempt.plateWaits = player.plateWaits();
  return attempt;
}

}  // namespace bot
