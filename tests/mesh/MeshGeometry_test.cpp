// The geometry steps of the text loaders: centring about a box that holds
// the origin, face normals (0 for degenerate faces) and vertex normals from
// the first two faces that use a vertex.
#include "mesh/MeshGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kengine::mesh;

namespace {

MeshVertex at(float x, float y, float z) { return MeshVertex{x, y, z, 0, 0, 0}; }

MeshFace face(int a, int b, int c, float nx = 0, float ny = 0, float nz = 0) {
  MeshFace f = {};
  f.a = a;
  f.b = b;
  f.c = c;
  f.nx = nx;
  f.ny = ny;
  f.nz = nz;
  return f;
}

}  // namespace

TEST(MeshGeometry, CentringUsesABoxThatHoldsTheOrigin) {
  struct Case {
    float lo, hi;  // x of the two vertices
    float movedLo, movedHi;
  } cases[] = {
      {2, 4, 0, 2},     // box 0..4, centre 2: not -1..1
      {-4, -2, -2, 0},  // box -4..0
      {-3, 5, -4, 4},   // the origin already inside: an ordinary centring
      {0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    std::vector<MeshVertex> v = {at(c.lo, 10, -6), at(c.hi, 20, -2)};
    centreVertices(v);
    EXPECT_EQ(v[0].x, c.movedLo) << c.lo << ".." << c.hi;
    EXPECT_EQ(v[1].x, c.movedHi) << c.lo << ".." << c.hi;
    EXPECT_EQ(v[0].y, 0.0f);  // y box 0..20, centre 10
    EXPECT_EQ(v[1].y, 10.0f);
    EXPECT_EQ(v[0].z, -3.0f);  // z box -6..0, centre -3
    EXPECT_EQ(v[1].z, 1.0f);
  }
}

TEST(MeshGeometry, FaceNormals) {
  std::vector<MeshVertex> v = {at(0, 0, 0), at(3, 0, 0), at(0, 5, 0), at(6, 0, 0), at(0, 0, 7)};
  struct Case {
    int a, b, c;
    float nx, ny, nz;
  } cases[] = {
      {0, 1, 2, 0, 0, 1},                       // (B - A) x (C - A), unit length
      {0, 2, 1, 0, 0, -1},                      // the other winding
      {0, 4, 1, 0, 1, 0},  {0, 0, 2, 0, 0, 0},  // two equal corners
      {0, 1, 3, 0, 0, 0},                       // three corners on one line
  };
  for (const Case &c : cases) {
    MeshFace f = face(c.a, c.b, c.c, 9, 9, 9);
    computeFaceNormal(v, f);
    EXPECT_EQ(f.nx, c.nx) << c.a << c.b << c.c;
    EXPECT_EQ(f.ny, c.ny) << c.a << c.b << c.c;
    EXPECT_EQ(f.nz, c.nz) << c.a << c.b << c.c;
  }
  MeshFace tilted = face(1, 2, 4);
  computeFaceNormal(v, tilted);
  EXPECT_NEAR(std::sqrt(tilted.nx * tilted.nx + tilted.ny * tilted.ny + tilted.nz * tilted.nz), 1.0, 1e-6);
}

TEST(MeshGeometry, VertexNormalsComeFromTheFirstTwoFacesThatUseAVertex) {
  // Vertex 0 is used by faces 0, 1 and 2; vertex 3 only by face 1; vertex 4 by none.
  std::vector<MeshVertex> v(6, at(0, 0, 0));
  std::vector<MeshFace> faces = {face(0, 1, 2, 1, 0, 0), face(0, 3, 1, 0, 1, 0), face(5, 2, 0, 0, 0, 1)};
  computeVertexNormals(v, faces);
  struct Expected {
    size_t vertex;
    float nx, ny, nz;
  } expected[] = {
      {0, 0.5f, 0.5f, 0},  // faces 0 and 1; face 2 no longer counts
      {1, 0.5f, 0.5f, 0},  // faces 0 and 1
      {2, 0.5f, 0, 0.5f},  // faces 0 and 2
      {3, 0, 1, 0},        // only face 1
      {4, 0, 0, 1},        // no face: the last face's normal
      {5, 0, 0, 1},        // only face 2
  };
  for (const Expected &e : expected) {
    EXPECT_EQ(v[e.vertex].nx, e.nx) << e.vertex;
    EXPECT_EQ(v[e.vertex].ny, e.ny) << e.vertex;
    EXPECT_EQ(v[e.vertex].nz, e.nz) << e.vertex;
  }
}

TEST(MeshGeometry, AFaceUsingAVertexTwiceCountsOnce) {
  std::vector<MeshVertex> v(3, at(0, 0, 0));
  std::vector<MeshFace> faces = {face(0, 0, 1, 1, 0, 0), face(2, 1, 2, 0, 1, 0), face(0, 2, 1, 0, 0, 1)};
  computeVertexNormals(v, faces);
  EXPECT_EQ(v[0].nx, 0.5f);  // faces 0 and 2, not face 0 twice
  EXPECT_EQ(v[0].nz, 0.5f);
  EXPECT_EQ(v[2].ny, 0.5f);  // faces 1 and 2
  EXPECT_EQ(v[2].nz, 0.5f);
}

TEST(MeshGeometry, OneFaceLeavesVertexNormalsZero) {
  std::vector<MeshVertex> v = {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)};
  std::vector<MeshFace> one = {face(0, 1, 2, 0, 0, 1)};
  computeVertexNormals(v, one);
  for (const MeshVertex &x : v) EXPECT_TRUE(x.nx == 0 && x.ny == 0 && x.nz == 0);
}
