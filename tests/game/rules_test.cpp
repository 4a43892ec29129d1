// The play rules: frame step, speed label, vectors, sprite sheets, player,
// worms, noises, grenades and camera, run without a window.
#include <cmath>
#include <random>

#include "GameFixture.h"
#include "KSysTools.h"

TEST(FrameStep, PracticallyConstantPerPass) {
  struct Case {
    uint32_t previous, now, expected;
  } cases[] = {
      {1000, 1001, 42949},                           // one millisecond later
      {1000, 1000 + 67296, 42949},                   // the longest pass that still gives the full step
      {1000, 1000 + 67297, 42948}, {1000, 1000, 0},  // the same millisecond
      {0xFFFFFFF0u, 5, 42949},                       // across the clock's wrap
  };
  for (const Case &c : cases) EXPECT_EQ(computeFrameStep(c.previous, c.now), c.expected) << c.now - c.previous;
}

TEST(SpeedLabel, LeftAndRightPresses) {
  World world;
  resetGame(world);
  KWindowEvent left = {}, right = {};
  left.type = right.type = K_EVENT_KEYUP;
  left.key = K_KEY_LEFT;
  right.key = K_KEY_RIGHT;

  frontScreenEvents(world, &left);
  EXPECT_EQ(speedLabel(world), "<-- 094% -->");  // the stored speed is just below 0.95
  for (int i = 1; i < 10; i++) frontScreenEvents(world, &left);
  EXPECT_EQ(speedLabel(world), "<-- 050% -->");
  frontScreenEvents(world, &left);
  EXPECT_EQ(world.speed, 0.5f);

  // Going up, the float steps fall just short: the twentieth press shows 199
  // (1.999999), the next one reaches the cap of 200.
  world.speed = 1.0f;
  for (int i = 0; i < 19; i++) frontScreenEvents(world, &right);
  EXPECT_EQ(speedLabel(world), "<-- 194% -->");
  frontScreenEvents(world, &right);
  EXPECT_EQ(speedLabel(world), "<-- 199% -->");
  frontScreenEvents(world, &right);
  EXPECT_EQ(speedLabel(world), "<-- 200% -->");
  EXPECT_EQ(world.speed, 2.0f);
  frontScreenEvents(world, &right);
  EXPECT_EQ(world.speed, 2.0f);

  // Key downs and other keys change nothing; Return leaves the front screen.
  KWindowEvent down = left;
  down.type = K_EVENT_KEYDOWN;
  frontScreenEvents(world, &down);
  KWindowEvent other = left;
  other.key = K_KEY_A;
  frontScreenEvents(world, &other);
  EXPECT_EQ(world.speed, 2.0f);
  world.gameState = GAME_FRONT;
  KWindowEvent ret = left;
  ret.key = K_KEY_RETURN;
  frontScreenEvents(world, &ret);
  EXPECT_EQ(world.gameState, GAME_LEAVEFRONT);
}

TEST(Vectors, LengthAndNormalize) {
  EXPECT_EQ(vecLength(0, 0), 0.0f);
  EXPECT_FLOAT_EQ(vecLength(3, 4), 5.0f);
  float x = 3, y = 4;
  vecNormalize(x, y, 10);
  EXPECT_FLOAT_EQ(x, 6);
  EXPECT_FLOAT_EQ(y, 8);
  float zx = 0, zy = 0;
  vecNormalize(zx, zy, 1);
  EXPECT_EQ(zx, 0);
  EXPECT_EQ(zy, 0);
  float tx = 5e-8f, ty = 0;  // shorter than 1e-7: unchanged
  vecNormalize(tx, ty, 1);
  EXPECT_EQ(tx, 5e-8f);
}

TEST(SpriteSheet, WrapsAndKeepsFrame) {
  SpriteAnim sheet;
  sheet.frameCount = 6;  // a 384-pixel sheet of 64-pixel frames
  sheet.frame = 5;
  sheet.update(1);
  EXPECT_FLOAT_EQ(sheet.frame, 0);
  sheet.frame = 2.5f;
  sheet.setRow(3, 0);  // a frame of 0 keeps the current frame
  EXPECT_EQ(sheet.row, 3);
  EXPECT_FLOAT_EQ(sheet.frame, 2.5f);
  sheet.setRow(1, 4);
  EXPECT_FLOAT_EQ(sheet.frame, 4);

  // The wrap can leave the frame just below 0: column 0 is drawn, never the
  // column left of the sheet (the sprite would blink out for a frame).
  sheet.frameWidth = sheet.frameHeight = 64;
  sheet.row = 2;
  struct Case {
    float frame, left, right;
  } cases[] = {{-0.1f, 0, 64}, {-0.0001f, 0, 64}, {0, 0, 64}, {0.99f, 0, 64}, {5.85f, 320, 384}};
  for (const Case &c : cases) {
    sheet.frame = c.frame;
    float x1, y1, x2, y2;
    sheet.sourceRect(&x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, c.left) << c.frame;
    EXPECT_EQ(x2, c.right) << c.frame;
    EXPECT_EQ(y1, 128);
    EXPECT_EQ(y2, 192);
  }
  // Frames that the wrap really produces: every frame drawn lies on the sheet.
  sheet.frame = 0;
  for (int i = 0; i < 100000; i++) {
    sheet.update(0.1301f * (1 + i % 3));
    float x1, y1, x2, y2;
    sheet.sourceRect(&x1, &y1, &x2, &y2);
    ASSERT_GE(x1, 0) << sheet.frame;
    ASSERT_LE(x2, 384) << sheet.frame;
  }

  SpriteAnim empty;  // no picture: never advances, draws nothing
  empty.update(3.5f);
  EXPECT_EQ(empty.frame, 0);
  empty.draw(10, 10);
  EXPECT_FALSE(empty.load(64, 64, "runner.png", GameAssets()));  // no picture maker
  EXPECT_TRUE(empty.isEmpty());
}

