// The one table between SDL scancodes (physical key positions, US layout)
// and virtual keys, with each key's PC scan code (0xE000 marks an extended
// key). Key messages carry the generic virtual key of a modifier pair
// (VK_SHIFT, VK_CONTROL, VK_MENU), as Windows sends them; the left and right
// keys are still told apart by the key-state queries.
#include "platform/sdl/SdlPlatform.h"

namespace kengine::platform {

// One physical key. Lookups scan the table from the top and, except in isKeyDown, stop at the
// first match, so the order of rows decides which key wins when a virtual key or scan code appears
// twice.
struct KeyEntry {
  SDL_Scancode scancode;
  int virtualKey;  // as sent in key messages
  int sidedKey;    // VK_LSHIFT and the like; 0 when the key has no side
  int scanCode;
};

// For scan codes shared by two keys the first entry is the one a scan code
// translates back to.
static const KeyEntry s_keys[] = {
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0, 0x01},
    {SDL_SCANCODE_1, '1', 0, 0x02},
    {SDL_SCANCODE_2, '2', 0, 0x03},
    {SDL_SCANCODE_3, '3', 0, 0x04},
    {SDL_SCANCODE_4, '4', 0, 0x05},
    {SDL_SCANCODE_5, '5', 0, 0x06},
    {SDL_SCANCODE_6, '6', 0, 0x07},
    {SDL_SCANCODE_7, '7', 0, 0x08},
    {SDL_SCANCODE_8, '8', 0, 0x09},
    {SDL_SCANCODE_9, '9', 0, 0x0A},
    {SDL_SCANCODE_0, '0', 0, 0x0B},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0, 0x0C},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0, 0x0D},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, 0, 0x0E},
    {SDL_SCANCODE_TAB, VK_TAB, 0, 0x0F},
    {SDL_SCANCODE_Q, 'Q', 0, 0x10},
    {SDL_SCANCODE_W, 'W', 0, 0x11},
    {SDL_SCANCODE_E, 'E', 0, 0x12},
    {SDL_SCANCODE_R, 'R', 0, 0x13},
    {SDL_SCANCODE_T, 'T', 0, 0x14},
    {SDL_SCANCODE_Y, 'Y', 0, 0x15},
    {SDL_SCANCODE_U, 'U', 0, 0x16},
    {SDL_SCANCODE_I, 'I', 0, 0x17},
    {SDL_SCANCODE_O, 'O', 0, 0x18},
    {SDL_SCANCODE_P, 'P', 0, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0, 0x1B},
    {SDL_SCANCODE_RETURN, VK_RETURN, 0, 0x1C},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, VK_LCONTROL, 0x1D},
    {SDL_SCANCODE_A, 'A', 0, 0x1E},
    {SDL_SCANCODE_S, 'S', 0, 0x1F},
    {SDL_SCANCODE_D, 'D', 0, 0x20},
    {SDL_SCANCODE_F, 'F', 0, 0x21},
    {SDL_SCANCODE_G, 'G', 0, 0x22},
    {SDL_SCANCODE_H, 'H', 0, 0x23},
    {SDL_SCANCODE_J, 'J', 0, 0x24},
    {SDL_SCANCODE_K, 'K', 0, 0x25},
    {SDL_SCANCODE_L, 'L', 0, 0x26},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0, 0x27},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0, 0x28},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, 0, 0x29},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, VK_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0, 0x2B},
    {SDL_SCANCODE_Z, 'Z', 0, 0x2C},
    {SDL_SCANCODE_X, 'X', 0, 0x2D},
    {SDL_SCANCODE_C, 'C', 0, 0x2E},
    {SDL_SCANCODE_V, 'V', 0, 0x2F},
    {SDL_SCANCODE_B, 'B', 0, 0x30},
    {SDL_SCANCODE_N, 'N', 0, 0x31},
    {SDL_SCANCODE_M, 'M', 0, 0x32},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0, 0x33},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0, 0x34},
    {SDL_SCANCODE_SLASH, VK_OEM_2, 0, 0x35},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT, VK_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0, 0x37},
    {SDL_SCANCODE_LALT, VK_MENU, VK_LMENU, 0x38},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0, 0x39},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0, 0x3A},
    {SDL_SCANCODE_F1, VK_F1 + 0, 0, 0x3B},
    {SDL_SCANCODE_F2, VK_F1 + 1, 0, 0x3C},
    {SDL_SCANCODE_F3, VK_F1 + 2, 0, 0x3D},
    {SDL_SCANCODE_F4, VK_F1 + 3, 0, 0x3E},
    {SDL_SCANCODE_F5, VK_F1 + 4, 0, 0x3F},
    {SDL_SCANCODE_F6, VK_F1 + 5, 0, 0x40},
    {SDL_SCANCODE_F7, VK_F1 + 6, 0, 0x41},
    {SDL_SCANCODE_F8, VK_F1 + 7, 0, 0x42},
    {SDL_SCANCODE_F9, VK_F1 + 8, 0, 0x43},
    {SDL_SCANCODE_F10, VK_F1 + 9, 0, 0x44},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, 0, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0, 0x46},
    {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, 0, 0x47},
    {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, 0, 0x48},
    {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, 0, 0x49},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0, 0x4A},
    {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, 0, 0x4B},
    {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, 0, 0x4C},
    {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, 0, 0x4D},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, 0, 0x4E},
    {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, 0, 0x4F},
    {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, 0, 0x50},
    {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, 0, 0x51},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0 + 0, 0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, 0, 0x53},
    {SDL_SCANCODE_CLEAR, VK_CLEAR, 0, 0x4C},  // keypad 5 without Num Lock
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, 0, 0x56},
    {SDL_SCANCODE_F11, VK_F1 + 10, 0, 0x57},
    {SDL_SCANCODE_F12, VK_F1 + 11, 0, 0x58},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0, 0xE01C},
    {SDL_SCANCODE_RCTRL, VK_CONTROL, VK_RCONTROL, 0xE01D},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0, 0xE035},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0, 0xE037},
    {SDL_SCANCODE_RALT, VK_MENU, VK_RMENU, 0xE038},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0, 0xE045},
    {SDL_SCANCODE_HOME, VK_HOME, 0, 0xE047},
    {SDL_SCANCODE_UP, VK_UP, 0, 0xE048},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0, 0xE049},
    {SDL_SCANCODE_LEFT, VK_LEFT, 0, 0xE04B},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, 0, 0xE04D},
    {SDL_SCANCODE_END, VK_END, 0, 0xE04F},
    {SDL_SCANCODE_DOWN, VK_DOWN, 0, 0xE050},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0, 0xE051},
    {SDL_SCANCODE_INSERT, VK_INSERT, 0, 0xE052},
    {SDL_SCANCODE_DELETE, VK_DELETE, 0, 0xE053},
    {SDL_SCANCODE_LGUI, VK_LWIN, 0, 0xE05B},
    {SDL_SCANCODE_RGUI, VK_RWIN, 0, 0xE05C},
    {SDL_SCANCODE_APPLICATION, VK_APPS, 0, 0xE05D},
};

