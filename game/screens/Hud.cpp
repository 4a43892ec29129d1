// The HUD over the play screen: the frame (overlay.png) with its bars, the
// worms under a part of it drawn over it, the texts and icons of its wells
// (the level, the plants left or the way to the ship, the time, the
// grenades, the throw's strength) and the small map of the level.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Gamepad.h"
#include "KGameWindow.h"
#include "KGraphic.h"
#include "KInputState.h"
#include "KTTFont.h"
#include "Outcome.h"
#include "ScreenParts.h"
#include "Screens.h"
#include "World.h"

namespace {

// The wells of overlay.png, in screen pixels.
struct Well {
  int left, top, right, bottom;
};
const Well kLevelWell = {12, 5, 262, 31}, kPlantsWell = {274, 5, 526, 31}, kTimeWell = {538, 5, 788, 31},
           kGrenadeWell = {12, 569, 400, 595}, kThrowWell = {412, 569, 788, 595};

// The small map's largest size and its margin inside the open window.
const float kMapWidth = 176, kMapHeight = 132, kMapMargin = 6;
// How long a worm seen stays on the small map, fading (milliseconds).
const uint32_t kSightingMs = 3000;

const float kSand[3] = {0.93f, 0.80f, 0.57f};

// Text in a well, upright in its middle, from x.
void wellText(const Stage &stage, const Well &well, int x, const char *text, bool right = false) {
  KTTFont *font = stage.smallFont;
  if (!font) return;
  font->setColor(kSand[0], kSand[1], kSand[2], 1);
  int y = well.top + (well.bottom - well.top - font->getLineHeight()) / 2;
  if (right)
    font->drawTextRightAligned(text, x, y, 0);
  else
    font->drawText(text, x, y, 0);
}

// A 32 x 32 icon drawn at 24 x 24 with its top-left at (x, y).
void smallIcon(KGraphic *icon, float x, float y) {
  if (icon) icon->stretchRegionAlpha(0, 0, 32, 32, x, y, x + 24, y + 24, 1, 0, false, false, 0, 0);
}

bool overlaps(float x1, float y1, float x2, float y2, const ScreenArea &a) {
  return x2 > a.left && x1 < a.right && y2 > a.top && y1 < a.bottom;
}

// Where the small map goes: the open window's top-right corner, or its
// top-left when the harvester would be under it.
ScreenArea mapArea(const World &world) {
  const ScreenArea window = playWindow();
  float scale = std::min(kMapWidth / static_cast<float>(std::max(world.mapWidth, 1)),
                         kMapHeight / static_cast<float>(std::max(world.mapHeight, 1)));
  float w = static_cast<float>(world.mapWidth) * scale, h = static_cast<float>(world.mapHeight) * scale;
  ScreenArea area = {window.right - kMapMargin - w, window.top + kMapMargin, window.right - kMapMargin,
                     window.top + kMapMargin + h};
  float px = world.player.x - world.cameraX, py = world.player.y - world.cameraY;
  // The harvester's sprite and a margin around it.
  if (overlaps(px - 48, py - 48, px + 48, py + 48, area)) {
    area.left = window.left + kMapMargin;
    area.right = area.left + w;
  }
  return area;
}

// Remembers where the worms on the screen are, for the small map.
void noteSightings(const World &world, Stage &stage) {
  if (stage.sightingsOf != world.levelStarts || stage.sightings.size() != world.worms.size()) {
    stage.sightings.assign(world.worms.size(), Sighting());
    stage.sightingsOf = world.levelStarts;
  }
  const ScreenArea seen = wormViewArea();
  uint32_t now = world.clock();
  for (size_t k = 0; k < world.worms.size(); k++) {
    const pMoveable &w = world.worms[k];
    float sx = w.x - world.cameraX, sy = w.y - world.cameraY;
    if (sx >= seen.left && sx <= seen.right && sy >= seen.top && sy <= seen.bottom) {
      Sighting &s = stage.sightings[k];
      s.x = w.x;
      s.y = w.y;
      s.at = now;
      s.seen = true;
    }
  }
}

void drawMap(const World &world, const Stage &stage, KGraphic *pen) {
  if (!pen || world.mapWidth < 1 || world.mapHeight < 1) return;
  const ScreenArea a = mapArea(world);
  float scale = (a.right - a.left) / static_cast<float>(world.mapWidth);
  auto dot = [&](float x, float y, float size, float r, float g, float b, float alpha) {
    float mx = a.left + x * scale, my = a.top + y * scale;
    pen->fillRect(mx - size / 2, my - size / 2, mx + size / 2, my + size / 2, r, g, b, alpha);
  };
  pen->fillRect(a.left, a.top, a.right, a.bottom, 0.10f, 0.07f, 0.04f, 0.55f);
  // The part of the map the screen shows.
  const ScreenArea window = playWindow();
  float vx1 = std::max(a.left, a.left + (world.cameraX + window.left) * scale),
        vy1 = std::max(a.top, a.top + (world.cameraY + window.top) * scale),
        vx2 = std::min(a.right, a.left + (world.cameraX + window.right) * scale),
        vy2 = std::min(a.bottom, a.top + (world.cameraY + window.bottom) * scale);
  pen->fillRect(vx1, vy1, vx2, vy2, kSand[0], kSand[1], kSand[2], 0.12f);
  uint32_t now = world.clock();
  bool blink = (now / 300) % 2 == 0;
  for (const pStatic &o : world.statics) {
    if (o.drop == DROP_PLANT) {
      dot(o.x, o.y, 5, 0.45f, 0.90f, 0.30f, 1);
    } else if (o.drop == DROP_SHIP) {
      // Dim while plants are left; bright, blinking, once it takes the harvester.
      if (world.plantsLeft != 0)
        dot(o.x, o.y, 7, 0.65f, 0.65f, 0.70f, 0.8f);
      else
        dot(o.x, o.y, blink ? 10.0f : 8.0f, 1.0f, 0.85f, 0.25f, 1);
    }
  }
  for (size_t k = 0; k < stage.sightings.size() && k < world.worms.size(); k++) {
    const Sighting &s = stage.sightings[k];
    if (!s.seen || now - s.at > kSightingMs) continue;
    float fade = 1.0f - static_cast<float>(now - s.at) / static_cast<float>(kSightingMs);
    dot(s.x, s.y, 5, 0.95f, 0.25f, 0.15f, 0.3f + 0.7f * fade);
  }
  dot(world.player.x, world.player.y, 6, 1, 1, 1, 1);
  // A thin edge.
  pen->fillRect(a.left - 1, a.top - 1, a.right + 1, a.top, kSand[0], kSand[1], kSand[2], 0.9f);
  pen->fillRect(a.left - 1, a.bottom, a.right + 1, a.bottom + 1, kSand[0], kSand[1], kSand[2], 0.9f);
  pen->fillRect(a.left - 1, a.top, a.left, a.bottom, kSand[0], kSand[1], kSand[2], 0.9f);
  pen->fillRect(a.right, a.top, a.right + 1, a.bottom, kSand[0], kSand[1], kSand[2], 0.9f);
}

void drawWells(const World &world, const Stage &stage) {
  char text[64];
  snprintf(text, sizeof(text), "Level %i of %i", world.level, static_cast<int>(LAST_LEVEL));
  wellText(stage, kLevelWell, kLevelWell.left + 10, text);

  if (world.plantsLeft != 0) {
    smallIcon(picturePlace(world, PLACE_PLANT_ICON), kPlantsWell.left + 8, kPlantsWell.top + 1);
    snprintf(text, sizeof(text), world.plantsLeft == 1 ? "%i plant left" : "%i plants left",
             static_cast<int>(world.plantsLeft));
    wellText(stage, kPlantsWell, kPlantsWell.left + 40, text);
  } else if (KGraphic *ship = picturePlace(world, PLACE_SHIP_ICON)) {
    ship->blitRegionAlpha(0, 0, 240, 26, static_cast<short>(kPlantsWell.left + 6), static_cast<short>(kPlantsWell.top),
                          false, false);
  }

  std::string time = "Time " + formatTime(world.levelFrames);
  wellText(stage, kTimeWell, kTimeWell.left + 10, time.c_str());
  if (world.level >= 1 && world.level <= LAST_LEVEL && world.bestFrames[world.level] != 0) {
    std::string best = "best " + formatTime(world.bestFrames[world.level]);
    wellText(stage, kTimeWell, kTimeWell.right - 10, best.c_str(), true);
  }

  // Grenades: an icon each while they fit, then the number.
  KGraphic *icon = picturePlace(world, PLACE_GRENADE_ICON);
  const int fits = (kGrenadeWell.right - kGrenadeWell.left - 16) / 28;
  if (world.grenades <= fits) {
    for (int i = 0; i < world.grenades; i++) smallIcon(icon, kGrenadeWell.left + 8 + 28.0f * i, kGrenadeWell.top + 1);
    if (world.grenades == 0) wellText(stage, kGrenadeWell, kGrenadeWell.left + 10, "No grenades");
  } else {
    smallIcon(icon, kGrenadeWell.left + 8, kGrenadeWell.top + 1);
    snprintf(text, sizeof(text), "x %i", static_cast<int>(world.grenades));
    wellText(stage, kGrenadeWell, kGrenadeWell.left + 40, text);
  }

  // The throw: how far the hold has come, the bar growing, then "Release!".
  KGraphic *strip = picturePlace(world, PLACE_STRIP);
  if (strip && world.grenades != 0 && world.gameState == GAME_PLAYING &&
      (KInputState::isLeftButtonDown() || world.pad.fire) && world.pressTime != 0) {
    float p = throwProgress(world, world.clock() - world.pressTime);
    strip->blitRegionAlpha(std::floor(p) * 376, 0, std::floor(p + 1) * 376, 26, static_cast<short>(kThrowWell.left),
                           static_cast<short>(kThrowWell.top), false, false);
    if (p < 1)
      strip->fillRect(kThrowWell.left + 110, kThrowWell.top + 10, kThrowWell.left + 110 + 256 * p, kThrowWell.top + 16,
                      1, 0, 0, 1);
  } else if (world.grenades != 0) {
    wellText(stage, kThrowWell, kThrowWell.left + 10, "Hold the left button (or A) to throw");
  }
}

}  // namespace

