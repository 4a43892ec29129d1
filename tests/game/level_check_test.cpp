// The level check: every shipped level file parses with the engine's INI
// reader and is playable in principle (start inside the map and clear of
// blocking objects, everything inside the map, plants and a ship, no worm
// within 300 pixels of the start), and every picture the game names exists
// with the size the game draws it at.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "KIniFile.h"
#include "support/PngSize.h"

static const std::string kData = std::string(KENGINE_SOURCE_DIR) + "/game/data";

class LevelCheck : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    resetGame(world);
    world.assets.dataFolder = kData;
    world.assets.pictureSize = testx::pngSize;
  }
  World world;
};

TEST_P(LevelCheck, IsPlayableInPrinciple) {
  const int n = GetParam();
  const std::string name = levelFileName(n);
  const std::string path = kData + "/" + name;

  // CR LF line ends throughout.
  FILE *f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr) << path;
  std::string text;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof(chunk), f)) > 0) text.append(chunk, got);
  fclose(f);
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << name << " has a bare LF at byte " << i;
    }
  }

  world.level = n;
  world.plantsLeft = -1;
  ASSERT_TRUE(loadLevel(world, name.c_str()));
  ASSERT_EQ(world.level, n) << "fell back to a lower level";
  ASSERT_GT(world.mapWidth, 0);
  ASSERT_GT(world.mapHeight, 0);
  EXPECT_GE(world.grenades, 0);

  // The start lies inside the map and not inside a blocking object.
  EXPECT_TRUE(world.player.x >= 0 && world.player.x <= world.mapWidth && world.player.y >= 0 &&
              world.player.y <= world.mapHeight)
      << name;
  for (const pStatic &o : world.statics) {
    bool inside = std::fabs(static_cast<double>(o.x) - world.player.x) < static_cast<double>(0.6f) * o.width &&
                  std::fabs(static_cast<double>(o.y) - world.player.y) < static_cast<double>(0.6f) * o.height;
    EXPECT_FALSE(inside && !o.walkable) << name << ": start inside a blocking object at " << o.x << "," << o.y;
  }

  // Every object has its picture and lies inside the map.
  int plants = 0, ships = 0;
  for (const pStatic &o : world.statics) {
    EXPECT_GT(o.width, 0) << name << ": object at " << o.x << "," << o.y << " has no picture";
    EXPECT_GE(o.x - o.width / 2, 0) << name << " object at " << o.x << "," << o.y;
    EXPECT_GE(o.y - o.height / 2, 0) << name << " object at " << o.x << "," << o.y;
    EXPECT_LE(o.x + o.width / 2, world.mapWidth) << name << " object at " << o.x << "," << o.y;
    EXPECT_LE(o.y + o.height / 2, world.mapHeight) << name << " object at " << o.x << "," << o.y;
    if (o.drop == DROP_PLANT) plants++;
    if (o.drop == DROP_SHIP) ships++;
  }
  // Plants, all of them to be harvested, and a ship.
  EXPECT_GT(plants, 0) << name;
  EXPECT_EQ(world.plantsLeft, plants) << name << ": not every plant is to be harvested";
  EXPECT_GE(ships, 1) << name;

  // Every worm area lies inside the map, and its nearest point is 300 pixels or more from the start.
  KIniFile ini;
  ASSERT_TRUE(ini.load(path.c_str()));
  int groups = 0;
  for (int i = 1;; i++) {
    std::string section = std::to_string(i) + "_WORM";
    if (ini.getInt(section.c_str(), "count", 0) == 0) break;
    char buffer[50];
    int px, py, sw, sh;
    ASSERT_TRUE(ini.getString(section.c_str(), "pos", buffer, sizeof(buffer))) << name << " " << section;
    ASSERT_EQ(scanTwoInts(buffer, &px, &py), 2) << name << " " << section;
    ASSERT_TRUE(ini.getString(section.c_str(), "size", buffer, sizeof(buffer))) << name << " " << section;
    ASSERT_EQ(scanTwoInts(buffer, &sw, &sh), 2) << name << " " << section;
    ASSERT_GE(sw, 1);
    ASSERT_GE(sh, 1);
    int left = px - sw / 2, top = py - sh / 2, right = left + sw - 1, bottom = top + sh - 1;
    EXPECT_TRUE(left >= 0 && top >= 0 && right <= world.mapWidth && bottom <= world.mapHeight)
        << name << " " << section;
    double nx =
        std::min(std::max(static_cast<double>(world.player.x), static_cast<double>(left)), static_cast<double>(right));
    double ny =
        std::min(std::max(static_cast<double>(world.player.y), static_cast<double>(top)), static_cast<double>(bottom));
    EXPECT_GE(std::hypot(nx - world.player.x, ny - world.player.y), 300.0) << name << " " << section;
    groups++;
  }
  EXPECT_GT(groups, 0) << name;
  for (const pMoveable &w : world.worms)
    EXPECT_GE(vecLength(w.x - world.player.x, w.y - world.player.y), 300.0f) << name;
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelCheck, ::testing::Range(1, 11));

