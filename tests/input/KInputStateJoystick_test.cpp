// The joystick functions over SDL's virtual joystick, which stands in for a
// device at SDL joystick index 0.
#include <SDL.h>
#include <gtest/gtest.h>

#include "KInputState.h"

namespace {

class VirtualJoystick : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    s_index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 4, 8, 1);
    ASSERT_EQ(s_index, 0) << "a real joystick is attached, or: " << SDL_GetError();
    s_device = SDL_JoystickOpen(s_index);
    ASSERT_NE(s_device, nullptr);
  }
  static void TearDownTestSuite() {
    KInputState::releaseJoystick(0);
    SDL_JoystickClose(s_device);
    SDL_JoystickDetachVirtual(s_index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  void SetUp() override {
    ASSERT_TRUE(KInputState::captureJoystick(0));
    for (int axis = 0; axis < 4; axis++) setAxis(axis, 32767);
    for (int b = 0; b < 8; b++) SDL_JoystickSetVirtualButton(s_device, b, 0);
    SDL_JoystickSetVirtualHat(s_device, 0, SDL_HAT_CENTERED);
  }
  // Sets an axis to a value of the engine's range 0..65535.
  static void setAxis(int axis, int value) { SDL_JoystickSetVirtualAxis(s_device, axis, (Sint16)(value - 32768)); }

  static int s_index;
  static SDL_Joystick *s_device;
};
int VirtualJoystick::s_index = -1;
SDL_Joystick *VirtualJoystick::s_device = nullptr;

TEST_F(VirtualJoystick, DirectionsAtTheirThresholds) {
  const struct {
    int axis, value;
    bool left, right, up, down;
  } cases[] = {
      {0, 10, true, false, false, false},     {0, 11, false, false, false, false},
      {0, 0, true, false, false, false},      {0, 65500, false, false, false, false},
      {0, 65501, false, true, false, false},  {0, 65535, false, true, false, false},
      {1, 10, false, false, true, false},     {1, 11, false, false, false, false},
      {1, 65500, false, false, false, false}, {1, 65501, false, false, false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "axis " << c.axis << " = " << c.value);
    setAxis(0, 32767);
    setAxis(1, 32767);
    setAxis(c.axis, c.value);
    EXPECT_EQ(KInputState::isJoystickLeft(0), c.left);
    EXPECT_EQ(KInputState::isJoystickRight(0), c.right);
    EXPECT_EQ(KInputState::isJoystickUp(0), c.up);
    EXPECT_EQ(KInputState::isJoystickDown(0), c.down);
  }
}

TEST_F(VirtualJoystick, AxesOfBothSticks) {
  setAxis(0, 100);
  setAxis(1, 20000);
  setAxis(2, 40000);
  setAxis(3, 65535);
  EXPECT_EQ(KInputState::getJoystickX(0, false), 100u);
  EXPECT_EQ(KInputState::getJoystickY(0, false), 20000u);
  EXPECT_EQ(KInputState::getJoystickX(0, true), 40000u);
  EXPECT_EQ(KInputState::getJoystickY(0, true), 65535u);
}

TEST_F(VirtualJoystick, PointOfViewInHundredthsOfADegreeClockwise) {
  const struct {
    Uint8 hat;
    uint32_t pov;
  } cases[] = {
      {SDL_HAT_CENTERED, 65535}, {SDL_HAT_UP, 0},       {SDL_HAT_RIGHTUP, 4500}, {SDL_HAT_RIGHT, 9000},
      {SDL_HAT_DOWN, 18000},     {SDL_HAT_LEFT, 27000}, {SDL_HAT_LEFTUP, 31500},
  };
  for (const auto &c : cases) {
    SDL_JoystickSetVirtualHat(s_device, 0, c.hat);
    EXPECT_EQ(KInputState::getJoystickPov(0), c.pov) << (int)c.hat;
  }
}

TEST_F(VirtualJoystick, ButtonMasks) {
  EXPECT_FALSE(KInputState::isJoystickButtonDown(0, 0xFFFFFFFF));
  SDL_JoystickSetVirtualButton(s_device, 1, 1);  // button 2
  EXPECT_TRUE(KInputState::isJoystickButtonDown(0, 3));
  EXPECT_TRUE(KInputState::isJoystickButtonDown(0, 2));
  EXPECT_FALSE(KInputState::isJoystickButtonDown(0, 1));
  SDL_JoystickSetVirtualButton(s_device, 1, 0);
  SDL_JoystickSetVirtualButton(s_device, 7, 1);  // button 8
  EXPECT_TRUE(KInputState::isJoystickButtonDown(0, 0x80));
  EXPECT_FALSE(KInputState::isJoystickButtonDown(0, 0x7F));
  SDL_JoystickSetVirtualButton(s_device, 7, 0);
  // Buttons up: one message step, then back.
  KInputState::waitJoystickButtonReleased(0, 3);
}

TEST_F(VirtualJoystick, CapturingAgainKeepsItReadable) {
  setAxis(0, 5);
  EXPECT_TRUE(KInputState::captureJoystick(0));
  EXPECT_TRUE(KInputState::isJoystickLeft(0));
}

TEST_F(VirtualJoystick, ReleasedOrAbsentJoysticksGiveNeutralValues) {
  setAxis(0, 0);
  SDL_JoystickSetVirtualButton(s_device, 0, 1);
  SDL_JoystickSetVirtualHat(s_device, 0, SDL_HAT_UP);
  KInputState::releaseJoystick(0);
  // Id 1 has no device behind it; 2 and above are no joystick ids at all.
  EXPECT_FALSE(KInputState::captureJoystick(1));
  EXPECT_FALSE(KInputState::captureJoystick(2));
  for (unsigned char id : {0, 1, 2, 255}) {
    SCOPED_TRACE((int)id);
    EXPECT_FALSE(KInputState::isJoystickLeft(id));
    EXPECT_FALSE(KInputState::isJoystickRight(id));
    EXPECT_FALSE(KInputState::isJoystickUp(id));
    EXPECT_FALSE(KInputState::isJoystickDown(id));
    EXPECT_EQ(KInputState::getJoystickX(id, false), 32767u);
    EXPECT_EQ(KInputState::getJoystickY(id, true), 32767u);
    EXPECT_EQ(KInputState::getJoystickPov(id), 32767u);  // not the centred 65535
    EXPECT_FALSE(KInputState::isJoystickButtonDown(id, 0xFFFFFFFF));
    KInputState::waitJoystickButtonReleased(id, 1);
  }
}

}  // namespace
