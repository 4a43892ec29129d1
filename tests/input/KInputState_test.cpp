// Keyboard, mouse and cursor queries of KInputState against a real OpenGL
// game window under Xvfb, with X input sent through xdotool (XTest).
#include "KInputState.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "KEngineFactory.h"
#include "KGameWindow.h"
#include "KGraphic.h"
#include "platform/Platform.h"
#include "support/XInput.h"

namespace {

// Plain TESTs like this one need no window: the lookup is a static call from a virtual key number
// to an engine code. The rows take the ends of runs such as 'A' to 'Z' (25 to 50) and 0x60 to 0x69
// (61 to 70), and the last three give numbers that must fall through to K_KEY_NONE, zero and
// negative included.
TEST(KeyTable, VirtualKeysToEngineCodes) {
  const struct {
    int virtualKey, code;
  } cases[] = {
      {0x25, 0},           // left arrow
      {0x28, 2},           // down arrow: code 2
      {0x27, 3},           // right arrow: code 3
      {0xA0, 5},           // left Shift
      {0xA1, 6},           // right Shift
      {0x10, K_KEY_NONE},  // the generic Shift key has no code
      {0xA3, 8},           // right Control
      {0xA2, 9},           // left Control
      {0x11, K_KEY_NONE},  // the generic Control key
      {0x70, 10},         {0x7B, 21},         {0x08, 22}, {0x1B, 24},         {'A', 25},       {'W', 47},
      {'Z', 50},          {'0', 51},          {'9', 60},  {0x60, 61},         {0x69, 70},      {0x6A, 71},
      {0x6F, 75},         {0x6C, K_KEY_NONE},  // VK_SEPARATOR has no code
      {0x0C, 76},         {0x12, 77},         {0x5B, 78}, {0x5C, 79},         {0x90, 80},      {0x91, 81},
      {0xBA, 82},         {0xC0, 88},         {0xDB, 89}, {0xDE, 92},         {0x23, 93},      {0x2D, 96},
      {0x2C, 97},         {0x21, 98},         {0x22, 99}, {9999, K_KEY_NONE}, {0, K_KEY_NONE}, {-1, K_KEY_NONE},
  };
  for (const auto &c : cases) EXPECT_EQ(KInputState::keyFromVirtualKey(c.virtualKey), c.code) << c.virtualKey;
}

// The named codes keep the table's numbers (stored settings hold them) and
// name the keys the window's key events carry.
TEST(KeyTable, NamedCodesHaveTheTableValuesAndKeys) {
  const struct {
    int named, value, virtualKey;
  } cases[] = {
      {K_KEY_LEFT, 0, 0x25},
      {K_KEY_UP, 1, 0x26},
      {K_KEY_DOWN, 2, 0x28},
      {K_KEY_RIGHT, 3, 0x27},
      {K_KEY_SPACE, 4, 0x20},
      {K_KEY_LSHIFT, 5, 0xA0},
      {K_KEY_RSHIFT, 6, 0xA1},
      {K_KEY_RETURN, 7, 0x0D},
      {K_KEY_RCONTROL, 8, 0xA3},
      {K_KEY_LCONTROL, 9, 0xA2},
      {K_KEY_F1, 10, 0x70},
      {K_KEY_F12, 21, 0x7B},
      {K_KEY_BACKSPACE, 22, 0x08},
      {K_KEY_TAB, 23, 0x09},
      {K_KEY_ESCAPE, 24, 0x1B},
      {K_KEY_A, 25, 'A'},
      {K_KEY_W, 47, 'W'},
      {K_KEY_Z, 50, 'Z'},
      {K_KEY_0, 51, '0'},
      {K_KEY_9, 60, '9'},
      {K_KEY_NUMPAD0, 61, 0x60},
      {K_KEY_NUMPAD9, 70, 0x69},
      {K_KEY_NUMPAD_MULTIPLY, 71, 0x6A},
      {K_KEY_NUMPAD_ADD, 72, 0x6B},
      {K_KEY_NUMPAD_SUBTRACT, 73, 0x6D},
      {K_KEY_NUMPAD_DECIMAL, 74, 0x6E},
      {K_KEY_NUMPAD_DIVIDE, 75, 0x6F},
      {K_KEY_CLEAR, 76, 0x0C},
      {K_KEY_ALT, 77, 0x12},
      {K_KEY_LWIN, 78, 0x5B},
      {K_KEY_RWIN, 79, 0x5C},
      {K_KEY_NUMLOCK, 80, 0x90},
      {K_KEY_SCROLLLOCK, 81, 0x91},
      {K_KEY_SEMICOLON, 82, 0xBA},
      {K_KEY_EQUALS, 83, 0xBB},
      {K_KEY_COMMA, 84, 0xBC},
      {K_KEY_MINUS, 85, 0xBD},
      {K_KEY_PERIOD, 86, 0xBE},
      {K_KEY_SLASH, 87, 0xBF},
      {K_KEY_GRAVE, 88, 0xC0},
      {K_KEY_LBRACKET, 89, 0xDB},
      {K_KEY_BACKSLASH, 90, 0xDC},
      {K_KEY_RBRACKET, 91, 0xDD},
      {K_KEY_APOSTROPHE, 92, 0xDE},
      {K_KEY_END, 93, 0x23},
      {K_KEY_HOME, 94, 0x24},
      {K_KEY_DELETE, 95, 0x2E},
      {K_KEY_INSERT, 96, 0x2D},
      {K_KEY_PRINTSCREEN, 97, 0x2C},
      {K_KEY_PAGEUP, 98, 0x21},
      {K_KEY_PAGEDOWN, 99, 0x22},
      {K_KEY_NONE, 100, 9999},
  };
  for (const auto &c : cases) {
    // Two separate checks: the first pins the constant's number, the second sends the virtual key
    // through the lookup. For K_KEY_W the constant must be 47, and 'W' must also come back as 47,
    // so renumbering only one side fails.
    EXPECT_EQ(c.named, c.value);
    EXPECT_EQ(KInputState::keyFromVirtualKey(c.virtualKey), c.named) << "virtual key " << c.virtualKey;
  }
}

// A new delta replaces the one not yet taken instead of adding to it: 120 followed by -120 reads
// as -120, not 0. Taking it resets the stored value, so the second take gives 0.
TEST(KeyTable, WheelDeltaIsTakenOnce) {
  KInputState::setWheelDelta(120);
  KInputState::setWheelDelta(-120);
  EXPECT_EQ(KInputState::takeWheelDelta(), -120);
  EXPECT_EQ(KInputState::takeWheelDelta(), 0);
}

const char *kTitle = "input test";
// Filled by recordJoystickMessage, a free function with no fixture to store into. It outlives a
// single test, so the test clears it before installing the callback.
std::vector<KWindowEvent> s_joystickMessages;

// Gives each test its own 200 x 150 window, the size that the coordinate and pixel checks below
// rely on.
class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    window.reset(newGameWindow(K_OPENGL, false));
    // A failed ASSERT in SetUp skips the test body, but TearDown still runs, so TearDown must cope
    // with a null window.
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->openWindow(200, 150, 32, true, kTitle));
    // Key queries read as up while the window lacks the focus, so the tests can only start from a
    // foreground window.
    ASSERT_TRUE(window->isForeground());
  }
  void TearDown() override {
    // The X server outlives the window. A test that stops at a failed ASSERT between keydown and
    // keyup would otherwise leave the key held for the next test.
    testx::releaseAll();
    // Undone while the window still exists, in case a test ended early with the cursor confined.
    KInputState::clipMouseCursor(false);
    window.reset();
  }
  // Lets messages through until the condition holds (or a deadline passes).
  bool until(const std::function<bool()> &condition) {
    return testx::waitFor(condition, [this] { window->dispatchOneMessage(); });
  }
  std::unique_ptr<KGameWindow> window;
};

