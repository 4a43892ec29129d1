// KInputState: keyboard, mouse, cursor, software cursor and joystick queries
// of the game window, as static functions over process-wide state. Engine
// key codes 0..99 name keys through a fixed table; K_KEY_NONE (100) is none.
// Needs a window opened by a KGameWindow (it calls initialize).
#pragma once

#include <cstdint>

#include "KEngineExport.h"
#include "KWindowEvent.h"

class KGraphic;

/// Engine key codes: the values isKeyDown takes and KWindowEvent::key carries.
/// They are fixed (stored settings may hold them). A key is named by its
/// place on the keyboard: K_KEY_A is the key that types A on a US layout,
/// wherever the user's layout puts the letter; the punctuation keys' names
/// are those of a US layout.
enum {
  K_KEY_LEFT = 0,              ///< Left arrow.
  K_KEY_UP = 1,                ///< Up arrow.
  K_KEY_DOWN = 2,              ///< Down arrow.
  K_KEY_RIGHT = 3,             ///< Right arrow.
  K_KEY_SPACE = 4,             ///< Space bar.
  K_KEY_LSHIFT = 5,            ///< Left Shift (isKeyDown counts either Shift key).
  K_KEY_RSHIFT = 6,            ///< Right Shift (isKeyDown counts either Shift key).
  K_KEY_RETURN = 7,            ///< Return (Enter of the main keyboard and of the keypad).
  K_KEY_RCONTROL = 8,          ///< Right Control (isKeyDown counts either Control key).
  K_KEY_LCONTROL = 9,          ///< Left Control (isKeyDown counts either Control key).
  K_KEY_F1 = 10,               ///< Function key F1.
  K_KEY_F2 = 11,               ///< Function key F2.
  K_KEY_F3 = 12,               ///< Function key F3.
  K_KEY_F4 = 13,               ///< Function key F4.
  K_KEY_F5 = 14,               ///< Function key F5.
  K_KEY_F6 = 15,               ///< Function key F6.
  K_KEY_F7 = 16,               ///< Function key F7.
  K_KEY_F8 = 17,               ///< Function key F8.
  K_KEY_F9 = 18,               ///< Function key F9.
  K_KEY_F10 = 19,              ///< Function key F10.
  K_KEY_F11 = 20,              ///< Function key F11.
  K_KEY_F12 = 21,              ///< Function key F12.
  K_KEY_BACKSPACE = 22,        ///< Backspace.
  K_KEY_TAB = 23,              ///< Tab.
  K_KEY_ESCAPE = 24,           ///< Escape.
  K_KEY_A = 25,                ///< Letter A.
  K_KEY_B = 26,                ///< Letter B.
  K_KEY_C = 27,                ///< Letter C.
  K_KEY_D = 28,                ///< Letter D.
  K_KEY_E = 29,                ///< Letter E.
  K_KEY_F = 30,                ///< Letter F.
  K_KEY_G = 31,                ///< Letter G.
  K_KEY_H = 32,                ///< Letter H.
  K_KEY_I = 33,                ///< Letter I.
  K_KEY_J = 34,                ///< Letter J.
  K_KEY_K = 35,                ///< Letter K.
  K_KEY_L = 36,                ///< Letter L.
  K_KEY_M = 37,                ///< Letter M.
  K_KEY_N = 38,                ///< Letter N.
  K_KEY_O = 39,                ///< Letter O.
  K_KEY_P = 40,                ///< Letter P.
  K_KEY_Q = 41,                ///< Letter Q.
  K_KEY_R = 42,                ///< Letter R.
  K_KEY_S = 43,                ///< Letter S.
  K_KEY_T = 44,                ///< Letter T.
  K_KEY_U = 45,                ///< Letter U.
  K_KEY_V = 46,                ///< Letter V.
  K_KEY_W = 47,                ///< Letter W.
  K_KEY_X = 48,                ///< Letter X.
  K_KEY_Y = 49,                ///< Letter Y.
  K_KEY_Z = 50,                ///< Letter Z.
  K_KEY_0 = 51,                ///< Digit 0 of the main keyboard.
  K_KEY_1 = 52,                ///< Digit 1 of the main keyboard.
  K_KEY_2 = 53,                ///< Digit 2 of the main keyboard.
  K_KEY_3 = 54,                ///< Digit 3 of the main keyboard.
  K_KEY_4 = 55,                ///< Digit 4 of the main keyboard.
  K_KEY_5 = 56,                ///< Digit 5 of the main keyboard.
  K_KEY_6 = 57,                ///< Digit 6 of the main keyboard.
  K_KEY_7 = 58,                ///< Digit 7 of the main keyboard.
  K_KEY_8 = 59,                ///< Digit 8 of the main keyboard.
  K_KEY_9 = 60,                ///< Digit 9 of the main keyboard.
  K_KEY_NUMPAD0 = 61,          ///< Keypad 0.
  K_KEY_NUMPAD1 = 62,          ///< Keypad 1.
  K_KEY_NUMPAD2 = 63,          ///< Keypad 2.
  K_KEY_NUMPAD3 = 64,          ///< Keypad 3.
  K_KEY_NUMPAD4 = 65,          ///< Keypad 4.
  K_KEY_NUMPAD5 = 66,          ///< Keypad 5.
  K_KEY_NUMPAD6 = 67,          ///< Keypad 6.
  K_KEY_NUMPAD7 = 68,          ///< Keypad 7.
  K_KEY_NUMPAD8 = 69,          ///< Keypad 8.
  K_KEY_NUMPAD9 = 70,          ///< Keypad 9.
  K_KEY_NUMPAD_MULTIPLY = 71,  ///< Keypad *.
  K_KEY_NUMPAD_ADD = 72,       ///< Keypad +.
  K_KEY_NUMPAD_SUBTRACT = 73,  ///< Keypad -.
  K_KEY_NUMPAD_DECIMAL = 74,   ///< Keypad decimal point.
  K_KEY_NUMPAD_DIVIDE = 75,    ///< Keypad /.
  K_KEY_CLEAR = 76,            ///< Clear (virtual key VK_CLEAR).
  K_KEY_ALT = 77,              ///< Alt, either one.
  K_KEY_LWIN = 78,             ///< Left Windows (Super) key.
  K_KEY_RWIN = 79,             ///< Right Windows (Super) key.
  K_KEY_NUMLOCK = 80,          ///< Num Lock.
  K_KEY_SCROLLLOCK = 81,       ///< Scroll Lock.
  K_KEY_SEMICOLON = 82,        ///< ; key of a US layout (VK_OEM_1).
  K_KEY_EQUALS = 83,           ///< = key of a US layout (VK_OEM_PLUS).
  K_KEY_COMMA = 84,            ///< , key (VK_OEM_COMMA).
  K_KEY_MINUS = 85,            ///< - key of the main keyboard (VK_OEM_MINUS).
  K_KEY_PERIOD = 86,           ///< . key of the main keyboard (VK_OEM_PERIOD).
  K_KEY_SLASH = 87,            ///< / key of a US layout (VK_OEM_2).
  K_KEY_GRAVE = 88,            ///< ` key of a US layout, left of 1 (VK_OEM_3).
  K_KEY_LBRACKET = 89,         ///< [ key of a US layout (VK_OEM_4).
  K_KEY_BACKSLASH = 90,        ///< \\ key of a US layout (VK_OEM_5).
  K_KEY_RBRACKET = 91,         ///< ] key of a US layout (VK_OEM_6).
  K_KEY_APOSTROPHE = 92,       ///< ' key of a US layout (VK_OEM_7).
  K_KEY_END = 93,              ///< End.
  K_KEY_HOME = 94,             ///< Home.
  K_KEY_DELETE = 95,           ///< Delete.
  K_KEY_INSERT = 96,           ///< Insert.
  K_KEY_PRINTSCREEN = 97,      ///< Print Screen.
  K_KEY_PAGEUP = 98,           ///< Page Up.
  K_KEY_PAGEDOWN = 99,         ///< Page Down.
  K_KEY_NONE = 100,            ///< No key: a key outside this table, or an event that is not a key event.
};

