// The software device's 3D pipeline, read back from its render target: the
// depth test, clipping at the near plane, perspective-correct attributes,
// flat and Gouraud shading, the fixed-function lighting and the fill rule
// between triangles that share an edge.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/softdevice/Device.h"
#include "platform/softdevice/DirectDraw.h"
#include "platform/softdevice/Surface.h"

using namespace kengine::softdevice;

namespace {

// A render target with an optional 16-bit z-buffer and a device drawing into it.
struct Fixture3D {
  DirectDraw dd;
  Surface *target = nullptr;
  Surface *zbuffer = nullptr;
  Device *device = nullptr;
  int width, height;

  Fixture3D(int w, int h, bool withZBuffer) : width(w), height(h) {
    SurfaceDesc d;
    d.width = w;
    d.height = h;
    d.caps = CAPS_OFFSCREENPLAIN | CAPS_3DDEVICE;
    d.hasFormat = true;
    d.format = FORMAT_A8R8G8B8;
    EXPECT_EQ(dd.createSurface(d, &target), RESULT_OK);
    if (withZBuffer) {
      SurfaceDesc z;
      z.width = w;
      z.height = h;
      z.caps = CAPS_ZBUFFER | CAPS_SYSTEMMEMORY;
      EXPECT_EQ(dd.createSurface(z, &zbuffer), RESULT_OK);
      EXPECT_EQ(target->attach(zbuffer), RESULT_OK);
    }
    EXPECT_EQ(dd.createDevice(DEVICE_RGB, target, &device), RESULT_OK);
    device->setRenderState(RS_CULLMODE, CULL_NONE);
    device->setRenderState(RS_LIGHTING, 0);
    device->setTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
    orthoPixels();
    target->colorFill(nullptr, 0);
    device->clear(0, nullptr, CLEAR_ZBUFFER, 0, 1.0f, 0);
    device->beginScene();
  }
  ~Fixture3D() {
    delete device;
    target->detachAll();
    delete zbuffer;
    delete target;
  }
  // x and y are pixels, z passes through unchanged.
  void orthoPixels() {
    Matrix p = Matrix::identity();
    p.m[0][0] = 2.0f / width;
    p.m[1][1] = -2.0f / height;
    p.m[3][0] = -1.0f;
    p.m[3][1] = 1.0f;
    device->setTransform(TRANSFORM_PROJECTION, p);
  }
  // A left-handed perspective with a 90 degree field of view.
  void perspective(float zn, float zf) {
    Matrix p{};
    p.m[0][0] = 1.0f;
    p.m[1][1] = 1.0f;
    p.m[2][2] = zf / (zf - zn);
    p.m[2][3] = 1.0f;
    p.m[3][2] = -zn * zf / (zf - zn);
    device->setTransform(TRANSFORM_PROJECTION, p);
  }
  uint32_t pixel(int x, int y) const {
    return reinterpret_cast<const uint32_t *>(target->bits() + static_cast<size_t>(y) * target->getPitch())[x];
  }
  uint16_t depth(int x, int y) const {
    return reinterpret_cast<const uint16_t *>(zbuffer->bits() + static_cast<size_t>(y) * zbuffer->getPitch())[x];
  }
  template <class V>
  void draw(uint32_t type, uint32_t format, const std::vector<V> &v) {
    ASSERT_EQ(device->drawPrimitive(type, format, v.data(), static_cast<int>(v.size()), 0), RESULT_OK);
  }
};

// Position and diffuse colour (lighting off: the colour as given).
struct ColorVertex {
  float x, y, z;
  uint32_t diffuse;
};
const uint32_t FVF_COLOR = FVF_XYZ | FVF_DIFFUSE;

// Position, normal and diffuse colour.
struct NormalColorVertex {
  float x, y, z, nx, ny, nz;
  uint32_t diffuse;
};

std::vector<ColorVertex> triangleAt(float x0, float y0, float x1, float y1, float x2, float y2, float z,
                                    uint32_t color) {
  return {{x0, y0, z, color}, {x1, y1, z, color}, {x2, y2, z, color}};
}

}  // namespace

