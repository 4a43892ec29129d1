// Step 1: a window and a game loop. A square crosses the window; Escape or
// the close box ends the program.
//
//   01-window [--screenshot FILE]   (FILE: the 30th frame as PNG, then quit)
#include <kengine/kengine.h>

#include <cstring>

static KGameWindow *window = nullptr;

// Every window message arrives here as an event; return true to let the
// window handle it too.
static bool onEvent(KWindowEvent *event) {
  if (event->type == K_EVENT_KEYDOWN && event->key == K_KEY_ESCAPE) window->requestQuit();
  return true;
}

int main(int argc, char **argv) {
  const char *screenshot = argc == 3 && std::strcmp(argv[1], "--screenshot") == 0 ? argv[2] : nullptr;

  // The renderer is chosen once, here: the software device runs anywhere.
  window = newGameWindow(K_DIRECTX, false);
  if (!window) return 1;
  window->setEventCallback(onEvent);
  if (!window->openWindow(640, 480, 32, true, "Step 1: a window")) {
    // The engine has said why on standard error (no display, no OpenGL).
    delete window;
    return 1;
  }
  window->setClearColor(0.1f, 0.12f, 0.2f, 1);

  // An empty picture draws rectangles, lines and pixels.
  KGraphic *pen = newGraphic();
  uint32_t start = KSysTools::getTimeMs();

  for (int frame = 1; !window->isQuitRequested(); frame++) {
    // Move by the time that passed, not by the frame: 120 pixels a second.
    float seconds = (KSysTools::getTimeMs() - start) / 1000.0f;
    float x = 40 + static_cast<int>(seconds * 120) % 520;

    window->setView(0, 0, 0, 1, true);  // clear the frame
    pen->fillRect(0, 400, 640, 480, 0.3f, 0.25f, 0.2f, 1);
    pen->fillRect(x, 320, x + 80, 400, 1, 0.6f, 0.1f, 1);
    pen->drawLine(0, 400, 640, 400, 1, 1, 1, 1);

    if (screenshot && frame == 30) {
      window->saveScreenshot(screenshot, K_SHOT_PNG, 0, 0);
      break;
    }
    window->presentFrame(true, true);  // show it, handle a message, keep the pace
  }

  delete pen;  // pictures go before their window
  delete window;
  return 0;
}
