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
  resetGame();
  KWindowEvent left = {}, right = {};
  left.type = right.type = K_EVENT_KEYUP;
  left.key = GAME_KEY_LEFT;
  right.key = GAME_KEY_RIGHT;

  frontScreenEvents(&left);
  EXPECT_EQ(speedLabel(), "<-- 094% -->");  // the stored speed is just below 0.95
  for (int i = 1; i < 10; i++) frontScreenEvents(&left);
  EXPECT_EQ(speedLabel(), "<-- 050% -->");
  frontScreenEvents(&left);
  EXPECT_EQ(speed, 0.5f);

  // Going up, the float steps fall just short: the twentieth press shows 199
  // (1.999999), the next one reaches the cap of 200.
  speed = 1.0f;
  for (int i = 0; i < 19; i++) frontScreenEvents(&right);
  EXPECT_EQ(speedLabel(), "<-- 194% -->");
  frontScreenEvents(&right);
  EXPECT_EQ(speedLabel(), "<-- 199% -->");
  frontScreenEvents(&right);
  EXPECT_EQ(speedLabel(), "<-- 200% -->");
  EXPECT_EQ(speed, 2.0f);
  frontScreenEvents(&right);
  EXPECT_EQ(speed, 2.0f);

  // Key downs and other keys change nothing; Return leaves the front screen.
  KWindowEvent down = left;
  down.type = K_EVENT_KEYDOWN;
  frontScreenEvents(&down);
  KWindowEvent other = left;
  other.key = GAME_KEY_A;
  frontScreenEvents(&other);
  EXPECT_EQ(speed, 2.0f);
  gameState = GAME_FRONT;
  KWindowEvent ret = left;
  ret.key = GAME_KEY_RETURN;
  frontScreenEvents(&ret);
  EXPECT_EQ(gameState, GAME_LEAVEFRONT);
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
  EXPECT_FALSE(empty.load(64, 64, "runner.png"));  // no picture maker in tests
  EXPECT_TRUE(empty.isEmpty());
}

class PlayerTest : public GameTest {};

TEST_F(PlayerTest, MovesAgainstTheKeyDirectionAndStaysInTheMap) {
  player.x = 500;
  player.y = 500;
  send(event(K_EVENT_KEYDOWN, GAME_KEY_D));  // D moves right
  stepPlayFrame();
  EXPECT_NEAR(player.x, 504.2949, 1e-3);
  EXPECT_EQ(player.y, 500);

  // At the right edge a candidate of 1003.5 becomes exactly the map width.
  player.x = 999.2051f;
  stepPlayFrame();
  EXPECT_EQ(player.x, 1000.0f);
  stepPlayFrame();
  EXPECT_EQ(player.x, 1000.0f);

  // Pressing A while D is held, then releasing D, keeps moving left.
  send(event(K_EVENT_KEYDOWN, GAME_KEY_A));
  send(event(K_EVENT_KEYUP, GAME_KEY_D));
  EXPECT_EQ(player.dirX, 1);
  send(event(K_EVENT_KEYUP, GAME_KEY_A));
  EXPECT_EQ(player.dirX, 0);
}

TEST_F(PlayerTest, LeavesTheTopLeftCorner) {
  // Driven into the corner, the player can still leave it.
  player.x = 0;
  player.y = 0;
  player.dirX = -1;  // moving right
  stepPlayFrame();
  EXPECT_GT(player.x, 4.0f);
}

TEST_F(PlayerTest, DiagonalIsNormalisedAndSpeedScales) {
  player.x = player.y = 500;
  send(event(K_EVENT_KEYDOWN, GAME_KEY_S));
  send(event(K_EVENT_KEYDOWN, GAME_KEY_D));
  stepPlayFrame();
  EXPECT_NEAR(player.dirX, -0.70710678, 1e-6);
  EXPECT_NEAR(player.x, 500 + 4.2949 * 0.70710678, 1e-3);
  speed = 2.0f;
  player.dirY = 0;
  float x0 = player.x;
  stepPlayFrame();
  EXPECT_NEAR(player.x - x0, 8.5898, 1e-3);
}

