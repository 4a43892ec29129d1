// readGamepad over SDL's virtual joystick, standing in for a pad at SDL
// joystick index 0: the stick, the pad (point of view) winning over it,
// the face buttons and Start.
#include <SDL.h>
#include <gtest/gtest.h>

#include "Gamepad.h"
#include "KInputState.h"

namespace {

class VirtualPad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    s_index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 4, 11, 1);
    ASSERT_EQ(s_index, 0) << "a real joystick is attached, or: " << SDL_GetError();
    s_device = SDL_JoystickOpen(s_index);
    ASSERT_NE(s_device, nullptr);
    ASSERT_TRUE(KInputState::captureJoystick(0));
  }
  static void TearDownTestSuite() {
    KInputState::releaseJoystick(0);
    SDL_JoystickClose(s_device);
    SDL_JoystickDetachVirtual(s_index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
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

}  // namespace
