// Step 3: keyboard and mouse. The arrow keys (or W, A, S, D) fly the ship,
// which always faces the mouse; a left click leaves a mark, Space clears the
// marks, Escape quits.
//
//   03-input [--screenshot FILE]
#include <kengine/kengine.h>

#include <cmath>
#include <cstring>
#include <vector>

struct Mark {
  int x, y;
};

static KGameWindow *window = nullptr;
static std::vector<Mark> marks;

// Events tell what happened once: a press, a release, a click.
static bool onEvent(KWindowEvent *event) {
  if (event->type == K_EVENT_KEYDOWN && event->key == K_KEY_ESCAPE) window->requestQuit();
  if (event->type == K_EVENT_KEYDOWN && event->key == K_KEY_SPACE) marks.clear();
  if (event->type == K_EVENT_MOUSEDOWN && event->button == 1) marks.push_back({event->mouseX, event->mouseY});
  return true;
}

int main(int argc, char **argv) {
  const char *screenshot = argc == 3 && std::strcmp(argv[1], "--screenshot") == 0 ? argv[2] : nullptr;

  window = newGameWindow(K_DIRECTX, false);
  if (!window) return 1;
  window->setEventCallback(onEvent);
  if (!window->openWindow(640, 480, 32, true, "Step 3: keyboard and mouse")) {
    delete window;
    return 1;
  }
  window->setClearColor(0.05f, 0.1f, 0.15f, 1);
  KGraphic *ship = newGraphic();
  if (!ship->loadImage(KSysTools::resolveAppPath("data/ship.png"), true, true)) {
    KSysTools::showMessageBox("Step 3", "data/ship.png is missing");
    delete ship;
    delete window;
    return 1;
  }
  KGraphic *pen = newGraphic();
  if (screenshot) {
    marks = {{100, 380}, {140, 400}, {180, 380}};
    KInputState::setMousePosition(560, 120);
  }

  float x = 320, y = 240;
  uint32_t last = KSysTools::getTimeMs();
  for (int frame = 1; !window->isQuitRequested(); frame++) {
    // What is held is asked for each frame: 200 pixels a second.
    uint32_t now = KSysTools::getTimeMs();
    float step = (now - last) * 0.2f;
    last = now;
    if (KInputState::isKeyDown(K_KEY_LEFT) || KInputState::isKeyDown(K_KEY_A)) x -= step;
    if (KInputState::isKeyDown(K_KEY_RIGHT) || KInputState::isKeyDown(K_KEY_D)) x += step;
    if (KInputState::isKeyDown(K_KEY_UP) || KInputState::isKeyDown(K_KEY_W)) y -= step;
    if (KInputState::isKeyDown(K_KEY_DOWN) || KInputState::isKeyDown(K_KEY_S)) y += step;

    // The mouse is in the frame's pixels. Screen y grows downwards and angles
    // turn counter-clockwise, hence the minus.
    float mouseX = KInputState::getMouseX(), mouseY = KInputState::getMouseY();
    float angle = std::atan2(-(mouseY - y), mouseX - x) * 180 / 3.14159265f;

    window->setView(0, 0, 0, 1, true);
    for (const Mark &m : marks) pen->fillRect(m.x - 4, m.y - 4, m.x + 4, m.y + 4, 1, 0.8f, 0.2f, 1);
    pen->drawLine(x, y, mouseX, mouseY, 0.3f, 0.5f, 0.6f, 1);
    ship->blitRegionAlphaRotoZoomF(0, 0, 48, 48, x - 24, y - 24, angle, 1, 1, false, false, 0, 0);
    // A held mouse button, asked directly.
    float r = KInputState::isLeftButtonDown() ? 1.0f : 0.4f;
    pen->fillRect(mouseX - 2, mouseY - 2, mouseX + 3, mouseY + 3, r, 1, 1, 1);

    if (screenshot && frame == 30) {
      window->saveScreenshot(screenshot, K_SHOT_PNG, 0, 0);
      break;
    }
    window->presentFrame(true, true);
  }

  delete pen;
  delete ship;
  delete window;
  return 0;
}