TEST_F(PlayerTest, ContactsAtSixTenthsOfTheSize) {
  // A blocking rock 100 x 100 at (600, 500) is touched when the candidate lies within 60 on both axes.
  statics.push_back(object(600, 500, 100, 100, DROP_SCENERY, false));
  frameStep = 0;  // the candidate is the current position
  struct Case {
    float x, y;
    bool touched;
  } cases[] = {{540.1f, 500, true},  {539.9f, 500, false},   {600, 440.1f, true},
               {600, 439.9f, false}, {659.9f, 559.9f, true}, {660.1f, 500, false}};
  for (const Case &c : cases) {
    sounds.clear();
    player.x = c.x;
    player.y = c.y;
    stepPlayFrame();
    // A refused move leaves no footstep; a free one does.
    EXPECT_EQ(sounds.empty(), c.touched) << c.x << "," << c.y;
  }
}

TEST_F(PlayerTest, FootstepsEveryFrameOffHardGround) {
  player.x = player.y = 300;
  for (int i = 0; i < 3; i++) stepPlayFrame();  // standing still still makes noise
  ASSERT_EQ(sounds.size(), 3u);
  EXPECT_EQ(sounds[0].frame, 999);
  EXPECT_EQ(sounds[0].loudness, 1.0f);
  EXPECT_NEAR(sounds[0].life, 0.5 - 2 * 42949 / 990000.0, 1e-6);

  // On a walkable plate: no footsteps.
  sounds.clear();
  statics.push_back(object(300, 300, 100, 100, DROP_SCENERY, true));
  stepPlayFrame();
  EXPECT_TRUE(sounds.empty());

  // A frame step of 0: nothing moves and nothing ages.
  statics.clear();
  frameStep = 0;
  player.dirX = -1;
  stepPlayFrame();
  EXPECT_EQ(player.x, 300);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].life, 0.5f);
}

TEST_F(PlayerTest, HarvestingPickupsAndTheShip) {
  player.x = player.y = 500;
  plantsLeft = 2;
  // A non-walkable plant under the player: harvested, and it refuses the move.
  statics.push_back(object(500, 500, 40, 40, DROP_SHIP, true));
  statics.push_back(object(502, 500, 40, 40, DROP_PLANT, false));
  statics.push_back(object(498, 500, 32, 32, DROP_GRENADE, true));
  statics.push_back(object(900, 900, 40, 40, DROP_PLANT, true));
  player.dirX = -1;
  EXPECT_FALSE(isObjectShown(statics[0]));  // the ship is hidden while plants are left
  stepPlayFrame();
  EXPECT_EQ(plantsLeft, 1);
  EXPECT_EQ(grenades, 1);
  EXPECT_EQ(statics.size(), 2u);
  EXPECT_EQ(player.x, 500);  // the plant refused the move
  EXPECT_EQ(gameState, GAME_PLAYING);
  stepPlayFrame();  // nothing blocks any more
  EXPECT_GT(player.x, 500);

  // The last plant: the ship shows and ends the level at first contact.
  statics.pop_back();
  plantsLeft = 0;
  EXPECT_TRUE(isObjectShown(statics[0]));
  worms.push_back(worm(100, 100, 1, 0));
  player.x = 500;
  stepPlayFrame();
  EXPECT_EQ(gameState, GAME_LEVELDONE);
  EXPECT_EQ(player.x, 500);    // no move
  EXPECT_EQ(worms[0].x, 100);  // and no worm move in that frame
}

TEST_F(PlayerTest, UnloadedPicturesAreNeverTouched) {
  player.x = player.y = 500;
  statics.push_back(object(500, 500, 0, 0, DROP_PLANT, false));
  plantsLeft = 1;
  stepPlayFrame();
  EXPECT_EQ(plantsLeft, 1);
  EXPECT_EQ(statics.size(), 1u);
}

class WormTest : public GameTest {};

