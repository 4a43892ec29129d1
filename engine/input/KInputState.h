/// \file
/// KInputState: keyboard, mouse, cursor, software cursor and joystick queries
/// of the game window, as static functions over process-wide state, and the
/// engine key codes K_KEY_*. Needs a window made by newGameWindow (opening
/// it binds the input to it); renderer-neutral.
#pragma once

#include <cstdint>

#include "KEngineExport.h"
#include "KWindowEvent.h"

/// Engine key codes: the values isKeyDown takes and KWindowEvent::key
/// carries, 0 to 99, and K_KEY_NONE (100). The values are fixed, so stored
/// settings may hold them. A key is named by its place on the keyboard:
/// K_KEY_A is the key that types A on a US layout, wherever the user's
/// layout puts the letter; the punctuation keys carry their US-layout names.
///
/// Key events of Shift and Control carry K_KEY_NONE (their virtual key is
/// the generic one of the pair); Alt, F10 and keys pressed with Alt arrive
/// as system key messages, which are K_EVENT_NONE events. Ask isKeyDown for
/// those.
enum {
  K_KEY_LEFT = 0,              ///< Left arrow.
  K_KEY_UP = 1,                ///< Up arrow.
  K_KEY_DOWN = 2,              ///< Down arrow.
  K_KEY_RIGHT = 3,             ///< Right arrow.
  K_KEY_SPACE = 4,             ///< Space bar.
  K_KEY_LSHIFT = 5,            ///< Left Shift; isKeyDown counts either Shift key.
  K_KEY_RSHIFT = 6,            ///< Right Shift; isKeyDown counts either Shift key.
  K_KEY_RETURN = 7,            ///< Return (Enter of the main keyboard and of the keypad).
  K_KEY_RCONTROL = 8,          ///< Right Control; isKeyDown counts either Control key.
  K_KEY_LCONTROL = 9,          ///< Left Control; isKeyDown counts either Control key.
  K_KEY_F1 = 10,               ///< Function key F1.
  K_KEY_F2 = 11,               ///< Function key F2.
  K_KEY_F3 = 12,               ///< Function key F3.
  K_KEY_F4 = 13,               ///< Function key F4.
  K_KEY_F5 = 14,               ///< Function key F5.
  K_KEY_F6 = 15,               ///< Function key F6.
  K_KEY_F7 = 16,               ///< Function key F7.
  K_KEY_F8 = 17,               ///< Function key F8.
  K_KEY_F9 = 18,               ///< Function key F9.
  K_KEY_F10 = 19,              ///< Function key F10 (isKeyDown only: it arrives as a system key).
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
  K_KEY_ALT = 77,              ///< Alt, either one (isKeyDown only: it arrives as a system key).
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

/// Keyboard, mouse, cursor and joystick state, as static functions.
///
/// Programs get most input as events (KGameWindow::setEventCallback); these
/// functions answer what is held now and where the mouse is. Positions are
/// in the frame's pixels (the size the window was opened with), also when
/// the window is scaled. Call them on the window's thread.
/// \code
/// if (KInputState::isKeyDown(K_KEY_LEFT)) player.x -= speed;
/// if (KInputState::isKeyDown(K_KEY_RIGHT)) player.x += speed;
/// if (KInputState::isLeftButtonDown()) fireAt(KInputState::getMouseX(), KInputState::getMouseY());
/// short wheel = KInputState::takeWheelDelta();  // +-120 per notch since the last call
/// \endcode
class KENGINE_API KInputState {
 public:
  /// Binds the mouse functions to the window (the window calls it when it
  /// opens). Before that, mouse positions are desktop coordinates.
  static void initialize(KWindowHandle window);

  /// Whether the key is held now. Keys read as held only while the game
  /// window has the keyboard focus (an X11 program cannot read the keyboard
  /// otherwise). Either key of the Shift pair (K_KEY_LSHIFT, K_KEY_RSHIFT)
  /// and of the Control pair counts for both codes.
  /// \param code an engine key code K_KEY_*; any other value, and
  ///   K_KEY_NONE, is never held.
  static bool isKeyDown(int code);
  /// Busy-waits until the key is up; no messages are handled meanwhile, so
  /// the program stands still.
  static void waitKeyReleased(int code);
  /// The engine code of a virtual key (Windows numbering, as
  /// KWindowEvent::virtualKey carries it).
  /// \return the code K_KEY_*; K_KEY_NONE when the key has none.
  static int keyFromVirtualKey(int virtualKey);

