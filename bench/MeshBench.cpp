// Mesh benchmark: the same textured, smooth-lit meshes (a torus of about
// 2 000 and one of about 20 000 faces, turning, in perspective, covering
// about a third of an 800 x 600 screen) drawn by the DirectX mesh on the
// software device and by the OpenGL mesh on the OpenGL window (Mesa's
// llvmpipe here). Prints triangles per second and milliseconds per frame for
// each, their ratio, the processor time per frame (all threads: llvmpipe
// draws on every core), and where the device's time goes: transform and
// lighting, triangle setup, pixels.
// Usage: bench_meshes [seconds per load] [--device-only]
#include <GL/gl.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KEngineFactory.h"
#include "KGameWindow.h"
#include "KGraphicDX.h"
#include "KMesh3DDX.h"
#include "KMesh3DGL.h"
#include "graphics/dx/DXPictureShared.h"
#include "mesh/dx/DXMeshShared.h"
#include "platform/softdevice/Device.h"
#include "platform/softdevice/DirectDraw.h"
#include "platform/softdevice/Surface.h"

namespace sd = kengine::softdevice;

namespace {

const int kWidth = 800, kHeight = 600;
const int kRounds = 5;
double g_seconds = 1.0;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Processor time of the whole process (every thread), in seconds.
double cpuNow() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// Milliseconds per frame, of the clock and of the processor (all threads).
struct Timing {
  double ms = 1e30, cpu = 0;
  void keepBest(const Timing &o) {
    if (o.ms < ms) *this = o;
  }
};

// Runs frame() repeatedly for about g_seconds.
Timing measure(const std::function<void()> &frame, const std::function<void()> &finish) {
  frame();
  finish();
  int frames = 0;
  double t0 = now(), c0 = cpuNow();
  while (now() - t0 < g_seconds || frames < 3) {
    frame();
    finish();
    ++frames;
  }
  return Timing{(now() - t0) * 1000.0 / frames, (cpuNow() - c0) * 1000.0 / frames};
}

// A torus of 2 x rings x sides faces in the engine's binary mesh format:
// analytic vertex normals, face normals, texture coordinates per corner.
std::string torusFile(const std::string &path, int rings, int sides) {
  const float R = 100, r = 40;
  auto point = [&](int i, int j, float *p, float *n) {
    double a = 2 * M_PI * i / rings, b = 2 * M_PI * j / sides;
    n[0] = static_cast<float>(std::cos(b) * std::cos(a));
    n[1] = static_cast<float>(std::cos(b) * std::sin(a));
    n[2] = static_cast<float>(std::sin(b));
    p[0] = static_cast<float>((R + r * std::cos(b)) * std::cos(a));
    p[1] = static_cast<float>((R + r * std::cos(b)) * std::sin(a));
    p[2] = static_cast<float>(r * std::sin(b));
  };
  uint32_t vertexCount = static_cast<uint32_t>(rings * sides), faceCount = 2 * vertexCount;
  std::string bytes(272, '\0');
  std::memcpy(&bytes[0], " D3K", 4);
  std::memcpy(&bytes[264], &vertexCount, 4);
  std::memcpy(&bytes[268], &faceCount, 4);
  std::vector<float> pos(static_cast<size_t>(vertexCount) * 3);
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < sides; ++j) {
      float v[6];
      point(i, j, v, v + 3);
      bytes.append(reinterpret_cast<const char *>(v), sizeof v);
      std::memcpy(&pos[static_cast<size_t>(i * sides + j) * 3], v, 12);
    }
  auto index = [&](int i, int j) { return static_cast<int32_t>((i % rings) * sides + (j % sides)); };
  auto face = [&](int32_t a, int32_t b, int32_t c, const float(*uv)[2]) {
    uint32_t words[24] = {};
    int32_t idx[3] = {a, b, c};
    std::memcpy(words, idx, 12);
    const float *A = &pos[a * 3], *B = &pos[b * 3], *C = &pos[c * 3];
    double e1[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]}, e2[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
    double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    float fn[3] = {static_cast<float>(n[0] / len), static_cast<float>(n[1] / len), static_cast<float>(n[2] / len)};
    std::memcpy(words + 3, fn, 12);
    for (int k = 0; k < 3; ++k) std::memcpy(words + 6 + k * 6, uv[k], 8);
    bytes.append(reinterpret_cast<const char *>(words), sizeof words);
  };
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < sides; ++j) {
      float u0 = 4.0f * i / rings, u1 = 4.0f * (i + 1) / rings, v0 = 1.0f * j / sides, v1 = 1.0f * (j + 1) / sides;
      const float t1[3][2] = {{u0, v0}, {u1, v0}, {u1, v1}}, t2[3][2] = {{u0, v0}, {u1, v1}, {u0, v1}};
      face(index(i, j), index(i + 1, j), index(i + 1, j + 1), t1);
      face(index(i, j), index(i + 1, j + 1), index(i, j + 1), t2);
    }
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return "";
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

