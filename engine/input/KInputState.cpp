/*
 * Answers input queries by asking the platform layer at the moment of the call, so no history of
 * key or button events is kept. What lasts between calls sits in a few unlocked file-level
 * variables: the bound window, the last wheel rotation, the cursor image with its drawer, and one
 * capture flag per joystick. A key query goes from engine code through the table to a virtual key,
 * and a mouse query goes from screen to client coordinates of the bound window. Call initialize
 * before relying on mouse positions, and captureJoystick before reading a stick, since the
 * joystick queries check the flag first.
 */
#include "KInputState.h"

#include <cstring>

#include "input/SoftwareCursor.h"
#include "platform/Platform.h"

using namespace kengine::platform;

namespace {

struct KeyTableEntry {
  int32_t code;
  uint16_t virtualKey;
};

// Engine code i is at index i; entry 100 (no key) ends the table.
constexpr KeyTableEntry s_keyTable[101] = {
    {K_KEY_LEFT, VK_LEFT},
    {K_KEY_UP, VK_UP},
    {K_KEY_DOWN, VK_DOWN},
    {K_KEY_RIGHT, VK_RIGHT},
    {K_KEY_SPACE, VK_SPACE},
    {K_KEY_LSHIFT, VK_LSHIFT},
    {K_KEY_RSHIFT, VK_RSHIFT},
    {K_KEY_RETURN, VK_RETURN},
    {K_KEY_RCONTROL, VK_RCONTROL},
    {K_KEY_LCONTROL, VK_LCONTROL},
    {K_KEY_F1, VK_F1 + 0},
    {K_KEY_F2, VK_F1 + 1},
    {K_KEY_F3, VK_F1 + 2},
    {K_KEY_F4, VK_F1 + 3},
    {K_KEY_F5, VK_F1 + 4},
    {K_KEY_F6, VK_F1 + 5},
    {K_KEY_F7, VK_F1 + 6},
    {K_KEY_F8, VK_F1 + 7},
    {K_KEY_F9, VK_F1 + 8},
    {K_KEY_F10, VK_F1 + 9},
    {K_KEY_F11, VK_F1 + 10},
    {K_KEY_F12, VK_F1 + 11},
    {K_KEY_BACKSPACE, VK_BACK},
    {K_KEY_TAB, VK_TAB},
    {K_KEY_ESCAPE, VK_ESCAPE},
    {K_KEY_A, 'A'},
    {K_KEY_B, 'B'},
    {K_KEY_C, 'C'},
    {K_KEY_D, 'D'},
    {K_KEY_E, 'E'},
    {K_KEY_F, 'F'},
    {K_KEY_G, 'G'},
    {K_KEY_H, 'H'},
    {K_KEY_I, 'I'},
    {K_KEY_J, 'J'},
    {K_KEY_K, 'K'},
    {K_KEY_L, 'L'},
    {K_KEY_M, 'M'},
    {K_KEY_N, 'N'},
    {K_KEY_O, 'O'},
    {K_KEY_P, 'P'},
    {K_KEY_Q, 'Q'},
    {K_KEY_R, 'R'},
    {K_KEY_S, 'S'},
    {K_KEY_T, 'T'},
    {K_KEY_U, 'U'},
    {K_KEY_V, 'V'},
    {K_KEY_W, 'W'},
    {K_KEY_X, 'X'},
    {K_KEY_Y, 'Y'},
    {K_KEY_Z, 'Z'},
    {K_KEY_0, '0'},
    {K_KEY_1, '1'},
    {K_KEY_2, '2'},
    {K_KEY_3, '3'},
    {K_KEY_4, '4'},
    {K_KEY_5, '5'},
    {K_KEY_6, '6'},
    {K_KEY_7, '7'},
    {K_KEY_8, '8'},
    {K_KEY_9, '9'},
    {K_KEY_NUMPAD0, VK_NUMPAD0 + 0},
    {K_KEY_NUMPAD1, VK_NUMPAD0 + 1},
    {K_KEY_NUMPAD2, VK_NUMPAD0 + 2},
    {K_KEY_NUMPAD3, VK_NUMPAD0 + 3},
    {K_KEY_NUMPAD4, VK_NUMPAD0 + 4},
    {K_KEY_NUMPAD5, VK_NUMPAD0 + 5},
    {K_KEY_NUMPAD6, VK_NUMPAD0 + 6},
    {K_KEY_NUMPAD7, VK_NUMPAD0 + 7},
    {K_KEY_NUMPAD8, VK_NUMPAD0 + 8},
    {K_KEY_NUMPAD9, VK_NUMPAD0 + 9},
    {K_KEY_NUMPAD_MULTIPLY, VK_MULTIPLY},
    {K_KEY_NUMPAD_ADD, VK_ADD},
    {K_KEY_NUMPAD_SUBTRACT, VK_SUBTRACT},
    {K_KEY_NUMPAD_DECIMAL, VK_DECIMAL},
    {K_KEY_NUMPAD_DIVIDE, VK_DIVIDE},
    {K_KEY_CLEAR, VK_CLEAR},
    {K_KEY_ALT, VK_MENU},
    {K_KEY_LWIN, VK_LWIN},
    {K_KEY_RWIN, VK_RWIN},
    {K_KEY_NUMLOCK, VK_NUMLOCK},
    {K_KEY_SCROLLLOCK, VK_SCROLL},
    {K_KEY_SEMICOLON, VK_OEM_1},
    {K_KEY_EQUALS, VK_OEM_PLUS},
    {K_KEY_COMMA, VK_OEM_COMMA},
    {K_KEY_MINUS, VK_OEM_MINUS},
    {K_KEY_PERIOD, VK_OEM_PERIOD},
    {K_KEY_SLASH, VK_OEM_2},
    {K_KEY_GRAVE, VK_OEM_3},
    {K_KEY_LBRACKET, VK_OEM_4},
    {K_KEY_BACKSLASH, VK_OEM_5},
    {K_KEY_RBRACKET, VK_OEM_6},
    {K_KEY_APOSTROPHE, VK_OEM_7},
    {K_KEY_END, VK_END},
    {K_KEY_HOME, VK_HOME},
    {K_KEY_DELETE, VK_DELETE},
    {K_KEY_INSERT, VK_INSERT},
    {K_KEY_PRINTSCREEN, VK_SNAPSHOT},
    {K_KEY_PAGEUP, VK_PRIOR},
    {K_KEY_PAGEDOWN, VK_NEXT},
    {K_KEY_NONE, 9999},
};

// isKeyDown indexes the table by code.
constexpr bool codesMatchIndices() {
  // Evaluated at compile time: two swapped rows stop the build, and so does a dropped row, because
  // the later codes then no longer equal their indices.
  for (int i = 0; i < 101; i++)
    if (s_keyTable[i].code != i) return false;
  return true;
}
static_assert(codesMatchIndices(), "engine code i must sit at index i of the key table");

// Null until initialize; mouse conversion, cursor clipping and joystick capture all use this
// handle.
KWindowHandle s_inputWindow = nullptr;
short s_wheelDelta = 0;
const kengine::input::CursorDrawer *s_cursorDrawer = nullptr;
bool s_joystickCaptured[2] = {false, false};

// The built-in arrow, 16 x 16, its tip at the top-left pixel.
const char *const s_arrowRows[16] = {
    "WW..............", "WBW.............", "WBBW............", "WBBBW...........",
    "WBBBBW..........", "WBBBBBW.........", "WBBBBBBW........", "WBBBBBBBW.......",
    "WBBBBBBBBW......", "WBBBBBBBW.......", "WBBBBBWW........", "WBBBBBW.........",
    "WBBWBW..........", "WBW.W...........", "WW..............", "................",
};

// The arrow in the layout setSoftwareCursorImage takes: width, height, then the pixels row by row.
// The pixel at x 1, y 1 is word 2 + 16 + 1 = 19; its letter is B, so it becomes opaque black.
struct ArrowImage {
  uint32_t words[2 + 16 * 16];
  ArrowImage() {
    words[0] = 16;
    words[1] = 16;
    for (int y = 0; y < 16; y++) {
      for (int x = 0; x < 16; x++) {
        char c = s_arrowRows[y][x];
        unsigned char rgba[4] = {0, 0, 0, 0};
        // W sets all four bytes, giving opaque white; a dot matches neither test and stays fully
        // transparent.
        if (c == 'W') rgba[0] = rgba[1] = rgba[2] = rgba[3] = 255;
        if (c == 'B') rgba[3] = 255;
        // Bytes R, G, B, A in memory order, whatever the machine's byte order.
        uint32_t pixel;
        static_assert(sizeof(pixel) == sizeof(rgba), "pixel size");
        memcpy(&pixel, rgba, sizeof(pixel));
        words[2 + y * 16 + x] = pixel;
      }
    }
  }
};

const ArrowImage s_arrow;
// Never null, because setSoftwareCursorImage puts the arrow back in place of a null image.
const uint32_t *s_cursorImage = s_arrow.words;

// The range test comes first so that an id above 1 never indexes the flag array.
bool validJoystick(unsigned char id) { return id < 2 && s_joystickCaptured[id]; }

}  // namespace

