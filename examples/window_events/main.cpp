// window_events: opens the 800 x 600 game window on OpenGL, clears it every
// frame and prints every engine event it receives. Ends when the window is
// closed or Escape is released.
#include <cstdio>

#include "KEngineFactory.h"
#include "KGameWindow.h"
#include "KInputState.h"

static bool s_escapeReleased = false;
static int s_lastMessage = -1;
static long s_repeats = 0;

static const char *eventName(int type) {
  switch (type) {
    case K_EVENT_NONE:
      return "none";
    case K_EVENT_MOUSEMOVE:
      return "mouse move";
    case K_EVENT_MOUSEUP:
      return "mouse up";
    case K_EVENT_MOUSEDOWN:
      return "mouse down";
    case K_EVENT_CHAR:
      return "char";
    case K_EVENT_KEYDOWN:
      return "key down";
    case K_EVENT_KEYUP:
      return "key up";
    case K_EVENT_DOUBLECLICK:
      return "double click";
    case K_EVENT_WHEEL:
      return "wheel";
    case K_EVENT_CONTEXTMENU:
      return "context menu";
    default:
      return "?";
  }
}

static bool onEvent(KWindowEvent *e) {
  // Messages without an event kind that come again and again (the paint
  // request while nothing else happens) are counted, not printed.
  if (e->type == K_EVENT_NONE && e->message == s_lastMessage) {
    s_repeats++;
    return true;
  }
  if (s_repeats > 0) printf("  (repeated %ld more times)\n", s_repeats);
  s_repeats = 0;
  s_lastMessage = e->message;
  printf(
      "%-12s message 0x%04x mouse (%d, %d) button %d key %d virtual key 0x%02x character %d wheel %d "
      "lParam 0x%08x\n",
      eventName(e->type), (unsigned)e->message, e->mouseX, e->mouseY, e->button, e->key, (unsigned)e->virtualKey,
      e->character, e->wheelDelta, (unsigned)e->lParam);
  fflush(stdout);
  if (e->type == K_EVENT_KEYUP && e->key == 24) s_escapeReleased = true;
  return true;
}

int main() {
  // Init
  KGameWindow *window = newGameWindow(K_OPENGL, false);
  if (!window) {
    fprintf(stderr, "no OpenGL window available\n");
    return 1;
  }
  window->setEventCallback(onEvent);
  if (!window->openWindow(800, 600, 32, true, "Mirzan: Worms")) {
    fprintf(stderr, "the window could not be opened\n");
    delete window;
    return 1;
  }
  window->setClearColor(0.15f, 0.10f, 0.05f, 1.0f);

  // Update and draw
  while (!window->isQuitRequested() && !s_escapeReleased) {
    window->setView(0, 0, 0, 1, true);
    window->presentFrame(true, true);
  }

  // Shutdown
  delete window;
  return 0;
}
