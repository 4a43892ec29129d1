// The device's recorded draws, drawn in bands of rows by several threads at
// a flush: whatever the program sees of the pixels, mid-frame and at the
// end, is what drawing each draw at once on one thread gives.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "SoftFixture.h"

using namespace kengine::softdevice;

namespace {

// Fills a texture with bytes from rng through a lock.
void scribble(Surface *texture, std::mt19937 &rng) {
  uint8_t *bits = nullptr;
  int pitch = 0;
  ASSERT_EQ(texture->lock(&bits, &pitch), RESULT_OK);
  for (int i = 0; i < pitch * texture->getHeight(); ++i) bits[i] = static_cast<uint8_t>(rng());
  texture->unlock();
}

void setBlend(Device *device, bool blend, uint32_t src = BLEND_SRCALPHA, uint32_t dst = BLEND_INVSRCALPHA) {
  device->setRenderState(RS_ALPHABLENDENABLE, blend);
  device->setRenderState(RS_SRCBLEND, src);
  device->setRenderState(RS_DESTBLEND, dst);
}

// A quad of w x h pixels at (x, y), turned by angle about its centre, as a
// strip over the whole texture.
void turnedQuad(Device *device, float x, float y, float w, float h, float angle, uint32_t color) {
  float c = std::cos(angle), s = std::sin(angle), cx = x + w / 2, cy = y + h / 2;
  auto corner = [&](float dx, float dy, float u, float v) {
    return SoftFixture::vertex(cx + dx * c - dy * s, cy + dx * s + dy * c, color, u, v);
  };
  LVertex q[4] = {corner(-w / 2, -h / 2, 0, 0), corner(w / 2, -h / 2, 1, 0), corner(-w / 2, h / 2, 0, 1),
                  corner(w / 2, h / 2, 1, 1)};
  EXPECT_EQ(device->drawPrimitive(PRIM_TRIANGLESTRIP, FVF_LVERTEX, q, 4, 0), RESULT_OK);
}

// A mixed frame drawn on the given number of threads (1: at once); returns
// what it read mid-frame, and leaves the picture in f's target. The device
// is destroyed at the end with draws still recorded.
std::vector<uint32_t> drawFrame(SoftFixture &f, int threads) {
  std::mt19937 rng(5);
  std::vector<uint32_t> seen;
  Device *d = f.device;
  d->setThreadCount(threads);
  f.fill(0xFF203040u);
  Surface *texA = f.texture(32, 32), *texB = f.texture(16, 16, FORMAT_A4R4G4B4), *texC = f.texture(8, 8);
  scribble(texA, rng);
  scribble(texB, rng);
  scribble(texC, rng);
  auto coord = [&](int range) { return static_cast<float>(static_cast<int>(rng() % range) - 10); };
  // Sprites one texel per pixel, opaque, blended and tinted, many of them
  // across the middle row where the two bands meet; enough of them for the
  // device to hand batches to its threads while it records more.
  for (int i = 0; i < 1500; ++i) {
    d->setTexture(0, i % 3 == 0 ? texB : texA);
    setBlend(d, i % 4 != 0);
    uint32_t color = i % 5 == 0 ? 0xC0FF8040u : 0xFFFFFFFFu;
    float x = coord(110), y = i % 2 ? 48.0f - static_cast<float>(rng() % 32) : coord(110);
    float side = i % 3 == 0 ? 16.0f : 32.0f;
    f.quad(x, y, x + side, y + side, color);
  }
  // A target read mid-frame, by pixel and through a lock.
  uint32_t rgb = 0;
  for (int y : {0, 47, 48, 95}) {
    EXPECT_TRUE(f.target->getPixel(31, y, &rgb));
    seen.push_back(rgb);
  }
  uint8_t *bits = nullptr;
  int pitch = 0;
  EXPECT_EQ(f.target->lock(&bits, &pitch), RESULT_OK);
  seen.push_back(bits[static_cast<size_t>(50) * pitch + 40]);
  f.target->unlock();
  // Turned and zoomed quads (drawn in pairs of triangles), then the texture
  // they read changed through a lock and drawn again.
  d->setTexture(0, texA);
  setBlend(d, true);
  for (int i = 0; i < 12; ++i) turnedQuad(d, coord(100), coord(100), 20 + coord(30), 24, 0.3f * i, 0xFFFFFFFFu);
  scribble(texA, rng);
  scribble(texB, rng);
  for (int i = 0; i < 12; ++i) turnedQuad(d, coord(100), coord(100), 28, 20, 0.5f * i, 0xE0FFFFFFu);
  d->setTexture(0, texB);
  f.quad(30, 40, 46, 56, 0xFFFFFFFFu);
  // Gouraud triangles with additive blending, lines and points, untextured.
  d->setTexture(0, nullptr);
  setBlend(d, true, BLEND_ONE, BLEND_ONE);
  std::vector<LVertex> tri;
  for (int i = 0; i < 30; ++i) tri.push_back(SoftFixture::vertex(coord(120), coord(120), rng() & 0x3F3F3F3Fu));
  EXPECT_EQ(d->drawPrimitive(PRIM_TRIANGLELIST, FVF_LVERTEX, tri.data(), 30, 0), RESULT_OK);
  EXPECT_EQ(d->drawPrimitive(PRIM_LINESTRIP, FVF_LVERTEX, tri.data(), 10, 0), RESULT_OK);
  EXPECT_EQ(d->drawPrimitive(PRIM_POINTLIST, FVF_LVERTEX, tri.data() + 10, 10, 0), RESULT_OK);
  // A texture destroyed after being drawn, then a clear of part of the target.
  d->setTexture(0, texC);
  setBlend(d, true);
  turnedQuad(d, 40, 30, 30, 30, 0.7f, 0xFFFFFFFFu);
  delete texC;
  d->setTexture(0, texA);
  Rect part{10, 40, 50, 60};
  EXPECT_EQ(d->clear(1, &part, CLEAR_TARGET, 0xFF102030u, 1.0f, 0), RESULT_OK);
  for (int i = 0; i < 20; ++i) f.quad(coord(110), coord(110), coord(110), coord(110), 0xFFFFFFFFu);
  // The device goes with these draws recorded.
  delete f.device;
  f.device = nullptr;
  delete texA;
  delete texB;
  return seen;
}

}  // namespace

