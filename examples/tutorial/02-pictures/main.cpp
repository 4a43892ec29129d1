// Step 2: pictures and blits. A tiled ground, and a ship drawn plain, turned
// and zoomed, see-through, and tinted.
//
//   02-pictures [--screenshot FILE]
#include <kengine/kengine.h>

#include <cstring>

static KGameWindow *window = nullptr;

static bool onEvent(KWindowEvent *event) {
  if (event->type == K_EVENT_KEYDOWN && event->key == K_KEY_ESCAPE) window->requestQuit();
  return true;
}

// A picture from the program's data folder; null (with a message) when it
// cannot be loaded.
static KGraphic *loadPicture(const char *name, bool hasAlpha) {
  KGraphic *picture = newGraphic();
  if (picture && picture->loadImage(KSysTools::resolveAppPath(name), true, hasAlpha)) return picture;
  KSysTools::showMessageBox("Step 2: missing picture", KSysTools::resolveAppPath(name));
  delete picture;
  return nullptr;
}

int main(int argc, char **argv) {
  const char *screenshot = argc == 3 && std::strcmp(argv[1], "--screenshot") == 0 ? argv[2] : nullptr;

  window = newGameWindow(K_DIRECTX, false);
  if (!window) return 1;
  window->setEventCallback(onEvent);
  if (!window->openWindow(640, 480, 32, true, "Step 2: pictures")) {
    delete window;
    return 1;
  }

  // Pictures are made after the window: they belong to its renderer.
  KGraphic *ground = loadPicture("data/ground.png", false);
  KGraphic *ship = loadPicture("data/ship.png", true);
  if (!ground || !ship) {
    delete ground;
    delete window;
    return 1;
  }
  float w = ship->getWidth(), h = ship->getHeight();

  for (int frame = 1; !window->isQuitRequested(); frame++) {
    window->setView(0, 0, 0, 1, false);  // every pixel is drawn below: no clear needed

    // blitRegion copies a rectangle of the picture, (x1, y1)-(x2, y2), to a
    // position on the screen, opaque.
    for (int y = 0; y < 480; y += 64)
      for (int x = 0; x < 640; x += 64) ground->blitRegion(0, 0, 64, 64, x, y, false, false);

    // The Alpha blits use the picture's alpha channel.
    ship->blitRegionAlpha(0, 0, w, h, 80, 80, false, false);
    ship->blitRegionAlpha(0, 0, w, h, 160, 80, true, false);  // mirrored

    // Turned by an angle in degrees (counter-clockwise) and zoomed, at 50 %
    // opacity, about its centre.
    float angle = frame * 2.0f;
    ship->blitRegionAlphaRotoZoom(0, 0, w, h, 320, 200, angle, 3.0f, 1.0f, false, false, 0, 0);
    ship->blitRegionAlphaRotoZoom(0, 0, w, h, 480, 200, -angle, 2.0f, 0.5f, false, false, 0, 0);

    // setColor tints the blended blits until it is set back to white.
    ship->setColor(1, 0.3f, 0.3f, 1);
    ship->blitRegionAlpha(0, 0, w, h, 80, 360, false, false);
    ship->setColor(1, 1, 1, 1);

    if (screenshot && frame == 30) {
      window->saveScreenshot(screenshot, K_SHOT_PNG, 0, 0);
      break;
    }
    window->presentFrame(true, true);
  }

  delete ship;
  delete ground;
  delete window;
  return 0;
}