TEST_F(WormTest, LonelyWormNeverStarts) {
  player.x = player.y = 900;
  statics.push_back(object(900, 900, 100, 100, DROP_SCENERY, true));  // quiet player
  worms.push_back(worm(100, 100));
  for (int i = 0; i < 20; i++) stepPlayFrame();
  EXPECT_EQ(worms[0].x, 100);
  EXPECT_EQ(worms[0].y, 100);
}

TEST_F(WormTest, LoudNoiseRuleOlderGrenadeWins) {
  worms.push_back(worm(500, 500));
  sounds.push_back(noise(500, 250, 50));  // older, farther
  sounds.push_back(noise(600, 500, 50));  // newer, nearer
  sounds.push_back(noise(400, 500, 1));
  pVec n = wormNoisePull(0);
  EXPECT_EQ(n.x, 0);
  EXPECT_EQ(n.y, -250);

  // Quiet noises only: the average of those within 300.
  sounds.clear();
  sounds.push_back(noise(600, 500, 1));
  sounds.push_back(noise(500, 600, 1));
  sounds.push_back(noise(900, 900, 1));  // out of range
  n = wormNoisePull(0);
  EXPECT_FLOAT_EQ(n.x, 50);
  EXPECT_FLOAT_EQ(n.y, 50);
}

TEST_F(WormTest, SeparationOutweighsNoise) {
  // Two worms 40 apart, a noise straight ahead of the first: it still turns away from the other.
  worms.push_back(worm(500, 500));
  worms.push_back(worm(540, 500));
  sounds.push_back(noise(500, 300 + 50, 50, 10, 0));
  player.x = player.y = 100;
  statics.push_back(object(100, 100, 50, 50, DROP_SCENERY, true));
  updateNoisesAndWorms();
  // v = normalize(1000 * (-1, 0) + 100 * (0, -1)); heading = normalize(v * 0.14316)
  EXPECT_NEAR(worms[0].headingX, -0.995037, 1e-4);
  EXPECT_NEAR(worms[0].headingY, -0.0995037, 1e-4);

  // Group terms alone weigh 0.00001 but still set a lone pair moving.
  worms.clear();
  sounds.clear();
  worms.push_back(worm(500, 500));
  worms.push_back(worm(700, 500));
  updateNoisesAndWorms();
  EXPECT_NEAR(worms[0].headingX, 1, 1e-6);
  EXPECT_NEAR(worms[1].headingX, -1, 1e-6);
}

TEST_F(WormTest, AvoidsAndIsBlockedByScenery) {
  worms.push_back(worm(500, 500, 1, 0));
  // Rock right ahead: the move would end inside 0.6 x its size.
  statics.push_back(object(560, 500, 100, 100, DROP_SCENERY, false));
  pVec s = wormSeparation(0);
  EXPECT_NEAR(s.x, -0.242536, 1e-5);  // (-0.2, +0.8) scaled to 1: dy is 0, not above 0
  EXPECT_NEAR(s.y, 0.970143, 1e-5);
  player.x = player.y = 50;
  updatePlayerAndWorms();
  EXPECT_EQ(worms[0].x, 500);  // refused

  // A negative drop blocks without steering; plants never block.
  statics[0].drop = -1;
  s = wormSeparation(0);
  EXPECT_EQ(s.x, 0);
  updatePlayerAndWorms();
  EXPECT_EQ(worms[0].x, 500);
  statics[0].drop = DROP_PLANT;
  updatePlayerAndWorms();
  EXPECT_NEAR(worms[0].x, 504.7721, 1e-3);
}

TEST_F(WormTest, CatchesWithinTwentyFive) {
  struct Case {
    float offset;
    bool caught;
  } cases[] = {{24.9f, true}, {25.0f, false}};
  for (const Case &c : cases) {
    resetGame();
    player.x = player.y = 500;
    // Quiet ground that does not stop worms.
    statics.push_back(object(500, 500, 100, 100, 2, true));
    // A worm with no heading ends its move where it stands: c.offset left of and above the player.
    worms.push_back(worm(500 - c.offset, 500 - c.offset));
    updatePlayerAndWorms();
    EXPECT_EQ(gameState, c.caught ? GAME_EATEN : GAME_PLAYING) << c.offset;
  }
  // A refused worm does not catch.
  resetGame();
  player.x = player.y = 500;
  statics.push_back(object(500, 500, 100, 100, DROP_SCENERY, true));
  worms.push_back(worm(490, 490));
  updatePlayerAndWorms();
  EXPECT_EQ(gameState, GAME_PLAYING);
}