TEST(DeviceBands, ThreadsDrawWhatOneThreadDraws) {
  for (PixelFormat format : {FORMAT_X8R8G8B8, FORMAT_A8R8G8B8, FORMAT_R5G6B5}) {
    SoftFixture one(96, 96, format);
    std::vector<uint32_t> seenOne = drawFrame(one, 1);
    for (int threads : {2, 3, Device::kMaxThreads}) {
      SoftFixture many(96, 96, format);
      std::vector<uint32_t> seenMany = drawFrame(many, threads);
      EXPECT_EQ(seenOne, seenMany) << "format " << format << ", " << threads << " threads";
      EXPECT_TRUE(one.snapshot() == many.snapshot()) << "format " << format << ", " << threads << " threads";
    }
  }
}

TEST(DeviceBands, ThreadsTheSystemRefusesLeaveTheOthersToDraw) {
  // In a child process held to a real limit on its user's processes
  // (threads count), the pools can start one worker or none: the frames
  // are drawn all the same, with the pixels of one thread, and the log
  // says so once however many pools fall short. As root the limit binds
  // only once the child has given up root for a user of no other process.
  const uid_t kLoneUser = 54321;
  const int kSkip = 77;
  for (rlim_t limit : {1, 2}) {
    std::string folder = testing::TempDir() + "bands_limitXXXXXX";
    ASSERT_NE(mkdtemp(&folder[0]), nullptr);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rlimit r{limit, limit};
      if (chdir(folder.c_str()) != 0 || setrlimit(RLIMIT_NPROC, &r) != 0) _exit(kSkip);
      if (geteuid() == 0 &&
          (setresgid(kLoneUser, kLoneUser, kLoneUser) != 0 || setresuid(kLoneUser, kLoneUser, kLoneUser) != 0))
        _exit(kSkip);
      // Only this child's own end: nothing may leave it for the test runner.
      try {
        SoftFixture one(96, 96);
        std::vector<uint32_t> seenOne = drawFrame(one, 1);
        bool same = true;
        for (int threads : {4, Device::kMaxThreads}) {
          SoftFixture many(96, 96);
          same = same && drawFrame(many, threads) == seenOne && many.snapshot() == one.snapshot();
        }
        _exit(same && !testing::Test::HasFailure() ? 0 : 1);
      } catch (...) {
        _exit(2);
      }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "limit " << limit << ": the child ended by signal " << WTERMSIG(status);
    std::string log = folder + "/errors.log";
    std::ifstream in(log);
    int lines = 0;
    for (std::string line; std::getline(in, line);) lines += line.find("threads could not be started") != line.npos;
    std::remove(log.c_str());
    rmdir(folder.c_str());
    if (WEXITSTATUS(status) == kSkip) GTEST_SKIP() << "no way to limit the threads of a process here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "limit " << limit
                                      << (WEXITSTATUS(status) == 2 ? ": the device threw"
                                                                   : ": not one thread's pixels");
    EXPECT_EQ(lines, 1) << "limit " << limit;
  }
}