  /// The cursor's x in the frame's pixels from the window's left edge (it
  /// may lie outside the frame).
  static short getMouseX();
  /// The cursor's y in the frame's pixels from the window's top edge.
  static short getMouseY();
  /// Moves the cursor to a position in the frame's pixels.
  static void setMousePosition(int x, int y);
  /// Whether the left mouse button is held now.
  static bool isLeftButtonDown();
  /// Whether the right mouse button is held now.
  static bool isRightButtonDown();
  /// Whether the middle mouse button is held now.
  static bool isMiddleButtonDown();

  /// Stores the last wheel rotation (+-120 per notch); the window procedure
  /// calls it for every wheel message.
  static void setWheelDelta(short delta);
  /// The last wheel rotation, then 0: the last notch's value, not a sum.
  static short takeWheelDelta();

  /// Makes the system cursor visible, however many hide calls came before.
  static void showMouseCursor();
  /// Makes the system cursor invisible, however many show calls came before.
  static void hideMouseCursor();
  /// true confines the cursor to the window's client area; false releases it.
  static void clipMouseCursor(bool enabled);

  /// Replaces the software cursor's image (see KGameWindow::setSoftwareCursor).
  /// \param image 32-bit width, 32-bit height, then width x height pixels,
  ///   rows top first, each pixel the bytes R, G, B, A in memory order. The
  ///   caller keeps it alive while it is in use; null restores the built-in
  ///   16 x 16 arrow. It shows after the next freeSoftwareCursor.
  static void setSoftwareCursorImage(const uint32_t *image);
  /// Draws the cursor image's top-left 16 x 16 pixels at the mouse position,
  /// blended (the window calls it at the end of a frame when the software
  /// cursor is on).
  static void drawSoftwareCursor();
  /// Deletes the software cursor's picture (the windows call it when they
  /// go); the next draw makes it again from the current image.
  static void freeSoftwareCursor();

  /// Captures a joystick for the queries below. The joystick functions take
  /// ids 0 and 1 (the first two joysticks SDL finds); every query on an id
  /// that is not captured gives its neutral value (false, 32767). Capturing
  /// a captured id captures it again.
  /// \return true when it is captured.
  static bool captureJoystick(unsigned char id);
  /// Releases a joystick; it answers neutral values afterwards.
  static void releaseJoystick(unsigned char id);
  /// The first stick is pushed fully left (x at most 10).
  static bool isJoystickLeft(unsigned char id);
  /// The first stick is pushed fully right (x above 65500).
  static bool isJoystickRight(unsigned char id);
  /// The first stick is pushed fully forward (y at most 10).
  static bool isJoystickUp(unsigned char id);
  /// The first stick is pulled fully back (y above 65500).
  static bool isJoystickDown(unsigned char id);
  /// The x axis of the first stick, or the z axis (the second stick's x)
  /// when secondStick: 0 (left) to 65535 (right), about 32767 centred.
  static uint32_t getJoystickX(unsigned char id, bool secondStick);
  /// The y axis of the first stick, or the r axis (the second stick's y)
  /// when secondStick: 0 (forward) to 65535 (back).
  static uint32_t getJoystickY(unsigned char id, bool secondStick);
  /// The point-of-view hat in hundredths of a degree clockwise from forward
  /// (0 to 31500); 65535 when centred, 32767 when not captured.
  static uint32_t getJoystickPov(unsigned char id);
  /// Whether any of the masked buttons is held: bit n of the mask is button
  /// n + 1.
  static bool isJoystickButtonDown(unsigned char id, uint32_t mask);
  /// Lets window messages through, one per turn and at least once, until
  /// none of the masked buttons is held.
  static void waitJoystickButtonReleased(unsigned char id, uint32_t mask);
  /// True while the joystick is captured and can be read; false once it was
  /// unplugged (its queries then give what a failed read gives: the axes and
  /// the hat at 0, no buttons) and for an id that is not captured. A
  /// joystick plugged in again is read after it is captured again.
  static bool isJoystickAttached(unsigned char id);

  /// The window the mouse functions refer to; null before a window opened.
  static KWindowHandle getWindow();
};
