// The matrix functions: row vectors multiplied on the left, rotations in
// degrees, and the three left-handed projections mapping their volumes to
// x, y in -1..1 and z in 0..1.
#include "KMatrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

KVector3 apply(const KMatrix &m, float x, float y, float z) {
  KVector3 p{x, y, z}, out;
  transformCoord(&out, &p, &m);
  return out;
}

void expectNear(const KVector3 &v, float x, float y, float z, const char *what) {
  EXPECT_NEAR(v.x, x, 1e-5) << what;
  EXPECT_NEAR(v.y, y, 1e-5) << what;
  EXPECT_NEAR(v.z, z, 1e-5) << what;
}

}  // namespace

TEST(KMatrix, RotationsTurnCounterClockwiseAboutTheirAxis) {
  KMatrix m;
  expectNear(apply(*matrixRotationZ(&m, 90), 1, 0, 0), 0, 1, 0, "z: x to y");
  expectNear(apply(*matrixRotationX(&m, 90), 0, 1, 0), 0, 0, 1, "x: y to z");
  expectNear(apply(*matrixRotationY(&m, 90), 0, 0, 1), 1, 0, 0, "y: z to x");
  expectNear(apply(*matrixRotationZ(&m, -180), 1, 2, 3), -1, -2, 3, "z: half a turn");
  expectNear(apply(*matrixRotationX(&m, 0), 1, 2, 3), 1, 2, 3, "zero angle");
}

TEST(KMatrix, TranslationScalingAndTheirOrder) {
  KMatrix t, s, ts, st;
  matrixTranslation(&t, 10, 20, 30);
  matrixScaling(&s, 2, 3, 4);
  expectNear(apply(t, 1, 1, 1), 11, 21, 31, "translation");
  expectNear(apply(s, 1, 1, 1), 2, 3, 4, "scaling");
  // a x b transforms by a first.
  expectNear(apply(*matrixMultiply(&st, &s, &t), 1, 1, 1), 12, 23, 34, "scale, then move");
  expectNear(apply(*matrixMultiply(&ts, &t, &s), 1, 1, 1), 22, 63, 124, "move, then scale");
  // The output may be an input.
  KMatrix m = s;
  matrixMultiply(&m, &m, &t);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(m.m[i][j], st.m[i][j]);
  KMatrix id;
  matrixIdentity(&id);
  matrixMultiply(&m, &id, &t);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(m.m[i][j], t.m[i][j]);
}

TEST(KMatrix, ProjectionsMapTheirVolumes) {
  KMatrix ortho;
  matrixOrtho(&ortho, 800, 600, -500, 500);
  expectNear(apply(ortho, 400, 300, -500), 1, 1, 0, "ortho, corner at the near plane");
  expectNear(apply(ortho, -400, -300, 500), -1, -1, 1, "ortho, corner at the far plane");
  expectNear(apply(ortho, 0, 0, 0), 0, 0, 0.5f, "ortho, centre");

  // A 90-degree field of view: at distance d the frustum is 2d high.
  KMatrix fov;
  matrixPerspectiveFov(&fov, static_cast<float>(M_PI / 2), 2.0f, 1, 100);
  expectNear(apply(fov, 20, 10, 10), 1, 1, (1 - 1.0f / 10) * 100 / 99, "fov, top right corner at z 10");
  expectNear(apply(fov, 0, 0, 1), 0, 0, 0, "fov, near plane");
  expectNear(apply(fov, 0, 0, 100), 0, 0, 1, "fov, far plane");

  KMatrix off;
  matrixPerspectiveOffCenter(&off, 4, 3, 2, 50);
  expectNear(apply(off, 4, -3, 2), 1, -1, 0, "off centre, near corner");
  expectNear(apply(off, -100, 75, 50), -1, 1, 1, "off centre, far corner");
  EXPECT_EQ(off.m[2][3], 1.0f);
  EXPECT_EQ(off.m[3][3], 0.0f);
}

TEST(KMatrix, TransformCoordDividesByWOnlyWhenItIsNotZero) {
  KMatrix m;
  matrixIdentity(&m);
  m.m[3][3] = 0;  // w = 0 for every point
  expectNear(apply(m, 3, 4, 5), 3, 4, 5, "w 0");
  m.m[3][3] = 2;
  expectNear(apply(m, 3, 4, 5), 1.5f, 2, 2.5f, "w 2");
}
