// KInputState: keyboard, mouse, cursor, software cursor and joystick queries
// of the game window, as static functions over process-wide state. Engine
// key codes 0..99 name keys through a fixed table; K_KEY_NONE (100) is none.
// Needs a window opened by a KGameWindow (it calls initialize).
#pragma once

#include <cstdint>

#include "KEngineExport.h"
#include "KWindowEvent.h"

class KGraphic;

enum {
  K_KEY_NONE = 100,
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
