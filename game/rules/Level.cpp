#include "Level.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Events.h"
#include "KGameWindow.h"
#include "KGraphic.h"
#include "KIniFile.h"
#include "KSysTools.h"
#include "World.h"

// A worm group never holds more than this many worms: a level file asking for
// billions would otherwise exhaust the memory.
static const int kMaxWormsPerGroup = 100000;

std::string levelFileName(int levelNumber) {
  char name[32];
  snprintf(name, sizeof(name), "map%i.ini", levelNumber);
  return name;
}

// One "%i" conversion: white space, sign, then decimal, 0x hex or 0 octal.
static bool scanOneInt(const char *&cursor, int *value) {
  char *end = nullptr;
  errno = 0;
  long number = strtol(cursor, &end, 0);
  if (end == cursor) return false;
  if (number > INT_MAX) number = INT_MAX;
  if (number < INT_MIN) number = INT_MIN;
  *value = (int)number;
  cursor = end;
  return true;
}

int scanTwoInts(const char *text, int *first, int *second) {
  *first = 0;
  *second = 0;
  if (!text) return 0;
  const char *cursor = text;
  if (!scanOneInt(cursor, first)) return 0;
  if (!scanOneInt(cursor, second)) return 1;
  return 2;
}

// Reads "section/key" as two integers into a 50-byte buffer, as the level
// format allows; false when the key is absent.
static bool readPair(KIniFile &ini, const char *section, const char *key, int *first, int *second) {
  char buffer[50];
  *first = 0;
  *second = 0;
  if (!ini.getString(section, key, buffer, sizeof(buffer))) return false;
  scanTwoInts(buffer, first, second);
  return true;
}

bool loadLevel(const char *fileName) {
  srand(KSysTools::getTimeMs());
  KIniFile ini;
  if (!ini.load(gameDataPath(fileName).c_str())) {
    level = level - 1;
    if (level < 1) return false;
    return loadLevel(levelFileName(level).c_str());
  }

  int a = 0, b = 0;
  // A missing start reads as (0, 0); a missing size keeps the previous map size.
  readPair(ini, "MAPINFO", "start", &a, &b);
  player.x = (float)a;
  player.y = (float)b;
  if (readPair(ini, "MAPINFO", "size", &a, &b)) {
    mapWidth = a;
    mapHeight = b;
  }
  grenades = ini.getInt("MAPINFO", "grenade", 0);

  char section[32];
  for (int i = 1;; i++) {
    snprintf(section, sizeof(section), "%i_WORM", i);
    int count = ini.getInt(section, "count", 0);
    if (count == 0) break;
    if (count > kMaxWormsPerGroup) count = kMaxWormsPerGroup;
    int px, py, sw, sh;
    readPair(ini, section, "pos", &px, &py);
    readPair(ini, section, "size", &sw, &sh);
    // Missing numbers are 0; an area below 1 pixel counts as 1 (no division by zero).
    if (sw < 1) sw = 1;
    if (sh < 1) sh = 1;
    for (int k = 0; k < count; k++) {
      pMoveable worm;
      long x = (long)px + rand() % sw - sw / 2;
      long y = (long)py + rand() % sh - sh / 2;
      worm.x = (float)x;
      worm.y = (float)y;
      worms.push_back(worm);
    }
  }

  for (int i = 1;; i++) {
    snprintf(section, sizeof(section), "%i_ITEM", i);
    char pic[50];
    if (!ini.getString(section, "pic", pic, sizeof(pic))) break;
    pStatic object;
    object.picture = makeGamePicture(pic, true, true);
    pictures.push_back(object.picture);
    if (object.picture) {
      object.width = object.picture->getWidth();
      object.height = object.picture->getHeight();
    } else if (gamePictureSize) {
      float w = 0, h = 0;
      if (gamePictureSize(gameDataPath(pic).c_str(), &w, &h)) {
        object.width = w;
        object.height = h;
      }
    }
    object.walkable = ini.getInt(section, "walk", 0) == 0 ? 1 : 0;
    object.drop = ini.getInt(section, "drop", 0);
    int placed = 0;
    for (int j = 1;; j++) {
      char key[32];
      snprintf(key, sizeof(key), "obj%i", j);
      int x, y;
      // One number gives y = 0.
      if (!readPair(ini, section, key, &x, &y)) break;
      object.x = (float)x;
      object.y = (float)y;
      statics.push_back(object);
      placed++;
    }
    if (object.drop == DROP_PLANT) plantsLeft = placed;
  }
  return true;
}

void startLevel(const char *fileName) {
  if (runnerSprite.isEmpty()) runnerSprite.load(64, 64, "runner.png");
  runnerSprite.setRow(1, 0);
  if (wormSprite.isEmpty()) wormSprite.load(32, 32, "worm.png");
  if (boomSprite.isEmpty()) boomSprite.load(64, 64, "boom.png");
  static const char *const fixedPictures[] = {"back.png",    "overlay.png", "flowico.png",
                                              "shipico.png", "grenade.png", "greico.png"};
  for (const char *name : fixedPictures) pictures.push_back(makeGamePicture(name, false, true));
  loadLevel(fileName);
  if (gameWindow) gameWindow->setEventCallback(playEvents);
  gameState = GAME_READY;
}