TEST_F(WormTest, NoisesAge) {
  player.x = player.y = 500;
  statics.push_back(object(500, 500, 100, 100, DROP_SCENERY, true));
  sounds.push_back(noise(100, 100, 1, 0.5f));
  sounds.push_back(noise(100, 100, 50, 10.0f, 0));
  int footstepFrames = 0;
  for (int frame = 1; frame <= 240 && !sounds.empty(); frame++) {
    stepPlayFrame();
    if (!sounds.empty() && sounds[0].loudness == 1.0f) footstepFrames = frame;
  }
  EXPECT_EQ(footstepFrames, 12);  // removed in the 13th frame
  EXPECT_TRUE(sounds.empty());
  // The explosion climbs to frame 5 and stays there.
  sounds.push_back(noise(100, 100, 50, 10.0f, 0));
  for (int i = 0; i < 13; i++) stepPlayFrame();
  EXPECT_FLOAT_EQ(sounds[0].frame, 5.0f);
  EXPECT_NEAR(sounds[0].life, 10.0 - 13 * (42949 / 990000.0), 1e-4);
}

TEST_F(WormTest, GrenadeLifeIs231Frames) {
  player.x = player.y = 500;
  statics.push_back(object(500, 500, 100, 100, DROP_SCENERY, true));
  sounds.push_back(noise(100, 100, 50, 10.0f, 0));
  int frames = 0;
  while (!sounds.empty() && frames < 1000) {
    stepPlayFrame();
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
    resetGame();
    speed = c.speed;
    grenades = 2;
    cameraX = 100;
    cameraY = -5;
    pressTime = KSysTools::getTimeMs() - c.held;
    send(event(K_EVENT_MOUSEUP, 100, 1, 300, 200));
    EXPECT_EQ(pressTime, 0u);
    EXPECT_EQ(grenades, c.thrown ? 1 : 2) << c.speed << " " << c.held;
    ASSERT_EQ(sounds.size(), c.thrown ? 1u : 0u);
    if (c.thrown) {
      EXPECT_EQ(sounds[0].x, 400);
      EXPECT_EQ(sounds[0].y, 195);
      EXPECT_EQ(sounds[0].loudness, 50);
      EXPECT_EQ(sounds[0].life, 10);
      EXPECT_EQ(sounds[0].frame, 0);
    }
  }
}

TEST_F(GrenadeTest, PressReleaseAndReadyClick) {
  // Without grenades a release still clears the press time.
  send(event(K_EVENT_MOUSEDOWN, 100, 1));
  EXPECT_NE(pressTime, 0u);
  send(event(K_EVENT_MOUSEUP, 100, 1));
  EXPECT_EQ(pressTime, 0u);
  EXPECT_TRUE(sounds.empty());

  // The click that ends the ready state never throws and keeps its press time.
  gameState = GAME_READY;
  grenades = 1;
  pressTime = KSysTools::getTimeMs() - 5000;
  uint32_t pressed = pressTime;
  send(event(K_EVENT_MOUSEUP, 100, 1));
  EXPECT_EQ(gameState, GAME_PLAYING);
  EXPECT_EQ(pressTime, pressed);
  EXPECT_EQ(grenades, 1);

  // Right and middle releases do nothing while playing; Escape returns to the front screen.
  send(event(K_EVENT_MOUSEUP, 100, 2));
  EXPECT_EQ(pressTime, pressed);
  send(event(K_EVENT_KEYUP, GAME_KEY_ESCAPE));
  EXPECT_EQ(gameState, GAME_FRONT);
}

