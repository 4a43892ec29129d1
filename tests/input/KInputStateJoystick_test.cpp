// The joystick functions over SDL's virtual joystick, which stands in for a
// device at SDL joystick index 0.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "KInputState.h"
#include "platform/Platform.h"

namespace {

// Every test writes raw state to one virtual device through s_device and reads it back through
// KInputState under joystick id 0. The device is attached once per suite and shared by its tests,
// so axis, button and hat values outlive a test unless SetUp puts them back.
class VirtualJoystick : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    // Four axes, eight buttons and one hat. The index must come out as 0, because the tests
    // address the device as joystick id 0.
    s_index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 4, 8, 1);
    ASSERT_EQ(s_index, 0) << "a real joystick is attached, or: " << SDL_GetError();
    s_device = SDL_JoystickOpen(s_index);
    ASSERT_NE(s_device, nullptr);
  }
  static void TearDownTestSuite() {
    // The engine lets go of the joystick first, then the fixture closes its own handle, and only
    // then is the device detached.
    KInputState::releaseJoystick(0);
    SDL_JoystickClose(s_device);
    SDL_JoystickDetachVirtual(s_index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  void SetUp() override {
    // Captured anew for each test, since a test may end with the joystick released.
    ASSERT_TRUE(KInputState::captureJoystick(0));
    for (int axis = 0; axis < 4; axis++) setAxis(axis, 32767);
    for (int b = 0; b < 8; b++) SDL_JoystickSetVirtualButton(s_device, b, 0);
    SDL_JoystickSetVirtualHat(s_device, 0, SDL_HAT_CENTERED);
  }
  // Sets an axis to a value of the engine's range 0..65535.
  static void setAxis(int axis, int value) {
    // The shift maps 0..65535 onto SDL's signed range: 0 becomes -32768, 32767 becomes -1 and
    // 65535 becomes 32767. SDL applies a virtual value only at its next joystick update, so tests
    // that call none expect the query itself to see the change.
    SDL_JoystickSetVirtualAxis(s_device, axis, static_cast<Sint16>(value - 32768));
  }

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
  // Both axes go back to the middle before each case, so a direction from the case before can't
  // remain. The limits are 10 and below for left or up, 65501 and above for right or down; 11 and
  // 65500 already count as neutral.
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

// The flag picks the stick: false reads axes 0 and 1, true reads axes 2 and 3. Four different
// values make any swap of axes show up.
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

// Up is 0 and the value grows clockwise, so left-up at 315 degrees gives 31500. A centred hat
// gives 65535, which can't be mistaken for an angle.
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
    EXPECT_EQ(KInputState::getJoystickPov(0), c.pov) << static_cast<int>(c.hat);
  }
}

TEST_F(VirtualJoystick, ButtonMasks) {
  EXPECT_FALSE(KInputState::isJoystickButtonDown(0, 0xFFFFFFFF));
  // SDL counts buttons from 0, and button n is bit n of the mask. Index 1 is therefore value 2:
  // mask 3 matches because one shared bit is enough, while mask 1 shares none.
  SDL_JoystickSetVirtualButton(s_device, 1, 1);  // button 2
  EXPECT_TRUE(KInputState::isJoystickButtonDown(0, 3));
  EXPECT_TRUE(KInputState::isJoystickButtonDown(0, 2));
  EXPECT_FALSE(KInputState::isJoystickButtonDown(0, 1));
  SDL_JoystickSetVirtualButton(s_device, 1, 0);
  // Index 7 is bit 0x80, just above the seven bits of 0x7F.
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
  // Non-neutral state is left on the device on purpose: if id 0 were still read after the release,
  // it would report left, hat up and a held button.
  setAxis(0, 0);
  SDL_JoystickSetVirtualButton(s_device, 0, 1);
  SDL_JoystickSetVirtualHat(s_device, 0, SDL_HAT_UP);
  KInputState::releaseJoystick(0);
  // Id 1 has no device behind it; 2 and above are no joystick ids at all.
  EXPECT_FALSE(KInputState::captureJoystick(1));
  EXPECT_FALSE(KInputState::captureJoystick(2));
  for (unsigned char id : {0, 1, 2, 255}) {
    SCOPED_TRACE(static_cast<int>(id));
    EXPECT_FALSE(KInputState::isJoystickLeft(id));
    EXPECT_FALSE(KInputState::isJoystickRight(id));
    EXPECT_FALSE(KInputState::isJoystickUp(id));
    EXPECT_FALSE(KInputState::isJoystickDown(id));
    EXPECT_EQ(KInputState::getJoystickX(id, false), 32767u);
    EXPECT_EQ(KInputState::getJoystickY(id, true), 32767u);
    EXPECT_EQ(KInputState::getJoystickPov(id), 32767u);  // not the centred 65535
    EXPECT_FALSE(KInputState::isJoystickButtonDown(id, 0xFFFFFFFF));
    // Button 0 is still down on the device, so for id 0 the wait has to return because the
    // joystick is released, not because the button went up.
    KInputState::waitJoystickButtonReleased(id, 1);
  }
}