TEST_F(Input, EitherShiftKeyCountsForBothShiftCodes) {
  const struct {
    const char *key;
    int codeA, codeB;
  } cases[] = {{"Shift_L", 5, 6}, {"Shift_R", 5, 6}, {"Control_L", 8, 9}};
  // Only one physical key is pressed per row, yet both codes must follow it. Control_L is waited
  // for through 8, the right Control's code, and then checked through 9, its own.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_FALSE(KInputState::isKeyDown(c.codeA));
    ASSERT_TRUE(testx::xdotool({"keydown", c.key}));
    EXPECT_TRUE(until([&] { return KInputState::isKeyDown(c.codeA); }));
    // No second wait: once one code of the pair reads as down, the other must do so at once.
    EXPECT_TRUE(KInputState::isKeyDown(c.codeB));
    ASSERT_TRUE(testx::xdotool({"keyup", c.key}));
    EXPECT_TRUE(until([&] { return !KInputState::isKeyDown(c.codeA); }));
    EXPECT_FALSE(KInputState::isKeyDown(c.codeB));
  }
}

TEST_F(Input, KeyHeldOnlyWhileItIsHeldAndOnlyThatKey) {
  ASSERT_TRUE(testx::xdotool({"keydown", "w"}));
  EXPECT_TRUE(until([] { return KInputState::isKeyDown(47); }));
  // Checked while w (47) is still held, so a query that reported any pressed key would fail here
  // on 25, the code of A.
  EXPECT_FALSE(KInputState::isKeyDown(25));
  EXPECT_FALSE(KInputState::isKeyDown(K_KEY_NONE));
  // Codes outside the table are never held.
  EXPECT_FALSE(KInputState::isKeyDown(-1));
  // K_KEY_NONE is 100, so 101 is the first number past the named codes.
  EXPECT_FALSE(KInputState::isKeyDown(101));
  ASSERT_TRUE(testx::xdotool({"keyup", "w"}));
  EXPECT_TRUE(until([] { return !KInputState::isKeyDown(47); }));
}