TEST_F(GrenadeTest, DoubleClickIsAPress) {
  // Two quick clicks: the second press arrives as a double click. It starts a
  // hold like any press, so a quick release throws nothing.
  grenades = 1;
  send(event(K_EVENT_MOUSEDOWN, 100, 1));
  send(event(K_EVENT_MOUSEUP, 100, 1));
  send(event(K_EVENT_DOUBLECLICK, 100, 1));
  EXPECT_NE(pressTime, 0u);
  EXPECT_LT(KSysTools::getTimeMs() - pressTime, 1000u);
  send(event(K_EVENT_MOUSEUP, 100, 1));
  EXPECT_EQ(grenades, 1);
  EXPECT_TRUE(sounds.empty());
  // A right double click is no press of the left button.
  send(event(K_EVENT_DOUBLECLICK, 100, 2));
  EXPECT_EQ(pressTime, 0u);
}

TEST_F(GrenadeTest, PauseFreezesAndKeepsNothingThrown) {
  struct Step {
    int type, key, button;
    int state;  // after the event
  } steps[] = {
      {K_EVENT_KEYUP, GAME_KEY_P, 0, GAME_PAUSED}, {K_EVENT_MOUSEDOWN, 100, 1, GAME_PAUSED},
      {K_EVENT_MOUSEUP, 100, 1, GAME_PAUSED},      {K_EVENT_KEYUP, GAME_KEY_P, 0, GAME_PLAYING},
      {K_EVENT_KEYUP, GAME_KEY_P, 0, GAME_PAUSED}, {K_EVENT_KEYUP, GAME_KEY_ESCAPE, 0, GAME_FRONT},
      {K_EVENT_KEYUP, GAME_KEY_P, 0, GAME_FRONT},
  };
  grenades = 3;
  for (const Step &step : steps) {
    if (step.type == K_EVENT_MOUSEDOWN) {
      send(event(step.type, step.key, step.button));
      pressTime -= 5000;  // held long enough to throw, were it not paused
      continue;
    }
    send(event(step.type, step.key, step.button));
    EXPECT_EQ(gameState, step.state);
  }
  EXPECT_EQ(grenades, 3);
  EXPECT_TRUE(sounds.empty());
  // A paused level does not move.
  gameState = GAME_PAUSED;
  player.x = player.y = 500;
  player.dirX = 1;
  worms.push_back(worm(600, 500, -1, 0));
  stepPlayFrame();
  EXPECT_EQ(player.x, 500);
  EXPECT_EQ(worms[0].x, 600);
}

TEST_F(GrenadeTest, MuteAndLevelChoice) {
  gameMuted = false;
  settingsChanged = false;
  send(event(K_EVENT_KEYUP, GAME_KEY_M));
  EXPECT_TRUE(gameMuted);
  EXPECT_TRUE(settingsChanged);
  KWindowEvent m = event(K_EVENT_KEYUP, GAME_KEY_M);
  frontScreenEvents(&m);
  EXPECT_FALSE(gameMuted);

  // Up and Down choose among the levels reached; practice offers them all.
  levelReached = 3;
  practiceMode = false;
  level = 1;
  KWindowEvent up = event(K_EVENT_KEYUP, GAME_KEY_UP), down = event(K_EVENT_KEYUP, GAME_KEY_DOWN);
  for (int i = 0; i < 5; i++) frontScreenEvents(&up);
  EXPECT_EQ(level, 3);
  for (int i = 0; i < 5; i++) frontScreenEvents(&down);
  EXPECT_EQ(level, 1);
  practiceMode = true;
  for (int i = 0; i < 20; i++) frontScreenEvents(&up);
  EXPECT_EQ(level, 10);
  practiceMode = false;
  levelReached = 1;
  gameMuted = false;
  settingsChanged = false;
}