void KInputState::initialize(KWindowHandle window) {
  s_inputWindow = window;
  // The keyboard state needs no reset here: held keys are read from the
  // system each time, and nothing else is kept. The key table never changes
  // (the left and right Shift and Control keys are told apart here).
}

KWindowHandle KInputState::getWindow() { return s_inputWindow; }

bool KInputState::isKeyDown(int code) {
  // K_KEY_NONE passes this test because the table has an entry 100; its number 9999 then takes the
  // same route as a real key.
  if (code < 0 || code > K_KEY_NONE) return false;
  // Through the scan code and back: the left and right keys of a pair become
  // the pair's generic key, so codes 5 and 6 (8 and 9) test either key.
  int scan = virtualKeyToScanCode(s_keyTable[code].virtualKey);
  // The full qualification is needed: a plain isKeyDown here would name this member function and
  // recurse.
  return kengine::platform::isKeyDown(scanCodeToVirtualKey(scan));
}

void KInputState::waitKeyReleased(int code) {
  // Each turn reads the key afresh. A code outside the table reads as not held, so the loop ends
  // at once.
  while (isKeyDown(code)) {
  }
}

int KInputState::keyFromVirtualKey(int virtualKey) {
  // A linear search, as the table is ordered by engine code: 'A' is found at index 25. The generic
  // Shift and Control keys have no row and fall through to K_KEY_NONE.
  for (const KeyTableEntry &entry : s_keyTable)
    if (entry.virtualKey == virtualKey) return entry.code;
  return K_KEY_NONE;
}