TEST_F(Input, WaitKeyReleasedReturnsWhenTheKeyGoesUp) {
  ASSERT_TRUE(testx::xdotool({"keydown", "space"}));
  // The key must be seen as down first, otherwise waitKeyReleased could return at once and the
  // timing would prove nothing.
  ASSERT_TRUE(until([] { return KInputState::isKeyDown(4); }));
  // waitKeyReleased blocks this thread, so the release has to come from a process that runs
  // alongside it.
  int pid = testx::xdotoolAsync({"sleep", "0.3", "keyup", "space"});
  uint32_t start = SDL_GetTicks();
  KInputState::waitKeyReleased(4);
  // The bound is below the 300 ms sleep because the other process may start sleeping before the
  // start time is read.
  EXPECT_GE(SDL_GetTicks() - start, 200u);
  EXPECT_TRUE(testx::finish(pid));
}

TEST_F(Input, KeysReadAsUpWithoutTheFocus) {
  // Another program's window takes the focus. No message is dispatched while
  // the window is in the background: a paint request would hold the program
  // in the flip until the window is in front again.
  ASSERT_TRUE(testx::openForeignWindow("another program"));
  // Waits without the dispatching helper of the fixture, for the reason given above.
  EXPECT_TRUE(testx::waitFor([this] { return !window->isForeground(); }));
  ASSERT_TRUE(testx::xdotool({"keydown", "w"}));
  testx::syncServer();  // the key is down as far as the X server knows
  // A key that had not arrived yet would also read as up, so this check means something only after
  // the sync with the server.
  EXPECT_FALSE(KInputState::isKeyDown(47));
  // Released before the focus comes back, so the window does not regain it with w held.
  ASSERT_TRUE(testx::xdotool({"keyup", "w"}));
  testx::closeForeignWindow();
  ASSERT_TRUE(testx::focusWindow(kTitle));
  EXPECT_TRUE(testx::waitFor([this] { return window->isForeground(); }));
}

TEST_F(Input, MousePositionInClientCoordinates) {
  KInputState::setMousePosition(30, 40);
  EXPECT_EQ(KInputState::getMouseX(), 30);
  EXPECT_EQ(KInputState::getMouseY(), 40);
  // Outside the client area the coordinates go on, negative too.
  KInputState::setMousePosition(-5, 170);
  EXPECT_EQ(KInputState::getMouseX(), -5);
  EXPECT_EQ(KInputState::getMouseY(), 170);
  // Without a window the position is the screen's.
  int sx = 0, sy = 0;
  // Converts the client origin (0, 0) to screen coordinates. With the origin at (10, 20), the
  // client position (-5, 170) would be (5, 190) on the screen.
  kengine::platform::clientToScreen(window->getWindowHandle(), &sx, &sy);
  KInputState::initialize(nullptr);
  EXPECT_EQ(KInputState::getMouseX(), sx - 5);
  EXPECT_EQ(KInputState::getMouseY(), sy + 170);
  // The handle is state shared by all KInputState calls, so it is put back once the screen
  // coordinates have been checked.
  KInputState::initialize(window->getWindowHandle());
}

