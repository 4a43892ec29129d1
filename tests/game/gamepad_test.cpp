// The gamepad as the game takes it: a frame's stick, face button and Start
// become the events of the keys and the mouse for the screen in front: it
// drives in 8 directions, throws ahead of the harvester with a real hold,
// starts and pauses a level, chooses on the paused screen and in the
// front screen's menu.
#include "Gamepad.h"

#include "GameFixture.h"

namespace {

class GamepadTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    world.events = EVENTS_PLAY;
    world.clock = [this] { return m_now; };
  }
  void pad(float x, float y, bool fire = false, bool start = false) {
    PadState p;
    p.x = x;
    p.y = y;
    p.fire = fire;
    p.start = start;
    applyGamepad(world, p);
  }
  uint32_t m_now = 100000;
};

TEST_F(GamepadTest, TheStickDrivesInEightDirections) {
  struct Case {
    float x, y;
    float dirX, dirY;  // the keys' direction: the harvester moves against it
  } cases[] = {{1, 0, -1, 0},        {-1, 0, 1, 0},      {0, 1, 0, -1},        {0, -1, 0, 1}, {0.8f, 0.8f, -1, -1},
               {-0.7f, -0.9f, 1, 1}, {0.3f, 0.2f, 0, 0}, {0.6f, -0.2f, -1, 0}, {0, 0, 0, 0}};
  for (const Case &c : cases) {
    pad(c.x, c.y);
    // The next frame normalises the direction; its signs are the keys'.
    EXPECT_EQ(world.player.dirX > 0, c.dirX > 0) << c.x << "," << c.y;
    EXPECT_EQ(world.player.dirX < 0, c.dirX < 0) << c.x << "," << c.y;
    EXPECT_EQ(world.player.dirY > 0, c.dirY > 0) << c.x << "," << c.y;
    EXPECT_EQ(world.player.dirY < 0, c.dirY < 0) << c.x << "," << c.y;
  }
  // Driven, the harvester moves; the stick let go, it stops.
  world.player.x = world.player.y = 500;
  pad(1, 0);
  stepPlayFrame(world);
  EXPECT_GT(world.player.x, 504);
  pad(0, 0);
  float x = world.player.x;
  stepPlayFrame(world);
  EXPECT_EQ(world.player.x, x);
  // A level start lets go of the keys; a stick still leaning drives again.
  pad(1, 0);
  world.player.dirX = world.player.dirY = 0;
  pad(1, 0);
  EXPECT_EQ(world.player.dirX, -1);
}

TEST_F(GamepadTest, AHeldButtonThrowsAheadOfTheHarvester) {
  world.grenades = 2;
  world.player.x = world.player.y = 500;
  pad(0, 1);  // drive down: the throw goes that way
  pad(0, 0);
  updateCamera(world);
  pad(0, 0, true);
  EXPECT_EQ(world.pressTime, m_now);
  // Let go after half a second: nothing thrown, the grenade kept.
  m_now += 500;
  pad(0, 0, false);
  EXPECT_EQ(world.grenades, 2);
  EXPECT_TRUE(world.sounds.empty());
  // Held for more than a second: thrown ahead (to the right, where it drove
  // last), the farther the longer it was held, up to the longest hold the
  // strip shows.
  world.grenades = 4;
  pad(1, 0);
  pad(0, 0);
  updateCamera(world);
  const struct {
    uint32_t heldMs;
    float ahead;
  } holds[] = {{1001, 140.5f}, {1250, 260}, {1500, 380}, {4000, 380}};
  for (const auto &h : holds) {
    world.sounds.clear();
    pad(0, 0, true);
    m_now += h.heldMs;
    float aimX, aimY;
    padAimPoint(world, &aimX, &aimY);
    pad(0, 0, false);
    ASSERT_EQ(world.sounds.size(), 1u) << h.heldMs;
    EXPECT_NEAR(world.sounds[0].x, 500 + h.ahead, 1) << h.heldMs;
    EXPECT_NEAR(world.sounds[0].y, 500, 1) << h.heldMs;
    EXPECT_NEAR(aimX + world.cameraX, world.sounds[0].x, 1) << h.heldMs << ": the cross marks the spot";
    EXPECT_EQ(world.sounds[0].loudness, 50);
  }
  EXPECT_EQ(world.grenades, 0);
  // Ahead, but never off the open window: to the right near the map's right edge.
  world.player.x = 990;
  pad(1, 0);
  pad(0, 0);
  updateCamera(world);
  float x, y;
  padAimPoint(world, &x, &y);
  EXPECT_LE(x, playWindow().right);
  EXPECT_GT(x, world.player.x - world.cameraX);
}

TEST_F(GamepadTest, StartBeginsPausesAndGoesOn) {
  struct Step {
    bool fire, start;
    int state;  // after the step
  } steps[] = {
      {false, true, GAME_READY},   {false, false, GAME_PLAYING},  // Start let go on the ready screen: play
      {false, true, GAME_PLAYING}, {false, false, GAME_PAUSED},   // and in play: paused
      {false, true, GAME_PAUSED},  {false, false, GAME_PLAYING},  // and on
      {true, false, GAME_PLAYING}, {false, false, GAME_PLAYING},  // the button in play throws (none held)
  };
  world.gameState = GAME_READY;
  for (const Step &s : steps) {
    pad(0, 0, s.fire, s.start);
    EXPECT_EQ(world.gameState, s.state) << s.fire << s.start;
  }
  // The face button starts a level as a click does.
  world.gameState = GAME_READY;
  pad(0, 0, true);
  pad(0, 0, false);
  EXPECT_EQ(world.gameState, GAME_PLAYING);
  // Paused, the button takes the row the stick chose: on "Go on" it goes
  // on, on "Leave the level" it leaves; nothing is thrown either way.
  world.grenades = 3;
  const struct {
    float stickY;
    int state;
  } choices[] = {{0, GAME_PLAYING}, {1, GAME_FRONT}};
  for (const auto &c : choices) {
    world.gameState = GAME_PLAYING;
    pad(0, 0, false, true);
    pad(0, 0);
    ASSERT_EQ(world.gameState, GAME_PAUSED);
    pad(0, c.stickY);
    pad(0, 0);
    pad(0, 0, true);
    m_now += 1500;  // held long enough to throw, were it not paused
    pad(0, 0, false);
    EXPECT_EQ(world.gameState, c.state) << c.stickY;
  }
  EXPECT_EQ(world.grenades, 3);
  EXPECT_TRUE(world.sounds.empty());
}

TEST_F(GamepadTest, TheMenusTakeTheStickAndTheButtons) {
  world.events = EVENTS_FRONT;
  world.gameState = GAME_FRONT;
  world.menuRow = MENU_SPEED;
  // One step each time the stick leans anew, however long it leans.
  pad(0, 1);
  pad(0, 1);
  pad(0, 1);
  EXPECT_EQ(world.menuRow, MENU_MUSIC);
  pad(0, 0);
  pad(-1, 0);
  pad(-1, 0);
  EXPECT_EQ(world.musicVolume, 6);
  pad(0, 0);
  pad(0, 0, true);
  EXPECT_EQ(world.gameState, GAME_FRONT);  // on the button's release
  pad(0, 0, false);
  EXPECT_EQ(world.gameState, GAME_LEAVEFRONT);
  // The ending: Start leads back to the front screen.
  world.events = EVENTS_ENDING;
  world.gameState = GAME_ENDING;
  pad(0, 0, false, true);
  pad(0, 0, false, false);
  EXPECT_EQ(world.gameState, GAME_FRONT);
}

}  // namespace
