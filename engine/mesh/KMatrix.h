// KMatrix: the engine's 4 x 4 matrix functions, as the software device's
// transforms use them. Row vectors multiplied on the left, translation in the
// fourth row (Direct3D's layout); projections are left-handed. Angles of the
// rotations are in degrees, the field of view in radians. Plain functions,
// no renderer needed. Each returns its output matrix.
#pragma once

struct KMatrix {
  float m[4][4];
};

struct KVector3 {
  float x, y, z;
};

KMatrix *matrixIdentity(KMatrix *out);
// Orthographic projection of a width x height box, depth zNear..zFar mapped to 0..1.
KMatrix *matrixOrtho(KMatrix *out, float width, float height, float zNear, float zFar);
// Perspective projection from the vertical field of view and width / height.
KMatrix *matrixPerspectiveFov(KMatrix *out, float fovY, float aspect, float zNear, float zFar);
// Perspective projection of the frustum -halfWidth..halfWidth x -halfHeight..halfHeight at zNear.
KMatrix *matrixPerspectiveOffCenter(KMatrix *out, float halfWidth, float halfHeight, float zNear, float zFar);
KMatrix *matrixTranslation(KMatrix *out, float tx, float ty, float tz);
KMatrix *matrixScaling(KMatrix *out, float sx, float sy, float sz);
KMatrix *matrixRotationX(KMatrix *out, float degrees);
KMatrix *matrixRotationY(KMatrix *out, float degrees);
KMatrix *matrixRotationZ(KMatrix *out, float degrees);
// a x b: a point transformed by the result is transformed by a, then by b.
// out may be a or b.
KMatrix *matrixMultiply(KMatrix *out, const KMatrix *a, const KMatrix *b);
// (x, y, z, 1) x m, divided by the resulting w when w is not 0.
KVector3 *transformCoord(KVector3 *out, const KVector3 *point, const KMatrix *m);