short KInputState::getMouseX() {
  int x = 0, y = 0;
  getCursorPos(&x, &y);
  // The conversion works on the point as a whole, so y is fetched too although only x is returned.
  screenToClient(s_inputWindow, &x, &y);
  return static_cast<short>(x);
}

short KInputState::getMouseY() {
  int x = 0, y = 0;
  getCursorPos(&x, &y);
  screenToClient(s_inputWindow, &x, &y);
  return static_cast<short>(y);
}

void KInputState::setMousePosition(int x, int y) {
  clientToScreen(s_inputWindow, &x, &y);
  setCursorPos(x, y);
}

bool KInputState::isLeftButtonDown() { return isMouseButtonDown(1); }
bool KInputState::isRightButtonDown() { return isMouseButtonDown(2); }
bool KInputState::isMiddleButtonDown() { return isMouseButtonDown(3); }

void KInputState::setWheelDelta(short delta) { s_wheelDelta = delta; }

// Reading clears the value, so a second caller in the same frame gets 0 unless a new wheel message
// came between.
short KInputState::takeWheelDelta() {
  short delta = s_wheelDelta;
  s_wheelDelta = 0;
  return delta;
}

void KInputState::showMouseCursor() {
  // The system keeps a display count, and the cursor shows while it is 0 or more. From -3, the
  // calls return -2, -1 and 0, and the loop stops. At least one call is made even if the cursor is
  // already visible.
  while (showCursor(true) < 0) {
  }
}

void KInputState::hideMouseCursor() {
  // The mirror of showMouseCursor: it lowers the count until it is negative, so from 1 the calls
  // return 0 and then -1.
  while (showCursor(false) >= 0) {
  }
}

void KInputState::clipMouseCursor(bool enabled) { clipCursor(enabled ? s_inputWindow : nullptr); }

// Only the pointer is stored, with no copy made here, and a picture the drawer already built is
// not released.
void KInputState::setSoftwareCursorImage(const uint32_t *image) { s_cursorImage = image ? image : s_arrow.words; }