void drawHud(World &world, Stage &stage) {
  noteSightings(world, stage);
  if (KGraphic *overlay = picturePlace(world, PLACE_OVERLAY))
    overlay->blitRegionAlpha(0, 0, 800, 600, 0, 0, false, false);
  // Worms under the bars or the frame show through them.
  const ScreenArea map = mapArea(world), window = playWindow();
  stage.window->setView(-world.cameraX, world.cameraY, 0, 1, false);
  for (const pMoveable &w : world.worms) {
    float sx = w.x - world.cameraX, sy = w.y - world.cameraY;
    if (sx < -48 || sy < -48 || sx > 848 || sy > 648) continue;
    bool underHud = sx - 16 < window.left || sx + 16 > window.right || sy - 16 < window.top || sy + 16 > window.bottom;
    if (underHud) drawWorm(world, stage, w, 0.85f);
  }
  // So does the harvester at a map's very edge.
  float px = world.player.x - world.cameraX, py = world.player.y - world.cameraY;
  if (KGraphic *runner = world.runnerSprite.picture;
      runner && (px - 32 < window.left || px + 32 > window.right || py - 32 < window.top || py + 32 > window.bottom)) {
    runner->setColor(1, 1, 1, 0.85f);
    world.runnerSprite.draw(world.player.x, world.player.y);
    runner->setColor(1, 1, 1, 1);
  }
  stage.window->setView(0, 0, 0, 1, false);
  drawMap(world, stage, picturePlace(world, PLACE_BACK));
  // Over the small map too, so a worm beside the harvester is never hidden.
  stage.window->setView(-world.cameraX, world.cameraY, 0, 1, false);
  for (const pMoveable &w : world.worms) {
    float sx = w.x - world.cameraX, sy = w.y - world.cameraY;
    if (overlaps(sx - 16, sy - 16, sx + 16, sy + 16, map)) drawWorm(world, stage, w, 0.85f);
  }
  stage.window->setView(0, 0, 0, 1, false);
  // Where a grenade thrown with the pad's button lands, while it is held.
  KGraphic *pen = picturePlace(world, PLACE_BACK);
  if (pen && world.pad.fire && world.grenades != 0 && world.gameState == GAME_PLAYING) {
    float x, y;
    padAimPoint(world, &x, &y);
    for (float r : {12.0f, 11.0f}) {
      float c = r == 12.0f ? 0.1f : 1.0f;
      pen->fillRect(x - r, y - 1, x - 4, y + 1, c, c, c, 0.9f);
      pen->fillRect(x + 4, y - 1, x + r, y + 1, c, c, c, 0.9f);
      pen->fillRect(x - 1, y - r, x + 1, y - 4, c, c, c, 0.9f);
      pen->fillRect(x - 1, y + 4, x + 1, y + r, c, c, c, 0.9f);
    }
  }
  drawWells(world, stage);
}
