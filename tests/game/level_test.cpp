// Level files: reading, numbering gaps, fallback to lower levels, the
// numbers' syntax, worm groups, plant counts, level transitions.
#include "GameFixture.h"

class LevelTest : public GameTest {
 protected:
  void writeLevel(int n, const std::string &text) { writeFile(levelFileName(n), text); }
};

TEST_F(LevelTest, ReadsTheWholeFormat) {
  writeLevel(1, crlf({"[MAPINFO]",  "start=010 0x20", "size=2000 1500", "grenade=010",   "",
                      "[1_WORM]",   "count=3",        "pos=100 100",    "size=1 1",      "[2_WORM]",
                      "count=2",    "pos=600 700",    "size=40 20",     "[4_WORM]",      "count=5",
                      "pos=1 1",    "size=10 10",     "[1_ITEM]",       "pic=plant.png", "drop=5",
                      "obj1=10 20", "obj2=30 40",     "obj4=50 60",     "[2_ITEM]",      "pic=rock.png",
                      "walk=1",     "obj1=300 310",   "[3_ITEM]",       "pic=plant.png", "drop=5",
                      "walk=0",     "obj1=1 2",       "obj2=3 4",       "[5_ITEM]",      "pic=never.png",
                      "obj1=9 9"}));
  plantsLeft = 99;
  EXPECT_TRUE(loadLevel("map1.ini"));
  EXPECT_EQ(player.x, 8);   // octal
  EXPECT_EQ(player.y, 32);  // hexadecimal
  EXPECT_EQ(mapWidth, 2000);
  EXPECT_EQ(mapHeight, 1500);
  EXPECT_EQ(grenades, 10);      // one-number values are decimal
  ASSERT_EQ(worms.size(), 5u);  // the gap before 4_WORM ends the groups
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(worms[i].x, 100);
    EXPECT_EQ(worms[i].y, 100);
    EXPECT_EQ(worms[i].headingX, 0);
  }
  for (int i = 3; i < 5; i++) {
    EXPECT_GE(worms[i].x, 580);
    EXPECT_LE(worms[i].x, 619);
    EXPECT_GE(worms[i].y, 690);
    EXPECT_LE(worms[i].y, 709);
  }
  ASSERT_EQ(statics.size(), 5u);  // obj3 missing ends item 1 at two objects
  EXPECT_EQ(statics[0].drop, DROP_PLANT);
  EXPECT_EQ(statics[0].walkable, 1);
  EXPECT_EQ(statics[2].walkable, 0);
  EXPECT_EQ(statics[2].drop, DROP_SCENERY);
  EXPECT_EQ(statics[2].x, 300);
  EXPECT_EQ(plantsLeft, 2);        // from the last plant item
  EXPECT_EQ(pictures.size(), 3u);  // one place per item read
}

TEST_F(LevelTest, PlantsLeftKeptWithoutPlantItem) {
  writeLevel(1, crlf({"[MAPINFO]", "start=5 5", "size=100 100", "[1_ITEM]", "pic=a.png", "obj1=1 1"}));
  plantsLeft = 7;
  grenades = 4;
  EXPECT_TRUE(loadLevel("map1.ini"));
  EXPECT_EQ(plantsLeft, 7);
  EXPECT_EQ(grenades, 0);  // set by every level
}

TEST_F(LevelTest, FirstWormGroupEmptyMeansNoWorms) {
  writeLevel(1, crlf({"[MAPINFO]", "start=5 5", "[1_WORM]", "count=0", "pos=1 1", "size=1 1", "[2_WORM]", "count=4",
                      "pos=1 1", "size=1 1", "[1_ITEM]", "pic=a.png", "[2_ITEM]", "pic=b.png", "obj1=1 1"}));
  EXPECT_TRUE(loadLevel("map1.ini"));
  EXPECT_TRUE(worms.empty());
  EXPECT_EQ(statics.size(), 1u);   // the first item placed nothing
  EXPECT_EQ(pictures.size(), 2u);  // but took its place
}

TEST_F(LevelTest, MissingNumbersReadAsZero) {
  // A group without pos or size, sizes below 1, an object with one number, no start.
  writeLevel(1, crlf({"[MAPINFO]", "size=500 400", "[1_WORM]", "count=2", "[2_WORM]", "count=1", "pos=50 60",
                      "size=0 -3", "[1_ITEM]", "pic=a.png", "obj1=77", "obj2=junk"}));
  player.x = player.y = 123;
  EXPECT_TRUE(loadLevel("map1.ini"));
  EXPECT_EQ(player.x, 0);
  EXPECT_EQ(player.y, 0);
  ASSERT_EQ(worms.size(), 3u);
  EXPECT_EQ(worms[0].x, 0);
  EXPECT_EQ(worms[0].y, 0);
  EXPECT_EQ(worms[2].x, 50);
  EXPECT_EQ(worms[2].y, 60);
  ASSERT_EQ(statics.size(), 2u);
  EXPECT_EQ(statics[0].x, 77);
  EXPECT_EQ(statics[0].y, 0);
  EXPECT_EQ(statics[1].x, 0);
}