class KENGINE_API KInputState {
 public:
  // Binds the mouse functions to the window (called when a window is made).
  static void initialize(KWindowHandle window);

  // Whether the key with this engine code is held now. Keys read as held only
  // while the game window has the keyboard focus; either key of the Shift
  // pair (codes 5, 6) and of the Control pair (8, 9) counts for both codes.
  static bool isKeyDown(int code);
  // Busy-waits until the key is up (no messages are handled meanwhile).
  static void waitKeyReleased(int code);
  // The engine code of a virtual key, K_KEY_NONE when it has none.
  static int keyFromVirtualKey(int virtualKey);

  // Cursor position in the window's client coordinates.
  static short getMouseX();
  static short getMouseY();
  static void setMousePosition(int x, int y);
  static bool isLeftButtonDown();
  static bool isRightButtonDown();
  static bool isMiddleButtonDown();

  // The last wheel rotation (+-120 per notch): set by the window procedure,
  // taken (and cleared) by the program.
  static void setWheelDelta(short delta);
  static short takeWheelDelta();

  // Each leaves the system cursor visible (or hidden) after one call.
  static void showMouseCursor();
  static void hideMouseCursor();
  // true confines the cursor to the window; false releases it.
  static void clipMouseCursor(bool enabled);

  // The software cursor's image: 32-bit width, 32-bit height, then width x
  // height pixels, rows top first, bytes R, G, B, A. The caller keeps it
  // alive; it shows after the next freeSoftwareCursor.
  static void setSoftwareCursorImage(const uint32_t *image);
  // Draws the cursor's top-left 16 x 16 pixels at the mouse position.
  static void drawSoftwareCursor();
  static void freeSoftwareCursor();

  // Joysticks 0 and 1; every query on a joystick that is not captured gives
  // its neutral value (false, 32767).
  static bool captureJoystick(unsigned char id);
  static void releaseJoystick(unsigned char id);
  static bool isJoystickLeft(unsigned char id);
  static bool isJoystickRight(unsigned char id);
  static bool isJoystickUp(unsigned char id);
  static bool isJoystickDown(unsigned char id);
  // Axes 0..65535: x and y of the first stick, or z and r of the second.
  static uint32_t getJoystickX(unsigned char id, bool secondStick);
  static uint32_t getJoystickY(unsigned char id, bool secondStick);
  // Hundredths of a degree clockwise from forward; 65535 when centred.
  static uint32_t getJoystickPov(unsigned char id);
  // Bit n of the mask is button n + 1.
  static bool isJoystickButtonDown(unsigned char id, uint32_t mask);
  // Lets messages through (at least once) until the buttons are up.
  static void waitJoystickButtonReleased(unsigned char id, uint32_t mask);

  // The window the mouse functions refer to.
  static KWindowHandle getWindow();
};
