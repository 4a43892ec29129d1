// Level files: reading, numbering gaps, fallback to lower levels, the
// numbers' syntax, worm groups, plant counts, level transitions, damaged and
// greedy levels, and the index that answers as the engine's INI reader does.
#include <chrono>
#include <random>

#include "GameFixture.h"
#include "KIniFile.h"
#include "LevelFile.h"

class LevelTest : public GameTest {
 protected:
  void writeLevel(int n, const std::string &text) { writeFile(levelFileName(n), text); }
  // A level that can be played: a start, a size, a ship and a plant.
  static std::string playable(const char *start, const char *grenade = "grenade=0") {
    return crlf({"[MAPINFO]", start, "size=900 900", grenade, "[1_ITEM]", "pic=ship.png", "drop=1", "obj1=800 800",
                 "[2_ITEM]", "pic=plant.png", "drop=5", "obj1=100 800"});
  }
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
  world.plantsLeft = 99;
  EXPECT_TRUE(loadLevel(world, "map1.ini"));
  EXPECT_EQ(world.player.x, 8);   // octal
  EXPECT_EQ(world.player.y, 32);  // hexadecimal
  EXPECT_EQ(world.mapWidth, 2000);
  EXPECT_EQ(world.mapHeight, 1500);
  EXPECT_EQ(world.grenades, 10);      // one-number values are decimal
  ASSERT_EQ(world.worms.size(), 5u);  // the gap before 4_WORM ends the groups
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(world.worms[i].x, 100);
    EXPECT_EQ(world.worms[i].y, 100);
    EXPECT_EQ(world.worms[i].headingX, 0);
  }
  for (int i = 3; i < 5; i++) {
    EXPECT_GE(world.worms[i].x, 580);
    EXPECT_LE(world.worms[i].x, 619);
    EXPECT_GE(world.worms[i].y, 690);
    EXPECT_LE(world.worms[i].y, 709);
  }
  ASSERT_EQ(world.statics.size(), 5u);  // obj3 missing ends item 1 at two objects
  EXPECT_EQ(world.statics[0].drop, DROP_PLANT);
  EXPECT_EQ(world.statics[0].walkable, 1);
  EXPECT_EQ(world.statics[2].walkable, 0);
  EXPECT_EQ(world.statics[2].drop, DROP_SCENERY);
  EXPECT_EQ(world.statics[2].x, 300);
  EXPECT_EQ(world.plantsLeft, 4);        // both plant items' plants
  EXPECT_EQ(world.pictures.size(), 3u);  // one place per item read
}

// A level whose plants come from several items is won once every plant of
// every item is in: the count covers them all, the ship shows after the last.
TEST_F(LevelTest, SeveralPlantItemsCanBeWon) {
  std::string text = crlf({"[MAPINFO]", "start=50 50", "size=2000 900", "[1_ITEM]", "pic=plant.png", "drop=5"});
  for (int j = 1; j <= 4; j++) text += "obj" + std::to_string(j) + "=" + std::to_string(100 * j) + " 200\r\n";
  text += crlf({"[2_ITEM]", "pic=ship.png", "drop=1", "obj1=1800 800", "[3_ITEM]", "pic=plant2.png", "drop=5"});
  for (int j = 1; j <= 6; j++) text += "obj" + std::to_string(j) + "=" + std::to_string(100 * j) + " 600\r\n";
  writeLevel(1, text);
  world.assets.pictureSize = [](const char *, float *w, float *h) {
    *w = *h = 40;
    return true;
  };
  startLevel(world, "map1.ini");
  ASSERT_EQ(world.gameState, GAME_READY) << world.levelFault;
  EXPECT_EQ(world.plantsLeft, 10);
  world.gameState = GAME_PLAYING;
  // The harvester is set down on every plant in turn, then on the ship.
  world.frameStep = 0;
  const pStatic *ship = nullptr;
  for (int harvested = 1; harvested <= 10; harvested++) {
    const pStatic *plant = nullptr;
    for (const pStatic &o : world.statics)
      if (o.drop == DROP_PLANT) plant = &o;
    ASSERT_NE(plant, nullptr) << harvested;
    world.player.x = plant->x;
    world.player.y = plant->y;
    stepPlayFrame(world);
    EXPECT_EQ(world.plantsLeft, 10 - harvested);
    for (const pStatic &o : world.statics)
      if (o.drop == DROP_SHIP) ship = &o;
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(isObjectShown(world, *ship), harvested == 10) << harvested;
  }
  world.player.x = ship->x;
  world.player.y = ship->y;
  stepPlayFrame(world);
  EXPECT_EQ(world.gameState, GAME_LEVELDONE);
}

