// readGamepad over SDL's virtual joystick, standing in for a pad at SDL
// joystick index 0: the stick, the pad (point of view) winning over it,
// the face buttons and Start; and a pad unplugged in play and plugged in
// again.
#include <SDL.h>
#include <gtest/gtest.h>

#include "GameFixture.h"
#include "Gamepad.h"
#include "KInputState.h"

namespace {

class VirtualPad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    plugIn();
    ASSERT_TRUE(KInputState::captureJoystick(0));
  }
  static void TearDownTestSuite() {
    KInputState::releaseJoystick(0);
    unplug();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  static void plugIn() {
    s_index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 4, 11, 1);
    ASSERT_EQ(s_index, 0) << "a real joystick is attached, or: " << SDL_GetError();
    s_device = SDL_JoystickOpen(s_index);
    ASSERT_NE(s_device, nullptr);
  }
  static void unplug() {
    if (!s_device) return;
    SDL_JoystickClose(s_device);
    SDL_JoystickDetachVirtual(s_index);
    s_device = nullptr;
  }
  void SetUp() override {
    for (int axis = 0; axis < 4; axis++) SDL_JoystickSetVirtualAxis(s_device, axis, 0);
    for (int b = 0; b < 11; b++) SDL_JoystickSetVirtualButton(s_device, b, 0);
    SDL_JoystickSetVirtualHat(s_device, 0, SDL_HAT_CENTERED);
  }
  static int s_index;
  static SDL_Joystick *s_device;
};
int VirtualPad::s_index = -1;
SDL_Joystick *VirtualPad::s_device = nullptr;

TEST_F(VirtualPad, StickPadAndButtons) {
  PadState rest = readGamepad();
  EXPECT_NEAR(rest.x, 0, 0.01);
  EXPECT_NEAR(rest.y, 0, 0.01);
  EXPECT_FALSE(rest.fire);
  EXPECT_FALSE(rest.start);

  SDL_JoystickSetVirtualAxis(s_device, 0, 32767);
  SDL_JoystickSetVirtualAxis(s_device, 1, -32768);
  PadState upRight = readGamepad();
  EXPECT_GT(upRight.x, 0.99f);
  EXPECT_LT(upRight.y, -0.99f);

  // The pad wins over the stick: down-left.
  SDL_JoystickSetVirtualHat(s_device, 0, SDL_HAT_LEFTDOWN);
  PadState pov = readGamepad();
  EXPECT_NEAR(pov.x, -0.7071, 0.01);
  EXPECT_NEAR(pov.y, 0.7071, 0.01);

  struct Case {
    int button;
    bool fire, start;
  } cases[] = {{0, true, false}, {3, true, false}, {4, false, false}, {7, false, true}, {9, false, true}};
  for (const Case &c : cases) {
    SDL_JoystickSetVirtualButton(s_device, c.button, 1);
    PadState p = readGamepad();
    EXPECT_EQ(p.fire, c.fire) << c.button;
    EXPECT_EQ(p.start, c.start) << c.button;
    SDL_JoystickSetVirtualButton(s_device, c.button, 0);
  }
}

TEST_F(VirtualPad, AnUnpluggedPadLetsGoAndIsFoundAgain) {
  World world;
  resetGame(world);
  world.events = EVENTS_PLAY;
  world.grenades = 2;
  PadDevice device;
  uint32_t now = 5000;
  ASSERT_TRUE(pollGamepadDevice(world, device, now));
  // Driving up with the fire button held for a throw.
  SDL_JoystickSetVirtualAxis(s_device, 1, -32768);
  SDL_JoystickSetVirtualButton(s_device, 0, 1);
  ASSERT_TRUE(pollGamepadDevice(world, device, now += 17));
  EXPECT_EQ(world.player.dirY, 1);
  ASSERT_NE(world.pressTime, 0u);

  // Unplugged: no pad, nothing held, nothing thrown, and it never reads as
  // a stick pushed full up and left.
  ASSERT_NO_FATAL_FAILURE(unplug());
  EXPECT_FALSE(KInputState::isJoystickAttached(0));
  PadState gone = readGamepad();
  EXPECT_EQ(gone.x, 0);
  EXPECT_EQ(gone.y, 0);
  EXPECT_FALSE(gone.fire);
  EXPECT_FALSE(pollGamepadDevice(world, device, now += 2000));
  EXPECT_EQ(world.player.dirX, 0);
  EXPECT_EQ(world.player.dirY, 0);
  EXPECT_TRUE(world.sounds.empty());
  EXPECT_EQ(world.grenades, 2);
  for (int i = 0; i < 10; i++) EXPECT_FALSE(pollGamepadDevice(world, device, now += 17));
  EXPECT_EQ(world.player.dirY, 0);

  // Plugged in again, it is found at the next look and drives.
  ASSERT_NO_FATAL_FAILURE(plugIn());
  SDL_JoystickSetVirtualAxis(s_device, 0, 32767);
  EXPECT_FALSE(pollGamepadDevice(world, device, now += 17)) << "looked for less than two seconds ago";
  EXPECT_TRUE(pollGamepadDevice(world, device, now += 2100));
  EXPECT_TRUE(KInputState::isJoystickAttached(0));
  EXPECT_EQ(world.player.dirX, -1);
}

}  // namespace
