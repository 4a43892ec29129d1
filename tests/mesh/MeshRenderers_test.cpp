// The same meshes drawn by the OpenGL mesh on Mesa and by the DirectX mesh
// on the software device, in orthographic and perspective mode, each in its
// engine window with a depth buffer: the covered pixels agree except along
// edges. Lighting differs between the renderers (their lights and materials
// differ), so only the silhouettes are compared.
#include <memory>

#include "KEngineFactory.h"
#include "KGameWindowDX.h"
#include "KMesh3DDX.h"
#include "KMesh3DGL.h"
#include "mesh/dx/DXMeshShared.h"
#include "mesh/gl/GLMeshWindow.h"
#include "window/dx/DXWindowDevices.h"

using meshtest::Frame;
using meshtest::MessageLog;
using testfiles::TempFolder;

namespace {

struct Placement {
  bool ortho;
  const char *mesh;  // a sample mesh, or "" for the square
  float scale;       // given to the loader
  float x, y, z, rx, ry, rz;
  float sx, sy, sz;
  bool smooth;
};

bool load(KMesh3D &mesh, const Placement &p, const std::string &square) {
  if (!*p.mesh) return mesh.loadTextMesh(square.c_str(), p.scale, false);
  return mesh.loadASE(meshtest::sampleMesh(p.mesh).c_str(), p.scale, false);
}

void drawAll(KMesh3D &mesh, const Placement &p) {
  mesh.setScale(p.sx, p.sy, p.sz);
  mesh.setShadeMode(p.smooth ? 1 : 0);
  mesh.begin3D(true, p.ortho);
  mesh.draw(p.x, p.y, p.z, p.rx, p.ry, p.rz);
  mesh.end3D();
}

// The frame of the DirectX window's back buffer, top row first.
Frame readDX(KGameWindowDX &w) {
  Frame f;
  f.width = meshtest::kGLWidth;
  f.height = meshtest::kGLHeight;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      uint32_t rgb = 0;
      w.devices().backBuffer->getPixel(x, y, &rgb);
      f.pixels.push_back(rgb & 0xFFFFFFu);
    }
  return f;
}

}  // namespace

TEST(MeshRenderers, SilhouettesAgree) {
  ASSERT_NE(meshtest::glMeshWindow(), nullptr);
  MessageLog log;
  TempFolder folder;
  std::string square = meshtest::writeSquare(folder, 50);
  const Placement cases[] = {
      {true, "", 1, 100, 80, 0, 0, 0, 0, 1, 1, 1, false},
      {true, "", 1, 160.5f, 120.25f, 0, 0, 0, 33, 1, 1, 1, true},
      {true, "", 1, 60, 170, 0, 50, 20, 10, 1.5f, 0.7f, 1, false},
      {true, "harvester.ase", 1, 160, 120, 0, 30, 40, 0, 1, 1, 1, true},
      {true, "harvester.ase", 1, 120, 100, 0, -70, 10, 25, 1, 1, 1, false},
      {true, "worm_segment.ase", 1, 170, 130, 0, 10, 60, 5, 1, 1, 1, true},
      {true, "rock.ase", 1, 150, 110, 0, 35, -20, 15, 1, 1, 1, false},
      {true, "rock.ase", 0.5f, 80, 60, 20, 0, 90, 45, 1, 2, 1, true},
      {false, "", 1, 0, 0, -200, 0, 0, 0, 1, 1, 1, false},
      {false, "harvester.ase", 1, 20, -10, -250, 30, 40, 0, 1, 1, 1, true},
      {false, "rock.ase", 1, -30, 15, -180, 35, -20, 15, 1, 1, 1, false},
  };
  std::vector<Frame> gl;
  for (const Placement &p : cases) {
    KMesh3DGL mesh;
    ASSERT_TRUE(load(mesh, p, square)) << p.mesh;
    meshtest::clearGL();
    drawAll(mesh, p);
    gl.push_back(meshtest::readGL());
  }
  std::unique_ptr<KGameWindow> window(newGameWindow(K_DIRECTX, true));
  ASSERT_TRUE(window->openWindow(meshtest::kGLWidth, meshtest::kGLHeight, 32, true, "mesh tests DX"));
  auto &dx = static_cast<KGameWindowDX &>(*window);
  ASSERT_NE(dx.devices().depthBuffer, nullptr);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Placement &p = cases[i];
    KMesh3DDX mesh;
    ASSERT_TRUE(load(mesh, p, square)) << p.mesh;
    dx.devices().backBuffer->colorFill(nullptr, 0);
    drawAll(mesh, p);
    Frame d = readDX(dx);
    const Frame &g = gl[i];
    // Pixels covered by one renderer only, and those not next to an edge
    // (a pixel whose neighbours are all covered the same way on the other).
    int covered = 0, differ = 0, inner = 0;
    for (int y = 1; y + 1 < g.height; ++y)
      for (int x = 1; x + 1 < g.width; ++x) {
        bool a = g.covered(x, y), b = d.covered(x, y);
        covered += a || b;
        if (a == b) continue;
        ++differ;
        bool edge = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx2 = -1; dx2 <= 1; ++dx2)
            edge |= g.covered(x + dx2, y + dy) != a || d.covered(x + dx2, y + dy) != b;
        inner += !edge;
      }
    SCOPED_TRACE(std::string(p.mesh) + " case " + std::to_string(i));
    EXPECT_GT(covered, 500);
    EXPECT_EQ(inner, 0);
    EXPECT_LE(differ, covered / 500 + 2) << "of " << covered;
  }
  // The window handed its device to the meshes and takes it back as it goes.
  EXPECT_EQ(KMesh3DDX::Shared::device, dx.devices().device);
  window.reset();
  EXPECT_EQ(KMesh3DDX::Shared::device, nullptr);
}