// The messages a captured joystick posts to its window, on SDL's offscreen
// video driver (a window without a display).
class JoystickMessages : public VirtualJoystick {
 protected:
  // Replaces the base SetUp without calling it: the joystick is captured for a window here, and
  // axes and buttons keep what the previous test left.
  void SetUp() override {
    // The last argument overwrites a value already in the environment. SDL reads the variable when
    // its video starts, so it is set before the window is created.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // No window has the keyboard focus on this driver; SDL drops joystick
    // events then unless told otherwise.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    kengine::platform::WindowDesc desc;
    desc.title = "joystick messages";
    desc.width = 64;
    desc.height = 48;
    m_window = kengine::platform::createWindow(desc);
    ASSERT_NE(m_window, nullptr);
    ASSERT_TRUE(kengine::platform::captureJoystick(0, m_window));
    // Discards what creating the window and capturing queued, so that a test counts only its own
    // messages.
    drain();
  }
  // The capture ends before its target window is destroyed, and the last drain leaves an empty
  // queue for the next test.
  void TearDown() override {
    kengine::platform::releaseJoystick(0);
    kengine::platform::destroyWindow(m_window);
    drain();
  }
  // Takes every queued message, in order.
  std::vector<kengine::platform::Message> drain() {
    std::vector<kengine::platform::Message> messages;
    kengine::platform::Message m;
    // Paint requests are taken off the queue but not returned, since the tests compare exact
    // counts and positions.
    while (kengine::platform::peekMessage(&m))
      if (m.message != kengine::platform::WM_PAINT) messages.push_back(m);
    return messages;
  }
  // The system asks the program to end: every window gets WM_CLOSE.
  void pushQuit() {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
  }
  KPlatformWindow *m_window = nullptr;
};

TEST_F(JoystickMessages, AFloodOfMovesIsMergedAndTheCloseComesNext) {
  // Even steps move axis 0 and odd steps axis 1. The last two steps, 11998 and 11999, leave x at
  // 12998 and y at 12999.
  for (int i = 0; i < 12000; i++) {
    setAxis(i % 2, 1000 + i);
    SDL_JoystickUpdate();
  }
  pushQuit();
  std::vector<kengine::platform::Message> messages = drain();
  ASSERT_GE(messages.size(), 1u);
  EXPECT_LE(messages.size(), 3u);
  EXPECT_EQ(messages.back().message, kengine::platform::WM_CLOSE);
  // The merged move holds the last position.
  bool moved = false;
  for (const auto &m : messages)
    if (m.message == kengine::platform::MM_JOY1MOVE) {
      moved = true;
      // The low 16 bits of lParam hold x and the next 16 hold y.
      EXPECT_EQ(m.lParam & 0xFFFF, 1000 + 11998);
      EXPECT_EQ((m.lParam >> 16) & 0xFFFF, 1000 + 11999);
    }
  EXPECT_TRUE(moved);
}

// Only moves with nothing between them merge. The move to 100 stays ahead of the button press,
// while 200 and 300 become one later move that holds 300.
TEST_F(JoystickMessages, AMoveAfterAButtonKeepsItsPlace) {
  setAxis(0, 100);
  SDL_JoystickUpdate();
  SDL_JoystickSetVirtualButton(s_device, 0, 1);
  SDL_JoystickUpdate();
  setAxis(0, 200);
  SDL_JoystickUpdate();
  setAxis(0, 300);
  SDL_JoystickUpdate();
  std::vector<kengine::platform::Message> messages = drain();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].message, kengine::platform::MM_JOY1MOVE);
  EXPECT_EQ(messages[1].message, kengine::platform::MM_JOY1BUTTONDOWN);
  EXPECT_EQ(messages[2].message, kengine::platform::MM_JOY1MOVE);
  EXPECT_EQ(messages[2].lParam & 0xFFFF, 300);
  // The device is shared and this fixture's SetUp resets no buttons, so the test releases its own.
  SDL_JoystickSetVirtualButton(s_device, 0, 0);
}

TEST_F(JoystickMessages, CloseAndQuitAreNeverDroppedFromAFullQueue) {
  for (int i = 0; i < 10000; i++) kengine::platform::postMessage(m_window, 0x0400, static_cast<uintptr_t>(i), 0);
  kengine::platform::postMessage(m_window, 0x0400, 10000, 0);  // dropped: the queue is full
  kengine::platform::postMessage(m_window, kengine::platform::WM_CLOSE, 0, 0);
  kengine::platform::postQuitMessage(3);
  std::vector<kengine::platform::Message> messages = drain();
  // The 10000 posts that fit plus the close and the quit, which are accepted even though the queue
  // is full.
  ASSERT_EQ(messages.size(), 10002u);
  // The last ordinary message is number 9999, so a full queue refuses the newest post and keeps
  // the older ones.
  EXPECT_EQ(messages[9999].wParam, 9999u);
  EXPECT_EQ(messages[10000].message, kengine::platform::WM_CLOSE);
  EXPECT_EQ(messages[10001].message, kengine::platform::WM_QUIT);
}

}  // namespace
