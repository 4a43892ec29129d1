// Renderer benchmark: draws the game's typical play frame and N 32 x 32
// sprites per frame (opaque; alpha-blended with colour modulation) on the
// software device (KGraphicDX), on the OpenGL window (KGraphicGL) and on
// SDL2's own software renderer (SDL_RENDERER_SOFTWARE), and prints frames
// and sprites per second for each and the ratios; then sprites of one
// picture on the OpenGL window against SFML's vertex array. The software device is
// measured drawing on one thread and on its pool of threads. Drawing is
// timed apart from presenting. Usage: bench_renderers [sprites per frame]
// [seconds per load]
#include <GL/gl.h>
#include <SDL.h>
#if KENGINE_HAVE_SFML
#include <SFML/Graphics.hpp>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BlendCeiling.h"
#include "KEngineFactory.h"
#include "KGameWindow.h"
#include "KGameWindowBase.h"
#include "KGraphic.h"
#include "KGraphicDX.h"
#include "RendererLoads.h"
#include "SDLRenderer.h"
#include "graphics/dx/DXPictureShared.h"
#include "platform/Platform.h"
#include "platform/softdevice/Device.h"
#include "platform/softdevice/DirectDraw.h"
#include "platform/softdevice/Surface.h"
#include "window/dx/DXView.h"
#include "window/dx/DXWindowDevices.h"

namespace sd = kengine::softdevice;
using namespace bench;

namespace {

double g_seconds = 0.5;

// Runs frame() repeatedly for about g_seconds; returns frames per second.
double measure(const std::function<void()> &frame, const std::function<void()> &finish) {
  frame();
  finish();
  int frames = 0;
  double t0 = now(), t = t0;
  while (t - t0 < g_seconds) {
    frame();
    ++frames;
    if (frames % 4 == 0) {
      finish();
      t = now();
    }
  }
  finish();
  return frames / (now() - t0);
}

// Pictures through the engine's KGraphic interface (DX or GL).
struct EngineRenderer : Renderer {
  std::vector<std::unique_ptr<KGraphic>> sprites;  // 0, 1: 32 x 32; 2: 64 x 64
  std::unique_ptr<KGraphic> bg, atlas, over;
  std::function<KGraphic *()> make;
  std::function<void(float, float)> cameraFn;
  std::function<void()> clearFn, finishFn;