void KInputState::drawSoftwareCursor() {
  if (s_cursorDrawer) s_cursorDrawer->draw(s_cursorImage, getMouseX(), getMouseY());
}

void KInputState::freeSoftwareCursor() {
  if (s_cursorDrawer) s_cursorDrawer->release();
}

void kengine::input::setCursorDrawer(const CursorDrawer *drawer) {
  // The release must come before the assignment, because freeSoftwareCursor acts on the current
  // s_cursorDrawer; the other way round, the old drawer would keep its picture. Setting the same
  // drawer again leaves its picture alone.
  if (drawer != s_cursorDrawer) KInputState::freeSoftwareCursor();
  s_cursorDrawer = drawer;
}

bool KInputState::captureJoystick(unsigned char id) {
  if (id > 1) return false;
  // Releasing first also clears the flag, so a failed recapture returns false instead of the
  // earlier success.
  releaseJoystick(id);
  if (kengine::platform::captureJoystick(id, s_inputWindow)) s_joystickCaptured[id] = true;
  return s_joystickCaptured[id];
}

void KInputState::releaseJoystick(unsigned char id) {
  if (id > 1) return;
  if (s_joystickCaptured[id]) kengine::platform::releaseJoystick(id);
  s_joystickCaptured[id] = false;
}

// The position of a captured joystick; false when it cannot be read.
static bool readPosition(unsigned char id, JoystickState *state) {
  // When this is false the state may be unfilled, so callers test the result before they look at a
  // field.
  return validJoystick(id) && readJoystick(id, state);
}

bool KInputState::isJoystickLeft(unsigned char id) {
  JoystickState s;
  return readPosition(id, &s) && s.x <= 10;
}

bool KInputState::isJoystickRight(unsigned char id) {
  JoystickState s;
  // Axes run from 0 to 65535, so 65501 and up counts as fully right; the margin accepts a stick
  // that stops just short of its end.
  return readPosition(id, &s) && s.x > 65500;
}

bool KInputState::isJoystickUp(unsigned char id) {
  JoystickState s;
  return readPosition(id, &s) && s.y <= 10;
}

bool KInputState::isJoystickDown(unsigned char id) {
  JoystickState s;
  return readPosition(id, &s) && s.y > 65500;
}

// A captured joystick whose reading fails gives a zeroed record.
static JoystickState readOrZero(unsigned char id) {
  JoystickState s;
  // Zero is the far left or forward end of an axis, not its centre. After a failed read
  // getJoystickX therefore gives 0, while isJoystickLeft, which goes through readPosition, gives
  // false.
  if (!readJoystick(id, &s)) {
    s.x = s.y = s.z = s.r = s.pov = 0;
    s.buttons = 0;
  }
  return s;
}

uint32_t KInputState::getJoystickX(unsigned char id, bool secondStick) {
  // About the middle of the axis range, so an id that is not captured looks like a stick at rest.
  if (!validJoystick(id)) return 32767;
  JoystickState s = readOrZero(id);
  return secondStick ? s.z : s.x;
}

uint32_t KInputState::getJoystickY(unsigned char id, bool secondStick) {
  if (!validJoystick(id)) return 32767;
  JoystickState s = readOrZero(id);
  return secondStick ? s.r : s.y;
}

uint32_t KInputState::getJoystickPov(unsigned char id) {
  if (!validJoystick(id)) return 32767;
  return readOrZero(id).pov;
}

bool KInputState::isJoystickButtonDown(unsigned char id, uint32_t mask) {
  if (!validJoystick(id)) return false;
  // One held button of the mask is enough: mask 5 tests buttons 1 and 3. A mask of 0 always gives
  // false.
  return (readOrZero(id).buttons & mask) != 0;
}

bool KInputState::isJoystickAttached(unsigned char id) {
  JoystickState s;
  return readPosition(id, &s);
}

void KInputState::waitJoystickButtonReleased(unsigned char id, uint32_t mask) {
  // The test comes last, so a message is looked for even when no button is held. Handling messages
  // inside the loop keeps the window responding during the wait, unlike waitKeyReleased. An id
  // that is not captured leaves after one turn.
  do {
    Message m;
    if (peekMessage(&m)) {
      translateMessage(&m);
      dispatchMessage(&m);
    }
  } while (isJoystickButtonDown(id, mask));
}