class PlayerTest : public GameTest {};

TEST_F(PlayerTest, MovesAgainstTheKeyDirectionAndStaysInTheMap) {
  world.player.x = 500;
  world.player.y = 500;
  send(event(K_EVENT_KEYDOWN, K_KEY_D));  // D moves right
  stepPlayFrame(world);
  EXPECT_NEAR(world.player.x, 504.2949, 1e-3);
  EXPECT_EQ(world.player.y, 500);

  // At the right edge a candidate of 1003.5 becomes exactly the map width.
  world.player.x = 999.2051f;
  stepPlayFrame(world);
  EXPECT_EQ(world.player.x, 1000.0f);
  stepPlayFrame(world);
  EXPECT_EQ(world.player.x, 1000.0f);

  // Pressing A while D is held, then releasing D, keeps moving left.
  send(event(K_EVENT_KEYDOWN, K_KEY_A));
  send(event(K_EVENT_KEYUP, K_KEY_D));
  EXPECT_EQ(world.player.dirX, 1);
  send(event(K_EVENT_KEYUP, K_KEY_A));
  EXPECT_EQ(world.player.dirX, 0);
}

TEST_F(PlayerTest, ArrowsDriveAsWASD) {
  struct Case {
    int arrow, letter;
    float dirX, dirY;
  } cases[] = {{K_KEY_LEFT, K_KEY_A, 1, 0},
               {K_KEY_RIGHT, K_KEY_D, -1, 0},
               {K_KEY_UP, K_KEY_W, 0, 1},
               {K_KEY_DOWN, K_KEY_S, 0, -1}};
  for (const Case &c : cases) {
    for (int key : {c.arrow, c.letter}) {
      world.player = pPlayer();
      send(event(K_EVENT_KEYDOWN, key));
      EXPECT_EQ(world.player.dirX, c.dirX) << key;
      EXPECT_EQ(world.player.dirY, c.dirY) << key;
      send(event(K_EVENT_KEYUP, key));
      EXPECT_EQ(world.player.dirX, 0) << key;
      EXPECT_EQ(world.player.dirY, 0) << key;
    }
  }
  // An arrow and its letter are one direction: either one released stops it.
  send(event(K_EVENT_KEYDOWN, K_KEY_A));
  send(event(K_EVENT_KEYUP, K_KEY_LEFT));
  EXPECT_EQ(world.player.dirX, 0);
}

TEST_F(PlayerTest, LeavesTheTopLeftCorner) {
  // Driven into the corner, the player can still leave it.
  world.player.x = 0;
  world.player.y = 0;
  world.player.dirX = -1;  // moving right
  stepPlayFrame(world);
  EXPECT_GT(world.player.x, 4.0f);
}

TEST_F(PlayerTest, DiagonalIsNormalisedAndSpeedScales) {
  world.player.x = world.player.y = 500;
  send(event(K_EVENT_KEYDOWN, K_KEY_S));
  send(event(K_EVENT_KEYDOWN, K_KEY_D));
  stepPlayFrame(world);
  EXPECT_NEAR(world.player.dirX, -0.70710678, 1e-6);
  EXPECT_NEAR(world.player.x, 500 + 4.2949 * 0.70710678, 1e-3);
  world.speed = 2.0f;
  world.player.dirY = 0;
  float x0 = world.player.x;
  stepPlayFrame(world);
  EXPECT_NEAR(world.player.x - x0, 8.5898, 1e-3);
}

TEST_F(PlayerTest, ContactsAtSixTenthsOfTheSize) {
  // A blocking rock 100 x 100 at (600, 500) is touched when the candidate lies within 60 on both axes.
  world.statics.push_back(object(600, 500, 100, 100, DROP_SCENERY, false));
  world.frameStep = 0;  // the candidate is the current position
  struct Case {
    float x, y;
    bool touched;
  } cases[] = {{540.1f, 500, true},  {539.9f, 500, false},   {600, 440.1f, true},
               {600, 439.9f, false}, {659.9f, 559.9f, true}, {660.1f, 500, false}};
  for (const Case &c : cases) {
    world.sounds.clear();
    world.player.x = c.x;
    world.player.y = c.y;
    stepPlayFrame(world);
    // A refused move leaves no footstep; a free one does.
    EXPECT_EQ(world.sounds.empty(), c.touched) << c.x << "," << c.y;
  }
}

TEST_F(PlayerTest, FootstepsEveryFrameOffHardGround) {
  world.player.x = world.player.y = 300;
  for (int i = 0; i < 3; i++) stepPlayFrame(world);  // standing still still makes noise
  ASSERT_EQ(world.sounds.size(), 3u);
  EXPECT_EQ(world.sounds[0].frame, 999);
  EXPECT_EQ(world.sounds[0].loudness, 1.0f);
  EXPECT_NEAR(world.sounds[0].life, 0.5 - 2 * 42949 / 990000.0, 1e-6);

  // On a walkable plate: no footsteps.
  world.sounds.clear();
  world.statics.push_back(object(300, 300, 100, 100, DROP_SCENERY, true));
  stepPlayFrame(world);
  EXPECT_TRUE(world.sounds.empty());

  // A frame step of 0: nothing moves and nothing ages.
  world.statics.clear();
  world.frameStep = 0;
  world.player.dirX = -1;
  stepPlayFrame(world);
  EXPECT_EQ(world.player.x, 300);
  ASSERT_EQ(world.sounds.size(), 1u);
  EXPECT_EQ(world.sounds[0].life, 0.5f);
}