TEST(Device3D, DepthTest) {
  // Two overlapping triangles at different depths: with the z-buffer the
  // nearer one shows in the overlap whatever the order; without, the later.
  auto nearTri = triangleAt(4, 4, 40, 4, 4, 40, 0.25f, 0xFFFF0000u);
  auto farTri = triangleAt(8, 8, 60, 8, 8, 60, 0.75f, 0xFF0000FFu);
  auto picture = [](Fixture3D &f) {
    std::vector<uint32_t> px;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) px.push_back(f.pixel(x, y));
    return px;
  };
  Fixture3D farFirst(64, 64, true), nearFirst(64, 64, true);
  farFirst.draw(PRIM_TRIANGLELIST, FVF_COLOR, farTri);
  farFirst.draw(PRIM_TRIANGLELIST, FVF_COLOR, nearTri);
  nearFirst.draw(PRIM_TRIANGLELIST, FVF_COLOR, nearTri);
  nearFirst.draw(PRIM_TRIANGLELIST, FVF_COLOR, farTri);
  EXPECT_EQ(picture(farFirst), picture(nearFirst));
  EXPECT_EQ(nearFirst.pixel(12, 12), 0xFFFF0000u);  // the overlap
  EXPECT_EQ(nearFirst.pixel(40, 20), 0xFF0000FFu);  // the far one alone
  EXPECT_EQ(nearFirst.depth(12, 12), 16384u);       // 0.25 in 16 bits
  EXPECT_EQ(nearFirst.depth(40, 20), 49151u);       // 0.75
  EXPECT_EQ(nearFirst.depth(62, 2), 65535u);        // cleared to 1

  struct Case {
    const char *what;
    bool zbuffer;
    uint32_t zenable, func, write;
    float clearZ;
    uint32_t overlap;  // the colour of the overlap after far, then near
  } cases[] = {
      {"no z-buffer attached: no test", false, 1, CMP_LESSEQUAL, 1, 1.0f, 0xFFFF0000u},
      {"depth off: the later one", true, 0, CMP_LESSEQUAL, 1, 1.0f, 0xFFFF0000u},
      {"GREATER keeps the far one", true, 1, CMP_GREATER, 1, 0.0f, 0xFF0000FFu},
      {"ALWAYS: the later one", true, 1, CMP_ALWAYS, 1, 1.0f, 0xFFFF0000u},
      {"NEVER: nothing", true, 1, CMP_NEVER, 1, 1.0f, 0u},
      {"cleared to 0.5: the far one is hidden", true, 1, CMP_LESSEQUAL, 1, 0.5f, 0xFFFF0000u},
  };
  for (const Case &c : cases) {
    Fixture3D f(64, 64, c.zbuffer);
    f.device->setRenderState(RS_ZENABLE, c.zenable);
    f.device->setRenderState(RS_ZFUNC, c.func);
    f.device->setRenderState(RS_ZWRITEENABLE, c.write);
    f.device->clear(0, nullptr, CLEAR_ZBUFFER, 0, c.clearZ, 0);
    f.draw(PRIM_TRIANGLELIST, FVF_COLOR, farTri);
    f.draw(PRIM_TRIANGLELIST, FVF_COLOR, nearTri);
    EXPECT_EQ(f.pixel(12, 12), c.overlap) << c.what;
    if (c.clearZ == 0.5f) {
      EXPECT_EQ(f.pixel(40, 20), 0u) << c.what;
    }
  }

  // Without depth writes the near triangle leaves the z-buffer as it was,
  // so the far one drawn afterwards covers it.
  Fixture3D f(64, 64, true);
  f.device->setRenderState(RS_ZWRITEENABLE, 0);
  f.draw(PRIM_TRIANGLELIST, FVF_COLOR, nearTri);
  f.draw(PRIM_TRIANGLELIST, FVF_COLOR, farTri);
  EXPECT_EQ(f.pixel(12, 12), 0xFF0000FFu);
  EXPECT_EQ(f.depth(6, 6), 65535u);
}