TEST_F(LevelTest, NoPlantItemMeansNothingToHarvest) {
  // The count of an earlier level does not survive into a level without plants.
  writeLevel(1, crlf({"[MAPINFO]", "start=5 5", "size=100 100", "[1_ITEM]", "pic=a.png", "drop=1", "obj1=1 1"}));
  world.plantsLeft = 7;
  world.grenades = 4;
  EXPECT_TRUE(loadLevel(world, "map1.ini"));
  EXPECT_EQ(world.plantsLeft, 0);
  EXPECT_EQ(world.grenades, 0);  // set by every level
  EXPECT_EQ(world.levelFault, "");
}

TEST_F(LevelTest, FirstWormGroupEmptyMeansNoWorms) {
  writeLevel(1, crlf({"[MAPINFO]", "start=5 5", "[1_WORM]", "count=0", "pos=1 1", "size=1 1", "[2_WORM]", "count=4",
                      "pos=1 1", "size=1 1", "[1_ITEM]", "pic=a.png", "[2_ITEM]", "pic=b.png", "obj1=1 1"}));
  EXPECT_TRUE(loadLevel(world, "map1.ini"));
  EXPECT_TRUE(world.worms.empty());
  EXPECT_EQ(world.statics.size(), 1u);   // the first item placed nothing
  EXPECT_EQ(world.pictures.size(), 2u);  // but took its place
}

TEST_F(LevelTest, MissingNumbersReadAsZero) {
  // A group without pos or size, sizes below 1, an object with one number, no start.
  writeLevel(1, crlf({"[MAPINFO]", "size=500 400", "[1_WORM]", "count=2", "[2_WORM]", "count=1", "pos=50 60",
                      "size=0 -3", "[1_ITEM]", "pic=a.png", "obj1=77", "obj2=junk"}));
  world.player.x = world.player.y = 123;
  EXPECT_TRUE(loadLevel(world, "map1.ini"));
  EXPECT_EQ(world.player.x, 0);
  EXPECT_EQ(world.player.y, 0);
  ASSERT_EQ(world.worms.size(), 3u);
  EXPECT_EQ(world.worms[0].x, 0);
  EXPECT_EQ(world.worms[0].y, 0);
  EXPECT_EQ(world.worms[2].x, 50);
  EXPECT_EQ(world.worms[2].y, 60);
  ASSERT_EQ(world.statics.size(), 2u);
  EXPECT_EQ(world.statics[0].x, 77);
  EXPECT_EQ(world.statics[0].y, 0);
  EXPECT_EQ(world.statics[1].x, 0);
}

TEST_F(LevelTest, NegativeWormCountsPlaceNone) {
  // A negative count places none but does not end the groups.
  writeLevel(1, crlf({"[MAPINFO]", "start=1 1", "[1_WORM]", "count=-4", "pos=5 5", "size=1 1", "[2_WORM]", "count=1",
                      "pos=7 7", "size=1 1"}));
  EXPECT_TRUE(loadLevel(world, "map1.ini"));
  ASSERT_EQ(world.worms.size(), 1u);
  EXPECT_EQ(world.worms.back().x, 7);
}