TEST(LevelCheckContent, PicturesHaveTheirSizes) {
  struct Case {
    const char *name;
    float width, height;  // 0: a multiple of the frame size is checked instead
    float frameW, frameH;
    int minColumns, rows;
  } cases[] = {
      {"back.png", 800, 600, 0, 0, 0, 0},   {"overlay.png", 800, 600, 0, 0, 0, 0},
      {"flowico.png", 32, 32, 0, 0, 0, 0},  {"greico.png", 32, 32, 0, 0, 0, 0},
      {"shipico.png", 352, 64, 0, 0, 0, 0}, {"grenade.png", 542, 80, 0, 0, 0, 0},
      {"eat.png", 400, 60, 0, 0, 0, 0},     {"frontscreen.png", 800, 600, 0, 0, 0, 0},
      {"runner.png", 0, 0, 64, 64, 2, 4},   {"worm.png", 0, 0, 32, 32, 2, 6},
      {"boom.png", 0, 0, 64, 64, 6, 1},     {"ending.png", 800, 600, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    float w = 0, h = 0;
    ASSERT_TRUE(testx::pngSize((kData + "/" + c.name).c_str(), &w, &h)) << c.name;
    if (c.width > 0) {
      EXPECT_EQ(w, c.width) << c.name;
      EXPECT_EQ(h, c.height) << c.name;
    } else {
      EXPECT_EQ(std::fmod(w, c.frameW), 0) << c.name;
      EXPECT_GE(w / c.frameW, c.minColumns) << c.name;
      EXPECT_GE(h / c.frameH, c.rows) << c.name;
    }
  }
  FILE *font = fopen((kData + "/Chiller.ttf").c_str(), "rb");
  EXPECT_NE(font, nullptr);
  if (font) fclose(font);
}

// The HUD never hides the play area: the overlay is clear over all of it, and
// the pictures drawn over it (the ship banner, the throw strip) have no
// opaque block a worm could hide behind.
TEST(LevelCheckContent, HudLeavesThePlayAreaVisible) {
  struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    int alpha(int x, int y) const { return rgba[static_cast<size_t>(y * width + x) * 4 + 3]; }
  };
  auto read = [](const std::string &name, Picture *p) {
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, (kData + "/" + name).c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    p->rgba.resize(PNG_IMAGE_SIZE(image));
    p->width = static_cast<int>(image.width);
    p->height = static_cast<int>(image.height);
    return png_image_finish_read(&image, nullptr, p->rgba.data(), 0, nullptr) != 0;
  };
  // The play area inside the overlay's frame (its rounded corners left out).
  const int left = 16, top = 16, right = 748, bottom = 508;
  Picture overlay;
  ASSERT_TRUE(read("overlay.png", &overlay));
  int covered = 0;
  for (int y = top; y <= bottom; y++)
    for (int x = left; x <= right; x++)
      if (overlay.alpha(x, y) != 0) covered++;
  EXPECT_EQ(covered, 0) << "pixels of the overlay over the play area";

  // The largest square of opaque pixels (alpha above 200) a picture puts over
  // the play area, drawn with its top-left corner at (atX, atY).
  auto largestOpaqueSquare = [&](const Picture &p, int fromX, int toX, int atX, int atY) {
    int best = 0;
    std::vector<int> previous(static_cast<size_t>(toX - fromX + 1), 0), current(previous.size(), 0);
    for (int y = 0; y < p.height; y++) {
      for (int x = fromX; x < toX; x++) {
        int sx = atX + x - fromX, sy = atY + y;
        bool over = sx >= left && sx <= right && sy >= top && sy <= bottom && p.alpha(x, y) > 200;
        size_t i = static_cast<size_t>(x - fromX + 1);
        current[i] = over ? 1 + std::min({previous[i - 1], previous[i], current[i - 1]}) : 0;
        best = std::max(best, current[i]);
      }
      previous.swap(current);
    }
    return best;
  };
  struct Case {
    const char *name;
    int fromX, toX;  // the part of the picture drawn
    int x, y;        // where it is drawn
  } cases[] = {
      {"shipico.png", 0, 352, 150, 470},
      {"grenade.png", 0, 271, 512, 8},    // the strip's first frame
      {"grenade.png", 271, 542, 512, 8},  // and its second
  };
  for (const Case &c : cases) {
    Picture p;
    ASSERT_TRUE(read(c.name, &p)) << c.name;
    EXPECT_LT(largestOpaqueSquare(p, c.fromX, c.toX, c.x, c.y), 10) << c.name << " from x " << c.fromX;
  }
}