TEST(Device3D, NearPlaneCutsTrianglesThroughTheCamera) {
  // A floor triangle at y = -1 that reaches behind the camera: the part in
  // front of the near plane is drawn, the rest cut away. Every pixel whose
  // ray meets the triangle in front of the near plane is covered, and no
  // other, except where a neighbour decides otherwise (the edges).
  const float zn = 1.0f, zf = 100.0f;
  const float ax = -30, az = -10, bx = 30, bz = -10, cx = 0, cz = 60;
  Fixture3D f(64, 64, true);
  f.perspective(zn, zf);
  f.draw(PRIM_TRIANGLELIST, FVF_COLOR,
         std::vector<ColorVertex>{{ax, -1, az, 0xFFFFFFFFu}, {bx, -1, bz, 0xFFFFFFFFu}, {cx, -1, cz, 0xFFFFFFFFu}});
  auto expected = [&](int px, int py) {
    double nx = px / 32.0 - 1.0, ny = 1.0 - py / 32.0;
    if (ny >= 0) return false;
    double z = -1.0 / ny, x = nx * z;  // where the pixel's ray meets the floor
    if (z < zn || z > zf) return false;
    auto side = [](double x0, double z0, double x1, double z1, double x2, double z2) {
      return (x1 - x0) * (z2 - z0) - (z1 - z0) * (x2 - x0);
    };
    double s0 = side(ax, az, bx, bz, x, z), s1 = side(bx, bz, cx, cz, x, z), s2 = side(cx, cz, ax, az, x, z);
    return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
  };
  int covered = 0, wrong = 0;
  for (int y = 1; y < 63; ++y)
    for (int x = 1; x < 63; ++x) {
      bool want = expected(x, y), got = f.pixel(x, y) != 0;
      covered += got;
      bool edge = expected(x - 1, y) != want || expected(x + 1, y) != want || expected(x, y - 1) != want ||
                  expected(x, y + 1) != want;
      if (got != want && !edge) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(covered, 600);  // most of the lower half
  EXPECT_NE(f.pixel(32, 63), 0u);
  EXPECT_EQ(f.pixel(32, 20), 0u);  // above the horizon
}

TEST(Device3D, NoGapsOrOverdrawBetweenTrianglesSharingEdges) {
  // A tilted floor of quads, two triangles each, running from behind the
  // camera into the distance, drawn with additive blending: every pixel is
  // drawn once or not at all, and each row's pixels are one run (the floor's
  // outline is convex), also where the near plane cuts shared edges.
  Fixture3D f(96, 96, false);
  f.perspective(0.5f, 100.0f);
  f.device->setRenderState(RS_ALPHABLENDENABLE, 1);
  f.device->setRenderState(RS_SRCBLEND, BLEND_ONE);
  f.device->setRenderState(RS_DESTBLEND, BLEND_ONE);
  std::vector<ColorVertex> v;
  const uint32_t c = 0xFF101010u;
  float xs[9], ys[9], zs[9];
  for (int i = 0; i < 9; ++i) {
    xs[i] = -4.0f + i * 1.13f;
    ys[i] = -1.0f - 0.05f * i;
    zs[i] = -3.0f + i * 2.31f;
  }
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      ColorVertex p00{xs[i], ys[i], zs[j], c}, p10{xs[i + 1], ys[i + 1], zs[j], c};
      ColorVertex p11{xs[i + 1], ys[i + 1], zs[j + 1], c}, p01{xs[i], ys[i], zs[j + 1], c};
      v.insert(v.end(), {p00, p10, p11, p00, p11, p01});
    }
  f.draw(PRIM_TRIANGLELIST, FVF_COLOR, v);
  int covered = 0;
  for (int y = 0; y < 96; ++y) {
    int runs = 0;
    bool inRun = false;
    for (int x = 0; x < 96; ++x) {
      uint32_t p = f.pixel(x, y) & 0xFFFFFFu;
      ASSERT_TRUE(p == 0 || p == 0x101010u) << x << "," << y << ": " << std::hex << p;
      if (p && !inRun) ++runs;
      inRun = p != 0;
      covered += p != 0;
    }
    EXPECT_LE(runs, 1) << "row " << y;
  }
  EXPECT_GT(covered, 1500);
}

