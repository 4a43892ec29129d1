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
  EXPECT_EQ(world.levelFault, "") << name;
  EXPECT_EQ(world.levelWarnings, "") << name;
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
      {"back.png", 800, 600, 0, 0, 0, 0},        {"overlay.png", 800, 600, 0, 0, 0, 0},
      {"flowico.png", 32, 32, 0, 0, 0, 0},       {"greico.png", 32, 32, 0, 0, 0, 0},
      {"shipico.png", 240, 26, 0, 0, 0, 0},      {"grenade.png", 752, 26, 0, 0, 0, 0},
      {"wake.png", 96, 96, 0, 0, 0, 0},          {"eat.png", 400, 60, 0, 0, 0, 0},
      {"frontscreen.png", 800, 600, 0, 0, 0, 0}, {"runner.png", 0, 0, 64, 64, 2, 4},
      {"worm.png", 0, 0, 32, 32, 2, 6},          {"boom.png", 0, 0, 64, 64, 6, 1},
      {"ending.png", 800, 600, 0, 0, 0, 0},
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

// The HUD never hides the play area: the overlay is clear over all of its
// open window (8..792 x 36..564, the rounded corners left out), and the
// pictures of its wells fit them.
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
  const ScreenArea window = playWindow();
  Picture overlay;
  ASSERT_TRUE(read("overlay.png", &overlay));
  int covered = 0;
  for (int y = static_cast<int>(window.top) + 6; y < static_cast<int>(window.bottom) - 6; y++)
    for (int x = static_cast<int>(window.left) + 6; x < static_cast<int>(window.right) - 6; x++)
      if (overlay.alpha(x, y) != 0) covered++;
  EXPECT_EQ(covered, 0) << "pixels of the overlay over the play area";
  // Outside the window the bars are solid, so their texts read.
  EXPECT_EQ(overlay.alpha(400, 2), 255);
  EXPECT_EQ(overlay.alpha(400, 597), 255);

  // The ship's banner in the top bar's middle well (252 x 26), each of the
  // throw strip's two frames in the bottom bar's right well (376 x 26).
  Picture ship, strip;
  ASSERT_TRUE(read("shipico.png", &ship));
  ASSERT_TRUE(read("grenade.png", &strip));
  EXPECT_LE(ship.width, 252 - 6);
  EXPECT_LE(ship.height, 26);
  EXPECT_EQ(strip.width, 2 * 376);
  EXPECT_LE(strip.height, 26);
}
