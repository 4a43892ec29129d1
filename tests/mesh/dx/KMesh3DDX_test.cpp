// The DirectX mesh on the software device: its vertex lists, where the same
// draw call puts a mesh, depth order, lighting, opacity, and the states it
// leaves for 2D drawing. Pictures are read back from the device's target.
#include "KMesh3DDX.h"

#include <cstring>
#include <memory>

#include "KMesh3DGL.h"
#include "mesh/MeshDrawSupport.h"

using meshtest::DXMeshDevice;
using meshtest::Frame;
using meshtest::MessageLog;
using testfiles::TempFolder;
namespace sd = kengine::softdevice;

namespace {

// A picture of one colour, for telling meshes apart.
std::unique_ptr<KGraphicDX> solid(uint32_t rgba) {
  std::unique_ptr<KGraphicDX> p(new KGraphicDX());
  std::vector<uint32_t> px(16, rgba);  // bytes in memory red, green, blue, alpha
  EXPECT_TRUE(p->createFromPixels(px.data(), 4, 4, true));
  return p;
}

}  // namespace

TEST(KMesh3DDX, VertexListsAfterEveryLoad) {
  // Both lists hold three vertices per face, corners a, c, b: the flat list
  // with the face normal, the smooth list with the vertices' normals.
  DXMeshDevice dev(64, 64);
  MessageLog log;
  TempFolder folder;
  testfiles::writeFile(folder / "pyramid.ase", meshtest::makeAse(meshtest::pyramid()));
  KMesh3DDX saved;
  ASSERT_TRUE(saved.loadASE((folder / "pyramid.ase").c_str(), 1.0f, false));
  ASSERT_TRUE(saved.saveBinary((folder / "pyramid.bin").c_str()));
  std::string square = meshtest::writeSquare(folder, 10);

  struct Case {
    const char *what;
    bool (*load)(KMesh3DDX &, const TempFolder &);
  } cases[] = {
      {"ASE", [](KMesh3DDX &m, const TempFolder &f) { return m.loadASE((f / "pyramid.ase").c_str(), 2.0f, false); }},
      {"binary", [](KMesh3DDX &m, const TempFolder &f) { return m.loadBinary((f / "pyramid.bin").c_str(), false); }},
      {"text", [](KMesh3DDX &m, const TempFolder &f) { return m.loadTextMesh((f / "square.txt").c_str(), 1, false); }},
  };
  for (const Case &c : cases) {
    KMesh3DDX mesh;
    ASSERT_TRUE(c.load(mesh, folder)) << c.what;
    const auto &flat = mesh.getFlatVertexList();
    const auto &smooth = mesh.getSmoothVertexList();
    ASSERT_EQ(flat.size(), 3u * mesh.getFaceCount()) << c.what;
    ASSERT_EQ(smooth.size(), flat.size()) << c.what;
    for (uint32_t f = 0; f < mesh.getFaceCount(); ++f) {
      const MeshFace &face = mesh.getFaces()[f];
      const int corner[3] = {0, 2, 1};
      const int32_t index[3] = {face.a, face.b, face.c};
      for (int k = 0; k < 3; ++k) {
        const KMeshDrawVertex &fv = flat[f * 3 + k], &sv = smooth[f * 3 + k];
        const MeshVertex &v = mesh.getVertices()[index[corner[k]]];
        EXPECT_EQ(fv.x, v.x);
        EXPECT_EQ(fv.y, v.y);
        EXPECT_EQ(fv.z, v.z);
        EXPECT_EQ(fv.nx, face.nx);
        EXPECT_EQ(fv.nz, face.nz);
        EXPECT_EQ(sv.nx, v.nx);
        EXPECT_EQ(sv.ny, v.ny);
        EXPECT_EQ(fv.u, face.corner[corner[k]].u);
        EXPECT_EQ(sv.v, face.corner[corner[k]].v);
      }
    }
    mesh.freeMesh();
    EXPECT_TRUE(mesh.getFlatVertexList().empty());
    EXPECT_TRUE(mesh.getSmoothVertexList().empty());
  }
  // A failed load leaves no lists behind.
  KMesh3DDX mesh;
  ASSERT_TRUE(mesh.loadTextMesh(square.c_str(), 1, false));
  EXPECT_FALSE(mesh.loadTextMesh((folder / "missing.txt").c_str(), 1, false));
  EXPECT_TRUE(mesh.getFlatVertexList().empty());
}