TEST_F(LevelTest, HugeOrNegativeWormCounts) {
  // Billions of worms are capped; a negative count places none but does not end the groups.
  writeLevel(1, crlf({"[MAPINFO]", "start=1 1", "[1_WORM]", "count=2000000000", "pos=5 5", "size=1 1", "[2_WORM]",
                      "count=-4", "pos=5 5", "size=1 1", "[3_WORM]", "count=1", "pos=7 7", "size=1 1"}));
  EXPECT_TRUE(loadLevel("map1.ini"));
  ASSERT_EQ(worms.size(), 100001u);
  EXPECT_EQ(worms.back().x, 7);
}

TEST_F(LevelTest, SizeKeptWhenMissing) {
  writeLevel(1, crlf({"[MAPINFO]", "start=1 1"}));
  mapWidth = 640;
  mapHeight = 480;
  EXPECT_TRUE(loadLevel("map1.ini"));
  EXPECT_EQ(mapWidth, 640);
  EXPECT_EQ(mapHeight, 480);
}

TEST_F(LevelTest, FallsBackToLowerLevels) {
  writeLevel(2, crlf({"[MAPINFO]", "start=2 2", "grenade=2"}));
  writeLevel(3, crlf({"[MAPINFO]", "start=3 3", "grenade=3"}));
  level = 5;  // maps 4 and 5 are missing
  EXPECT_TRUE(loadLevel("map5.ini"));
  EXPECT_EQ(level, 3);
  EXPECT_EQ(player.x, 3);

  // Finishing level 3 with no file for level 4 plays level 3 again, as level 3.
  gameState = GAME_LEVELDONE;
  nextLevel();
  EXPECT_EQ(level, 3);
  EXPECT_EQ(gameState, GAME_READY);
  EXPECT_EQ(grenades, 3);

  // Nothing down to level 1: level 0, false, and still the ready state with an empty world.
  clearWorld();
  level = 1;
  EXPECT_FALSE(loadLevel("map1.ini"));
  EXPECT_EQ(level, 0);
  level = 1;
  startLevel("map1.ini");
  EXPECT_EQ(gameState, GAME_READY);
  EXPECT_EQ(level, 0);
  EXPECT_TRUE(statics.empty());
}

TEST_F(LevelTest, NextLevelAtNineAndTen) {
  for (int n = 8; n <= 10; n++) writeLevel(n, crlf({"[MAPINFO]", "start=1 1"}));
  struct Case {
    int from, to;
  } cases[] = {{8, 9}, {9, 10}, {10, 10}};
  for (const Case &c : cases) {
    level = c.from;
    gameState = GAME_LEVELDONE;
    nextLevel();
    EXPECT_EQ(level, c.to);
    EXPECT_EQ(gameState, GAME_READY);
  }
}

TEST_F(LevelTest, EatenRestartUsesTheFilesGrenades) {
  writeLevel(4, crlf({"[MAPINFO]", "start=50 60", "size=900 900", "grenade=2", "[1_ITEM]", "pic=p.png", "drop=5",
                      "obj1=10 10", "obj2=20 20", "obj3=30 30"}));
  level = 4;
  clearWorld();
  startLevel(levelFileName(level).c_str());
  ASSERT_EQ(statics.size(), 3u);
  EXPECT_EQ(pictures.size(), 7u);  // six fixed places, then the item
  // Play: harvest, pick up, move.
  grenades = 7;
  plantsLeft = 1;
  statics.pop_back();
  player.x = 400;
  gameState = GAME_EATEN;
  clearWorld();
  restartLevel();
  EXPECT_EQ(gameState, GAME_READY);
  EXPECT_EQ(level, 4);
  EXPECT_EQ(grenades, 2);
  EXPECT_EQ(plantsLeft, 3);
  EXPECT_EQ(statics.size(), 3u);
  EXPECT_EQ(player.x, 50);
  EXPECT_EQ(player.y, 60);
}

TEST(ScanTwoInts, LikePercentI) {
  struct Case {
    const char *text;
    int count, a, b;
  } cases[] = {{"010 010", 2, 8, 8},
               {"0x10 -3", 2, 16, -3},
               {"  7\t9", 2, 7, 9},
               {"12", 1, 12, 0},
               {"", 0, 0, 0},
               {"abc", 0, 0, 0},
               {"99999999999 1", 2, 2147483647, 1}};
  for (const Case &c : cases) {
    int a = -1, b = -1;
    EXPECT_EQ(scanTwoInts(c.text, &a, &b), c.count) << c.text;
    EXPECT_EQ(a, c.a) << c.text;
    EXPECT_EQ(b, c.b) << c.text;
  }
}