  void build() {
    auto add = [&](int side, int hue) {
      std::vector<uint32_t> px = spritePixels(side, hue);
      KGraphic *g = make();
      g->createFromPixels(px.data(), side, side, true);
      sprites.emplace_back(g);
    };
    add(32, 10);
    add(32, 90);
    add(64, 170);
    std::vector<uint32_t> b = backgroundPixels();
    bg.reset(make());
    bg->createFromPixels(b.data(), kWidth, kHeight, true);
    std::vector<uint32_t> o = overlayPixels();
    over.reset(make());
    over->createFromPixels(o.data(), kWidth, kHeight, true);
    std::vector<uint32_t> a = atlasPixels(256, 64);
    atlas.reset(make());
    atlas->setSmoothFiltering(true);
    atlas->createFromPixels(a.data(), 256, 64, true);
    atlas->setSmoothFiltering(true);
    atlas->setColor(1.0f, 0.9f, 0.2f, 1.0f);
  }
  void clear() override { clearFn(); }
  void sprite(int which, int x, int y, bool blended, bool modulated) override {
    KGraphic *g = sprites[static_cast<size_t>(which)].get();
    float side = g->getWidth();
    if (!blended) {
      g->blitRegion(0, 0, side, side, static_cast<short>(x), static_cast<short>(y), false, false);
      return;
    }
    if (modulated)
      g->setColor(1.0f, 0.75f, 0.5f, 0.8f);
    else
      g->setColor(1, 1, 1, 1);
    g->blitRegionAlpha(0, 0, side, side, static_cast<short>(x), static_cast<short>(y), false, false);
  }
  void rotated(int which, int x, int y, float angle) override {
    KGraphic *g = sprites[static_cast<size_t>(which)].get();
    float side = g->getWidth();
    g->setColor(1, 1, 1, 1);
    g->blitRegionAlphaRotoZoom(0, 0, side, side, static_cast<short>(x), static_cast<short>(y), angle, 1, 1, false,
                               false, 0, 0);
  }
  void background() override { bg->blitRegion(0, 0, kWidth, kHeight, 0, 0, false, false); }
  void overlay() override { over->blitRegionAlpha(0, 0, kWidth, kHeight, 0, 0, false, false); }
  void camera(float x, float y) override { cameraFn(x, y); }
  void glyph(int index, int x, int y) override {
    float gx = static_cast<float>((index % 16) * 16), gy = static_cast<float>((index / 16 % 4) * 16);
    atlas->blitRegionAlphaRotoZoom(gx, gy, gx + 12, gy + 16, static_cast<short>(x), static_cast<short>(y), 0, 1, 1,
                                   false, false, 0, 0);
  }
  void finish() override {
    if (finishFn) finishFn();
  }
};

struct Figures {
  double opaque = 0, blended = 0, modulated = 0, rotated = 0, frame = 0, present = -1;
  double rotatedOne = 0;      // the turned sprites all of one picture
  double presentScaled = -1;  // the 800 x 600 frame scaled into a 1920 x 1080 client area
  bool ok = false;
};

// n sprites of 32 x 32 on a cleared target: opaque, blended, or blended and tinted.
double measureSprites(Renderer &r, const Layout &l, int n, bool blended, bool modulated) {
  return measure(
      [&] {
        r.clear();
        for (int i = 0; i < n; ++i)
          r.sprite(i & 1, l.pos32[static_cast<size_t>(i)].x, l.pos32[static_cast<size_t>(i)].y, blended, modulated);
      },
      [&] { r.finish(); });
}

// n / 4 sprites blended and turned by 30 to 36 degrees, of two pictures in
// turn, or all of the first picture (where a renderer that merges the blits
// of one texture into one draw can).
double measureRotated(Renderer &r, const Layout &l, int n, bool onePicture) {
  return measure(
      [&] {
        r.clear();
        for (int i = 0; i < n / 4; ++i)
          r.rotated(onePicture ? 0 : i & 1, l.pos32[static_cast<size_t>(i)].x, l.pos32[static_cast<size_t>(i)].y,
                    30.0f + i % 7);
      },
      [&] { r.finish(); });
}

// The game's play frame: the 800 x 600 ground; through the scrolled camera
// 40 sprites of 32 x 32 and 12 of 64 x 64 blended, a few tinted; the
// 800 x 600 overlay blended over all; 10 HUD icons and 40 text glyphs.
double measureGameFrame(Renderer &r, const Layout &l) {
  return measure(
      [&] {
        r.camera(0, 0);
        r.background();
        r.camera(123.25f, 47.5f);
        for (int i = 0; i < 40; ++i)
          r.sprite(i & 1, l.posSmall[static_cast<size_t>(i)].x + 123, l.posSmall[static_cast<size_t>(i)].y + 47, true,
                   i % 8 == 0);
        for (int i = 0; i < 12; ++i)
          r.sprite(2, l.pos64[static_cast<size_t>(i)].x + 123, l.pos64[static_cast<size_t>(i)].y + 47, true, false);
        r.camera(0, 0);
        r.overlay();
        for (int i = 0; i < 10; ++i) r.sprite(i & 1, 150 + 40 * i, 525, true, false);
        for (int i = 0; i < 40; ++i)
          r.glyph(i, l.posText[static_cast<size_t>(i)].x, l.posText[static_cast<size_t>(i)].y);
      },
      [&] { r.finish(); });
}

// One round of every load.
Figures run(Renderer &r, int n) {
  Layout l(n);
  Figures f;
  f.opaque = measureSprites(r, l, n, false, false);
  f.blended = measureSprites(r, l, n, true, false);
  f.modulated = measureSprites(r, l, n, true, true);
  f.rotated = measureRotated(r, l, n, false);
  f.rotatedOne = measureRotated(r, l, n, true);
  f.frame = measureGameFrame(r, l);
  f.ok = true;
  return f;
}

// The better of two measurements of each load: other processes on the
// machine only ever slow a run down.
Figures best(const Figures &a, const Figures &b) {
  if (!a.ok) return b;
  Figures f = a;
  f.opaque = std::max(a.opaque, b.opaque);
  f.blended = std::max(a.blended, b.blended);
  f.modulated = std::max(a.modulated, b.modulated);
  f.rotated = std::max(a.rotated, b.rotated);
  f.rotatedOne = std::max(a.rotatedOne, b.rotatedOne);
  f.frame = std::max(a.frame, b.frame);
  return f;
}

const int kRounds = 5;

void print(const std::string &name, const Figures &f, int n) {
  std::printf("%s\n", name.c_str());
  std::printf("  opaque 32 x 32             %9.1f frames/s %11.0f sprites/s\n", f.opaque, f.opaque * n);
  std::printf("  blended 32 x 32            %9.1f frames/s %11.0f sprites/s\n", f.blended, f.blended * n);
  std::printf("  blended+modulated 32 x 32  %9.1f frames/s %11.0f sprites/s\n", f.modulated, f.modulated * n);
  std::printf("  rotated blended 32 x 32    %9.1f frames/s %11.0f sprites/s\n", f.rotated, f.rotated * (n / 4));
  std::printf("  rotated, one picture       %9.1f frames/s %11.0f sprites/s\n", f.rotatedOne, f.rotatedOne * (n / 4));
  std::printf("  game frame                 %9.1f frames/s %11.3f ms\n", f.frame, 1000.0 / f.frame);
  if (f.present >= 0)
    std::printf("  present                                       %8.3f ms\n", f.present);
  else
    std::printf("  present                                       n/a\n");
  if (f.presentScaled >= 0) std::printf("  present scaled to 1920 x 1080                 %8.3f ms\n", f.presentScaled);
}

// The window's client area made 1920 x 1080 (the frame stays 800 x 600 and
// is scaled into it); false when the window cannot be resized so.
bool scaleTo1080(KGameWindow *w) {
  KGameWindowBase *base = dynamic_cast<KGameWindowBase *>(w);
  if (!base) return false;
  base->setResizable(true);
  base->setClientSize(1920, 1080);
  return base->getClientWidth() == 1920 && base->getClientHeight() == 1080;
}

const char *presentPathName() {
  switch (kengine::platform::lastPresentPath()) {
    case kengine::platform::PRESENT_X11_SHM:
      return "X shared memory of the engine's own";
    case kengine::platform::PRESENT_WINDOW_SURFACE:
      return "SDL window surface";
    default:
      return "none";
  }
}

// Where the time of a turned sprite goes on the software device: the
// pipeline stopped after the vertices, after the triangle setup, and whole.
void printRotatedStages(Renderer &r, sd::Device *device, int n) {
  Layout l(n);
  const sd::Device::Stage stages[] = {sd::Device::STAGE_VERTICES, sd::Device::STAGE_SETUP, sd::Device::STAGE_PIXELS};
  double micros[3];
  for (int i = 0; i < 3; ++i) {
    device->setLastStage(stages[i]);
    micros[i] = 1e6 / (measureRotated(r, l, n, false) * (n / 4));
  }
  device->setLastStage(sd::Device::STAGE_PIXELS);
  std::printf(
      "  (a rotated sprite: %.2f us in all, %.2f us up to its vertices, %.2f us triangle setup, %.2f us pixels)\n",
      micros[2], micros[0], micros[1] - micros[0], micros[2] - micros[1]);
}

// The ceiling of the blended sprites (BlendCeiling.h) on one thread and on
// as many as the software device draws on, the best of the rounds.
struct Ceiling {
  std::vector<int> threads;
  std::vector<double> spritesPerSecond;
};

void measureCeiling(int n, Ceiling *ceiling) {
  Layout l(n);
  std::vector<uint32_t> a = spritePixels(32, 10), b = spritePixels(32, 90);
  bench::CeilingLoad load{{a.data(), b.data()}, 32, {}, kWidth, kHeight};
  for (int i = 0; i < n; ++i)
    load.positions.emplace_back(l.pos32[static_cast<size_t>(i)].x, l.pos32[static_cast<size_t>(i)].y);
  if (ceiling->threads.empty()) {
    ceiling->threads.push_back(1);
    if (sd::Device::threadCount() > 1) ceiling->threads.push_back(sd::Device::threadCount());
    ceiling->spritesPerSecond.assign(ceiling->threads.size(), 0);
  }
  for (size_t i = 0; i < ceiling->threads.size(); ++i)
    ceiling->spritesPerSecond[i] =
        std::max(ceiling->spritesPerSecond[i], bench::blendCeiling(load, ceiling->threads[i], g_seconds));
}

// One line per thread count, the largest last: the device's blended sprites
// against the ceiling on as many threads.
void printCeiling(const Ceiling &ceiling, const Figures &dx1, const Figures &dxN, int n) {
  for (size_t i = 0; i < ceiling.threads.size(); ++i) {
    int t = ceiling.threads[i];
    double device = (t == 1 ? dx1.blended : dxN.blended) * n, bound = ceiling.spritesPerSecond[i];
    if (bound <= 0) continue;
    std::printf("ceiling, blended 32 x 32, %d thread%s: device at %.0f %% (ceiling %.2f M sprites/s)\n", t,
                t == 1 ? "" : "s", 100.0 * device / bound, bound / 1e6);
  }
}

// The software device set up as the DirectX window sets it up (back buffer,
// device, the window's view), measured in turns with SDL's software renderer
// so that both see the same load on the machine: drawing on one thread
// (dx1) and on the device's threads (dxN). A lock of the back buffer ends
// the timed frames, as a present would, so that the draws the device
// recorded are drawn inside the time measured.
void measureSoftwareDevice(int n, SDLRenderer *peerRenderer, Figures *peer, Figures *dx1, Figures *dxN,
                           Ceiling *ceiling) {
  sd::DirectDraw dd;
  sd::SurfaceDesc d;
  d.width = kWidth;
  d.height = kHeight;
  d.caps = sd::CAPS_OFFSCREENPLAIN | sd::CAPS_3DDEVICE | sd::CAPS_VIDEOMEMORY;
  sd::Surface *back = nullptr;
  sd::Device *device = nullptr;
  dd.createSurface(d, &back);
  dd.createDevice(sd::DEVICE_RGB, back, &device);
  KGraphicDX::Shared::setDirectXDevice(&dd, device, back, kWidth, kHeight);
  device->beginScene();
  kengine::dxview::apply(device, back, kWidth, kHeight, -1, 0, 0, 1, false, false, 0);
  {
    EngineRenderer r;
    r.name = "software device (DX)";
    r.make = [] { return new KGraphicDX(); };
    // The clear's colour changes from frame to frame (a shade no eye sees),
    // so that no frame repeats the one before: a repeat is not drawn.
    uint32_t shade = 0;
    r.clearFn = [&] {
      shade = (shade + 1) & 0xFFu;
      device->clear(0, nullptr, sd::CLEAR_TARGET, 0xFF000000u | shade, 1.0f, 0);
    };
    r.finishFn = [&] {
      uint8_t *bits = nullptr;
      int pitch = 0;
      if (back->lock(&bits, &pitch) == sd::RESULT_OK) back->unlock();
    };
    // The DX window's resetView and setView (-x, y, 0, 1, false).
    r.cameraFn = [&](float x, float y) {
      if (x == 0 && y == 0)
        kengine::dxview::apply(device, back, kWidth, kHeight, -1, 0, 0, 1, false, false, 0);
      else
        kengine::dxview::apply(device, back, kWidth, kHeight, -x, y, 0, 1, false, false, 0);
    };
    r.build();
    uint64_t undrawn = device->undrawnCycleCount();
    for (int round = 0; round < kRounds; ++round) {
      device->setThreadsEnabled(false);
      *dx1 = best(*dx1, run(r, n));
      device->setThreadsEnabled(true);
      *dxN = best(*dxN, run(r, n));
      if (peerRenderer) *peer = best(*peer, run(*peerRenderer, n));
      measureCeiling(n, ceiling);
    }
    std::printf(
        "  (device: %llu fast-path rectangles, %llu general triangles, %llu of them in pairs; best of %d rounds)\n",
        static_cast<unsigned long long>(device->fastRectCount()),
        static_cast<unsigned long long>(device->triangleCount()),
        static_cast<unsigned long long>(2 * device->pairCount()), kRounds);
    printRotatedStages(r, device, n);
    // Every timed frame is drawn: frames the device left undrawn as unchanged
    // would make these figures meaningless.
    undrawn = device->undrawnCycleCount() - undrawn;
    if (undrawn > 0)
      std::printf("  (warning: the device left %llu cycles of timed frames undrawn; the figures are not real)\n",
                  static_cast<unsigned long long>(undrawn));
  }
  KGraphicDX::Shared::setDirectXDevice(nullptr, nullptr, nullptr, 0, 0);
  delete device;
  delete back;
}

// The software device's present through a DirectX window, when one opens:
// the copy into the window, timed apart from the 60 Hz vertical-blank wait,
// at 1x and scaled to 1920 x 1080. Each present shows a frame unlike the
// one before (a clear to another colour, drawn before the present and
// outside its time): an unchanged frame is not sent again, and would time
// nothing. A present that sent nothing all the same leaves no figure.
void measureSoftwarePresents(Figures *dx, Figures *dxN) {
  std::unique_ptr<KGameWindow> w(newGameWindow(K_DIRECTX, false));
  if (!w || !w->openWindow(kWidth, kHeight, 32, true, "bench DX")) return;
  const KGameWindowDX::Devices &devices = static_cast<KGameWindowDX *>(w.get())->devices();
  uint32_t shade = 0;
  auto changeFrame = [&] {
    shade = (shade + 0x010305u) & 0xFFFFFFu;
    devices.device->clear(0, nullptr, sd::CLEAR_TARGET, 0xFF000000u | shade, 1.0f, 0);
    uint8_t *bits = nullptr;
    int pitch = 0;
    if (devices.backBuffer->lock(&bits, &pitch) == sd::RESULT_OK) devices.backBuffer->unlock();
  };
  // The median of the frames, as the other loads take the best round: other
  // processes on the machine only ever make a present slower. The mean is
  // printed beside it. -1 when a present sent nothing.
  auto presents = [&](double *paced, double *mean) {
    std::vector<double> times;
    const int frames = 60;
    uint64_t sent = devices.directDraw->framesSent();
    double t0 = now();
    for (int i = 0; i < frames; ++i) {
      changeFrame();
      w->presentFrame(false, true);
      times.push_back(devices.directDraw->getLastPresentMicros() / 1000.0);
    }
    *paced = (now() - t0) * 1000.0 / static_cast<double>(times.size());
    uint64_t unsent = frames - (devices.directDraw->framesSent() - sent);
    if (unsent > 0) {
      std::printf("  (DX present: %llu of %d frames were not sent; no figure)\n",
                  static_cast<unsigned long long>(unsent), frames);
      return -1.0;
    }
    double sum = 0;
    for (double t : times) sum += t;
    *mean = sum / static_cast<double>(times.size());
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  };
  double paced = 0, mean = 0;
  dx->present = dxN->present = presents(&paced, &mean);
  if (dx->present >= 0)
    std::printf(
        "  (DX present of a changed frame: %.3f ms median, %.3f ms mean, through %s; %.2f ms per frame paced to "
        "60 Hz)\n",
        dx->present, mean, presentPathName(), paced);
  if (scaleTo1080(w.get())) {
    dx->presentScaled = dxN->presentScaled = presents(&paced, &mean);
    if (dx->presentScaled >= 0)
      std::printf("  (DX present scaled to 1920 x 1080: %.3f ms median, %.3f ms mean, smooth 1.8 times)\n",
                  dx->presentScaled, mean);
  }
}

// The OpenGL window's presents, at 1x and scaled to 1920 x 1080, in a window
// of its own opened last: a window that is not in front waits in its
// present until it is.
void measureOpenGLPresents(Figures *gl) {
  std::unique_ptr<KGameWindow> w(newGameWindow(K_OPENGL, false));
  if (!w || !w->openWindow(kWidth, kHeight, 32, true, "bench GL present")) return;
  w->setFrameRateCap(0);
  auto present = [&] {
    double t0 = now();
    for (int i = 0; i < 30; ++i) w->presentFrame(false, true);
    return (now() - t0) * 1000.0 / 30;
  };
  gl->present = present();
  if (scaleTo1080(w.get())) gl->presentScaled = present();
}

// The OpenGL window's pictures drawn into the window w, draws finished with
// glFinish, the camera as the window's view.
void setUpOpenGL(EngineRenderer &r, KGameWindow *w) {
  w->setFrameRateCap(0);
  r.make = [] { return newGraphic(); };
  r.clearFn = [] {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  };
  r.finishFn = [] { glFinish(); };
  r.cameraFn = [w](float x, float y) {
    if (x == 0 && y == 0)
      w->resetView();
    else
      w->setView(-x, y, 0, 1, false);
  };
  w->resetView();
  r.build();
}

// The OpenGL window's pictures, draws finished with glFinish, and SDL's own
// OpenGL renderer in a window of its own, measured in turns like the
// software renderers, so that both see the same load on the machine. SDL's
// renderer makes its context current itself; the OpenGL window's is made
// current again before each of its rounds. Figures not ok when a renderer
// is not available here.
void measureOpenGL(int n, Figures *gl, Figures *peer, std::string *peerName) {
  {
    std::unique_ptr<KGameWindow> w(newGameWindow(K_OPENGL, false));
    bool opened = w && w->openWindow(kWidth, kHeight, 32, true, "bench GL");
    // The OpenGL pictures are a module of their own; without it, no figures.
    std::unique_ptr<KGraphic> probe(opened ? newGraphic() : nullptr);
    SDL_Window *glWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext glContext = SDL_GL_GetCurrentContext();
    bool glOk = opened && probe && glWindow && glContext;
    auto engineCurrent = [&] { SDL_GL_MakeCurrent(glWindow, glContext); };
    SDLRenderer sdl;  // outlives the pictures, which go while their context is current
    EngineRenderer r;
    r.name = "OpenGL window (GL)";
    if (glOk) setUpOpenGL(r, w.get());
    bool peerOk = sdl.initOpenGL();
    *peerName = sdl.name;
    for (int round = 0; round < kRounds; ++round) {
      if (glOk) {
        engineCurrent();
        *gl = best(*gl, run(r, n));
      }
      if (peerOk) *peer = best(*peer, run(sdl, n));
    }
    if (peerOk) peer->present = sdl.present();
    if (glOk) engineCurrent();
  }
  if (gl->ok) measureOpenGLPresents(gl);
}

void printRatios(const char *what, const char *peerName, const Figures &f, const Figures &peer) {
  std::printf(
      "ratios, %s / %s: opaque %.2f x, blended %.2f x, blended+modulated %.2f x, rotated %.2f x, rotated one "
      "picture %.2f x, game frame %.2f x\n",
      what, peerName, f.opaque / peer.opaque, f.blended / peer.blended, f.modulated / peer.modulated,
      f.rotated / peer.rotated, f.rotatedOne / peer.rotatedOne, f.frame / peer.frame);
}

// Every renderer's figures, then the ratios to the peers and the targets.
void printReport(int n, const Figures &dx, const Figures &dxN, const Figures &gl, const Figures &peer,
                 const std::string &peerName, const Figures &glPeer, const std::string &glPeerName) {
  const std::string threads = std::to_string(sd::Device::threadCount()) + " threads";
  print("software device (DX), 1 thread", dx, n);
  print("software device (DX), " + threads, dxN, n);
  if (gl.ok)
    print("OpenGL window (GL)", gl, n);
  else
    std::printf("%-28s not available here\n", "OpenGL window (GL)");
  if (peer.ok) print(peerName, peer, n);
  if (glPeer.ok)
    print(glPeerName, glPeer, n);
  else
    std::printf("%-28s not available here\n", glPeerName.c_str());
  if (peer.ok && dx.present > 0 && peer.present > 0)
    std::printf("\npresent 800 x 600, software device / SDL window surface: %.2f x the time (%.3f ms / %.3f ms)\n",
                dx.present / peer.present, dx.present, peer.present);
  if (peer.ok) {
    std::printf("\n");
    printRatios("software device, 1 thread", "SDL2 software renderer", dx, peer);
    printRatios(("software device, " + threads).c_str(), "SDL2 software renderer", dxN, peer);
    if (gl.ok) printRatios("OpenGL window", "SDL2 software renderer", gl, peer);
  }
  if (gl.ok && glPeer.ok) printRatios("OpenGL window", "SDL2 OpenGL renderer", gl, glPeer);
  std::printf(
      "targets: software device at least 2 x the SDL2 software renderer on both sprite loads; game frame "
      "under 2 ms of CPU; an 800 x 600 present under 0.7 ms; OpenGL window at least 1 x SDL2's OpenGL renderer "
      "on sprites, its game frame under 2 ms\n");
}

// ---------------------------------------------------------------------------
// The OpenGL window against SFML's vertex array: n sprites of one 32 x 32
// picture a frame, opaque and blended, on the same Mesa. SFML draws them the
// way it draws many sprites fastest: one sf::VertexArray of quads with one
// texture, one draw call a frame, the array filled each frame as a game whose
// sprites move would fill it. The OpenGL window blits each sprite. The two
// are measured in turns, round by round, so that both see the same load on
// the machine.
// ---------------------------------------------------------------------------

struct OnePicture {
  double opaque = 0, blended = 0;
  bool ok = false;
};

#if KENGINE_HAVE_SFML
struct SFMLVertexArray {
  std::unique_ptr<sf::RenderWindow> window;
  sf::Texture texture;
  sf::VertexArray quads{sf::Quads};