TEST(KMesh3DDX, BlendFactorsAndTags) {
  KMesh3DDX dx;
  KMesh3DGL gl;
  EXPECT_EQ(dx.getBlendSource(), 5u);  // SRCALPHA
  EXPECT_EQ(dx.getBlendDestination(), 6u);
  dx.setBlendMode(false);
  EXPECT_EQ(dx.getBlendDestination(), 7u);  // DESTALPHA
  EXPECT_EQ(gl.getBlendSource(), 0x0302u);  // GL_SRC_ALPHA
  EXPECT_EQ(gl.getBlendDestination(), 0x0303u);
  gl.setBlendMode(false);
  EXPECT_EQ(gl.getBlendDestination(), 0x0304u);  // GL_DST_ALPHA

  // Each writes its own tag, and each loads the other's file.
  DXMeshDevice dev(16, 16);
  TempFolder folder;
  std::string square = meshtest::writeSquare(folder, 10);
  ASSERT_TRUE(dx.loadTextMesh(square.c_str(), 1, false));
  ASSERT_TRUE(gl.loadTextMesh(square.c_str(), 1, false));
  ASSERT_TRUE(dx.saveBinary((folder / "dx.bin").c_str()));
  ASSERT_TRUE(gl.saveBinary((folder / "gl.bin").c_str()));
  EXPECT_EQ(testfiles::readFile(folder / "dx.bin").substr(0, 4), " D3K");
  EXPECT_EQ(testfiles::readFile(folder / "gl.bin").substr(0, 4), " d3k");
  ASSERT_TRUE(dx.loadBinary((folder / "gl.bin").c_str(), false));
  ASSERT_TRUE(gl.loadBinary((folder / "dx.bin").c_str(), false));
  EXPECT_EQ(dx.getFaceCount(), 2u);
  EXPECT_EQ(dx.getFlatVertexList().size(), 6u);
  EXPECT_EQ(gl.getFaceCount(), 2u);
}

