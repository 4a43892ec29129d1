// Step 5: sound. Space (or a click) plays a beep, Up and Down set its
// volume, M mutes everything through the master volume. Without an audio
// device the program runs on, silent, and says so.
//
//   05-sound [FONT.ttf] [--screenshot FILE]
#include <kengine/kengine.h>

#include <cstdio>
#include <cstring>

static KGameWindow *window = nullptr;
static KSound *beep = nullptr;
static float volume = 0.8f;

static bool onEvent(KWindowEvent *event) {
  if (!beep) return true;
  if (event->type == K_EVENT_KEYDOWN) {
    if (event->key == K_KEY_ESCAPE) window->requestQuit();
    if (event->key == K_KEY_SPACE) beep->play();  // from the start, even while it plays
    if (event->key == K_KEY_UP && volume < 1) volume += 0.1f;
    if (event->key == K_KEY_DOWN && volume > 0) volume -= 0.1f;
    if (event->key == K_KEY_M) KSound::setMasterVolume(KSound::getMasterVolume() > 0 ? 0.0f : 1.0f);
    beep->setVolume(volume);
  }
  if (event->type == K_EVENT_MOUSEDOWN) beep->play();
  return true;
}

static int run(const char *fontFile, const char *screenshot) {
  // A sound needs no window; it is loaded through the file layer like a
  // picture. Loading fails (false) without an audio device.
  KSound sound;
  beep = &sound;
  bool loaded = sound.loadSample(KSysTools::resolveAppPath("data/beep.wav"));
  sound.setVolume(volume);

  KTTFont font(fontFile);
  font.setPixelHeight(22);
  font.setColor(1, 1, 1, 1);
  KGraphic *pen = newGraphic();

  for (int frame = 1; !window->isQuitRequested(); frame++) {
    window->setView(0, 0, 0, 1, true);
    font.drawText(loaded ? "Space or a click: beep" : "No audio device: the program stays silent", 40, 40, 0);
    font.drawText("Up, Down: volume      M: mute all", 40, 80, 0);

    // The volume as a bar, lit while the sound plays.
    bool playing = sound.isPlaying();
    pen->fillRect(40, 200, 40 + 560 * sound.getVolume(), 240, playing ? 1.0f : 0.3f, 0.7f, 0.2f, 1);
    char line[64];
    std::snprintf(line, sizeof line, "volume %.0f %%, master %.0f %%", sound.getVolume() * 100,
                  KSound::getMasterVolume() * 100);
    font.drawText(line, 40, 260, 0);

    if (screenshot && frame == 30) {
      window->saveScreenshot(screenshot, K_SHOT_PNG, 0, 0);
      break;
    }
    window->presentFrame(true, true);
  }
  delete pen;
  beep = nullptr;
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
  if (window->openWindow(640, 480, 32, true, "Step 5: sound")) {
    window->setClearColor(0.15f, 0.1f, 0.25f, 1);
    result = run(fontFile, screenshot);
  }
  delete window;
  return result;
}
