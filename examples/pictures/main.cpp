// pictures: loads a picture of every format (PNG, JPEG, BMP, TGA, GIF) and
// draws it with plain, mirrored, rotated, zoomed and stretched blits, the four
// blend modes and colour modulation, draws text in a TrueType font, and saves
// a screenshot. OpenGL renderer.
//
//   pictures [frames] [data folder]
//   pictures --screenshot FILE
//
// frames (default 240) is how long it runs; the data folder defaults to the
// example's own; the screenshot "pictures_screenshot.png" is written to the
// current folder after frame 30. With --screenshot the frame after frame 30
// goes to FILE (PNG) and the example ends (tools/screenshots.sh).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "KEngineFactory.h"
#include "KGameWindow.h"
#include "KGraphic.h"
#include "KTTFont.h"

namespace {

std::string g_data;

std::unique_ptr<KGraphic> load(const char *name, bool hasAlpha) {
  std::unique_ptr<KGraphic> picture(newGraphic());
  if (!picture) return nullptr;
  std::string path = g_data + "/" + name;
  if (!picture->loadImage(path.c_str(), true, hasAlpha)) std::fprintf(stderr, "cannot load %s\n", path.c_str());
  return picture;
}

}  // namespace

int main(int argc, char **argv) {
  // Init
  std::string source = __FILE__;
  const char *screenshot = "pictures_screenshot.png";
  int frames = 240;
  g_data = source.substr(0, source.rfind('/')) + "/data";
  if (argc > 2 && std::strcmp(argv[1], "--screenshot") == 0) {
    screenshot = argv[2];
    frames = 31;
  } else {
    if (argc > 1) frames = std::atoi(argv[1]);
    if (argc > 2) g_data = argv[2];
  }

  std::unique_ptr<KGameWindow> window(newGameWindow(K_OPENGL, false));
  // A window that cannot open has said why on standard error (no display, no OpenGL).
  if (!window || !window->openWindow(800, 600, 32, true, "KEngine pictures")) return 1;
  window->setClearColor(0.1f, 0.1f, 0.15f, 1);

  std::unique_ptr<KGraphic> sky = load("sky.jpg", false);
  std::unique_ptr<KGraphic> ball = load("ball.png", true);
  std::unique_ptr<KGraphic> arrow = load("arrow.tga", true);
  std::unique_ptr<KGraphic> stripes = load("stripes.gif", false);
  std::unique_ptr<KGraphic> tile(newGraphic());
  tile->setColorKey(true, 255, 0, 255);  // the tile's magenta corner becomes transparent
  tile->loadImage((g_data + "/tile.bmp").c_str(), true, true);
  if (!sky || !ball || !arrow || !stripes) return 1;

  KTTFont font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

  for (int frame = 0; frame < frames && !window->isQuitRequested(); frame++) {
    // Update
    float angle = static_cast<float>(frame * 3 % 360);
    float zoom = 1.0f + 0.5f * static_cast<float>((frame % 60) / 60.0);

    // Draw
    window->setView(0, 0, 0, 1, true);
    sky->stretchRegionAlpha(0, 0, 128, 96, 0, 0, 800, 600, 1, 0, false, false, 0, 0);
    stripes->blitRegion(0, 0, 40, 40, 20, 20, false, false);
    stripes->blitRegion(0, 0, 40, 40, 70, 20, true, false);
    stripes->blitRegion(0, 0, 40, 40, 120, 20, true, true);
    tile->blitRegionAlpha(0, 0, 32, 32, 180, 24, false, false);
    arrow->blitRegionRotoZoom(0, 0, 48, 32, 260, 24, angle, 1, false, false);
    arrow->blitRegionAlphaRotoZoom(0, 0, 48, 32, 340, 24, -angle, zoom, 1, false, false, 0, 0);

    // The four blend modes, then colour modulation.
    for (int mode = 0; mode < 4; mode++) {
      ball->setBlendMode(mode);
      ball->blitRegionAlpha(0, 0, 64, 64, static_cast<short>(20 + mode * 80), 120, false, false);
    }
    ball->setBlendMode(1);
    const float tints[3][3] = {{1, 0.3f, 0.3f}, {0.3f, 1, 0.3f}, {0.3f, 0.3f, 1}};
    for (int i = 0; i < 3; i++) {
      ball->setColor(tints[i][0], tints[i][1], tints[i][2], 0.8f);
      ball->blitRegionAlpha(0, 0, 64, 64, static_cast<short>(360 + i * 80), 120, false, false);
    }
    ball->setColor(1, 1, 1, 1);

    ball->fillRect(20, 220, 300, 260, 0, 0, 0, 0.5f);
    ball->drawLine(20, 270, 300, 270, 1, 1, 0, 1);
    font.setPixelHeight(22);
    font.setColor(1, 1, 1, 1);
    font.drawText("KEngine pictures", 30, 228, 0);
    font.setColor(1, 0.8f, 0.2f, 1);
    font.drawTextCentered("PNG  JPEG  BMP  TGA  GIF", 0, 800, 540, 2);
    font.drawTextRightAligned("frame", 780, 570, 0);

    if (frame == 30 && !window->saveScreenshot(screenshot, K_SHOT_PNG, 0, 0))
      std::fprintf(stderr, "screenshot not written\n");
    window->presentFrame(true, true);
  }
  // Shutdown: pictures and font go before the window.
  sky.reset();
  ball.reset();
  arrow.reset();
  stripes.reset();
  tile.reset();
  return 0;
}