TEST(KMesh3DDX, PositionAsOnOpenGL) {
  // Orthographic: x, y are pixels from the top-left, as 2D drawing; a 40 x 40
  // square at (100, 50) covers exactly the pixels OpenGL gives it.
  // Perspective: a mesh at (0, 0, -200) is seen at the centre of the screen.
  DXMeshDevice dev(320, 240);
  TempFolder folder;
  KMesh3DDX mesh;
  ASSERT_TRUE(mesh.loadTextMesh(meshtest::writeSquare(folder, 40).c_str(), 1, false));
  struct Case {
    bool ortho;
    float x, y, z;
    int left, top, right, bottom;
  } cases[] = {
      {true, 100, 50, 0, 80, 30, 120, 70},
      {true, 20.25f, 200.75f, 30, 0, 181, 40, 221},
      {false, 0, 0, -200, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    dev.clear();
    mesh.begin3D(true, c.ortho);
    mesh.drawFlat(c.x, c.y, c.z, 0, 0, 0);
    mesh.end3D();
    Frame::Box b = dev.frame().bounds();
    if (c.ortho) {
      EXPECT_EQ(b.left, c.left) << c.x;
      EXPECT_EQ(b.top, c.top) << c.y;
      EXPECT_EQ(b.right, c.right) << c.x;
      EXPECT_EQ(b.bottom, c.bottom) << c.y;
    } else {
      // 40 units at distance 200 with a 45 degree view: 40 / (2 x 200 x tan 22.5) of the height.
      EXPECT_NEAR((b.left + b.right) / 2.0, 160, 1);
      EXPECT_NEAR((b.top + b.bottom) / 2.0, 120, 1);
      EXPECT_NEAR(b.bottom - b.top, 240 * 40 / (400 * 0.41421356), 2);
    }
  }
  // Scale and rotation act about the mesh's own origin: doubled, the square
  // covers 80 x 80 around the same centre; turned 90 degrees about z, the
  // same 40 x 40.
  dev.clear();
  mesh.begin3D(true, true);
  mesh.setScale(2, 2, 2);
  mesh.drawFlat(160, 120, 0, 0, 0, 0);
  Frame::Box b = dev.frame().bounds();
  EXPECT_EQ(b.left, 120);
  EXPECT_EQ(b.right, 200);
  EXPECT_EQ(b.top, 80);
  EXPECT_EQ(b.bottom, 160);
  dev.clear();
  mesh.setScale(1, 1, 1);
  mesh.drawFlat(160, 120, 0, 0, 0, 90);
  b = dev.frame().bounds();
  EXPECT_EQ(b.right - b.left, 40);
  EXPECT_EQ(b.bottom - b.top, 40);
  mesh.end3D();
}

TEST(KMesh3DDX, LargerZIsNearerInOrthographicMode) {
  DXMeshDevice dev(128, 128);
  TempFolder folder;
  KMesh3DDX a, b;
  std::string square = meshtest::writeSquare(folder, 40);
  ASSERT_TRUE(a.loadTextMesh(square.c_str(), 1, false));
  ASSERT_TRUE(b.loadTextMesh(square.c_str(), 1, false));
  auto red = solid(0xFF0000FFu), blue = solid(0xFFFF0000u);
  a.setTexture(red.get());
  b.setTexture(blue.get());
  for (bool redFirst : {true, false}) {
    dev.clear();
    a.begin3D(true, true);
    KMesh3DDX &first = redFirst ? a : b, &second = redFirst ? b : a;
    // Red at z = 10 (nearer), blue at z = -10, overlapping in the middle.
    first.drawFlat(redFirst ? 50.0f : 78.0f, 64, redFirst ? 10.0f : -10.0f, 0, 0, 0);
    second.drawFlat(redFirst ? 78.0f : 50.0f, 64, redFirst ? -10.0f : 10.0f, 0, 0, 0);
    a.end3D();
    Frame f = dev.frame();
    EXPECT_EQ(f.at(64, 64), 0xFF0000u) << redFirst;  // the overlap
    EXPECT_EQ(f.at(92, 64), 0x0000FFu) << redFirst;  // blue alone
  }
  // Without a z-buffer the later mesh covers the earlier one.
  DXMeshDevice flat(128, 128, false);
  KMesh3DDX c;
  ASSERT_TRUE(c.loadTextMesh(square.c_str(), 1, false));
  auto red2 = solid(0xFF0000FFu);
  c.setTexture(red2.get());
  c.begin3D(true, true);
  c.drawFlat(50, 64, 10, 0, 0, 0);
  c.setTexture(nullptr);
  c.drawFlat(78, 64, -10, 0, 0, 0);
  c.end3D();
  EXPECT_EQ(flat.frame().at(64, 64), 0xFFFFFFu);
}

TEST(KMesh3DDX, LightAndOpacity) {
  // The light sits in front of the screen: a face turned to it is lit to
  // white; turned away it keeps the material's ambient (0.5) times the
  // white ambient light. Opacity blends the mesh while blending is on.
  DXMeshDevice dev(128, 128);
  TempFolder folder;
  KMesh3DDX mesh;
  ASSERT_TRUE(mesh.loadTextMesh(meshtest::writeSquare(folder, 40).c_str(), 1, false));
  struct Case {
    const char *what;
    float ry;
    bool blend;
    float opacity;
    uint32_t background, want;
  } cases[] = {
      {"facing the light", 0, false, 1, 0, 0xFFFFFFu},
      {"turned away", 180, false, 1, 0, 0x808080u},
      {"opacity ignored without blending", 0, false, 0.25f, 0x0000FFu, 0xFFFFFFu},
      {"half opacity blended", 0, true, 0.5f, 0x0000FFu, 0x8080FFu},
      {"opacity 0 leaves the background", 0, true, 0, 0x0000FFu, 0x0000FFu},
  };
  for (const Case &c : cases) {
    dev.back->colorFill(nullptr, c.background);
    mesh.setBlending(c.blend, c.opacity);
    mesh.begin3D(true, true);
    mesh.drawSmooth(64, 64, 0, 0, c.ry, 0);
    mesh.end3D();
    uint32_t got = dev.frame().at(64, 64);
    for (int k = 0; k < 24; k += 8)
      EXPECT_NEAR(static_cast<int>(got >> k & 255), static_cast<int>(c.want >> k & 255), 1)
          << c.what << ": " << std::hex << got;
  }
}

TEST(KMesh3DDX, FlatGivesEachFaceOneColourAndSmoothBlends) {
  // The rock, close to the light: flat shading paints each face in one
  // colour, smooth shading varies inside faces.
  DXMeshDevice dev(200, 200);
  MessageLog log;
  KMesh3DDX mesh;
  ASSERT_TRUE(mesh.loadASE(meshtest::sampleMesh("rock.ase").c_str(), 1.0f, false));
  auto distinct = [&](bool smooth) {
    dev.clear();
    mesh.begin3D(true, true);
    if (smooth)
      mesh.drawSmooth(100, 100, 0, 20, 30, 0);
    else
      mesh.drawFlat(100, 100, 0, 20, 30, 0);
    mesh.end3D();
    Frame f = dev.frame();
    std::vector<uint32_t> colours(f.pixels);
    std::sort(colours.begin(), colours.end());
    return std::unique(colours.begin(), colours.end()) - colours.begin();
  };
  long flatColours = distinct(false), smoothColours = distinct(true);
  EXPECT_LE(flatColours, static_cast<long>(mesh.getFaceCount()) + 1);
  EXPECT_GT(smoothColours, 2 * flatColours);
}

TEST(KMesh3DDX, LeavesTheDeviceReadyFor2D) {
  DXMeshDevice dev(64, 64);
  TempFolder folder;
  KMesh3DDX mesh;
  ASSERT_TRUE(mesh.loadTextMesh(meshtest::writeSquare(folder, 20).c_str(), 1, false));
  mesh.begin3D(true, false);
  EXPECT_EQ(dev.device->getRenderState(sd::RS_LIGHTING), 1u);
  EXPECT_EQ(dev.device->getRenderState(sd::RS_ZENABLE), 1u);
  EXPECT_TRUE(dev.device->isLightEnabled(0));
  mesh.drawFlat(0, 0, -100, 0, 0, 0);
  EXPECT_EQ(dev.device->getRenderState(sd::RS_SHADEMODE), static_cast<uint32_t>(sd::SHADE_FLAT));
  mesh.end3D();
  EXPECT_EQ(dev.device->getRenderState(sd::RS_LIGHTING), 0u);
  EXPECT_EQ(dev.device->getRenderState(sd::RS_ZENABLE), 0u);
  EXPECT_EQ(dev.device->getRenderState(sd::RS_TEXTUREPERSPECTIVE), 0u);
  EXPECT_EQ(dev.device->getRenderState(sd::RS_SHADEMODE), static_cast<uint32_t>(sd::SHADE_GOURAUD));
  EXPECT_FALSE(dev.device->isLightEnabled(0));
  sd::Matrix m, id = sd::Matrix::identity();
  dev.device->getTransform(sd::TRANSFORM_WORLD, &m);
  EXPECT_EQ(std::memcmp(&m, &id, sizeof m), 0);
  // A mesh drawn untextured leaves no stale bound texture for the pictures.
  EXPECT_EQ(KGraphicDX::Shared::currentTexture, nullptr);
}

TEST(KMesh3DDX, WithoutADeviceNothingHappens) {
  TempFolder folder;
  KMesh3DDX::Shared::setMeshDevice(320, 200, nullptr);
  KMesh3DDX mesh;
  ASSERT_TRUE(mesh.loadTextMesh(meshtest::writeSquare(folder, 20).c_str(), 1, false));
  mesh.begin3D(true, true);
  mesh.draw(10, 10, 0, 0, 0, 0);
  mesh.end3D();
  EXPECT_EQ(KMesh3DDX::Shared::screenWidth, 320.0f);
  EXPECT_TRUE(KMesh3DDX::Shared::orthoMode);
  KMesh3DDX::Shared::setMeshDevice(640, 480, nullptr);
}

TEST(KMesh3DDX, AMeshThroughTheCameraIsCutNotDropped) {
  // A long square lying on the floor, reaching from behind the eye into the
  // distance: its part in front of the near plane is drawn.
  DXMeshDevice dev(160, 120);
  TempFolder folder;
  KMesh3DDX mesh;
  ASSERT_TRUE(mesh.loadTextMesh(meshtest::writeSquare(folder, 400).c_str(), 1, false));
  mesh.begin3D(true, false);
  mesh.drawFlat(0, -20, -150, 90, 0, 0);  // turned to lie flat, from z = 50 to z = -350
  mesh.end3D();
  Frame f = dev.frame();
  EXPECT_TRUE(f.covered(80, 119));  // the floor right below the eye
  EXPECT_TRUE(f.covered(5, 110));
  EXPECT_FALSE(f.covered(80, 10));  // sky
}