TEST(Device3D, PerspectiveCorrectTexturesAndColours) {
  // A floor from z = 2 to z = 18 whose texture has eight rows of texels
  // along z, and whose colour goes from black (near) to white (far). Each
  // pixel row of the picture shows the texel row and the colour of the point
  // its ray meets, not of the screen-space blend of the corners.
  Fixture3D f(64, 64, true);
  f.perspective(1.0f, 100.0f);
  Surface *tex = nullptr;
  SurfaceDesc d;
  d.width = 4;
  d.height = 8;
  d.caps = CAPS_TEXTURE;
  d.hasFormat = true;
  d.format = FORMAT_A8R8G8B8;
  ASSERT_EQ(f.dd.createSurface(d, &tex), RESULT_OK);
  uint8_t *bits;
  int pitch;
  ASSERT_EQ(tex->lock(&bits, &pitch), RESULT_OK);
  auto rowColor = [](int r) { return 0xFF000000u | static_cast<uint32_t>(r * 30 + 10) << 16 | 0x00FF00u; };
  for (int r = 0; r < 8; ++r)
    for (int x = 0; x < 4; ++x) reinterpret_cast<uint32_t *>(bits + r * pitch)[x] = rowColor(r);
  tex->unlock();
  struct TexVertex {
    float x, y, z;
    uint32_t diffuse;
    float u, v;
  };
  const uint32_t fvf = FVF_XYZ | FVF_DIFFUSE | (1 << FVF_TEXCOUNT_SHIFT);
  std::vector<TexVertex> floor = {{-4, -1, 2, 0xFFFFFFFFu, 0, 0}, {4, -1, 2, 0xFFFFFFFFu, 1, 0},
                                  {4, -1, 18, 0xFFFFFFFFu, 1, 1}, {-4, -1, 2, 0xFFFFFFFFu, 0, 0},
                                  {4, -1, 18, 0xFFFFFFFFu, 1, 1}, {-4, -1, 18, 0xFFFFFFFFu, 0, 1}};
  std::vector<TexVertex> shaded = floor;
  for (TexVertex &t : shaded) t.diffuse = t.z > 10 ? 0xFFFFFFFFu : 0xFF000000u;

  for (bool perspective : {true, false}) {
    f.device->setRenderState(RS_TEXTUREPERSPECTIVE, perspective);
    f.device->setTexture(0, tex);
    f.target->colorFill(nullptr, 0);
    f.device->clear(0, nullptr, CLEAR_ZBUFFER, 0, 1.0f, 0);
    f.draw(PRIM_TRIANGLELIST, fvf, floor);
    int checked = 0, wrongTexel = 0;
    for (int py = 33; py < 64; ++py) {
      double z = -1.0 / (1.0 - py / 32.0);
      double row = (z - 2.0) / 16.0 * 8.0;
      if (z < 2.0 || z > 18.0 || std::fabs(row - std::round(row)) < 0.05) continue;
      ++checked;
      if (f.pixel(32, py) != rowColor(static_cast<int>(row))) ++wrongTexel;
    }
    EXPECT_GT(checked, 8);
    if (perspective) {
      EXPECT_EQ(wrongTexel, 0);
    } else {
      EXPECT_GT(wrongTexel, 0) << "the affine picture differs, so the check can see the difference";
    }

    f.device->setTexture(0, nullptr);
    f.target->colorFill(nullptr, 0);
    f.device->clear(0, nullptr, CLEAR_ZBUFFER, 0, 1.0f, 0);
    f.draw(PRIM_TRIANGLELIST, fvf, shaded);
    int worst = 0;
    for (int py = 33; py < 64; ++py) {
      double z = -1.0 / (1.0 - py / 32.0);
      if (z < 2.0 || z > 18.0) continue;
      int want = static_cast<int>(std::lround((z - 2.0) / 16.0 * 255.0));
      worst = std::max(worst, std::abs(static_cast<int>(f.pixel(32, py) & 255) - want));
    }
    if (perspective) {
      EXPECT_LE(worst, 2);
    } else {
      EXPECT_GT(worst, 20);
    }
  }
  delete tex;
}