TEST_F(PlayerTest, HarvestingPickupsAndTheShip) {
  world.player.x = world.player.y = 500;
  world.plantsLeft = 2;
  // A non-walkable plant under the player: harvested, and it refuses the move.
  world.statics.push_back(object(500, 500, 40, 40, DROP_SHIP, true));
  world.statics.push_back(object(502, 500, 40, 40, DROP_PLANT, false));
  world.statics.push_back(object(498, 500, 32, 32, DROP_GRENADE, true));
  world.statics.push_back(object(900, 900, 40, 40, DROP_PLANT, true));
  world.player.dirX = -1;
  EXPECT_FALSE(isObjectShown(world, world.statics[0]));  // the ship is hidden while plants are left
  stepPlayFrame(world);
  EXPECT_EQ(world.plantsLeft, 1);
  EXPECT_EQ(world.grenades, 1);
  EXPECT_EQ(world.statics.size(), 2u);
  EXPECT_EQ(world.player.x, 500);  // the plant refused the move
  EXPECT_EQ(world.gameState, GAME_PLAYING);
  stepPlayFrame(world);  // nothing blocks any more
  EXPECT_GT(world.player.x, 500);

  // The last plant: the ship shows and ends the level at first contact.
  world.statics.pop_back();
  world.plantsLeft = 0;
  EXPECT_TRUE(isObjectShown(world, world.statics[0]));
  world.worms.push_back(worm(100, 100, 1, 0));
  world.player.x = 500;
  stepPlayFrame(world);
  EXPECT_EQ(world.gameState, GAME_LEVELDONE);
  EXPECT_EQ(world.player.x, 500);    // no move
  EXPECT_EQ(world.worms[0].x, 100);  // and no worm move in that frame
}

TEST_F(PlayerTest, UnloadedPicturesAreNeverTouched) {
  world.player.x = world.player.y = 500;
  world.statics.push_back(object(500, 500, 0, 0, DROP_PLANT, false));
  world.plantsLeft = 1;
  stepPlayFrame(world);
  EXPECT_EQ(world.plantsLeft, 1);
  EXPECT_EQ(world.statics.size(), 1u);
}

class WormTest : public GameTest {};

TEST_F(WormTest, LonelyWormNeverStarts) {
  world.player.x = world.player.y = 900;
  world.statics.push_back(object(900, 900, 100, 100, DROP_SCENERY, true));  // quiet player
  world.worms.push_back(worm(100, 100));
  for (int i = 0; i < 20; i++) stepPlayFrame(world);
  EXPECT_EQ(world.worms[0].x, 100);
  EXPECT_EQ(world.worms[0].y, 100);
}

TEST_F(WormTest, LoudNoiseRuleOlderGrenadeWins) {
  world.worms.push_back(worm(500, 500));
  world.sounds.push_back(noise(500, 250, 50));  // older, farther
  world.sounds.push_back(noise(600, 500, 50));  // newer, nearer
  world.sounds.push_back(noise(400, 500, 1));
  pVec n = wormNoisePull(world, 0);
  EXPECT_EQ(n.x, 0);
  EXPECT_EQ(n.y, -250);

  // Quiet noises only: the average of those within 300.
  world.sounds.clear();
  world.sounds.push_back(noise(600, 500, 1));
  world.sounds.push_back(noise(500, 600, 1));
  world.sounds.push_back(noise(900, 900, 1));  // out of range
  n = wormNoisePull(world, 0);
  EXPECT_FLOAT_EQ(n.x, 50);
  EXPECT_FLOAT_EQ(n.y, 50);
}

TEST_F(WormTest, SeparationOutweighsNoise) {
  // Two worms 40 apart, a noise straight ahead of the first: it still turns away from the other.
  world.worms.push_back(worm(500, 500));
  world.worms.push_back(worm(540, 500));
  world.sounds.push_back(noise(500, 300 + 50, 50, 10, 0));
  world.player.x = world.player.y = 100;
  world.statics.push_back(object(100, 100, 50, 50, DROP_SCENERY, true));
  updateNoisesAndWorms(world);
  // v = normalize(1000 * (-1, 0) + 100 * (0, -1)); heading = normalize(v * 0.14316)
  EXPECT_NEAR(world.worms[0].headingX, -0.995037, 1e-4);
  EXPECT_NEAR(world.worms[0].headingY, -0.0995037, 1e-4);

  // Group terms alone weigh 0.00001 but still set a lone pair moving.
  world.worms.clear();
  world.sounds.clear();
  world.worms.push_back(worm(500, 500));
  world.worms.push_back(worm(700, 500));
  updateNoisesAndWorms(world);
  EXPECT_NEAR(world.worms[0].headingX, 1, 1e-6);
  EXPECT_NEAR(world.worms[1].headingX, -1, 1e-6);
}

TEST_F(WormTest, AvoidsAndIsBlockedByScenery) {
  world.worms.push_back(worm(500, 500, 1, 0));
  // Rock right ahead: the move would end inside 0.6 x its size.
  world.statics.push_back(object(560, 500, 100, 100, DROP_SCENERY, false));
  pVec s = wormSeparation(world, 0);
  EXPECT_NEAR(s.x, -0.242536, 1e-5);  // (-0.2, +0.8) scaled to 1: dy is 0, not above 0
  EXPECT_NEAR(s.y, 0.970143, 1e-5);
  world.player.x = world.player.y = 50;
  updatePlayerAndWorms(world);
  EXPECT_EQ(world.worms[0].x, 500);  // refused

  // A negative drop blocks without steering; plants never block.
  world.statics[0].drop = -1;
  s = wormSeparation(world, 0);
  EXPECT_EQ(s.x, 0);
  updatePlayerAndWorms(world);
  EXPECT_EQ(world.worms[0].x, 500);
  world.statics[0].drop = DROP_PLANT;
  updatePlayerAndWorms(world);
  EXPECT_NEAR(world.worms[0].x, 504.7721, 1e-3);
}