  bool init() {
    // SFML says on standard error, in the middle of the report, that it cannot
    // set the swap interval here; a window that does not open is told below.
    std::streambuf *errors = sf::err().rdbuf(nullptr);
    window = std::make_unique<sf::RenderWindow>(sf::VideoMode(kWidth, kHeight), "bench SFML", sf::Style::Titlebar);
    sf::err().rdbuf(errors);
    if (!window->isOpen()) return false;
    std::vector<uint32_t> px = spritePixels(32, 10);  // the engine's sprite 0
    sf::Image image;
    image.create(32, 32, reinterpret_cast<const sf::Uint8 *>(px.data()));
    return texture.loadFromImage(image);
  }
  // SFML and SDL each remember which context they made current and skip
  // making it current again: each side is made current for real, after the
  // other side had its turn.
  void makeCurrent() {
    window->setActive(false);
    window->setActive(true);
  }
  void frame(const Layout &l, int n, bool blended) {
    window->clear(sf::Color::Black);
    quads.resize(static_cast<size_t>(n) * 4);
    for (int i = 0; i < n; ++i) {
      float x = l.pos32[static_cast<size_t>(i)].x, y = l.pos32[static_cast<size_t>(i)].y;
      sf::Vertex *q = &quads[static_cast<size_t>(i) * 4];
      q[0] = sf::Vertex(sf::Vector2f(x, y), sf::Vector2f(0, 0));
      q[1] = sf::Vertex(sf::Vector2f(x + 32, y), sf::Vector2f(32, 0));
      q[2] = sf::Vertex(sf::Vector2f(x + 32, y + 32), sf::Vector2f(32, 32));
      q[3] = sf::Vertex(sf::Vector2f(x, y + 32), sf::Vector2f(0, 32));
    }
    sf::RenderStates states(blended ? sf::BlendAlpha : sf::BlendNone);
    states.texture = &texture;
    window->draw(quads, states);
  }
  void finish() { glFinish(); }
};
#endif

// n sprites of picture 0 on a cleared target, opaque or blended.
double measureOnePicture(Renderer &r, const Layout &l, int n, bool blended) {
  return measure(
      [&] {
        r.clear();
        for (int i = 0; i < n; ++i)
          r.sprite(0, l.pos32[static_cast<size_t>(i)].x, l.pos32[static_cast<size_t>(i)].y, blended, false);
      },
      [&] { r.finish(); });
}

// Figures not ok where a renderer is not available here.
void measureAgainstSFML(int n, OnePicture *gl, OnePicture *sfml) {
#if KENGINE_HAVE_SFML
  SFMLVertexArray peer;  // outlives the pictures, which go while their context is current
  std::unique_ptr<KGameWindow> w(newGameWindow(K_OPENGL, false));
  bool opened = w && w->openWindow(kWidth, kHeight, 32, true, "bench GL, one picture");
  std::unique_ptr<KGraphic> probe(opened ? newGraphic() : nullptr);
  SDL_Window *glWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext glContext = SDL_GL_GetCurrentContext();
  bool glOk = opened && probe && glWindow && glContext;
  EngineRenderer r;
  if (glOk) setUpOpenGL(r, w.get());
  bool peerOk = peer.init();
  Layout l(n);
  for (int round = 0; round < kRounds; ++round) {
    if (glOk) {
      SDL_GL_MakeCurrent(nullptr, nullptr);
      SDL_GL_MakeCurrent(glWindow, glContext);
      gl->opaque = std::max(gl->opaque, measureOnePicture(r, l, n, false));
      gl->blended = std::max(gl->blended, measureOnePicture(r, l, n, true));
      gl->ok = true;
    }
    if (peerOk) {
      peer.makeCurrent();
      sfml->opaque = std::max(sfml->opaque, measure([&] { peer.frame(l, n, false); }, [&] { peer.finish(); }));
      sfml->blended = std::max(sfml->blended, measure([&] { peer.frame(l, n, true); }, [&] { peer.finish(); }));
      sfml->ok = true;
    }
  }
  if (glOk) {
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_MakeCurrent(glWindow, glContext);
  }
#else
  (void)n, (void)gl, (void)sfml;
#endif
}

void printAgainstSFML(int n, const OnePicture &gl, const OnePicture &sfml) {
  std::printf("\nOpenGL window and SFML vertex array, %d sprites of one 32 x 32 picture a frame\n", n);
  auto line = [n](const char *name, const OnePicture &f) {
    if (!f.ok) {
      std::printf("  %-26s not available here\n", name);
      return;
    }
    std::printf("  %-26s opaque %7.1f frames/s %9.0f sprites/s, blended %7.1f frames/s %9.0f sprites/s\n", name,
                f.opaque, f.opaque * n, f.blended, f.blended * n);
  };
  line("OpenGL window (GL)", gl);
  line("SFML 2.5 vertex array", sfml);
  if (!gl.ok || !sfml.ok) return;
  std::printf("ratios, OpenGL window / SFML vertex array: opaque one picture %.2f x, blended one picture %.2f x\n",
              gl.opaque / sfml.opaque, gl.blended / sfml.blended);
  std::printf("target: the OpenGL window at least 1 x SFML's vertex array on both\n");
}

}  // namespace

