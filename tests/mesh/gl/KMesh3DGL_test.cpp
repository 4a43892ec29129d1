// The OpenGL mesh on Mesa under X: the window's size handed over, where a
// draw puts the mesh, depth order, texturing on and off, opacity, and the
// pictures' texturing after a mesh. Pictures are read back from the window.
#include "KMesh3DGL.h"

#include <memory>

#include "KGraphicGL.h"
#include "mesh/gl/GLMeshWindow.h"

using meshtest::Frame;
using testfiles::TempFolder;

namespace {

#define NEED_WINDOW() ASSERT_NE(meshtest::glMeshWindow(), nullptr) << "no OpenGL window"

std::unique_ptr<KGraphicGL> solid(uint32_t rgba) {
  std::unique_ptr<KGraphicGL> p(new KGraphicGL());
  std::vector<uint32_t> px(16, rgba);  // bytes in memory red, green, blue, alpha
  EXPECT_TRUE(p->createFromPixels(px.data(), 4, 4, true));
  return p;
}

int channel(uint32_t rgb, int shift) { return static_cast<int>(rgb >> shift & 255); }

}  // namespace

TEST(KMesh3DGL, TakesTheWindowsSize) {
  NEED_WINDOW();
  EXPECT_EQ(KMesh3DGL::getScreenWidth(), static_cast<float>(meshtest::kGLWidth));
  EXPECT_EQ(KMesh3DGL::getScreenHeight(), static_cast<float>(meshtest::kGLHeight));
}

TEST(KMesh3DGL, Position) {
  // Orthographic: x, y in pixels from the top-left of the window; perspective:
  // a mesh at (0, 0, -200) in the middle.
  NEED_WINDOW();
  TempFolder folder;
  KMesh3DGL mesh;
  ASSERT_TRUE(mesh.loadTextMesh(meshtest::writeSquare(folder, 40).c_str(), 1, false));
  meshtest::clearGL();
  mesh.begin3D(true, true);
  EXPECT_TRUE(KMesh3DGL::isOrthoMode());
  mesh.drawFlat(100, 50, 0, 0, 0, 0);
  mesh.end3D();
  Frame::Box b = meshtest::readGL().bounds();
  EXPECT_EQ(b.left, 80);
  EXPECT_EQ(b.right, 120);
  EXPECT_EQ(b.top, 30);
  EXPECT_EQ(b.bottom, 70);

  meshtest::clearGL();
  mesh.begin3D(true, false);
  mesh.drawSmooth(0, 0, -200, 0, 0, 0);
  mesh.end3D();
  b = meshtest::readGL().bounds();
  EXPECT_NEAR((b.left + b.right) / 2.0, 160, 1);
  EXPECT_NEAR((b.top + b.bottom) / 2.0, 120, 1);
}

TEST(KMesh3DGL, DepthTexturesAndOpacity) {
  NEED_WINDOW();
  TempFolder folder;
  KMesh3DGL a, b;
  std::string square = meshtest::writeSquare(folder, 40);
  ASSERT_TRUE(a.loadTextMesh(square.c_str(), 1, false));
  ASSERT_TRUE(b.loadTextMesh(square.c_str(), 1, false));
  auto red = solid(0xFF0000FFu), blue = solid(0xFFFF0000u);
  a.setTexture(red.get());
  b.setTexture(blue.get());
  // A larger z is nearer, whatever the order of drawing.
  for (bool redFirst : {true, false}) {
    meshtest::clearGL();
    a.begin3D(true, true);
    KMesh3DGL &first = redFirst ? a : b, &second = redFirst ? b : a;
    first.drawFlat(redFirst ? 50.0f : 78.0f, 64, redFirst ? 10.0f : -10.0f, 0, 0, 0);
    second.drawFlat(redFirst ? 78.0f : 50.0f, 64, redFirst ? -10.0f : 10.0f, 0, 0, 0);
    a.end3D();
    Frame f = meshtest::readGL();
    uint32_t overlap = f.at(64, 64), blueAlone = f.at(92, 64);
    EXPECT_GT(channel(overlap, 16), 0) << redFirst;
    EXPECT_EQ(channel(overlap, 0), 0) << redFirst;
    EXPECT_GT(channel(blueAlone, 0), 0) << redFirst;
    EXPECT_EQ(channel(blueAlone, 16), 0) << redFirst;
  }
  // A mesh without a texture is drawn untextured, even right after a textured one.
  meshtest::clearGL();
  a.begin3D(true, true);
  a.drawSmooth(50, 64, 0, 0, 0, 0);
  b.setTexture(nullptr);
  b.drawSmooth(150, 64, 0, 0, 0, 0);
  a.end3D();
  Frame f = meshtest::readGL();
  uint32_t grey = f.at(150, 64);
  EXPECT_EQ(channel(grey, 16), channel(grey, 0));
  EXPECT_GT(channel(grey, 0), 0);
  EXPECT_EQ(channel(f.at(50, 64), 0), 0);

  // Opacity blends the mesh with what is behind it while blending is on.
  meshtest::clearGL(0, 0, 1);
  b.begin3D(true, true);
  b.setBlending(true, 0.5f);
  b.drawSmooth(150, 64, 0, 0, 0, 0);
  b.end3D();
  uint32_t mixed = meshtest::readGL().at(150, 64);
  EXPECT_NEAR(channel(mixed, 16), channel(grey, 16) / 2, 2);
  EXPECT_NEAR(channel(mixed, 0), (channel(grey, 0) + 255) / 2, 2);
  b.setBlending(false, 0.5f);
}

TEST(KMesh3DGL, PicturesStayTexturedAfterAnUntexturedMesh) {
  // The mesh turns texturing off; a picture bound before must bind again.
  NEED_WINDOW();
  TempFolder folder;
  KMesh3DGL mesh;
  ASSERT_TRUE(mesh.loadTextMesh(meshtest::writeSquare(folder, 20).c_str(), 1, false));
  auto red = solid(0xFF0000FFu);
  KGameWindow *w = meshtest::glMeshWindow();
  meshtest::clearGL();
  w->resetView();
  red->blitRegion(0, 0, 4, 4, 10, 10, false, false);
  mesh.begin3D(true, true);
  mesh.drawFlat(100, 100, 0, 0, 0, 0);
  mesh.end3D();
  w->resetView();
  red->blitRegion(0, 0, 4, 4, 200, 10, false, false);
  Frame f = meshtest::readGL();
  EXPECT_EQ(f.at(11, 11), 0xFF0000u);
  EXPECT_EQ(f.at(201, 11), 0xFF0000u);
}