TEST_F(WormTest, CatchesWithinTwentyFive) {
  struct Case {
    float offset;
    bool caught;
  } cases[] = {{24.9f, true}, {25.0f, false}};
  for (const Case &c : cases) {
    resetGame(world);
    world.player.x = world.player.y = 500;
    // Quiet ground that does not stop worms.
    world.statics.push_back(object(500, 500, 100, 100, 2, true));
    // A worm with no heading ends its move where it stands: c.offset left of and above the player.
    world.worms.push_back(worm(500 - c.offset, 500 - c.offset));
    updatePlayerAndWorms(world);
    EXPECT_EQ(world.gameState, c.caught ? GAME_EATEN : GAME_PLAYING) << c.offset;
  }
  // A refused worm does not catch.
  resetGame(world);
  world.player.x = world.player.y = 500;
  world.statics.push_back(object(500, 500, 100, 100, DROP_SCENERY, true));
  world.worms.push_back(worm(490, 490));
  updatePlayerAndWorms(world);
  EXPECT_EQ(world.gameState, GAME_PLAYING);
}

TEST_F(WormTest, NoisesAge) {
  world.player.x = world.player.y = 500;
  world.statics.push_back(object(500, 500, 100, 100, DROP_SCENERY, true));
  world.sounds.push_back(noise(100, 100, 1, 0.5f));
  world.sounds.push_back(noise(100, 100, 50, 10.0f, 0));
  int footstepFrames = 0;
  for (int frame = 1; frame <= 240 && !world.sounds.empty(); frame++) {
    stepPlayFrame(world);
    if (!world.sounds.empty() && world.sounds[0].loudness == 1.0f) footstepFrames = frame;
  }
  EXPECT_EQ(footstepFrames, 12);  // removed in the 13th frame
  EXPECT_TRUE(world.sounds.empty());
  // The explosion climbs to frame 5 and stays there.
  world.sounds.push_back(noise(100, 100, 50, 10.0f, 0));
  for (int i = 0; i < 13; i++) stepPlayFrame(world);
  EXPECT_FLOAT_EQ(world.sounds[0].frame, 5.0f);
  EXPECT_NEAR(world.sounds[0].life, 10.0 - 13 * (42949 / 990000.0), 1e-4);
}

TEST_F(WormTest, GrenadeLifeIs231Frames) {
  world.player.x = world.player.y = 500;
  world.statics.push_back(object(500, 500, 100, 100, DROP_SCENERY, true));
  world.sounds.push_back(noise(100, 100, 50, 10.0f, 0));
  int frames = 0;
  while (!world.sounds.empty() && frames < 1000) {
    stepPlayFrame(world);
    frames++;
  }
  EXPECT_EQ(frames, 232);  // steers worms for 231 frames, removed in the next
}

class GrenadeTest : public GameTest {};

TEST_F(GrenadeTest, HoldTimeDecidesTheThrow) {
  struct Case {
    float speed;
    uint32_t held;
    bool thrown;
  } cases[] = {{1.0f, 999, false}, {1.0f, 1001, true},  {2.0f, 499, false},
               {2.0f, 501, true},  {0.5f, 1999, false}, {0.5f, 2001, true}};
  for (const Case &c : cases) {
    resetGame(world);
    world.speed = c.speed;
    world.grenades = 2;
    world.cameraX = 100;
    world.cameraY = -5;
    world.pressTime = KSysTools::getTimeMs() - c.held;
    send(event(K_EVENT_MOUSEUP, 100, 1, 300, 200));
    EXPECT_EQ(world.pressTime, 0u);
    EXPECT_EQ(world.grenades, c.thrown ? 1 : 2) << c.speed << " " << c.held;
    ASSERT_EQ(world.sounds.size(), c.thrown ? 1u : 0u);
    if (c.thrown) {
      EXPECT_EQ(world.sounds[0].x, 400);
      EXPECT_EQ(world.sounds[0].y, 195);
      EXPECT_EQ(world.sounds[0].loudness, 50);
      EXPECT_EQ(world.sounds[0].life, 10);
      EXPECT_EQ(world.sounds[0].frame, 0);
    }
  }
}

TEST_F(GrenadeTest, PressReleaseAndReadyClick) {
  // Without grenades a release still clears the press time.
  send(event(K_EVENT_MOUSEDOWN, 100, 1));
  EXPECT_NE(world.pressTime, 0u);
  send(event(K_EVENT_MOUSEUP, 100, 1));
  EXPECT_EQ(world.pressTime, 0u);
  EXPECT_TRUE(world.sounds.empty());

  // The click that ends the ready state never throws and keeps its press time.
  world.gameState = GAME_READY;
  world.grenades = 1;
  world.pressTime = KSysTools::getTimeMs() - 5000;
  uint32_t pressed = world.pressTime;
  send(event(K_EVENT_MOUSEUP, 100, 1));
  EXPECT_EQ(world.gameState, GAME_PLAYING);
  EXPECT_EQ(world.pressTime, pressed);
  EXPECT_EQ(world.grenades, 1);

  // Right and middle releases do nothing while playing; Escape returns to the front screen.
  send(event(K_EVENT_MOUSEUP, 100, 2));
  EXPECT_EQ(world.pressTime, pressed);
  send(event(K_EVENT_KEYUP, K_KEY_ESCAPE));
  EXPECT_EQ(world.gameState, GAME_FRONT);
}