TEST(Device3D, FlatAndGouraudShading) {
  // Gouraud blends the corners' colours; flat shading gives every triangle
  // the colour of its first vertex: of each triangle in a list, and of
  // vertex i for triangle i of a strip.
  std::vector<ColorVertex> tri = {{0, 0, 0.5f, 0xFFFF0000u}, {60, 0, 0.5f, 0xFF00FF00u}, {0, 60, 0.5f, 0xFF0000FFu}};
  Fixture3D g(64, 64, false);
  g.draw(PRIM_TRIANGLELIST, FVF_COLOR, tri);
  uint32_t mid = g.pixel(20, 20);
  EXPECT_NEAR(static_cast<int>(mid >> 16 & 255), 85, 2);
  EXPECT_NEAR(static_cast<int>(mid >> 8 & 255), 85, 2);
  EXPECT_NEAR(static_cast<int>(mid & 255), 85, 2);

  Fixture3D fl(64, 64, false);
  fl.device->setRenderState(RS_SHADEMODE, SHADE_FLAT);
  fl.draw(PRIM_TRIANGLELIST, FVF_COLOR, tri);
  for (auto [x, y] : {std::pair{1, 1}, {20, 20}, {50, 5}, {5, 50}}) EXPECT_EQ(fl.pixel(x, y), 0xFFFF0000u) << x;

  Fixture3D strip(64, 64, false);
  strip.device->setRenderState(RS_SHADEMODE, SHADE_FLAT);
  strip.draw(PRIM_TRIANGLESTRIP, FVF_COLOR,
             std::vector<ColorVertex>{{0, 0, 0.5f, 0xFFFF0000u},
                                      {60, 0, 0.5f, 0xFF00FF00u},
                                      {0, 60, 0.5f, 0xFF0000FFu},
                                      {60, 60, 0.5f, 0xFFFFFFFFu}});
  EXPECT_EQ(strip.pixel(10, 10), 0xFFFF0000u);  // triangle 0: vertex 0
  EXPECT_EQ(strip.pixel(50, 50), 0xFF00FF00u);  // triangle 1: vertex 1
}

TEST(Device3D, CullingInThreeDimensions) {
  // Clockwise on screen is kept by CULL_CCW, counter-clockwise by CULL_CW;
  // what counts is the winding after projection.
  auto cw = triangleAt(4, 4, 40, 4, 4, 40, 0.5f, 0xFFFFFFFFu);
  auto ccw = triangleAt(4, 4, 4, 40, 40, 4, 0.5f, 0xFFFFFFFFu);
  struct Case {
    uint32_t cull;
    bool cwShown, ccwShown;
  } cases[] = {{CULL_NONE, true, true}, {CULL_CCW, true, false}, {CULL_CW, false, true}};
  for (const Case &c : cases) {
    for (bool clockwise : {true, false}) {
      Fixture3D f(64, 64, false);
      f.device->setRenderState(RS_CULLMODE, c.cull);
      f.draw(PRIM_TRIANGLELIST, FVF_COLOR, clockwise ? cw : ccw);
      EXPECT_EQ(f.pixel(10, 10) != 0, clockwise ? c.cwShown : c.ccwShown) << c.cull << " " << clockwise;
    }
  }
}