// A 256 x 256 texture: tiles with a little noise (bytes red, green, blue, alpha).
std::vector<uint32_t> texturePixels() {
  std::vector<uint32_t> px(256 * 256);
  uint32_t seed = 7;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      seed = seed * 1103515245u + 12345u;
      int n = static_cast<int>(seed >> 27);
      bool tile = ((x / 32) + (y / 32)) % 2 == 0;
      int r = (tile ? 220 : 90) - n, g = (tile ? 170 : 110) - n, b = (tile ? 60 : 140) - n;
      px[static_cast<size_t>(y) * 256 + x] =
          static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 | 0xFF000000u;
    }
  return px;
}

struct Load {
  const char *name;
  int rings, sides;
  std::string file;
  float distance = 300;  // chosen so the torus covers about a third of the screen
  uint32_t faces = 0;
  double coverage = 0;
};

// The pose of frame f: the torus turns and tilts.
void drawFrame(KMesh3D &mesh, const Load &load, int f) {
  mesh.begin3D(true, false);
  mesh.drawSmooth(0, 0, -load.distance, -55.0f + 10.0f * std::sin(f * 0.05f), static_cast<float>(f % 360) * 1.5f, 20);
  mesh.end3D();
}

}  // namespace

int main(int argc, char **argv) {
  bool deviceOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--device-only") == 0)
      deviceOnly = true;
    else
      g_seconds = std::max(0.1, std::atof(argv[i]));
  }
  std::string dir = "/tmp";
  if (const char *t = std::getenv("TMPDIR")) dir = t;
  Load loads[] = {{"torus ~2 000 faces", 50, 20, "", 300, 0, 0}, {"torus ~20 000 faces", 200, 50, "", 300, 0, 0}};
  for (Load &l : loads) {
    l.file = torusFile(dir + "/bench_mesh_" + std::to_string(l.rings) + ".bin", l.rings, l.sides);
    if (l.file.empty()) {
      std::fprintf(stderr, "cannot write %s\n", dir.c_str());
      return 1;
    }
  }
  std::vector<uint32_t> tex = texturePixels();
  std::printf(
      "%d x %d, textured, smooth-lit, perspective, depth-tested, turning; %.1f s per load and round, %d rounds "
      "taking turns, the best of each\n",
      kWidth, kHeight, g_seconds, kRounds);

  // The software device as the DirectX window sets it up: an 800 x 600 back
  // buffer with a 16-bit z-buffer, handed to the pictures and the meshes.
  sd::DirectDraw dd;
  sd::SurfaceDesc d;
  d.width = kWidth;
  d.height = kHeight;
  d.caps = sd::CAPS_OFFSCREENPLAIN | sd::CAPS_3DDEVICE | sd::CAPS_VIDEOMEMORY;
  sd::Surface *back = nullptr, *z = nullptr;
  sd::Device *device = nullptr;
  dd.createSurface(d, &back);
  sd::SurfaceDesc zd;
  zd.width = kWidth;
  zd.height = kHeight;
  zd.caps = sd::CAPS_ZBUFFER | sd::CAPS_SYSTEMMEMORY;
  dd.createSurface(zd, &z);
  back->attach(z);
  dd.createDevice(sd::DEVICE_RGB, back, &device);
  KGraphicDX::Shared::setDirectXDevice(&dd, device, back, kWidth, kHeight);
  KMesh3DDX::Shared::setMeshDevice(kWidth, kHeight, device);
  device->beginScene();
  std::unique_ptr<KGraphicDX> dxPicture(new KGraphicDX());
  dxPicture->createFromPixels(tex.data(), 256, 256, true);
  auto clear = [&] { device->clear(0, nullptr, sd::CLEAR_TARGET, 0xFF000000u, 1.0f, 0); };
  // Each frame ends drawn, as a present ends it (the back buffer is touched,
  // which draws what the device recorded), and as glFinish ends OpenGL's.
  auto finish = [&] {
    uint8_t *bits = nullptr;
    int pitch = 0;
    if (back->lock(&bits, &pitch) == sd::RESULT_OK) back->unlock();
  };
  std::unique_ptr<KMesh3DDX> dxMesh[2];
  for (int i = 0; i < 2; ++i) {
    Load &l = loads[i];
    dxMesh[i].reset(new KMesh3DDX());
    if (!dxMesh[i]->loadBinary(l.file.c_str(), false)) return 1;
    dxMesh[i]->setTexture(dxPicture.get());
    l.faces = dxMesh[i]->getFaceCount();
    // Move the torus until it covers about a third of the screen.
    for (int step = 0; step < 3; ++step) {
      clear();
      drawFrame(*dxMesh[i], l, 0);
      long covered = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          uint32_t rgb = 0;
          back->getPixel(x, y, &rgb);
          covered += rgb != 0;
        }
      l.coverage = static_cast<double>(covered) / (kWidth * kHeight);
      if (step < 2) l.distance *= static_cast<float>(std::sqrt(l.coverage * 3.0));
    }
  }

  // The OpenGL window with a depth buffer; frames finished with glFinish.
  std::string renderer = "not available";
  std::unique_ptr<KGameWindow> window(newGameWindow(K_OPENGL, true));
  std::unique_ptr<KGraphic> glPicture;
  std::unique_ptr<KMesh3DGL> glMesh[2];
  if (!deviceOnly && window && window->openWindow(kWidth, kHeight, 32, true, "bench meshes GL")) {
    window->setFrameRateCap(0);
    const char *name = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    renderer = name ? name : "?";
    glPicture.reset(newGraphic());
    glPicture->createFromPixels(tex.data(), 256, 256, true);
    for (int i = 0; i < 2; ++i) {
      glMesh[i].reset(new KMesh3DGL());
      if (!glMesh[i]->loadBinary(loads[i].file.c_str(), false)) return 1;
      glMesh[i]->setTexture(glPicture.get());
    }
  }

  // Rounds taking turns, so that both renderers meet the same machine.
  Timing dx[2], gl[2], clears[2], vertices[2], setup[2];
  int f = 0;
  uint64_t undrawn = device->undrawnCycleCount();
  for (int round = 0; round < kRounds; ++round)
    for (int i = 0; i < 2; ++i) {
      KMesh3DDX &mesh = *dxMesh[i];
      clears[i].keepBest(measure(
          [&] {
            clear();
            mesh.begin3D(true, false);
            mesh.end3D();
          },
          finish));
      for (sd::Device::Stage stage : {sd::Device::STAGE_VERTICES, sd::Device::STAGE_SETUP, sd::Device::STAGE_PIXELS}) {
        device->setLastStage(stage);
        Timing t = measure(
            [&] {
              clear();
              drawFrame(mesh, loads[i], f++);
            },
            finish);
        (stage == sd::Device::STAGE_VERTICES ? vertices[i]
         : stage == sd::Device::STAGE_SETUP  ? setup[i]
                                             : dx[i])
            .keepBest(t);
      }
      if (glMesh[i]) {
        gl[i].keepBest(measure(
            [&] {
              glClearColor(0, 0, 0, 1);
              glClear(GL_COLOR_BUFFER_BIT);
              drawFrame(*glMesh[i], loads[i], f++);
            },
            [] { glFinish(); }));
      }
    }

  // Every timed frame is drawn: frames the device left undrawn as unchanged
  // would make the figures meaningless.
  undrawn = device->undrawnCycleCount() - undrawn;
  if (undrawn > 0)
    std::printf("warning: the device left %llu timed frames undrawn; the figures are not real\n",
                static_cast<unsigned long long>(undrawn));
  std::printf("OpenGL renderer: %s\n\n", renderer.c_str());
  std::printf("%-22s %9s %-16s %12s %10s %8s %13s\n", "mesh", "coverage", "renderer", "triangles/s", "ms/frame",
              "ratio", "CPU ms/frame");
  for (int i = 0; i < 2; ++i) {
    const Load &l = loads[i];
    std::printf("%-22s %8.0f%% %-16s %12.0f %10.2f %8s %13.2f\n", l.name, l.coverage * 100, "software device",
                l.faces / (dx[i].ms / 1000.0), dx[i].ms, "", dx[i].cpu);
    if (glMesh[i])
      std::printf("%-22s %9s %-16s %12.0f %10.2f %7.2fx %13.2f\n", "", "", "OpenGL", l.faces / (gl[i].ms / 1000.0),
                  gl[i].ms, gl[i].ms / dx[i].ms, gl[i].cpu);
  }
  std::printf("\nwhere the software device's time goes (ms per frame):\n");
  std::printf("%-22s %8s %16s %8s %8s\n", "mesh", "clears", "transform+light", "setup", "pixels");
  for (int i = 0; i < 2; ++i)
    std::printf("%-22s %8.2f %16.2f %8.2f %8.2f\n", loads[i].name, clears[i].ms, vertices[i].ms - clears[i].ms,
                setup[i].ms - vertices[i].ms, dx[i].ms - setup[i].ms);
  std::printf(
      "\nratio: OpenGL ms / software device ms (above 1: the device is faster). Target: the software device at least "
      "as fast as llvmpipe on both meshes. CPU: processor time of all threads per frame.\n");

  for (auto &m : glMesh) m.reset();
  glPicture.reset();
  window.reset();
  for (auto &m : dxMesh) m.reset();
  dxPicture.reset();
  KMesh3DDX::Shared::setMeshDevice(640, 480, nullptr);
  KGraphicDX::Shared::setDirectXDevice(nullptr, nullptr, nullptr, 0, 0);
  delete device;
  back->detachAll();
  delete z;
  delete back;
  for (const Load &l : loads) std::remove(l.file.c_str());
  return 0;
}