TEST_F(GrenadeTest, DoubleClickIsAPress) {
  // Two quick clicks: the second press arrives as a double click. It starts a
  // hold like any press, so a quick release throws nothing.
  world.grenades = 1;
  send(event(K_EVENT_MOUSEDOWN, 100, 1));
  send(event(K_EVENT_MOUSEUP, 100, 1));
  send(event(K_EVENT_DOUBLECLICK, 100, 1));
  EXPECT_NE(world.pressTime, 0u);
  EXPECT_LT(KSysTools::getTimeMs() - world.pressTime, 1000u);
  send(event(K_EVENT_MOUSEUP, 100, 1));
  EXPECT_EQ(world.grenades, 1);
  EXPECT_TRUE(world.sounds.empty());
  // A right double click is no press of the left button.
  send(event(K_EVENT_DOUBLECLICK, 100, 2));
  EXPECT_EQ(world.pressTime, 0u);
}

TEST_F(GrenadeTest, PauseFreezesAndKeepsNothingThrown) {
  struct Step {
    int type, key, button;
    int state;  // after the event
  } steps[] = {
      {K_EVENT_KEYUP, K_KEY_P, 0, GAME_PAUSED},
      {K_EVENT_MOUSEDOWN, 100, 1, GAME_PAUSED},
      {K_EVENT_MOUSEUP, 100, 1, GAME_PAUSED},
      {K_EVENT_KEYUP, K_KEY_P, 0, GAME_PLAYING},
      // Paused, up and down choose between going on and leaving; Return takes it.
      {K_EVENT_KEYUP, K_KEY_P, 0, GAME_PAUSED},
      {K_EVENT_KEYDOWN, K_KEY_DOWN, 0, GAME_PAUSED},
      {K_EVENT_KEYDOWN, K_KEY_UP, 0, GAME_PAUSED},
      {K_EVENT_KEYUP, K_KEY_RETURN, 0, GAME_PLAYING},
      // A pause starts on "Go on", whatever was chosen the time before.
      {K_EVENT_KEYUP, K_KEY_P, 0, GAME_PAUSED},
      {K_EVENT_KEYDOWN, K_KEY_S, 0, GAME_PAUSED},
      {K_EVENT_KEYUP, K_KEY_P, 0, GAME_PLAYING},
      {K_EVENT_KEYUP, K_KEY_P, 0, GAME_PAUSED},
      {K_EVENT_KEYUP, K_KEY_RETURN, 0, GAME_PLAYING},
      {K_EVENT_KEYUP, K_KEY_RETURN, 0, GAME_PLAYING},
      {K_EVENT_KEYUP, K_KEY_P, 0, GAME_PAUSED},
      {K_EVENT_KEYUP, K_KEY_ESCAPE, 0, GAME_FRONT},
      {K_EVENT_KEYUP, K_KEY_P, 0, GAME_FRONT},
  };
  world.grenades = 3;
  for (const Step &step : steps) {
    if (step.type == K_EVENT_MOUSEDOWN) {
      send(event(step.type, step.key, step.button));
      world.pressTime -= 5000;  // held long enough to throw, were it not paused
      continue;
    }
    send(event(step.type, step.key, step.button));
    EXPECT_EQ(world.gameState, step.state);
  }
  EXPECT_EQ(world.grenades, 3);
  EXPECT_TRUE(world.sounds.empty());
  // A paused level does not move.
  world.gameState = GAME_PAUSED;
  world.player.x = world.player.y = 500;
  world.player.dirX = 1;
  world.worms.push_back(worm(600, 500, -1, 0));
  stepPlayFrame(world);
  EXPECT_EQ(world.player.x, 500);
  EXPECT_EQ(world.worms[0].x, 600);
}

TEST_F(GrenadeTest, MuteAndTheFrontScreensMenu) {
  world.muted = false;
  world.settingsChanged = false;
  send(event(K_EVENT_KEYUP, K_KEY_M));
  EXPECT_TRUE(world.muted);
  EXPECT_TRUE(world.settingsChanged);
  KWindowEvent m = event(K_EVENT_KEYUP, K_KEY_M);
  frontScreenEvents(world, &m);
  EXPECT_FALSE(world.muted);

  // Up and Down choose a row (round the ends), Left and Right set its value:
  // the level among those reached (practice offers them all), the speed,
  // the volumes within 0..10.
  auto press = [&](int key, int times) {
    KWindowEvent e = event(K_EVENT_KEYUP, key);
    for (int i = 0; i < times; i++) frontScreenEvents(world, &e);
  };
  EXPECT_EQ(world.menuRow, MENU_SPEED);
  press(K_KEY_UP, 1);
  EXPECT_EQ(world.menuRow, MENU_LEVEL);
  press(K_KEY_UP, 1);
  EXPECT_EQ(world.menuRow, MENU_EFFECTS);
  press(K_KEY_DOWN, 1);
  EXPECT_EQ(world.menuRow, MENU_LEVEL);
  world.levelReached = 3;
  world.practiceMode = false;
  world.level = 1;
  press(K_KEY_RIGHT, 5);
  EXPECT_EQ(world.level, 3);
  press(K_KEY_LEFT, 5);
  EXPECT_EQ(world.level, 1);
  world.practiceMode = true;
  press(K_KEY_RIGHT, 20);
  EXPECT_EQ(world.level, 10);
  EXPECT_EQ(world.speed, 1.0f);
  struct Case {
    int row;
    int32_t World::*volume;
  } volumes[] = {{MENU_MUSIC, &World::musicVolume}, {MENU_EFFECTS, &World::effectsVolume}};
  for (const Case &c : volumes) {
    world.menuRow = c.row;
    world.settingsChanged = false;
    world.*c.volume = 5;
    press(K_KEY_LEFT, 2);
    EXPECT_EQ(world.*c.volume, 3);
    EXPECT_TRUE(world.settingsChanged);
    press(K_KEY_LEFT, 9);
    EXPECT_EQ(world.*c.volume, 0);
    press(K_KEY_RIGHT, 14);
    EXPECT_EQ(world.*c.volume, MAX_VOLUME);
  }
  EXPECT_EQ(world.level, 10);
  EXPECT_EQ(world.speed, 1.0f);
}

