#include "Level.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "KGraphic.h"
#include "KSysTools.h"
#include "LevelFile.h"
#include "World.h"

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
  *value = static_cast<int>(number);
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
// format allows; false when the key is absent. `count` gets how many numbers were read.
static bool readPair(const LevelFile &file, const char *section, const char *key, int *first, int *second,
                     int *count = nullptr, std::string *text = nullptr) {
  char buffer[50];
  *first = 0;
  *second = 0;
  if (!file.getString(section, key, buffer, sizeof(buffer))) return false;
  int numbers = scanTwoInts(buffer, first, second);
  if (count) *count = numbers;
  if (text) *text = buffer;
  return true;
}

namespace {

// What a level asked for so far, and what makes it unplayable.
struct LevelReading {
  int worms = 0;
  int objects = 0;
  // False when the rules run without pictures (no maker, no size reader):
  // then nothing is known about their sizes and none counts as missing.
  bool picturesKnown = false;
  std::vector<std::string> faults;
  std::vector<std::string> warnings;

  void fault(const char *format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    add(faults, format, args);
    va_end(args);
  }
  void warning(const char *format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    add(warnings, format, args);
    va_end(args);
  }
  static void add(std::vector<std::string> &to, const char *format, va_list args) {
    char text[256];
    vsnprintf(text, sizeof(text), format, args);
    to.push_back(text);
  }
  // Objects the player can touch: every object when sizes are unknown.
  bool touchable(const pStatic &object) const { return !picturesKnown || (object.width > 0 && object.height > 0); }
};

}  // namespace

// "MAPINFO": start, size and grenades.
static void readMapInfo(World &world, const LevelFile &file, LevelReading &reading) {
  int a = 0, b = 0, numbers = 0;
  std::string text;
  // A missing start reads as (0, 0); a missing size keeps the previous map size.
  readPair(file, "MAPINFO", "start", &a, &b);
  world.player.x = static_cast<float>(a);
  world.player.y = static_cast<float>(b);
  if (readPair(file, "MAPINFO", "size", &a, &b, &numbers, &text)) {
    // A size that is there but unreadable would make a map of 0 x 0 with the
    // player stuck in its corner: the previous size stays and the file is damaged.
    if (numbers == 2 && a >= 1 && b >= 1) {
      world.mapWidth = a;
      world.mapHeight = b;
    } else {
      reading.fault("the map size \"%s\" is not two numbers of at least 1", text.c_str());
    }
  }
  world.grenades = file.getInt("MAPINFO", "grenade", 0);
}

// "%i_WORM" groups: count worms spread at random over the group's area.
static void readWormGroups(World &world, const LevelFile &file, LevelReading &reading) {
  char section[32];
  for (int i = 1;; i++) {
    snprintf(section, sizeof(section), "%i_WORM", i);
    int count = file.getInt(section, "count", 0);
    if (count == 0) break;
    if (count < 0) continue;  // places no worms, but does not end the groups
    if (count > MAX_LEVEL_WORMS - reading.worms) {
      reading.fault("it asks for more than %d worms", static_cast<int>(MAX_LEVEL_WORMS));
      break;
    }
    int px, py, sw, sh;
    readPair(file, section, "pos", &px, &py);
    readPair(file, section, "size", &sw, &sh);
    // Missing numbers are 0; an area below 1 pixel counts as 1 (no division by zero).
    if (sw < 1) sw = 1;
    if (sh < 1) sh = 1;
    for (int k = 0; k < count; k++) {
      pMoveable worm;
      long x = static_cast<long>(px) + rand() % sw - sw / 2;
      long y = static_cast<long>(py) + rand() % sh - sh / 2;
      worm.x = static_cast<float>(x);
      worm.y = static_cast<float>(y);
      world.worms.push_back(worm);
    }
    reading.worms += count;
  }
}

// The picture of one item and the size its objects get from it. A picture
// file that is there but does not load (damaged, unreadable, or memory ran
// out) makes the level unplayable; one that is missing is noted in
// *pictureMissing.
static pStatic itemTemplate(World &world, const char *pic, LevelReading &reading, bool *pictureMissing) {
  pStatic object;
  bool loaded = false;
  std::string path = world.assets.path(pic);
  // Reported with the level's faults and warnings, not on its own.
  object.picture = world.assets.makePicture(pic, true, true, &loaded, false);
  world.pictures.push_back(object.picture);
  if (object.picture) {
    object.width = object.picture->getWidth();
    object.height = object.picture->getHeight();
  } else if (world.assets.pictureSize) {
    float w = 0, h = 0;
    loaded = world.assets.pictureSize(path.c_str(), &w, &h);
    if (loaded) {
      object.width = w;
      object.height = h;
    }
  }
  *pictureMissing = false;
  if (!world.assets.picturesKnown() || (loaded && object.width > 0 && object.height > 0)) return object;
  if (access(path.c_str(), F_OK) == 0)
    reading.fault("the picture \"%s\" could not be loaded (damaged, unreadable, or not enough memory)", pic);
  else
    *pictureMissing = true;
  return object;
}