TEST(DeviceBands, ThreadCountFromProcessorsOrOverride) {
  struct Case {
    const char *override;
    int processors, expected;
  } cases[] = {
      {nullptr, 1, 1}, {nullptr, 2, 2},
      {nullptr, 0, 1}, {nullptr, 64, Device::kMaxThreads},
      {"", 4, 4},      {"3", 2, 3},
      {"1", 16, 1},    {"0", 4, 1},
      {"-2", 4, 1},    {"99", 2, Device::kMaxThreads},
      {"two", 2, 2},   {"4x", 6, 6},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Device::threadCountFor(c.override, c.processors), c.expected)
        << (c.override ? c.override : "none") << ", " << c.processors << " processors";
  EXPECT_GE(Device::threadCount(), 1);
  EXPECT_LE(Device::threadCount(), Device::kMaxThreads);
}

TEST(DeviceBands, BandsFollowTheCost) {
  // Every draw in the bottom quarter of the target: after a few flushes the
  // bands' rows are cut there, where the time goes, and the top band takes
  // the empty rows above.
  SoftFixture f(64, 256);
  f.device->setThreadCount(2);
  for (int cycle = 0; cycle < 20; ++cycle) {
    Rect bottom{0, 192, 64, 256};
    for (int i = 0; i < 600; ++i)
      EXPECT_EQ(f.device->clear(1, &bottom, CLEAR_TARGET, 0xFF000000u + static_cast<uint32_t>(i), 1.0f, 0), RESULT_OK);
    f.device->flushPending();
  }
  std::vector<int> cuts = f.device->bandCuts();
  ASSERT_GE(cuts.size(), 3u);
  EXPECT_EQ(cuts.front(), 0);
  EXPECT_EQ(cuts.back(), 256);
  for (size_t i = 1; i + 1 < cuts.size(); ++i) EXPECT_GE(cuts[i], 128) << "cut " << i;
  EXPECT_EQ(f.pixel(5, 200), 0xFF000000u + 599);
}

TEST(DeviceBands, DrawsAreRecordedUntilSomethingLooks) {
  // With threads on (and two cores), sprite draws wait for a flush; every
  // way of looking at the target, and endScene, draws them first.
  SoftFixture f(64, 64);
  f.device->setThreadCount(2);
  Surface *tex = f.texture(4, 4);
  tex->colorFill(nullptr, 0xFF00FF00u);
  f.device->setTexture(0, tex);
  f.fill(0);
  uint32_t rgb = 0;
  f.quad(10, 10, 14, 14, 0xFFFFFFFFu);
  EXPECT_EQ(f.device->recordedCount(), 1u);
  EXPECT_TRUE(f.target->getPixel(11, 11, &rgb));
  EXPECT_EQ(rgb, 0x00FF00u);
  EXPECT_EQ(f.device->recordedCount(), 0u);
  // Drawn at endScene.
  f.quad(20, 20, 24, 24, 0xFFFFFFFFu);
  EXPECT_EQ(f.device->recordedCount(), 1u);
  EXPECT_EQ(f.device->endScene(), RESULT_OK);
  EXPECT_EQ(f.device->recordedCount(), 0u);
  EXPECT_EQ(f.pixel(21, 21), 0xFF00FF00u);
  // Threads off: drawn at once.
  f.device->beginScene();
  f.device->setThreadsEnabled(false);
  f.quad(30, 30, 34, 34, 0xFFFFFFFFu);
  EXPECT_EQ(f.device->recordedCount(), 0u);
  EXPECT_EQ(f.pixel(31, 31), 0xFF00FF00u);
  delete tex;
}