TEST(Camera, CapsWinOverTheFloor) {
  resetGame();
  struct Case {
    int mapW, mapH;
    float px, py, cx, cy;
  } cases[] = {
      {2000, 2000, 1000, 800, 600, 500},
      {700, 500, 350, 250, -55, -25},
      {2000, 2000, 10, 10, -5, -5},
      {2000, 2000, 2000, 2000, 1245, 1475},
  };
  for (const Case &c : cases) {
    mapWidth = c.mapW;
    mapHeight = c.mapH;
    player.x = c.px;
    player.y = c.py;
    updateCamera();
    EXPECT_EQ(cameraX, c.cx);
    EXPECT_EQ(cameraY, c.cy);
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
  resetGame();
  struct Case {
    float speed;
    uint32_t held;
    float progress;
  } cases[] = {{1.0f, 500, 0.5f}, {2.0f, 250, 0.5f}, {0.5f, 1000, 0.5f}, {1.0f, 1000, 1.0f}, {1.0f, 90000, 1.5f}};
  for (const Case &c : cases) {
    speed = c.speed;
    EXPECT_FLOAT_EQ(throwProgress(c.held), c.progress);
  }
  // Half the needed time: the strip's first frame and a red bar 135.5 pixels long.
  speed = 1.0f;
  float p = throwProgress(500);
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
    resetGame();
    mapWidth = 3000;
    mapHeight = 2400;
    for (int i = 0; i < c.worms; i++) {
      float x = c.spread > 4000 ? uniform(-1000, 4000) : uniform(0, c.spread);
      float y = c.spread > 4000 ? uniform(-1000, 3400) : uniform(0, c.spread);
      worms.push_back(worm(x, y, uniform(-1, 1), uniform(-1, 1)));
    }
    for (int i = 0; i < c.objects; i++) {
      int drop = static_cast<int>(random() % 4) == 0   ? -1
                 : static_cast<int>(random() % 3) == 0 ? DROP_PLANT
                                                       : DROP_SCENERY;
      float size = i % 7 == 0 ? 9000 : uniform(20, 220);  // some larger than the map
      statics.push_back(object(uniform(0, 3000), uniform(0, 2400), size, uniform(20, 220), drop, false));
    }
    sounds.push_back(noise(uniform(0, 3000), uniform(0, 2400), 1));
    sounds.push_back(noise(uniform(0, 3000), uniform(0, 2400), 50));
    player.x = 1500;
    player.y = 1200;
    for (int frame = 0; frame < 20; frame++) {
      std::vector<pMoveable> before = worms;
      std::vector<pSound> beforeSounds = sounds;
      updateNoisesAndWormsAllPairs();
      std::vector<pMoveable> expected = worms;
      worms = before;
      sounds = beforeSounds;
      updateNoisesAndWorms();
      for (size_t k = 0; k < worms.size(); k++) {
        ASSERT_EQ(worms[k].headingX, expected[k].headingX) << c.what << " worm " << k << " frame " << frame;
        ASSERT_EQ(worms[k].headingY, expected[k].headingY) << c.what << " worm " << k << " frame " << frame;
      }
      // Moving: a worm is refused by any object of drop 0 or below whose box
      // holds its next position, as a scan over every object finds.
      std::vector<pMoveable> moved = worms;
      double step = static_cast<double>(frameStep) / 9000.0 * static_cast<double>(speed);
      for (pMoveable &w : moved) {
        float nx = clampToMap(static_cast<float>(static_cast<double>(w.x) + step * w.headingX), mapWidth);
        float ny = clampToMap(static_cast<float>(static_cast<double>(w.y) + step * w.headingY), mapHeight);
        bool refused = false;
        for (const pStatic &o : statics)
          if (o.drop <= 0 && std::fabs(static_cast<double>(o.x) - nx) <= static_cast<double>(0.6f) * o.width &&
              std::fabs(static_cast<double>(o.y) - ny) <= static_cast<double>(0.6f) * o.height)
            refused = true;
        if (!refused) {
          w.x = nx;
          w.y = ny;
        }
      }
      gameState = GAME_PLAYING;
      moveWorms();
      for (size_t k = 0; k < worms.size(); k++) {
        ASSERT_EQ(worms[k].x, moved[k].x) << c.what << " worm " << k << " frame " << frame;
        ASSERT_EQ(worms[k].y, moved[k].y) << c.what << " worm " << k << " frame " << frame;
      }
    }
  }
}