// What a level may ask for is bounded in total, whatever the groups and items
// share; such a level is damaged, and reading it stays quick.
TEST_F(LevelTest, GreedyLevelsAreBoundedAndDamaged) {
  std::string headers;
  for (int i = 1; i <= 1000; i++) headers += "[" + std::to_string(i) + "_WORM]";
  std::string items;
  for (int i = 1; i <= 1000; i++) items += "[" + std::to_string(i) + "_ITEM]";
  std::string objects;
  for (int j = 1; j <= 1000; j++) objects += "obj" + std::to_string(j) + "=5 5\r\n";
  struct Case {
    const char *what;
    std::string text;
    size_t maxWorms, maxObjects;
    const char *fault;
  } cases[] = {
      // 1 000 group headers on one line sharing count=100000: 100 000 000 worms asked for.
      {"worm groups", "[MAPINFO]\r\nsize=900 900\r\n" + headers + "\r\ncount=100000\r\npos=5 5\r\nsize=9 9\r\n", 0, 0,
       "more than 10000 worms"},
      // 1 000 item headers sharing 1 000 objects: a million objects asked for.
      {"items", "[MAPINFO]\r\nsize=900 900\r\n" + items + "\r\npic=a.png\r\ndrop=1\r\n" + objects, 0, MAX_LEVEL_OBJECTS,
       "more than 20000 objects"},
      {"one huge group", crlf({"[MAPINFO]", "size=900 900", "[1_WORM]", "count=2000000000", "pos=5 5", "size=1 1"}), 0,
       0, "more than 10000 worms"},
  };
  for (const Case &c : cases) {
    resetGame(world);
    writeLevel(1, c.text);
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(loadLevel(world, "map1.ini")) << c.what;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(world.worms.size(), c.maxWorms) << c.what;
    EXPECT_LE(world.statics.size(), c.maxObjects) << c.what;
    EXPECT_NE(world.levelFault.find(c.fault), std::string::npos) << c.what << ": " << world.levelFault;
    // Not a timing test: a guard against the quadratic reading coming back
    // (it took seconds); a normal run is far below.
    EXPECT_LT(seconds, 5.0) << c.what;
  }
  // Up to the bounds a level loads whole and is not damaged for it.
  resetGame(world);
  std::string text = crlf({"[MAPINFO]", "size=900 900", "[1_WORM]", "count=10000", "pos=5 5", "size=9 9", "[1_ITEM]",
                           "pic=a.png", "drop=1"});
  for (int j = 1; j <= MAX_LEVEL_OBJECTS; j++) text += "obj" + std::to_string(j) + "=5 5\r\n";
  writeLevel(1, text);
  EXPECT_TRUE(loadLevel(world, "map1.ini"));
  EXPECT_EQ(world.worms.size(), static_cast<size_t>(MAX_LEVEL_WORMS));
  EXPECT_EQ(world.statics.size(), static_cast<size_t>(MAX_LEVEL_OBJECTS));
  EXPECT_EQ(world.levelFault, "");
}

TEST_F(LevelTest, SizeKeptWhenMissing) {
  writeLevel(1, crlf({"[MAPINFO]", "start=1 1"}));
  world.mapWidth = 640;
  world.mapHeight = 480;
  EXPECT_TRUE(loadLevel(world, "map1.ini"));
  EXPECT_EQ(world.mapWidth, 640);
  EXPECT_EQ(world.mapHeight, 480);
}

TEST_F(LevelTest, FallsBackToLowerLevels) {
  writeLevel(2, playable("start=2 2", "grenade=2"));
  writeLevel(3, playable("start=3 3", "grenade=3"));
  world.level = 5;  // maps 4 and 5 are missing
  EXPECT_TRUE(loadLevel(world, "map5.ini"));
  EXPECT_EQ(world.level, 3);
  EXPECT_EQ(world.player.x, 3);
  EXPECT_EQ(world.levelFilePath, m_folder + "/map3.ini");

  // Finishing level 3 with no file for level 4 plays level 3 again, as level 3.
  world.gameState = GAME_LEVELDONE;
  nextLevel(world);
  EXPECT_EQ(world.level, 3);
  EXPECT_EQ(world.gameState, GAME_READY);
  EXPECT_EQ(world.grenades, 3);

  // Nothing down to level 1: level 0 and false; the level start reports it
  // and goes back to the front screen, offering level 1 again.
  clearWorld(world);
  world.level = 1;
  EXPECT_FALSE(loadLevel(world, "map1.ini"));
  EXPECT_EQ(world.level, 0);
  world.level = 1;
  std::string reported;
  static std::string *s_reported;
  s_reported = &reported;
  world.assets.reportFault = [](const char *, const char *text) { *s_reported = text; };
  startLevel(world, "map1.ini");
  world.assets.reportFault = nullptr;
  EXPECT_EQ(world.gameState, GAME_FRONT);
  EXPECT_EQ(world.level, 1);
  EXPECT_TRUE(world.statics.empty());
  EXPECT_NE(reported.find("map1.ini"), std::string::npos) << reported;
}

