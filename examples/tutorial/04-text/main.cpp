// Step 4: text. A TrueType font drawn left-aligned, centred and
// right-aligned, in two sizes and colours, with a box measured around a word.
//
//   04-text [FONT.ttf] [--screenshot FILE]
// FONT defaults to DejaVu Sans of Debian's fonts-dejavu-core package.
#include <kengine/kengine.h>

#include <cstdio>
#include <cstring>

static KGameWindow *window = nullptr;

static bool onEvent(KWindowEvent *event) {
  if (event->type == K_EVENT_KEYDOWN && event->key == K_KEY_ESCAPE) window->requestQuit();
  return true;
}

// The fonts live in here, so that they are gone before the window is.
static int run(const char *fontFile, const char *screenshot) {
  // One font object per size; a font that cannot be opened draws nothing
  // and has a line height of 0.
  KTTFont title(fontFile), body(fontFile);
  if (title.getLineHeight() == 0) {
    KSysTools::showMessageBox("Step 4: no font", fontFile);
    return 1;
  }
  title.setPixelHeight(48);
  body.setPixelHeight(20);
  // The colour after the size: a new size builds the glyphs anew.
  title.setColor(0.6f, 0.1f, 0.1f, 1);
  body.setColor(0.1f, 0.1f, 0.1f, 1);
  KGraphic *pen = newGraphic();

  for (int frame = 1; !window->isQuitRequested(); frame++) {
    window->setView(0, 0, 0, 1, true);

    // y is the top of the line; the last argument adds pixels between letters.
    title.drawTextCentered("KEngine Tutorial", 0, 640, 40, 0);
    body.drawText("Left-aligned at x = 40.", 40, 140, 0);
    body.drawTextCentered("Centred between 0 and 640.", 0, 640, 180, 0);
    body.drawTextRightAligned("Right-aligned at x = 600.", 600, 220, 0);
    body.drawText("Spaced out", 40, 260, 6);

    // Measured text: a box just around a word.
    const char *word = "measured";
    int width = body.measureTextWidth(word, 0);
    int height = body.getLineHeight();
    pen->fillRect(40, 320, 40.0f + width, 320.0f + height, 0.6f, 0.8f, 1, 1);
    body.drawText(word, 40, 320, 0);

    char line[64];
    std::snprintf(line, sizeof line, "frame %d, the word is %d pixels wide", frame, width);
    body.drawTextRightAligned(line, 600, 420, 0);

    if (screenshot && frame == 30) {
      window->saveScreenshot(screenshot, K_SHOT_PNG, 0, 0);
      break;
    }
    window->presentFrame(true, true);
  }
  delete pen;
  return 0;
}

int main(int argc, char **argv) {
  const char *fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const char *screenshot = nullptr;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc)
      screenshot = argv[++i];
    else
      fontFile = argv[i];
  }

  window = newGameWindow(K_DIRECTX, false);
  if (!window) return 1;
  window->setEventCallback(onEvent);
  int result = 1;
  if (window->openWindow(640, 480, 32, true, "Step 4: text")) {
    window->setClearColor(0.95f, 0.93f, 0.88f, 1);
    result = run(fontFile, screenshot);
  }
  delete window;
  return result;
}