int main(int argc, char **argv) {
  int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  if (argc > 2) g_seconds = std::max(0.1, std::atof(argv[2]));
  std::printf("%d sprites of 32 x 32 per frame, %.1f s per load, %d x %d target\n", n, g_seconds, kWidth, kHeight);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) SDL_Init(0);

  SDLRenderer sdlPeer;
  bool peerOk = sdlPeer.init();
  if (!peerOk) std::printf("SDL2 software renderer not available: %s\n", SDL_GetError());
  Figures peer;
  Figures dx, dxN;
  Ceiling ceiling;
  measureSoftwareDevice(n, peerOk ? &sdlPeer : nullptr, &peer, &dx, &dxN, &ceiling);
  measureSoftwarePresents(&dx, &dxN);
  Figures gl, glPeer;
  std::string glPeerName;
  measureOpenGL(n, &gl, &glPeer, &glPeerName);
  if (peer.ok) peer.present = sdlPeer.present();
  printReport(n, dx, dxN, gl, peer, sdlPeer.name, glPeer, glPeerName);
  printCeiling(ceiling, dx, dxN, n);
  OnePicture glOne, sfmlOne;
  measureAgainstSFML(n, &glOne, &sfmlOne);
  printAgainstSFML(n, glOne, sfmlOne);
  SDL_Quit();
  return 0;
}