TEST(Device3D, FixedFunctionLighting) {
  // One vertex at (8, 8) in camera space (pixel units), its lit colour read
  // at that pixel. The material: diffuse (0.5, 0.25, 1, 0.8), ambient
  // (0.2, 0.4, 0.6), specular white, power 1; the ambient state is 0.2 grey.
  struct Case {
    const char *what;
    float nx, ny, nz;
    Light light;
    bool lightOn;
    uint32_t vertexDiffuse;  // 0: a vertex without a colour
    Matrix world;
    uint32_t states[3][2];  // extra render states, {0, 0} for none
    uint32_t want;          // ARGB
  };
  Light sun;  // directional, shining along +z (into the screen)
  sun.type = LIGHT_DIRECTIONAL;
  sun.diffuse = {1, 1, 1, 1};
  sun.direction = {0, 0, 1};
  Light sunWithAmbient = sun;
  sunWithAmbient.ambient = {0.5f, 0.5f, 0.5f, 1};
  Light shiny = sun;
  shiny.specular = {0.2f, 0.2f, 0.2f, 1};
  Light lamp;  // a point light 100 pixels in front of the vertex
  lamp.type = LIGHT_POINT;
  lamp.diffuse = {1, 1, 1, 1};
  lamp.position = {8, 8, -100};
  lamp.range = 1000;
  lamp.attenuation1 = 0.02f;  // 1 / (0.02 x 100): half
  Light shortLamp = lamp;
  shortLamp.range = 50;
  Light spot = lamp;
  spot.type = LIGHT_SPOT;
  spot.direction = {0, 0, 1};
  spot.attenuation0 = 1;
  spot.attenuation1 = 0;
  spot.theta = 0.2f;
  spot.phi = 0.4f;
  Light spotAway = spot;
  spotAway.direction = {1, 0, 0};
  Matrix id = Matrix::identity(), mirrorZ = Matrix::scaling(1, 1, -1), twice = Matrix::scaling(2, 2, 2);
  Case cases[] = {
      {"facing the light", 0, 0, -1, sun, true, 0, id, {}, 0xCC8A54FFu},
      {"turned away: ambient only", 0, 0, 1, sun, true, 0, id, {}, 0xCC0A141Fu},
      {"at an angle: N.L = 0.8", 0, -0.6f, -0.8f, sun, true, 0, id, {}, 0xCC7047EBu},
      {"no light enabled", 0, 0, -1, sun, false, 0, id, {}, 0xCC0A141Fu},
      {"the light's own ambient", 0, 0, 1, sunWithAmbient, true, 0, id, {}, 0xCC24476Bu},
      {"normals follow the world", 0, 0, 1, sun, true, 0, mirrorZ, {}, 0xCC8A54FFu},
      {"scaled normals are not renormalised", 0, 0, -1, sun, true, 0, twice, {}, 0xCCFF94FFu},
      {"unless asked to", 0, 0, -1, sun, true, 0, twice, {{RS_NORMALIZENORMALS, 1}}, 0xCC8A54FFu},
      {"specular is off by default", 0, 0, -1, shiny, true, 0, id, {}, 0xCC8A54FFu},
      {"specular on", 0, 0, -1, shiny, true, 0, id, {{RS_SPECULARENABLE, 1}, {RS_LOCALVIEWER, 0}}, 0xCCBD87FFu},
      {"point light in range", 0, 0, -1, lamp, true, 0, id, {}, 0xCC4A349Eu},
      {"point light out of range", 0, 0, -1, shortLamp, true, 0, id, {}, 0xCC0A141Fu},
      {"spot light on the vertex", 0, 0, -1, spot, true, 0, id, {}, 0xCC8A54FFu},
      {"spot light turned away", 0, 0, -1, spotAway, true, 0, id, {}, 0xCC0A141Fu},
      {"diffuse from the vertex colour", 0, 0, -1, sun, true, 0xFF00FF00u, id, {}, 0xFF0AFF1Fu},
      {"vertex colours ignored without COLORVERTEX",
       0,
       0,
       -1,
       sun,
       true,
       0xFF00FF00u,
       id,
       {{RS_COLORVERTEX, 0}},
       0xCC8A54FFu},
      {"ambient from the vertex colour",
       0,
       0,
       1,
       sun,
       true,
       0xFF00FF00u,
       id,
       {{RS_AMBIENTMATERIALSOURCE, MCS_COLOR1}, {RS_DIFFUSEMATERIALSOURCE, MCS_MATERIAL}},
       0xCC003300u},
      {"lighting off: the vertex colour", 0, 0, -1, sun, true, 0xFF123456u, id, {{RS_LIGHTING, 0}}, 0xFF123456u},
      {"lighting off, no colour: white", 0, 0, -1, sun, true, 0, id, {{RS_LIGHTING, 0}}, 0xFFFFFFFFu},
  };
  for (const Case &c : cases) {
    Fixture3D f(48, 48, false);
    f.device->setRenderState(RS_LIGHTING, 1);
    f.device->setRenderState(RS_AMBIENT, 0x00333333u);
    Material m;
    m.diffuse = {0.5f, 0.25f, 1.0f, 0.8f};
    m.ambient = {0.2f, 0.4f, 0.6f, 1};
    m.specular = {1, 1, 1, 1};
    m.power = 1;
    ASSERT_EQ(f.device->setMaterial(m), RESULT_OK);
    ASSERT_EQ(f.device->setLight(0, c.light), RESULT_OK) << c.what;
    f.device->lightEnable(0, c.lightOn);
    f.device->setTransform(TRANSFORM_WORLD, c.world);
    for (const auto &s : c.states)
      if (s[0]) f.device->setRenderState(s[0], s[1]);
    float sx = c.world.m[0][0], sy = c.world.m[1][1];
    // Vertex 0 lies on the pixel read; the others stretch the triangle away.
    float pos[3][2] = {{8, 8}, {40 / sx, 8}, {8, 40 / sy}};
    if (c.vertexDiffuse) {
      std::vector<NormalColorVertex> v;
      for (auto &p : pos) v.push_back({p[0], p[1], 0, c.nx, c.ny, c.nz, c.vertexDiffuse});
      f.draw(PRIM_TRIANGLELIST, FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE, v);
    } else {
      std::vector<Vertex> v;
      for (auto &p : pos) v.push_back({p[0], p[1], 0, c.nx, c.ny, c.nz, 0, 0});
      f.draw(PRIM_TRIANGLELIST, FVF_VERTEX, v);
    }
    int px = static_cast<int>(8 * sx), py = static_cast<int>(8 * sy);
    EXPECT_EQ(f.pixel(px, py), c.want) << c.what << ": " << std::hex << f.pixel(px, py);
  }
}