TEST_F(LevelTest, LevelTenLeadsToTheEnding) {
  for (int n = 8; n <= 10; n++) writeLevel(n, playable("start=1 1"));
  struct Case {
    int from, to, state;
  } cases[] = {{8, 9, GAME_READY}, {9, 10, GAME_READY}, {10, 10, GAME_ENDING}};
  for (const Case &c : cases) {
    world.level = c.from;
    world.levelReached = 1;
    world.gameState = GAME_LEVELDONE;
    nextLevel(world);
    EXPECT_EQ(world.level, c.to);
    EXPECT_EQ(world.gameState, c.state);
    EXPECT_EQ(world.levelReached, c.to);  // progress: the level after the one finished
  }
  EXPECT_TRUE(world.statics.empty());  // the ending starts with an empty world
}

TEST_F(LevelTest, EatenRestartUsesTheFilesGrenades) {
  writeLevel(4, crlf({"[MAPINFO]", "start=50 60", "size=900 900", "grenade=2", "[1_ITEM]", "pic=p.png", "drop=5",
                      "obj1=10 10", "obj2=20 20", "obj3=30 30", "[2_ITEM]", "pic=s.png", "drop=1", "obj1=800 800"}));
  world.level = 4;
  clearWorld(world);
  startLevel(world, levelFileName(world.level).c_str());
  ASSERT_EQ(world.statics.size(), 4u);
  EXPECT_EQ(world.pictures.size(), 8u);  // six fixed places, then the items
  // Play: harvest, pick up, move.
  world.grenades = 7;
  world.plantsLeft = 1;
  world.statics.erase(world.statics.begin());
  world.player.x = 400;
  world.gameState = GAME_EATEN;
  clearWorld(world);
  restartLevel(world);
  EXPECT_EQ(world.gameState, GAME_READY);
  EXPECT_EQ(world.level, 4);
  EXPECT_EQ(world.grenades, 2);
  EXPECT_EQ(world.plantsLeft, 3);
  EXPECT_EQ(world.statics.size(), 4u);
  EXPECT_EQ(world.player.x, 50);
  EXPECT_EQ(world.player.y, 60);
}

TEST_F(LevelTest, StartingALevelClearsTheDrivingDirection) {
  // D held while leaving a level must not drive the next one.
  writeLevel(1, playable("start=50 50"));
  world.player.dirX = -1;
  world.player.dirY = 1;
  startLevel(world, "map1.ini");
  EXPECT_EQ(world.gameState, GAME_READY);
  EXPECT_EQ(world.player.dirX, 0);
  EXPECT_EQ(world.player.dirY, 0);
}

// Pictures of 40 x 40 pixels whose names start with "ok"; no others.
static bool okPictureSize(const char *path, float *w, float *h) {
  const char *name = strrchr(path, '/');
  if (strncmp(name ? name + 1 : path, "ok", 2) != 0) return false;
  *w = 40;
  *h = 40;
  return true;
}