// A level's time counts the frames played (not the ready or paused ones);
// clearing it keeps the time, and the level's best when it is better, except
// in practice.
TEST_F(GameTest, TheRecordOfPlay) {
  writeFile("map2.ini",
            crlf({"[MAPINFO]", "start=100 100", "size=900 900", "[1_ITEM]", "pic=ship.png", "drop=1", "obj1=300 100"}));
  world.assets.pictureSize = [](const char *, float *w, float *h) {
    *w = *h = 40;
    return true;
  };
  world.level = 2;
  struct Run {
    bool practice;
  } runs[] = {{false}, {false}, {true}};
  uint32_t firstTime = 0;
  for (const Run &run : runs) {
    startLevel(world, "map2.ini");
    ASSERT_EQ(world.gameState, GAME_READY) << world.levelFault;
    EXPECT_EQ(world.levelFrames, 0u);
    world.practiceMode = run.practice;
    stepPlayFrame(world);  // not playing yet: no time
    world.gameState = GAME_PAUSED;
    stepPlayFrame(world);
    EXPECT_EQ(world.levelFrames, 0u);
    world.gameState = GAME_PLAYING;
    world.player.dirX = -1;  // right, to the ship
    int frames = 0;
    while (world.gameState == GAME_PLAYING && frames < 1000) {
      stepPlayFrame(world);
      frames++;
    }
    ASSERT_EQ(world.gameState, GAME_LEVELDONE);
    EXPECT_EQ(world.clearedFrames, static_cast<uint32_t>(frames));
    if (firstTime == 0) {
      firstTime = world.clearedFrames;
      EXPECT_TRUE(world.newBest);
      EXPECT_EQ(world.bestFrames[2], firstTime);
      EXPECT_TRUE(world.settingsChanged);
    } else {
      EXPECT_FALSE(world.newBest);  // the same time is no better
    }
    EXPECT_EQ(world.bestFrames[2], firstTime);
    clearWorld(world);
  }
  // A faster run is a new best; in practice it is shown but not kept.
  for (bool practice : {true, false}) {
    world.practiceMode = practice;
    world.settingsChanged = false;
    world.levelFrames = firstTime - 5;
    recordClearTime(world);
    EXPECT_TRUE(world.newBest);
    EXPECT_EQ(world.bestFrames[2], practice ? firstTime : firstTime - 5);
    EXPECT_EQ(world.settingsChanged, !practice);
  }
}

TEST(RecordOfPlay, TimesReadAsMinutesSecondsAndTenths) {
  struct Case {
    uint32_t frames;
    const char *text;
  } cases[] = {{0, "0:00.0"},
               {2, "0:00.0"},
               {3, "0:00.1"},
               {60, "0:01.0"},
               {3596, "0:59.9"},
               {3597, "1:00.0"},
               {36000 + 60 * 5 + 33, "10:05.6"}};
  for (const Case &c : cases) EXPECT_EQ(formatTime(c.frames), c.text) << c.frames;
}

// The open window between the HUD's bars (8..792 x 36..564) is centred on
// the harvester: it sees as far left as right and as far up as down, until
// a map edge reaches the window's edge; a map smaller than the window sits
// in its middle.
TEST(Camera, CentresTheOpenWindowOnTheHarvester) {
  World world;
  resetGame(world);
  struct Case {
    int mapW, mapH;
    float px, py, cx, cy;
  } cases[] = {
      {2000, 2000, 1000, 800, 600, 500},     // in the middle: the harvester at (400, 300)
      {700, 500, 350, 250, -50, -50},        // a small map in the window's middle
      {2000, 2000, 10, 10, -8, -36},         // the map's corner at the window's corner
      {2000, 2000, 2000, 2000, 1208, 1436},  // and the far corner at the far corner
      {3000, 2300, 1500, 40, 1100, -36},
  };
  for (const Case &c : cases) {
    world.mapWidth = c.mapW;
    world.mapHeight = c.mapH;
    world.player.x = c.px;
    world.player.y = c.py;
    updateCamera(world);
    EXPECT_EQ(world.cameraX, c.cx) << c.mapW << " " << c.px;
    EXPECT_EQ(world.cameraY, c.cy) << c.mapH << " " << c.py;
  }
  // Every point of a map is seen in the window from some place of the harvester.
  const ScreenArea window = playWindow();
  world.mapWidth = 3000;
  world.mapHeight = 2300;
  for (float x : {0.0f, 3000.0f})
    for (float y : {0.0f, 2300.0f}) {
      world.player.x = x;
      world.player.y = y;
      updateCamera(world);
      EXPECT_GE(x - world.cameraX, window.left);
      EXPECT_LE(x - world.cameraX, window.right);
      EXPECT_GE(y - world.cameraY, window.top);
      EXPECT_LE(y - world.cameraY, window.bottom);
    }
}

