// window_events: opens the 800 x 600 game window on OpenGL, prints every
// engine event it receives and marks the mouse position. The window may be
// resized, and Alt+Enter or F11 switch full screen (window options); the
// frame stays 800 x 600 and the mouse stays in its coordinates. Ends when
// the window is closed or Escape is released.
//
//   window_events [--screenshot FILE]
//
// With --screenshot a frame goes to FILE (PNG) and the example ends
// (tools/screenshots.sh).
#include <cstdio>
#include <cstring>
#include <memory>

#include "KEngineFactory.h"
#include "KGameWindow.h"
#include "KGraphic.h"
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
      eventName(e->type), static_cast<unsigned>(e->message), e->mouseX, e->mouseY, e->button, e->key,
      static_cast<unsigned>(e->virtualKey), e->character, e->wheelDelta, static_cast<unsigned>(e->lParam));
  fflush(stdout);
  if (e->type == K_EVENT_KEYUP && e->key == K_KEY_ESCAPE) s_escapeReleased = true;
  return true;
}

int main(int argc, char **argv) {
  // Init
  const char *screenshot = argc > 2 && strcmp(argv[1], "--screenshot") == 0 ? argv[2] : nullptr;
  KGameWindow *window = newGameWindow(K_OPENGL, false);
  if (!window) {
    fprintf(stderr, "no OpenGL window available\n");
    return 1;
  }
  window->setEventCallback(onEvent);
  window->setResizable(true);
  window->setFullScreenKeys(true);
  if (!window->openWindow(800, 600, 32, true, "Mirzan: Worms")) {
    // The engine has said why on standard error (no display, no OpenGL).
    delete window;
    return 1;
  }
  window->setClearColor(0.15f, 0.10f, 0.05f, 1.0f);
  std::unique_ptr<KGraphic> marks(newGraphic());
  if (screenshot) KInputState::setMousePosition(520, 230);

  // Update and draw
  for (int frame = 0; !window->isQuitRequested() && !s_escapeReleased; frame++) {
    window->setView(0, 0, 0, 1, true);
    // A grid of 100 pixels, the frame's edge and the mouse position.
    for (int x = 100; x < 800; x += 100)
      marks->fillRect(static_cast<float>(x), 0, static_cast<float>(x) + 1, 600, 0.35f, 0.25f, 0.15f, 1);
    for (int y = 100; y < 600; y += 100)
      marks->fillRect(0, static_cast<float>(y), 800, static_cast<float>(y) + 1, 0.35f, 0.25f, 0.15f, 1);
    marks->fillRect(0, 0, 800, 4, 0.9f, 0.6f, 0.2f, 1);
    marks->fillRect(0, 596, 800, 600, 0.9f, 0.6f, 0.2f, 1);
    marks->fillRect(0, 0, 4, 600, 0.9f, 0.6f, 0.2f, 1);
    marks->fillRect(796, 0, 800, 600, 0.9f, 0.6f, 0.2f, 1);
    float mx = KInputState::getMouseX(), my = KInputState::getMouseY();
    marks->fillRect(mx - 12, my - 1, mx + 13, my + 2, 1, 1, 1, 1);
    marks->fillRect(mx - 1, my - 12, mx + 2, my + 13, 1, 1, 1, 1);
    if (screenshot && frame == 10) {
      bool written = window->saveScreenshot(screenshot, K_SHOT_PNG, 0, 0);
      if (!written) fprintf(stderr, "screenshot not written\n");
      marks.reset();
      delete window;
      return written ? 0 : 1;
    }
    window->presentFrame(true, true);
  }

  // Shutdown: the picture goes before the window.
  marks.reset();
  delete window;
  return 0;
}
