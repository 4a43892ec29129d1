#include "KInputState.h"

#include <cstring>
#include <new>
#include <vector>

#include "KGraphic.h"
#include "input/SoftwareCursor.h"
#include "platform/Platform.h"

using namespace kengine::platform;

namespace {

struct KeyTableEntry {
  int32_t code;
  uint16_t virtualKey;
};

// Engine code i is at index i; entry 100 (no key) ends the table.
const KeyTableEntry s_keyTable[101] = {
    {0, VK_LEFT},
    {1, VK_UP},
    {2, VK_DOWN},
    {3, VK_RIGHT},
    {4, VK_SPACE},
    {5, VK_LSHIFT},
    {6, VK_RSHIFT},
    {7, VK_RETURN},
    {8, VK_RCONTROL},
    {9, VK_LCONTROL},
    {10, VK_F1 + 0},
    {11, VK_F1 + 1},
    {12, VK_F1 + 2},
    {13, VK_F1 + 3},
    {14, VK_F1 + 4},
    {15, VK_F1 + 5},
    {16, VK_F1 + 6},
    {17, VK_F1 + 7},
    {18, VK_F1 + 8},
    {19, VK_F1 + 9},
    {20, VK_F1 + 10},
    {21, VK_F1 + 11},
    {22, VK_BACK},
    {23, VK_TAB},
    {24, VK_ESCAPE},
    {25, 'A'},
    {26, 'B'},
    {27, 'C'},
    {28, 'D'},
    {29, 'E'},
    {30, 'F'},
    {31, 'G'},
    {32, 'H'},
    {33, 'I'},
    {34, 'J'},
    {35, 'K'},
    {36, 'L'},
    {37, 'M'},
    {38, 'N'},
    {39, 'O'},
    {40, 'P'},
    {41, 'Q'},
    {42, 'R'},
    {43, 'S'},
    {44, 'T'},
    {45, 'U'},
    {46, 'V'},
    {47, 'W'},
    {48, 'X'},
    {49, 'Y'},
    {50, 'Z'},
    {51, '0'},
    {52, '1'},
    {53, '2'},
    {54, '3'},
    {55, '4'},
    {56, '5'},
    {57, '6'},
    {58, '7'},
    {59, '8'},
    {60, '9'},
    {61, VK_NUMPAD0 + 0},
    {62, VK_NUMPAD0 + 1},
    {63, VK_NUMPAD0 + 2},
    {64, VK_NUMPAD0 + 3},
    {65, VK_NUMPAD0 + 4},
    {66, VK_NUMPAD0 + 5},
    {67, VK_NUMPAD0 + 6},
    {68, VK_NUMPAD0 + 7},
    {69, VK_NUMPAD0 + 8},
    {70, VK_NUMPAD0 + 9},
    {71, VK_MULTIPLY},
    {72, VK_ADD},
    {73, VK_SUBTRACT},
    {74, VK_DECIMAL},
    {75, VK_DIVIDE},
    {76, VK_CLEAR},
    {77, VK_MENU},
    {78, VK_LWIN},
    {79, VK_RWIN},
    {80, VK_NUMLOCK},
    {81, VK_SCROLL},
    {82, VK_OEM_1},
    {83, VK_OEM_PLUS},
    {84, VK_OEM_COMMA},
    {85, VK_OEM_MINUS},
    {86, VK_OEM_PERIOD},
    {87, VK_OEM_2},
    {88, VK_OEM_3},
    {89, VK_OEM_4},
    {90, VK_OEM_5},
    {91, VK_OEM_6},
    {92, VK_OEM_7},
    {93, VK_END},
    {94, VK_HOME},
    {95, VK_DELETE},
    {96, VK_INSERT},
    {97, VK_SNAPSHOT},
    {98, VK_PRIOR},
    {99, VK_NEXT},
    {100, 9999},
};

KWindowHandle s_inputWindow = nullptr;
short s_wheelDelta = 0;
KGraphic *s_cursorPicture = nullptr;
// The array the cursor picture was made from. Never destroyed: a window kept
// in a static may free the cursor after the program's statics are gone.
std::vector<uint32_t> &s_cursorPixels = *new std::vector<uint32_t>();
kengine::input::CursorPictureMaker s_cursorPictureMaker = nullptr;
bool s_joystickCaptured[2] = {false, false};

// The built-in arrow, 16 x 16, its tip at the top-left pixel.
const char *const s_arrowRows[16] = {
    "WW..............", "WBW.............", "WBBW............", "WBBBW...........",
    "WBBBBW..........", "WBBBBBW.........", "WBBBBBBW........", "WBBBBBBBW.......",
    "WBBBBBBBBW......", "WBBBBBBBW.......", "WBBBBBWW........", "WBBBBBW.........",
    "WBBWBW..........", "WBW.W...........", "WW..............", "................",
};

struct ArrowImage {
  uint32_t words[2 + 16 * 16];
  ArrowImage() {
    words[0] = 16;
    words[1] = 16;
    for (int y = 0; y < 16; y++) {
      for (int x = 0; x < 16; x++) {
        char c = s_arrowRows[y][x];
        unsigned char rgba[4] = {0, 0, 0, 0};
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
const uint32_t *s_cursorImage = s_arrow.words;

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
  if (code < 0 || code > K_KEY_NONE) return false;
  // Through the scan code and back: the left and right keys of a pair become
  // the pair's generic key, so codes 5 and 6 (8 and 9) test either key.
  int scan = virtualKeyToScanCode(s_keyTable[code].virtualKey);
  return kengine::platform::isKeyDown(scanCodeToVirtualKey(scan));
}

void KInputState::waitKeyReleased(int code) {
  while (isKeyDown(code)) {
  }
}

int KInputState::keyFromVirtualKey(int virtualKey) {
  for (const KeyTableEntry &entry : s_keyTable)
    if (entry.virtualKey == virtualKey) return entry.code;
  return K_KEY_NONE;
}

short KInputState::getMouseX() {
  int x = 0, y = 0;
  getCursorPos(&x, &y);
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

short KInputState::takeWheelDelta() {
  short delta = s_wheelDelta;
  s_wheelDelta = 0;
  return delta;
}

void KInputState::showMouseCursor() {
  while (showCursor(true) < 0) {
  }
}

void KInputState::hideMouseCursor() {
  while (showCursor(false) >= 0) {
  }
}

void KInputState::clipMouseCursor(bool enabled) { clipCursor(enabled ? s_inputWindow : nullptr); }

void KInputState::setSoftwareCursorImage(const uint32_t *image) { s_cursorImage = image ? image : s_arrow.words; }

// Makes the cursor picture's content from the image record. The picture is
// given a copy: the record is the caller's read-only data, and the picture
// may write into its array (colour key) and keep its address.
static void buildCursorPicture() {
  uint32_t w = s_cursorImage[0], h = s_cursorImage[1];
  // Owner-built: the picture reads 2 once a device change has lost it.
  s_cursorPicture->originMarker = 1;
  if (w < 1 || h < 1 || w > 16384 || h > 16384) return;
  try {
    s_cursorPixels.assign(s_cursorImage + 2, s_cursorImage + 2 + static_cast<size_t>(w) * h);
  } catch (const std::bad_alloc &) {
    s_cursorPixels.clear();
    return;
  }
  s_cursorPicture->createFromPixels(s_cursorPixels.data(), static_cast<int>(w), static_cast<int>(h), false);
}

void KInputState::drawSoftwareCursor() {
  if (!s_cursorPicture) {
    // Nothing is drawn until a window has handed over its picture maker.
    if (!s_cursorPictureMaker) return;
    s_cursorPicture = s_cursorPictureMaker();
    if (!s_cursorPicture) return;
    buildCursorPicture();
  } else if (s_cursorPicture->originMarker == 2) {
    buildCursorPicture();
  }
  s_cursorPicture->blitRegionAlpha(0, 0, 16, 16, getMouseX(), getMouseY(), false, false);
}

void KInputState::freeSoftwareCursor() {
  delete s_cursorPicture;
  s_cursorPicture = nullptr;
  s_cursorPixels.clear();
  s_cursorPixels.shrink_to_fit();
}

void kengine::input::setCursorPictureMaker(CursorPictureMaker maker) {
  if (maker != s_cursorPictureMaker) KInputState::freeSoftwareCursor();
  s_cursorPictureMaker = maker;
}

bool KInputState::captureJoystick(unsigned char id) {
  if (id > 1) return false;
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
  return validJoystick(id) && readJoystick(id, state);
}

bool KInputState::isJoystickLeft(unsigned char id) {
  JoystickState s;
  return readPosition(id, &s) && s.x <= 10;
}

bool KInputState::isJoystickRight(unsigned char id) {
  JoystickState s;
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
  if (!readJoystick(id, &s)) {
    s.x = s.y = s.z = s.r = s.pov = 0;
    s.buttons = 0;
  }
  return s;
}

uint32_t KInputState::getJoystickX(unsigned char id, bool secondStick) {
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
  return (readOrZero(id).buttons & mask) != 0;
}

void KInputState::waitJoystickButtonReleased(unsigned char id, uint32_t mask) {
  do {
    Message m;
    if (peekMessage(&m)) {
      translateMessage(&m);
      dispatchMessage(&m);
    }
  } while (isJoystickButtonDown(id, mask));
}