TEST(SpriteRows, FollowHeadingAndKeys) {
  struct WormCase {
    float hx, hy;
    int row;
  } wormCases[] = {{1, 0, 1},
                   {-1, 0, 3},
                   {0, 1, 2},
                   {0, -1, 0},
                   {0.7071f, -0.7071f, 4},
                   {0.7071f, 0.7071f, 5},
                   {-0.7071f, 0.7071f, 0},
                   {0, 0, 0},
                   {0.81f, 0.58f, 1}};
  for (const WormCase &c : wormCases) EXPECT_EQ(wormRowFor(c.hx, c.hy), c.row) << c.hx << "," << c.hy;

  // The runner moves against its keys: dirX > 0 is a move to the left.
  struct RunnerCase {
    float dx, dy;
    int row;
  } runners[] = {{1, 0, 3}, {-1, 0, 1}, {0, 1, 0}, {0, -1, 2}, {0.7071f, 0.7071f, 3}, {0, 0, 7}};
  for (const RunnerCase &c : runners) EXPECT_EQ(runnerRowFor(7, c.dx, c.dy), c.row) << c.dx << "," << c.dy;
}

TEST(ThrowStrip, ProgressOfTheHold) {
  World world;
  resetGame(world);
  struct Case {
    float speed;
    uint32_t held;
    float progress;
  } cases[] = {{1.0f, 500, 0.5f}, {2.0f, 250, 0.5f}, {0.5f, 1000, 0.5f}, {1.0f, 1000, 1.0f}, {1.0f, 90000, 1.5f}};
  for (const Case &c : cases) {
    world.speed = c.speed;
    EXPECT_FLOAT_EQ(throwProgress(world, c.held), c.progress);
  }
  // Half the needed time: the strip's first frame and a red bar 135.5 pixels long.
  world.speed = 1.0f;
  float p = throwProgress(world, 500);
  EXPECT_EQ(std::floor(p), 0);
  EXPECT_FLOAT_EQ(271 * p, 135.5f);
}

// The worms steer through grids; the result must be the all-pairs scan's, bit
// for bit, in crowds, apart, near scenery of every size, at the map's edges
// and with worms placed outside the map.
TEST_F(WormTest, GridSteeringMatchesTheAllPairsScan) {
  std::mt19937 random(77);
  auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(random() % 100000) / 100000.0f; };
  struct Case {
    const char *what;
    int worms;
    float spread;  // side of the square the worms start in
    int objects;
  } cases[] = {{"crowd", 300, 150, 10},     {"spread", 400, 3000, 60},          {"clusters", 500, 900, 40},
               {"at the edge", 200, 40, 5}, {"outside the map", 150, 5000, 20}, {"lonely", 3, 2000, 0}};
  for (const Case &c : cases) {
    resetGame(world);
    world.mapWidth = 3000;
    world.mapHeight = 2400;
    for (int i = 0; i < c.worms; i++) {
      float x = c.spread > 4000 ? uniform(-1000, 4000) : uniform(0, c.spread);
      float y = c.spread > 4000 ? uniform(-1000, 3400) : uniform(0, c.spread);
      world.worms.push_back(worm(x, y, uniform(-1, 1), uniform(-1, 1)));
    }
    for (int i = 0; i < c.objects; i++) {
      int drop = static_cast<int>(random() % 4) == 0   ? -1
                 : static_cast<int>(random() % 3) == 0 ? DROP_PLANT
                                                       : DROP_SCENERY;
      float size = i % 7 == 0 ? 9000 : uniform(20, 220);  // some larger than the map
      world.statics.push_back(object(uniform(0, 3000), uniform(0, 2400), size, uniform(20, 220), drop, false));
    }
    world.sounds.push_back(noise(uniform(0, 3000), uniform(0, 2400), 1));
    world.sounds.push_back(noise(uniform(0, 3000), uniform(0, 2400), 50));
    world.player.x = 1500;
    world.player.y = 1200;
    for (int frame = 0; frame < 20; frame++) {
      std::vector<pMoveable> before = world.worms;
      std::vector<pSound> beforeSounds = world.sounds;
      updateNoisesAndWormsAllPairs(world);
      std::vector<pMoveable> expected = world.worms;
      world.worms = before;
      world.sounds = beforeSounds;
      updateNoisesAndWorms(world);
      for (size_t k = 0; k < world.worms.size(); k++) {
        ASSERT_EQ(world.worms[k].headingX, expected[k].headingX) << c.what << " worm " << k << " frame " << frame;
        ASSERT_EQ(world.worms[k].headingY, expected[k].headingY) << c.what << " worm " << k << " frame " << frame;
      }
      // Moving: a worm is refused by any object of drop 0 or below whose box
      // holds its next position, as a scan over every object finds.
      std::vector<pMoveable> moved = world.worms;
      double step = static_cast<double>(world.frameStep) / 9000.0 * static_cast<double>(world.speed);
      for (pMoveable &w : moved) {
        float nx = clampToMap(static_cast<float>(static_cast<double>(w.x) + step * w.headingX), world.mapWidth);
        float ny = clampToMap(static_cast<float>(static_cast<double>(w.y) + step * w.headingY), world.mapHeight);
        bool refused = false;
        for (const pStatic &o : world.statics)
          if (o.drop <= 0 && std::fabs(static_cast<double>(o.x) - nx) <= static_cast<double>(0.6f) * o.width &&
              std::fabs(static_cast<double>(o.y) - ny) <= static_cast<double>(0.6f) * o.height)
            refused = true;
        if (!refused) {
          w.x = nx;
          w.y = ny;
        }
      }
      world.gameState = GAME_PLAYING;
      moveWorms(world);
      for (size_t k = 0; k < world.worms.size(); k++) {
        ASSERT_EQ(world.worms[k].x, moved[k].x) << c.what << " worm " << k << " frame " << frame;
        ASSERT_EQ(world.worms[k].y, moved[k].y) << c.what << " worm " << k << " frame " << frame;
      }
    }
  }
}