// A level that cannot be won is reported, naming the file and the fault, and
// the game goes back to the front screen instead of trapping the player.
TEST_F(LevelTest, DamagedLevelsAreReported) {
  // Pictures here are there when their name starts with "ok".
  const std::string whole = crlf({"[MAPINFO]", "start=50 50", "size=900 900", "[1_ITEM]", "pic=ok_plant.png", "drop=5",
                                  "obj1=100 800", "[2_ITEM]", "pic=ok_ship.png", "drop=1", "obj1=800 800"});
  std::mt19937 random(12345);
  std::string noise;
  for (int i = 0; i < 3000; i++) noise += static_cast<char>(random() % 256);
  struct Case {
    const char *what;
    std::string text;
    const char *fault;  // null: playable
  } cases[] = {
      {"whole", whole, nullptr},
      {"unreadable size",
       crlf({"[MAPINFO]", "start=50 50", "size=big", "[1_ITEM]", "pic=ok_ship.png", "drop=1", "obj1=800 800"}),
       "the map size \"big\""},
      {"size of one number", crlf({"[MAPINFO]", "size=900", "[1_ITEM]", "pic=ok_ship.png", "drop=1", "obj1=800 800"}),
       "the map size \"900\""},
      {"cut before the items", crlf({"[MAPINFO]", "start=50 50", "size=900 900", "[1_WORM]", "count=2"}), "no ship"},
      {"cut in the middle", whole.substr(0, whole.find("obj1=800")), "no ship"},
      {"random bytes", noise, "no map size"},
      {"plant picture missing",
       crlf({"[MAPINFO]", "size=900 900", "[1_ITEM]", "pic=ok_ship.png", "drop=1", "obj1=8 8", "[2_ITEM]",
             "pic=gone.png", "drop=5", "obj1=100 800"}),
       "\"gone.png\" of its plants"},
      {"ship picture missing", crlf({"[MAPINFO]", "size=900 900", "[1_ITEM]", "pic=gone.png", "drop=1", "obj1=8 8"}),
       "\"gone.png\" of its ship"},
      {"ship picture there but not a picture",
       crlf({"[MAPINFO]", "size=900 900", "[1_ITEM]", "pic=bad.png", "drop=1", "obj1=8 8"}),
       "\"bad.png\" could not be loaded"},
      {"decoration picture there but not a picture",
       crlf({"[MAPINFO]", "size=900 900", "[1_ITEM]", "pic=ok_ship.png", "drop=1", "obj1=8 8", "[2_ITEM]",
             "pic=bad.png", "drop=20", "obj1=50 50"}),
       "\"bad.png\" could not be loaded"},
      {"ship off the map", crlf({"[MAPINFO]", "size=900 900", "[1_ITEM]", "pic=ok_ship.png", "drop=1", "obj1=2000 50"}),
       "its ship lies off the 900 x 900 map"},
      {"plants off the map",
       crlf({"[MAPINFO]", "size=900 900", "[1_ITEM]", "pic=ok_ship.png", "drop=1", "obj1=8 8", "[2_ITEM]",
             "pic=ok_plant.png", "drop=5", "obj1=100 800", "obj2=-300 800"}),
       "1 of its plants lie off the 900 x 900 map"},
  };
  for (const Case &c : cases) {
    resetGame(world);
    world.assets.pictureSize = okPictureSize;
    world.mapWidth = world.mapHeight = 0;  // the first level of a run
    writeLevel(1, c.text);
    writeFile("bad.png", "not a picture");
    static std::string s_caption, s_text;
    s_caption.clear();
    s_text.clear();
    world.assets.reportFault = [](const char *caption, const char *text) {
      s_caption = caption;
      s_text = text;
    };
    world.level = 1;
    startLevel(world, "map1.ini");
    world.assets.reportFault = nullptr;
    if (!c.fault) {
      EXPECT_EQ(world.gameState, GAME_READY) << c.what << ": " << world.levelFault;
      EXPECT_EQ(s_text, "") << c.what;
      continue;
    }
    EXPECT_EQ(world.gameState, GAME_FRONT) << c.what;
    EXPECT_NE(world.levelFault.find(c.fault), std::string::npos) << c.what << ": " << world.levelFault;
    EXPECT_EQ(s_caption, "Mirzan: Worms") << c.what;
    EXPECT_NE(s_text.find(m_folder + "/map1.ini"), std::string::npos) << c.what << ": " << s_text;
    EXPECT_NE(s_text.find(c.fault), std::string::npos) << c.what << ": " << s_text;
    EXPECT_TRUE(world.statics.empty() && world.worms.empty() && world.pictures.empty()) << c.what;
  }
  // What a level can be played without is shown, and the level is played.
  struct Warning {
    const char *what;
    std::string text;
    const char *warning;
  } warnings[] = {
      {"decoration picture missing",
       crlf({"[MAPINFO]", "start=50 50", "size=900 900", "[1_ITEM]", "pic=ok_ship.png", "drop=1", "obj1=800 800",
             "[2_ITEM]", "pic=gone.png", "drop=20", "obj1=300 300"}),
       "\"gone.png\" of item 2 is missing"},
      {"decoration off the map",
       crlf({"[MAPINFO]", "start=50 50", "size=900 900", "[1_ITEM]", "pic=ok_ship.png", "drop=1", "obj1=800 800",
             "[2_ITEM]", "pic=ok_rock.png", "drop=20", "obj1=300 5000", "obj2=300 300"}),
       "1 of its objects lie off the 900 x 900 map"},
      {"start off the map",
       crlf({"[MAPINFO]", "start=-500 50", "size=900 900", "[1_ITEM]", "pic=ok_ship.png", "drop=1", "obj1=800 800"}),
       "its start (-500, 50) lies off the 900 x 900 map"},
  };
  for (const Warning &c : warnings) {
    resetGame(world);
    world.assets.pictureSize = okPictureSize;
    writeLevel(1, c.text);
    static std::string s_text;
    s_text.clear();
    world.assets.reportFault = [](const char *, const char *text) { s_text = text; };
    world.level = 1;
    startLevel(world, "map1.ini");
    world.assets.reportFault = nullptr;
    EXPECT_EQ(world.gameState, GAME_READY) << c.what << ": " << world.levelFault;
    EXPECT_NE(world.levelWarnings.find(c.warning), std::string::npos) << c.what << ": " << world.levelWarnings;
    EXPECT_NE(s_text.find(m_folder + "/map1.ini"), std::string::npos) << c.what << ": " << s_text;
    EXPECT_NE(s_text.find(c.warning), std::string::npos) << c.what << ": " << s_text;
  }

  // A text beyond 1 MiB is no level anybody wrote.
  resetGame(world);
  writeLevel(1, "[MAPINFO]\r\nsize=900 900\r\n" + std::string(LevelFile::kMaxBytes, ';'));
  EXPECT_TRUE(loadLevel(world, "map1.ini"));
  EXPECT_EQ(world.levelFault, "it is larger than 1 MiB");
  EXPECT_TRUE(world.statics.empty());

  // An unreadable size keeps the size the map had.
  resetGame(world);
  world.mapWidth = 640;
  world.mapHeight = 480;
  writeLevel(1, crlf({"[MAPINFO]", "size=0 0"}));
  EXPECT_TRUE(loadLevel(world, "map1.ini"));
  EXPECT_EQ(world.mapWidth, 640);
  EXPECT_EQ(world.mapHeight, 480);
}