TEST(Device3D, LightsAndMaterialsAreChecked) {
  Fixture3D f(16, 16, false);
  Light good;
  good.type = LIGHT_POINT;
  good.range = 10;
  good.attenuation0 = 1;
  EXPECT_EQ(f.device->setLight(0, good), RESULT_OK);
  struct Case {
    const char *what;
    void (*spoil)(Light &);
  } cases[] = {
      {"unknown type", [](Light &l) { l.type = 7; }},
      {"negative range", [](Light &l) { l.range = -1; }},
      {"range beyond the largest", [](Light &l) { l.range = 1e20f; }},
      {"no attenuation at all", [](Light &l) { l.attenuation0 = 0; }},
      {"negative attenuation", [](Light &l) { l.attenuation2 = -1; }},
      {"NaN colour", [](Light &l) { l.diffuse.g = NAN; }},
      {"directional without a direction",
       [](Light &l) {
         l = Light();
         l.direction = {0, 0, 0};
       }},
      {"spot cone wider inside than out",
       [](Light &l) {
         l.type = LIGHT_SPOT;
         l.theta = 1;
         l.phi = 0.5f;
       }},
  };
  for (const Case &c : cases) {
    Light l = good;
    c.spoil(l);
    EXPECT_EQ(f.device->setLight(1, l), RESULT_INVALID) << c.what;
  }
  EXPECT_EQ(f.device->setLight(Device::MAX_LIGHTS, good), RESULT_INVALID);
  // A light enabled before it was ever set is the default white directional light.
  Light l;
  EXPECT_EQ(f.device->getLight(3, &l), RESULT_INVALID);
  EXPECT_EQ(f.device->lightEnable(3, true), RESULT_OK);
  ASSERT_EQ(f.device->getLight(3, &l), RESULT_OK);
  EXPECT_EQ(l.type, static_cast<uint32_t>(LIGHT_DIRECTIONAL));
  EXPECT_EQ(l.direction.z, 1.0f);
  EXPECT_TRUE(f.device->isLightEnabled(3));
  Material m;
  m.power = NAN;
  EXPECT_EQ(f.device->setMaterial(m), RESULT_INVALID);
}

