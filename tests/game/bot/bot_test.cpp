// The human-like bot on a small level of its own.
#include <unistd.h>

#include <string>

#include "HumanBot.h"
#include "game/GameFixture.h"

namespace {

const std::string kData = std::string(KENGINE_SOURCE_DIR) + "/game/data";

class BotTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    for (const char *picture : {"plant.png", "ship.png", "shrub.png", "back.png", "overlay.png", "flowico.png",
                                "shipico.png", "grenade.png", "greico.png"})
      ASSERT_EQ(symlink((kData + "/" + picture).c_str(), (m_folder + "/" + picture).c_str()), 0) << picture;
  }
};

// The way from the start to the plant runs past a shrub's corner, which
// holds the harvester when it drives straight on. A person sees it stopped
// and steers round; a bot that went on reckoning itself past the shrub
// planned from the wrong place and never got there. One worm at rest in
// the far corner, beyond hearing of everything.
TEST_F(BotTest, DrivesRoundTheCornerThatHoldsIt) {
  writeFile("map1.ini", crlf({"[MAPINFO]", "start=100 360", "size=1300 600", "grenade=0", "",         "[1_WORM]",
                              "count=1",   "pos=1290 590",  "size=1 1",      "",          "[1_ITEM]", "pic=plant.png",
                              "walk=0",    "drop=5",        "obj1=650 300",  "",          "[2_ITEM]", "pic=ship.png",
                              "walk=0",    "drop=1",        "obj1=950 300",  "",          "[3_ITEM]", "pic=shrub.png",
                              "walk=1",    "drop=2",        "obj1=228 351"}));
  bot::Attempt a = bot::playLevel(m_folder, 1, 1, 60 * 60);
  EXPECT_TRUE(a.won) << (a.timedOut ? "still playing after a minute" : "caught");
  // Some 900 px of driving: well under 20 s.
  EXPECT_LT(a.frames, 20 * 60);
}

}  // namespace
