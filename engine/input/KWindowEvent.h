// KWindowEvent: the record an event callback receives for every window
// message, with the event kinds and the hook and callback signatures.
// Renderer-neutral; the platform layer fills it from its own message queue.
#pragma once

#include <cstdint>

struct KPlatformWindow;                  // the platform layer's native window
typedef KPlatformWindow *KWindowHandle;  // opaque handle, null for none

enum {
  K_EVENT_NONE = 0,
  K_EVENT_MOUSEMOVE = 1,
  K_EVENT_MOUSEUP = 2,
  K_EVENT_MOUSEDOWN = 3,
  K_EVENT_CHAR = 5,
  K_EVENT_KEYDOWN = 6,
  K_EVENT_KEYUP = 7,
  K_EVENT_DOUBLECLICK = 8,
  K_EVENT_WHEEL = 11,
  K_EVENT_CONTEXTMENU = 12,
};

struct KWindowEvent {
  int32_t type;    // K_EVENT_*, 0 for any other message
  int32_t mouseX;  // cursor position in client coordinates
  int32_t mouseY;
  int32_t button;      // 1 left, 2 right, 3 middle, 0 otherwise
  int16_t wheelDelta;  // +-120 per notch for wheel events
  uint8_t character;   // character, scan code or virtual key (see kinds)
  int32_t virtualKey;  // key events: the virtual key (Windows numbering)
  int32_t message;     // the message number (Windows numbering)
  int32_t key;         // engine key code, K_KEY_NONE (100) when none
  int32_t lParam;      // the message's lParam
};

// Raw message hook: return false to consume the message.
typedef bool (*KMessageHook)(KWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Event callback: return false to consume the message.
typedef bool (*KEventCallback)(KWindowEvent *event);