TEST(Device3D, ThreeDimensionalSpansCoverWhatTheTwoDimensionalOnesCover) {
  // 3D triangles take their own row walk and four-pixel shading; the pixels
  // they cover must be exactly those of the general rasteriser: random
  // triangles, large, small, slivers, partly off the target, drawn once
  // with a z-buffer and once without.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> coord(-30.0f, 94.0f), unit(-1.0f, 1.0f);
  for (int round = 0; round < 600; ++round) {
    float x0 = coord(rng), y0 = coord(rng);
    // Tiny, middling (a box under 64 pixels) and large triangles.
    float size = round % 3 == 0 ? 3.0f : (round % 3 == 1 ? 30.0f : 0.0f);
    float x1 = size ? x0 + size * unit(rng) : coord(rng), y1 = size ? y0 + size * unit(rng) : coord(rng);
    float x2 = size ? x0 + size * unit(rng) : coord(rng), y2 = size ? y0 + size * unit(rng) : coord(rng);
    if (round % 4 != 3) {  // corners on pixel centres and halves: pixels on edges
      for (float *v : {&x0, &y0, &x1, &y1, &x2, &y2}) *v = std::round(*v * 2) / 2;
    }
    auto tri = triangleAt(x0, y0, x1, y1, x2, y2, 0.5f, 0xFF808080u);
    Fixture3D with(64, 64, true), without(64, 64, false);
    with.draw(PRIM_TRIANGLELIST, FVF_COLOR, tri);
    without.draw(PRIM_TRIANGLELIST, FVF_COLOR, tri);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        ASSERT_EQ(with.pixel(x, y) != 0, without.pixel(x, y) != 0)
            << "round " << round << " at " << x << "," << y << ": " << x0 << "," << y0 << " " << x1 << "," << y1 << " "
            << x2 << "," << y2;
  }
}

TEST(Device3D, ThreadsDrawWhatOneDraws) {
  // Depth draws are recorded and drawn in bands of rows by the threads, and
  // so is a clear of part of the z-buffer between two of them: the picture
  // and the depth are those of one thread, bit for bit, also with blending,
  // where the order of drawing shows.
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> pos(-20.0f, 140.0f), depth(0.1f, 0.9f);
  std::vector<ColorVertex> v;
  for (int i = 0; i < 3 * 600; ++i)
    v.push_back({pos(rng), pos(rng), depth(rng), static_cast<uint32_t>(rng()) | 0x40000000u});
  std::vector<ColorVertex> first(v.begin(), v.begin() + 3 * 400), second(v.begin() + 3 * 400, v.end());
  Rect part{10, 30, 100, 70};
  for (bool blend : {false, true}) {
    Fixture3D one(120, 120, true), two(120, 120, true), eight(120, 120, true);
    for (Fixture3D *f : {&one, &two, &eight}) {
      f->device->setThreadCount(f == &one ? 1 : (f == &two ? 2 : Device::kMaxThreads));
      f->device->setRenderState(RS_ALPHABLENDENABLE, blend);
      f->device->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
      f->device->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
      f->draw(PRIM_TRIANGLELIST, FVF_COLOR, first);
      EXPECT_EQ(f->device->clear(1, &part, CLEAR_ZBUFFER, 0, 0.6f, 0), RESULT_OK);
      f->draw(PRIM_TRIANGLELIST, FVF_COLOR, second);
    }
    for (Fixture3D *f : {&two, &eight})
      for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
          ASSERT_EQ(one.pixel(x, y), f->pixel(x, y)) << x << "," << y << " blend " << blend;
          ASSERT_EQ(one.depth(x, y), f->depth(x, y)) << x << "," << y << " blend " << blend;
        }
  }
}
