// Step 6: a mesh. A textured crate turns in the middle of a 2D frame: a
// tiled ground below it, a ship flying over it. Drag with the left button to
// turn it by hand; P switches between perspective and flat (orthographic)
// drawing, F between smooth and flat shading.
//
//   06-mesh [--screenshot FILE]
#include <kengine/kengine.h>

#include <cstring>

static KGameWindow *window = nullptr;
static bool perspective = false, smooth = true;

static bool onEvent(KWindowEvent *event) {
  if (event->type != K_EVENT_KEYDOWN) return true;
  if (event->key == K_KEY_ESCAPE) window->requestQuit();
  if (event->key == K_KEY_P) perspective = !perspective;
  if (event->key == K_KEY_F) smooth = !smooth;
  return true;
}

static int run(const char *screenshot) {
  KGraphic *ground = newGraphic();
  KGraphic *ship = newGraphic();
  KMesh3D *crate = newMesh3D();
  // loadASE reads the vertices, faces and texture coordinates, and with true
  // also the texture the file names (crate.png, beside it); the mesh owns it.
  bool loaded = ground->loadImage(KSysTools::resolveAppPath("data/ground.png"), true, false) &&
                ship->loadImage(KSysTools::resolveAppPath("data/ship.png"), true, true) && crate &&
                crate->loadASE(KSysTools::resolveAppPath("data/crate.ase"), 1.0f, true);
  if (!loaded) KSysTools::showMessageBox("Step 6", "The data folder is incomplete.");

  float turnX = 25, turnY = 0;
  int lastX = KInputState::getMouseX(), lastY = KInputState::getMouseY();
  for (int frame = 1; loaded && !window->isQuitRequested(); frame++) {
    int mouseX = KInputState::getMouseX(), mouseY = KInputState::getMouseY();
    if (KInputState::isLeftButtonDown()) {
      turnY += mouseX - lastX;
      turnX += mouseY - lastY;
    } else {
      turnY += 1;
    }
    lastX = mouseX;
    lastY = mouseY;

    // The 2D background first.
    window->setView(0, 0, 0, 1, false);
    for (int y = 0; y < 480; y += 64)
      for (int x = 0; x < 640; x += 64) ground->blitRegion(0, 0, 64, 64, x, y, false, false);

    // Then the mesh, between begin3D and end3D. Flat on the screen, x and y
    // are the frame's pixels; in perspective it is seen from the origin
    // looking down -z, so it goes 300 units in front of the eye.
    crate->setShadeMode(smooth ? 1 : 0);
    crate->begin3D(true, !perspective);
    if (perspective)
      crate->draw(0, 0, -300, turnX, turnY, 0);
    else
      crate->draw(320, 240, 0, turnX, turnY, 0);
    crate->end3D();

    // And 2D drawing over it again: setView sets the 2D view back.
    window->setView(0, 0, 0, 1, false);
    ship->blitRegionAlphaRotoZoom(0, 0, 48, 48, 80, 80, -30, 1.5f, 1, false, false, 0, 0);

    if (screenshot && frame == 30) {
      window->saveScreenshot(screenshot, K_SHOT_PNG, 0, 0);
      break;
    }
    window->presentFrame(true, true);
  }
  delete crate;  // with its texture
  delete ship;
  delete ground;
  return loaded ? 0 : 1;
}

int main(int argc, char **argv) {
  const char *screenshot = argc == 3 && std::strcmp(argv[1], "--screenshot") == 0 ? argv[2] : nullptr;

  // true: a depth buffer, so that the crate's near faces hide its far ones.
  window = newGameWindow(K_DIRECTX, true);
  if (!window) return 1;
  window->setEventCallback(onEvent);
  int result = 1;
  if (window->openWindow(640, 480, 32, true, "Step 6: a mesh")) result = run(screenshot);
  delete window;
  return result;
}