// "%i_ITEM" sections: a picture and the objects placed with it.
static void readItems(World &world, const LevelFile &file, LevelReading &reading) {
  // A level without plant items has nothing to harvest (the count of an
  // earlier level would otherwise hide its ship for good).
  world.plantsLeft = 0;
  char section[32];
  for (int i = 1;; i++) {
    snprintf(section, sizeof(section), "%i_ITEM", i);
    char pic[50];
    if (!file.getString(section, "pic", pic, sizeof(pic))) break;
    if (i > MAX_LEVEL_ITEMS) {
      reading.fault("it has more than %d items", static_cast<int>(MAX_LEVEL_ITEMS));
      return;
    }
    bool pictureMissing = false;
    pStatic object = itemTemplate(world, pic, reading, &pictureMissing);
    object.walkable = file.getInt(section, "walk", 0) == 0 ? 1 : 0;
    object.drop = file.getInt(section, "drop", 0);
    int placed = 0;
    bool full = false;
    for (int j = 1;; j++) {
      char key[32];
      snprintf(key, sizeof(key), "obj%i", j);
      int x, y;
      // One number gives y = 0.
      if (!readPair(file, section, key, &x, &y)) break;
      if (reading.objects == MAX_LEVEL_OBJECTS) {
        reading.fault("it places more than %d objects", static_cast<int>(MAX_LEVEL_OBJECTS));
        full = true;
        break;
      }
      object.x = static_cast<float>(x);
      object.y = static_cast<float>(y);
      world.statics.push_back(object);
      placed++;
      reading.objects++;
    }
    // Every plant item's plants are to be harvested, not only the last item's.
    if (object.drop == DROP_PLANT) world.plantsLeft += placed;
    if (pictureMissing && placed > 0 && (object.drop == DROP_PLANT || object.drop == DROP_SHIP))
      reading.fault("the picture \"%s\" of its %s could not be loaded", pic,
                    object.drop == DROP_PLANT ? "plants" : "ship");
    else if (pictureMissing && placed > 0)
      reading.warning("the picture \"%s\" of item %d is missing: its objects are not drawn", pic, i);
    if (full) return;
  }
}

// Whether any of the object's rectangle (a point when its size is unknown)
// lies on the map, where the player can go.
static bool onMap(const World &world, const pStatic &object) {
  float halfW = object.width / 2, halfH = object.height / 2;
  return object.x + halfW >= 0 && object.x - halfW <= static_cast<float>(world.mapWidth) && object.y + halfH >= 0 &&
         object.y - halfH <= static_cast<float>(world.mapHeight);
}

// A level is played only when it can be won: a map, a ship to reach and
// every plant to harvest within reach. What lies off the map and can be done
// without is a warning.
static void checkWinnable(World &world, LevelReading &reading) {
  if (world.mapWidth < 1 || world.mapHeight < 1) {
    reading.fault("it gives no map size");
    return;
  }
  int ships = 0, shipsTouchable = 0, shipsOff = 0, plants = 0, plantsOff = 0, othersOff = 0;
  for (const pStatic &object : world.statics) {
    bool on = onMap(world, object);
    if (object.drop == DROP_SHIP) {
      ships++;
      if (!on)
        shipsOff++;
      else if (reading.touchable(object))
        shipsTouchable++;
    } else if (object.drop == DROP_PLANT) {
      if (!on)
        plantsOff++;
      else if (reading.touchable(object))
        plants++;
    } else if (!on) {
      othersOff++;
    }
  }
  int w = static_cast<int>(world.mapWidth), h = static_cast<int>(world.mapHeight);
  if (ships == 0) reading.fault("it has no ship to reach");
  if (ships > 0 && shipsTouchable == 0 && shipsOff > 0 && reading.faults.empty())
    reading.fault("its ship lies off the %d x %d map", w, h);
  if (ships > 0 && shipsTouchable == 0 && reading.faults.empty()) reading.fault("its ship cannot be reached");
  if (plantsOff > 0 && reading.faults.empty())
    reading.fault("%d of its plants lie off the %d x %d map", plantsOff, w, h);
  if (world.plantsLeft > plants && reading.faults.empty())
    reading.fault("%d plants are to be harvested but only %d can be reached", static_cast<int>(world.plantsLeft),
                  plants);
  if (othersOff > 0) reading.warning("%d of its objects lie off the %d x %d map", othersOff, w, h);
  if (world.player.x < 0 || world.player.y < 0 || world.player.x > static_cast<float>(w) ||
      world.player.y > static_cast<float>(h))
    reading.warning("its start (%d, %d) lies off the %d x %d map: the harvester starts at its edge",
                    static_cast<int>(world.player.x), static_cast<int>(world.player.y), w, h);
}