// Two worlds side by side share nothing: each one played in turn with the
// other, frame by frame and event by event, ends exactly as it does played
// alone, and what happens in one (a throw, a harvest, a level change, a
// setting) never shows in the other.
TEST_F(GameTest, TwoWorldsSideBySideShareNothing) {
  writeFile("map1.ini",
            crlf({"[MAPINFO]",    "start=300 300", "size=1200 900", "grenade=2",    "[1_WORM]",     "count=3",
                  "pos=700 300",  "size=1 1",      "[2_WORM]",      "count=2",      "pos=300 650",  "size=1 1",
                  "[1_ITEM]",     "pic=plant.png", "drop=5",        "obj1=420 300", "obj2=900 800", "[2_ITEM]",
                  "pic=ship.png", "drop=1",        "obj1=1100 100", "[3_ITEM]",     "pic=rock.png", "obj1=600 420"}));
  writeFile("map2.ini", crlf({"[MAPINFO]", "start=100 500", "size=800 600", "grenade=0", "[1_WORM]", "count=4",
                              "pos=500 500", "size=1 1", "[1_ITEM]", "pic=plant.png", "drop=5", "obj1=100 300",
                              "[2_ITEM]", "pic=ship.png", "drop=1", "obj1=700 100"}));
  struct Played {
    int level;
    int key;  // held from the first frame
  } plays[] = {{1, K_KEY_D}, {2, K_KEY_W}};
  auto start = [&](World &w, const Played &p) {
    resetGame(w);
    w.assets.dataFolder = m_folder;
    // Every picture is 40 x 40, so the objects can be touched.
    w.assets.pictureSize = [](const char *, float *width, float *height) {
      *width = *height = 40;
      return true;
    };
    w.level = p.level;
    startLevel(w, levelFileName(p.level).c_str());
    ASSERT_EQ(w.gameState, GAME_READY) << w.levelFault;
    KWindowEvent click = event(K_EVENT_MOUSEUP, 100, 1);
    playEvents(w, &click);
    KWindowEvent key = event(K_EVENT_KEYDOWN, p.key);
    playEvents(w, &key);
  };
  // One frame of world w: a long hold released at frame 10 throws a grenade.
  auto frame = [&](World &w, int n) {
    if (n == 10) {
      w.pressTime = KSysTools::getTimeMs() - 5000;
      KWindowEvent release = event(K_EVENT_MOUSEUP, 100, 1, 400, 100);
      playEvents(w, &release);
    }
    stepPlayFrame(w);
  };
  auto same = [](const World &a, const World &b, const char *what) {
    EXPECT_EQ(a.gameState, b.gameState) << what;
    EXPECT_EQ(a.player.x, b.player.x) << what;
    EXPECT_EQ(a.player.y, b.player.y) << what;
    EXPECT_EQ(a.grenades, b.grenades) << what;
    EXPECT_EQ(a.plantsLeft, b.plantsLeft) << what;
    EXPECT_EQ(a.statics.size(), b.statics.size()) << what;
    EXPECT_EQ(a.sounds.size(), b.sounds.size()) << what;
    EXPECT_EQ(a.cues, b.cues) << what;
    ASSERT_EQ(a.worms.size(), b.worms.size()) << what;
    for (size_t k = 0; k < a.worms.size(); k++) {
      EXPECT_EQ(a.worms[k].x, b.worms[k].x) << what << " worm " << k;
      EXPECT_EQ(a.worms[k].y, b.worms[k].y) << what << " worm " << k;
      EXPECT_EQ(a.worms[k].headingX, b.worms[k].headingX) << what << " worm " << k;
    }
  };

  const int kFrames = 120;
  World alone[2], together[2];
  for (int i = 0; i < 2; i++) {
    start(alone[i], plays[i]);
    for (int n = 0; n < kFrames && alone[i].gameState == GAME_PLAYING; n++) frame(alone[i], n);
  }
  for (int i = 0; i < 2; i++) start(together[i], plays[i]);
  for (int n = 0; n < kFrames; n++)
    for (World &w : together)
      if (w.gameState == GAME_PLAYING) frame(w, n);
  same(alone[0], together[0], "level 1");
  same(alone[1], together[1], "level 2");
  // The runs did something worth comparing: both harvesters moved and
  // harvested, the first one threw, its worms heard it.
  EXPECT_GT(together[0].player.x, 400);
  EXPECT_EQ(together[0].grenades, 1);
  EXPECT_EQ(together[1].grenades, 0);
  EXPECT_LT(together[1].player.y, 500);
  EXPECT_EQ(together[0].plantsLeft, 1);
  EXPECT_EQ(together[1].plantsLeft, 0);
  EXPECT_NE(together[0].worms[0].x, 700);  // heard the harvester

  // Choices and progress stay with their world.
  KWindowEvent escape = event(K_EVENT_KEYUP, K_KEY_ESCAPE), mute = event(K_EVENT_KEYUP, K_KEY_M);
  playEvents(together[0], &mute);
  playEvents(together[0], &escape);
  together[0].gameState = GAME_LEVELDONE;
  nextLevel(together[0]);
  EXPECT_EQ(together[0].level, 2);
  EXPECT_EQ(together[0].levelReached, 2);
  EXPECT_TRUE(together[0].muted);
  EXPECT_EQ(together[1].level, 2);
  EXPECT_EQ(together[1].levelReached, 1);
  EXPECT_FALSE(together[1].muted);
  EXPECT_FALSE(together[1].settingsChanged);
  same(alone[1], together[1], "level 2 after the other world moved on");
}
