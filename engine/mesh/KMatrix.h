// KMatrix: the engine's 4 x 4 matrix functions, as the software device's
// transforms use them. Row vectors multiplied on the left, translation in the
// fourth row (Direct3D's layout); projections are left-handed. Angles of the
// rotations are in degrees, the field of view in radians. Plain functions,
// no renderer needed. Each returns its output matrix.
#pragma once

#include "KEngineExport.h"

struct KMatrix {
  float m[4][4];
};

struct KVector3 {
  float x, y, z;
};

KENGINE_API KMatrix *matrixIdentity(KMatrix *out);
// Orthographic projection of a width x height box, depth zNear..zFar mapped to 0..1.
KENGINE_API KMatrix *matrixOrtho(KMatrix *out, float width, float height, float zNear, float zFar);
// Perspective projection from the vertical field of view and width / height.
KENGINE_API KMatrix *matrixPerspectiveFov(KMatrix *out, float fovY, float aspect, float zNear, float zFar);
// Perspective projection of the frustum -halfWidth..halfWidth x -halfHeight..halfHeight at zNear.
KENGINE_API KMatrix *matrixPerspectiveOffCenter(KMatrix *out, float halfWidth, float halfHeight, float zNear,
                                                float zFar);
KENGINE_API KMatrix *matrixTranslation(KMatrix *out, float tx, float ty, float tz);
KENGINE_API KMatrix *matrixScaling(KMatrix *out, float sx, float sy, float sz);
KENGINE_API KMatrix *matrixRotationX(KMatrix *out, float degrees);
KENGINE_API KMatrix *matrixRotationY(KMatrix *out, float degrees);
KENGINE_API KMatrix *matrixRotationZ(KMatrix *out, float degrees);
// a x b: a point transformed by the result is transformed by a, then by b.
// out may be a or b.
KENGINE_API KMatrix *matrixMultiply(KMatrix *out, const KMatrix *a, const KMatrix *b);
// (x, y, z, 1) x m, divided by the resulting w when w is not 0.
KENGINE_API KVector3 *transformCoord(KVector3 *out, const KVector3 *point, const KMatrix *m);
