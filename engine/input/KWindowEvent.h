/// \file
/// KWindowEvent: the record an event callback receives for every window
/// message, with the event kinds and the hook and callback signatures.
/// Renderer-neutral; the platform layer fills it from its own message queue.
#pragma once

#include <cstdint>

/// The platform layer's native window; opaque to programs.
struct KPlatformWindow;
/// A handle of the native window (KGameWindow::getWindowHandle); null for none.
typedef KPlatformWindow *KWindowHandle;

/// Event kinds: KWindowEvent::type. The values 4, 9 and 10 are not produced.
enum {
  K_EVENT_NONE = 0,          ///< Any other message (system keys, joystick, focus, paint, ...).
  K_EVENT_MOUSEMOVE = 1,     ///< The mouse moved.
  K_EVENT_MOUSEUP = 2,       ///< A mouse button went up (button 1, 2 or 3).
  K_EVENT_MOUSEDOWN = 3,     ///< A mouse button went down (button 1, 2 or 3).
  K_EVENT_CHAR = 5,          ///< A character was typed (character holds it).
  K_EVENT_KEYDOWN = 6,       ///< A key went down, or repeats while held.
  K_EVENT_KEYUP = 7,         ///< A key went up.
  K_EVENT_DOUBLECLICK = 8,   ///< The second press of a left or right double click, instead of its K_EVENT_MOUSEDOWN.
  K_EVENT_WHEEL = 11,        ///< The wheel turned (wheelDelta).
  K_EVENT_CONTEXTMENU = 12,  ///< The right button was released: a context menu is asked for.
};

/// One window message as an event callback sees it. Built afresh for every
/// message; the callback must not keep the pointer.
///
/// A typed letter gives K_EVENT_KEYDOWN, then K_EVENT_CHAR, then
/// K_EVENT_KEYUP. A double click gives K_EVENT_MOUSEDOWN, K_EVENT_MOUSEUP,
/// K_EVENT_DOUBLECLICK, K_EVENT_MOUSEUP.
struct KWindowEvent {
  int32_t type;        ///< K_EVENT_*; K_EVENT_NONE for any other message.
  int32_t mouseX;      ///< Cursor x in the frame's pixels when the message is handled, for every message.
  int32_t mouseY;      ///< Cursor y in the frame's pixels, likewise.
  int32_t button;      ///< Button events: 1 left, 2 right, 3 middle; 0 otherwise.
  int16_t wheelDelta;  ///< K_EVENT_WHEEL: 120 per notch, positive away from the user; 0 otherwise.
  /// K_EVENT_CHAR: the character, ISO 8859-1 ('?' for characters beyond it);
  /// K_EVENT_KEYDOWN: the key's PC scan code; K_EVENT_KEYUP: the low byte of
  /// the virtual key; 0 otherwise.
  uint8_t character;
  int32_t virtualKey;  ///< Key events: the virtual key (Windows numbering: VK_ESCAPE is 0x1B); 0 otherwise.
  int32_t message;     ///< The message number (Windows numbering: WM_KEYDOWN is 0x0100), for every message.
  int32_t key;         ///< Key events: the engine key code K_KEY_*; K_KEY_NONE (100) when none and for other events.
  int32_t lParam;      ///< The message's lParam (Windows layout), for every message.
};

/// Raw message hook (KGameWindow::setMessageHook): sees every message first,
/// with Windows message numbers and parameters. Return false to consume the
/// message (no event, no handling by the window).
typedef bool (*KMessageHook)(KWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
/// Event callback (KGameWindow::setEventCallback). Return false to consume
/// the message: the window then does not handle it (a consumed close request
/// does not quit).
typedef bool (*KEventCallback)(KWindowEvent *event);