// The level index answers every lookup exactly as KIniFile does, on texts
// made to hit the substring rules: headers inside lines and inside other
// headers, keys at the end of longer keys, repeated sections and keys, LF
// and CR line ends, values at the end of the text.
TEST(LevelFileIndex, AnswersAsTheIniReader) {
  const char *const pieces[] = {"[", "]", "=",   "\r\n",  "\n",  "\r", "a",  "b",   "1",   "_",     "x",
                                "7", " ", "[a]", "[1_a]", "[b]", "a=", "b=", "xa=", "a1=", "[a]b=", "=7"};
  const char *const names[] = {"a", "b", "1_a", "a1", "xa", "", "[a", "a]", "ab", "b=", "a\r"};
  std::mt19937 random(2024);
  for (int round = 0; round < 3000; round++) {
    std::string text;
    int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; i++) text += pieces[random() % (sizeof(pieces) / sizeof(*pieces))];
    if (random() % 8 == 0 && !text.empty()) text[random() % text.size()] = '\0';
    KIniFile ini;
    ASSERT_TRUE(ini.loadFromMemory(text.data(), static_cast<int>(text.size())));
    LevelFile index;
    index.loadFromMemory(text.data(), text.size());
    for (const char *section : names)
      for (const char *key : names) {
        for (int size : {2, 4, 50}) {
          char a[64], b[64];
          bool foundIni = ini.getString(section, key, a, size);
          bool foundIndex = index.getString(section, key, b, size);
          ASSERT_EQ(foundIni, foundIndex) << "[" << section << "] " << key << " in \"" << text << "\"";
          ASSERT_STREQ(a, b) << "[" << section << "] " << key << " in \"" << text << "\"";
        }
        ASSERT_EQ(ini.getInt(section, key, -9), index.getInt(section, key, -9)) << section << " " << key;
      }
  }
  LevelFile empty;
  EXPECT_EQ(empty.getInt("a", "b", 5), 0);  // nothing loaded: 0, as KIniFile
  EXPECT_EQ(empty.load("/nonexistent/map1.ini"), LevelFile::NOT_FOUND);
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