TEST(DeviceBands, NothingSpinsWhileWaiting) {
  // Once a flush is drawn the drawing threads sleep, and so does the wait
  // for the next tick: six ticks (about 100 ms) cost the process hardly any
  // processor time (spinning out the last millisecond of each tick would cost 6 %).
  SoftFixture f(256, 256);
  f.device->setThreadCount(Device::kMaxThreads);
  f.fill(0);
  for (int i = 0; i < 2000; ++i) f.quad(static_cast<float>(i % 200), static_cast<float>(i % 190), 40, 50, 0x80FFFFFFu);
  f.device->flushPending();
  DirectDraw dd;
  dd.waitForVerticalBlank();
  auto cpu = [] {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  auto wall = [] {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  double c0 = cpu(), w0 = wall();
  for (int i = 0; i < 6; ++i) dd.waitForVerticalBlank();
  double spent = cpu() - c0, elapsed = wall() - w0;
  EXPECT_GE(elapsed, 5 * 0.0166);
  EXPECT_LT(spent, 0.03 * elapsed) << spent * 1000 << " ms of processor time in " << elapsed * 1000 << " ms";
}

TEST(DeviceBands, FramesDrawnAgainAsBeforeAreNotDrawnAgain) {
  // A frame that draws exactly what the one before drew, over a target that
  // still holds that frame, is not drawn again (the target keeps its
  // version); anything that could change a pixel has it drawn. Every case
  // gives the pixels of one thread drawing each frame at once.
  enum Change { NONE, TEXTURE_LOCKED, TARGET_FILLED, QUAD_MOVED, QUAD_ADDED, QUAD_DROPPED, NO_BACKGROUND, LONG_FRAME };
  for (Change change :
       {NONE, TEXTURE_LOCKED, TARGET_FILLED, QUAD_MOVED, QUAD_ADDED, QUAD_DROPPED, NO_BACKGROUND, LONG_FRAME}) {
    SCOPED_TRACE(testing::Message() << "change " << change);
    std::vector<std::vector<uint8_t>> pictures[2];
    std::vector<uint64_t> versions;
    for (int threads : {1, 2}) {
      SoftFixture f(64, 64);
      f.device->setThreadCount(threads);
      std::mt19937 rng(3);
      Surface *ground = f.texture(64, 64), *sprite = f.texture(8, 8);
      scribble(ground, rng);
      scribble(sprite, rng);
      auto frame = [&](int n) {
        bool background = !(change == NO_BACKGROUND && n > 0);
        if (background) {
          f.device->setTexture(0, ground);
          setBlend(f.device, false);
          f.quad(0, 0, 64, 64, 0xFFFFFFFFu);
        }
        f.device->setTexture(0, sprite);
        setBlend(f.device, true);
        int quads = change == LONG_FRAME ? 5000 : 6;
        if (n > 0 && change == QUAD_ADDED) ++quads;
        if (n > 0 && change == QUAD_DROPPED) --quads;
        for (int i = 0; i < quads; ++i) {
          float x = static_cast<float>(i * 7 % 50) + (n > 0 && change == QUAD_MOVED && i == 3 ? 1.0f : 0.0f);
          f.quad(x, static_cast<float>(i * 5 % 50), x + 8, static_cast<float>(i * 5 % 50) + 8, 0xC0FFFFFFu);
        }
        f.device->endScene();
        f.device->beginScene();
      };
      frame(0);
      if (change == TEXTURE_LOCKED) scribble(sprite, rng);
      if (change == TARGET_FILLED) {
        Rect part{5, 5, 20, 20};
        f.target->colorFill(&part, 0x12345678u);
      }
      uint64_t before = f.target->version();
      frame(1);
      pictures[threads - 1].push_back(f.snapshot());
      if (threads == 2) versions.push_back(f.target->version() == before);
      // The same again: not drawn, the pixels as they are.
      before = f.target->version();
      frame(1);
      pictures[threads - 1].push_back(f.snapshot());
      if (threads == 2) versions.push_back(f.target->version() == before);
      delete ground;
      delete sprite;
    }
    EXPECT_TRUE(pictures[0] == pictures[1]);
    ASSERT_EQ(versions.size(), 2u);
    // Only an unchanged frame, and a repeat of a frame that covers the target, keep the version.
    EXPECT_EQ(versions[0], change == NONE);
    EXPECT_EQ(versions[1], change != NO_BACKGROUND && change != LONG_FRAME);
  }
}