// Joins lines with '\n'.
static std::string joined(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

bool loadLevel(World &world, const char *fileName) {
  srand(KSysTools::getTimeMs());
  world.levelFault.clear();
  world.levelWarnings.clear();
  try {
    world.levelFilePath = world.assets.path(fileName);
    LevelFile file;
    LevelFile::LoadResult result = file.load(world.levelFilePath.c_str());
    if (result == LevelFile::NOT_FOUND) {
      world.levelFilePath.clear();
      world.level = world.level - 1;
      if (world.level < 1) return false;
      return loadLevel(world, levelFileName(world.level).c_str());
    }
    if (result == LevelFile::TOO_LARGE) {
      world.levelFault = "it is larger than " + std::to_string(LevelFile::kMaxBytes >> 20) + " MiB";
      return true;
    }
    if (result == LevelFile::READ_ERROR) {
      world.levelFault = "it could not be read (a read error)";
      return true;
    }
    if (result == LevelFile::NO_MEMORY) {
      world.levelFault = "there was not enough memory to read it";
      return true;
    }

    LevelReading reading;
    reading.picturesKnown = world.assets.picturesKnown();
    readMapInfo(world, file, reading);
    readWormGroups(world, file, reading);
    readItems(world, file, reading);
    checkWinnable(world, reading);
    world.levelFault = joined(reading.faults);
    world.levelWarnings = joined(reading.warnings);
  } catch (const std::bad_alloc &) {
    // What was read so far is no level: the caller clears the world.
    world.levelWarnings.clear();
    world.levelFault = "there was not enough memory to load it";
  }
  return true;
}

// Tells the player why the level cannot be played; the caller returns to the front screen.
static void reportLevelFault(const World &world, const char *fileName, bool read) {
  std::string text;
  if (read)
    text = "The level file " + world.levelFilePath + " is damaged and cannot be played:\n" + world.levelFault;
  else
    text = "No level file could be read: " + world.assets.path(fileName) +
           " and the files of the levels before it are missing.";
  text += "\n\nThe game returns to the front screen.";
  if (world.assets.reportFault) world.assets.reportFault("Mirzan: Worms", text.c_str());
}

void startLevel(World &world, const char *fileName) {
  if (world.runnerSprite.isEmpty()) world.runnerSprite.load(64, 64, "runner.png", world.assets);
  world.runnerSprite.setRow(1, 0);
  if (world.wormSprite.isEmpty()) world.wormSprite.load(32, 32, "worm.png", world.assets);
  if (world.boomSprite.isEmpty()) world.boomSprite.load(64, 64, "boom.png", world.assets);
  static const char *const fixedPictures[] = {"back.png",    "overlay.png", "flowico.png",
                                              "shipico.png", "grenade.png", "greico.png"};
  for (const char *name : fixedPictures) world.pictures.push_back(world.assets.makePicture(name, false, true));
  // Keys held while the last level ended (or while leaving it) do not drive the new one.
  world.player.dirX = 0;
  world.player.dirY = 0;
  world.levelFrames = 0;
  world.levelStarts++;
  bool read = loadLevel(world, fileName);
  if (!read || !world.levelFault.empty()) {
    reportLevelFault(world, fileName, read);
    if (!read) world.levelFault = "no level file could be read";
    clearWorld(world);
    if (world.level < 1) world.level = 1;
    world.gameState = GAME_FRONT;
    return;
  }
  if (!world.levelWarnings.empty() && world.assets.reportFault) {
    std::string text = "The level file " + world.levelFilePath + " is played as it is, but:\n" + world.levelWarnings;
    world.assets.reportFault("Mirzan: Worms", text.c_str());
  }
  world.events = EVENTS_PLAY;
  world.gameState = GAME_READY;
}