namespace detail {

// Finds the row of a physical key and returns the values for a key message. Right Shift gives
// VK_SHIFT with 0x36 and left Shift gives VK_SHIFT with 0x2A, so the scan code still tells the
// sides apart. Both pointers must be valid; a key that is not in the table returns false and
// leaves them unchanged.
bool keyFromScancode(SDL_Scancode scancode, int *virtualKey, int *scanCode) {
  for (const KeyEntry &k : s_keys) {
    if (k.scancode == scancode) {
      *virtualKey = k.virtualKey;
      *scanCode = k.scanCode;
      return true;
    }
  }
  return false;
}

}  // namespace detail

// Answers from SDL's keyboard state for the moment of the call, for generic and sided virtual keys
// alike. Codes without a row in the table read as up.
bool isKeyDown(int virtualKey) {
  // Zero has to be refused here: it is the sidedKey of every key without a side, so it would match
  // whichever of those is held.
  if (virtualKey <= 0 || !SDL_WasInit(SDL_INIT_VIDEO)) return false;
  // SDL refreshes its keyboard array only while pumping events; without this a loop that polls
  // keys but handles no messages would keep seeing old state.
  SDL_PumpEvents();
  // Without the focus nothing can be read; report every key as up.
  SDL_Window *focus = SDL_GetKeyboardFocus();
  // The focused window must also be one this layer knows, not just any SDL window in the process.
  if (!focus || !detail::windowFromId(SDL_GetWindowID(focus))) return false;
  int count = 0;
  const Uint8 *state = SDL_GetKeyboardState(&count);
  // The scan goes on past a matching key that is up, because several keys can share a virtual key.
  // With only right Ctrl held, VK_CONTROL first meets left Ctrl, which is up, and then succeeds on
  // the right one; VK_RETURN likewise covers the keypad's Enter.
  for (const KeyEntry &k : s_keys) {
    // The scancode indexes SDL's array, so it is checked against the array's length before the
    // read.
    if ((k.virtualKey == virtualKey || k.sidedKey == virtualKey) && static_cast<int>(k.scancode) < count &&
        state[k.scancode])
      return true;
  }
  return false;
}

// Sided keys are matched before generic ones, so VK_RSHIFT gives 0x36, while VK_SHIFT matches no
// sidedKey and falls to the second pass, which gives left Shift's 0x2A. VK_RETURN gives 0x1C, the
// main key, since its row stands before the keypad's 0xE01C. The result is 0 when there is no such
// key.
int virtualKeyToScanCode(int virtualKey) {
  // Without this, zero would match the first row with no side and return the scan code of Escape.
  if (virtualKey <= 0) return 0;
  for (const KeyEntry &k : s_keys)
    if (k.sidedKey == virtualKey) return k.scanCode;
  for (const KeyEntry &k : s_keys)
    if (k.virtualKey == virtualKey) return k.scanCode;
  return 0;
}

// The reverse lookup yields the generic virtual key, so 0x36 becomes VK_SHIFT, not VK_RSHIFT.
// Extended keys need their 0xE000 mark: 0xE04B is VK_LEFT, but 0x4B is keypad 4. The shared code
// 0x4C gives VK_NUMPAD0 + 5, because that row comes before VK_CLEAR; moving it would change the
// answer.
int scanCodeToVirtualKey(int scanCode) {
  if (scanCode <= 0) return 0;
  for (const KeyEntry &k : s_keys)
    if (k.scanCode == scanCode) return k.virtualKey;
  return 0;
}

}  // namespace kengine::platform