TEST_F(Input, ButtonsHeldNow) {
  // Puts the pointer inside the client area so that the presses land on this window.
  KInputState::setMousePosition(50, 50);
  const struct {
    const char *button;
    bool (*query)();
  } cases[] = {{"1", KInputState::isLeftButtonDown},
               {"3", KInputState::isRightButtonDown},
               {"2", KInputState::isMiddleButtonDown}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.button);
    EXPECT_FALSE(c.query());
    ASSERT_TRUE(testx::xdotool({"mousedown", c.button}));
    EXPECT_TRUE(until(c.query));
    ASSERT_TRUE(testx::xdotool({"mouseup", c.button}));
    EXPECT_TRUE(until([&] { return !c.query(); }));
  }
}

TEST_F(Input, HideAndShowLeaveTheCursorAsTheLastCallSaid) {
  // Hiding does not nest: after two hides a single show must bring the cursor back, and after two
  // shows a single hide must remove it. SDL_QUERY reads the state without changing it.
  KInputState::hideMouseCursor();
  KInputState::hideMouseCursor();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  KInputState::showMouseCursor();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  KInputState::showMouseCursor();
  KInputState::hideMouseCursor();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  KInputState::showMouseCursor();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(Input, ClippingConfinesTheCursorToTheWindow) {
  KInputState::setMousePosition(100, 75);
  // The start has to be settled, because the wait after the move looks for any departure from
  // (100, 75).
  EXPECT_TRUE(until([] { return KInputState::getMouseX() == 100 && KInputState::getMouseY() == 75; }));
  KInputState::clipMouseCursor(true);
  ASSERT_TRUE(testx::xdotool({"mousemove", "3", "3"}));
  // Confined, the pointer stops at the window's edge instead of reaching (3, 3).
  int sx = 3, sy = 3;
  // The target (3, 3) is in screen coordinates while the queries answer in client coordinates, so
  // it is converted for the final comparison.
  kengine::platform::screenToClient(window->getWindowHandle(), &sx, &sy);
  // Without this wait the range checks below would pass on the old position, which is inside the
  // window anyway.
  EXPECT_TRUE(until([] { return KInputState::getMouseX() != 100 || KInputState::getMouseY() != 75; }));
  int x = KInputState::getMouseX(), y = KInputState::getMouseY();
  EXPECT_GE(x, 0);
  EXPECT_LT(x, 200);
  EXPECT_GE(y, 0);
  EXPECT_LT(y, 150);
  KInputState::clipMouseCursor(false);
  // The same move again without clipping: reaching the target now shows that the confinement was
  // what held the pointer back.
  ASSERT_TRUE(testx::xdotool({"mousemove", "3", "3"}));
  EXPECT_TRUE(until([&] { return KInputState::getMouseX() == sx && KInputState::getMouseY() == sy; }));
  // Repeats the awaited condition so that a failure prints the actual coordinates.
  EXPECT_EQ(KInputState::getMouseX(), sx);
  EXPECT_EQ(KInputState::getMouseY(), sy);
}

bool recordJoystickMessage(KWindowEvent *event) {
  // Keeps a copy of each event whose message lies in the range, both ends included; other window
  // messages are ignored.
  if (event->message >= 0x3A0 && event->message <= 0x3B8) s_joystickMessages.push_back(*event);
  return true;
}

TEST_F(Input, CapturedJoystickPostsMessagesToTheWindow) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
  // The capture below asks for joystick 0, so the virtual device must have got that index.
  ASSERT_EQ(index, 0);
  SDL_Joystick *device = SDL_JoystickOpen(index);
  ASSERT_TRUE(KInputState::captureJoystick(0));
  s_joystickMessages.clear();
  window->setEventCallback(recordJoystickMessage);
  // The lowest axis value must arrive as x = 0 in the message, which the loop over the recorded
  // events checks.
  SDL_JoystickSetVirtualAxis(device, 0, -32768);
  SDL_JoystickSetVirtualButton(device, 1, 1);
  // Each round lets SDL take up the virtual device's state and then gives the window one message
  // to handle. The fixed count ends the loop even if nothing arrives.
  for (int i = 0; i < 20; i++) {
    SDL_JoystickUpdate();
    window->dispatchOneMessage();
  }
  // Recording stops before the list is examined.
  window->setEventCallback(nullptr);
  KInputState::releaseJoystick(0);
  SDL_JoystickClose(device);
  SDL_JoystickDetachVirtual(index);
  ASSERT_GE(s_joystickMessages.size(), 2u);
  bool moved = false, pressed = false;
  for (const KWindowEvent &e : s_joystickMessages) {
    EXPECT_EQ(e.type, K_EVENT_NONE);
    // The flags gather over the whole list, so the two messages may come in any order and among
    // others. The low 16 bits of lParam hold x.
    moved |= e.message == 0x3A0 && (e.lParam & 0xFFFF) == 0;  // x at 0
    pressed |= e.message == 0x3B5;
  }
  EXPECT_TRUE(moved);
  EXPECT_TRUE(pressed);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// Reads a pixel of the back buffer (top-left origin).
void readPixel(int x, int y, int height, unsigned char rgba[4]) {
  glReadBuffer(GL_BACK);
  // OpenGL counts rows from the bottom, so the row is turned over: y = 50 in a height of 150 reads
  // row 99.
  glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

TEST_F(Input, SoftwareCursorTipAtTheMousePosition) {
  // Only finds out whether this build can create a picture, since the pixel checks need one.
  KGraphic *probe = newGraphic();
  if (!probe) GTEST_SKIP() << "no OpenGL picture class in this build";
  delete probe;
  // On blue, red and blue alone tell the cases apart: white reads 255 and 255, black 0 and 0, the
  // background 0 and 255.
  window->setClearColor(0, 0, 1, 1);
  window->setView(0, 0, 0, 1, true);
  KInputState::setMousePosition(60, 50);
  KInputState::drawSoftwareCursor();
  unsigned char p[4];
  readPixel(60, 50, 150, p);  // the tip: white
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[2], 255);
  readPixel(61, 51, 150, p);  // inside the arrow: black
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[2], 0);
  readPixel(75, 50, 150, p);  // transparent: the background
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[2], 255);
  KInputState::freeSoftwareCursor();

  // A 32 x 32 image is cut to its top-left 16 x 16 pixels.
  static uint32_t image[2 + 32 * 32];
  // The first two words hold width and height, and the pixels follow from index 2.
  image[0] = image[1] = 32;
  for (int i = 0; i < 32 * 32; i++) image[2 + i] = 0xFF0000FFu;  // opaque red (R, G, B, A bytes)
  KInputState::setSoftwareCursorImage(image);
  window->setView(0, 0, 0, 1, true);
  KInputState::drawSoftwareCursor();
  // Offset 15 is the last column and row kept, so it shows the image's red. Offset 16 is red in
  // the image too but is cut off, so the blue background must show there.
  readPixel(60 + 15, 50 + 15, 150, p);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[2], 0);
  readPixel(60 + 16, 50 + 16, 150, p);
  EXPECT_EQ(p[2], 255);
  KInputState::freeSoftwareCursor();
  // The image setting is shared static state, so it is cleared for the tests that follow.
  KInputState::setSoftwareCursorImage(nullptr);
}

// There are no pixel checks here, so the test also holds in a build where newGraphic gives null:
// the flips and the frees simply have to complete.
TEST_F(Input, SoftwareCursorFlipsWithoutAPictureClassOrWithOne) {
  window->setSoftwareCursor(true);
  window->presentFrame(false, true);
  window->presentFrame(false, true);
  KInputState::freeSoftwareCursor();
  // A second free in a row must be harmless, as there is nothing left to release.
  KInputState::freeSoftwareCursor();
}

}  // namespace
