// The worms' rumble: silent beyond its range, growing as a worm closes in,
// heard on the worm's side of the harvester, louder for more worms.
#include "Rumble.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "GameFixture.h"

namespace {

// Places the player at (500, 500) in a reset world, so the tests can give worm positions as
// offsets from the harvester.
class Rumble : public ::testing::Test {
 protected:
  void SetUp() override {
    resetGame(world);
    world.player.x = 500;
    world.player.y = 500;
  }
  // Replaces all worms before asking for the cue, so calls within one test don't add up. Negative
  // x is left and negative y is above.
  RumbleCue with(const std::vector<std::pair<float, float>> &offsets) {
    world.worms.clear();
    for (const auto &o : offsets) {
      pMoveable w;
      w.x = world.player.x + o.first;
      w.y = world.player.y + o.second;
      world.worms.push_back(w);
    }
    return rumbleFor(world);
  }
  World world;
};

TEST_F(Rumble, SilentWithoutAWormInRange) {
  EXPECT_EQ(with({}).volume, 0.0f);
  // One worm lies just past the range on each axis. The first is to the right, yet the pan must
  // stay 0 as well.
  RumbleCue far = with({{RUMBLE_RANGE + 1.0f, 0}, {0, -RUMBLE_RANGE - 50.0f}});
  EXPECT_EQ(far.volume, 0.0f);
  EXPECT_EQ(far.pan, 0.0f);
}

TEST_F(Rumble, GrowsAsAWormClosesIn) {
  float before = 0;
  for (float d = RUMBLE_RANGE - 10.0f; d > RUMBLE_FULL; d -= 10) {
    // The factors 0.6 and 0.8 keep the straight-line distance at d: for d = 100 the offset is
    // (-60, 80).
    float volume = with({{-d * 0.6f, d * 0.8f}}).volume;
    // Strictly greater from a start of 0, so even the farthest step must already be audible.
    EXPECT_GT(volume, before) << "at " << d;
    before = volume;
  }
  EXPECT_EQ(with({{0, RUMBLE_FULL - 1.0f}}).volume, 1.0f);
  EXPECT_EQ(with({{0, 0}}).volume, 1.0f);  // on top of the harvester
}

TEST_F(Rumble, ComesFromTheWormsSide) {
  const struct {
    const char *what;
    std::vector<std::pair<float, float>> worms;
    float low, high;  // the pan's range
  } cases[] = {
      {"right", {{200, 0}}, 0.8f, 0.86f},
      {"left", {{-200, 0}}, -0.86f, -0.8f},
      {"above", {{0, -200}}, -0.01f, 0.01f},
      {"below", {{0, 150}}, -0.01f, 0.01f},
      {"up and to the right", {{150, -150}}, 0.5f, 0.7f},
      {"one each side at the same distance", {{-250, 0}, {250, 0}}, -0.01f, 0.01f},
      {"a near one on the left outweighs a far one on the right", {{-100, 0}, {350, 0}}, -0.86f, -0.3f},
  };
  for (const auto &c : cases) {
    RumbleCue cue = with(c.worms);
    EXPECT_GT(cue.volume, 0.0f) << c.what;
    EXPECT_GE(cue.pan, c.low) << c.what;
    EXPECT_LE(cue.pan, c.high) << c.what;
  }
}

TEST_F(Rumble, MoreWormsSoundLouderUpToFull) {
  float one = with({{300, 0}}).volume;
  // All three stand 300 away, so only their number can raise the volume.
  float three = with({{300, 0}, {0, 300}, {-300, 0}}).volume;
  EXPECT_GT(three, one);
  EXPECT_LE(with({{10, 0}, {0, 10}, {-10, 0}, {0, -10}}).volume, 1.0f);
}

}  // namespace
