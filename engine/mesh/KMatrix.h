/// \file
/// KMatrix: the engine's 4 x 4 matrix functions, as the software device's
/// transforms use them. Row vectors multiplied on the left, translation in
/// the fourth row (Direct3D's layout); projections are left-handed and map
/// depth to 0..1. Plain functions, no renderer needed. Each writes its
/// output and returns it, so calls can be nested.
/// \code
/// KMatrix spin, move, world;
/// matrixMultiply(&world, matrixRotationY(&spin, 30), matrixTranslation(&move, 0, 0, 5));  // turn, then move
/// KVector3 corner = {1, 1, 1}, seen;
/// transformCoord(&seen, &corner, &world);
/// \endcode
#pragma once

#include "KEngineExport.h"

/// A 4 x 4 matrix of floats, m[row][column].
struct KMatrix {
  float m[4][4];  ///< Rows; a point (x, y, z, 1) is multiplied on the left.
};

/// A point or direction in 3D.
struct KVector3 {
  float x;  ///< x
  float y;  ///< y
  float z;  ///< z
};

/// The identity matrix.
KENGINE_API KMatrix *matrixIdentity(KMatrix *out);
/// Orthographic projection of a width x height box centred on the axis,
/// depth zNear..zFar mapped to 0..1.
KENGINE_API KMatrix *matrixOrtho(KMatrix *out, float width, float height, float zNear, float zFar);
/// Perspective projection from the vertical field of view `fovY` in
/// radians and the aspect ratio width / height; depth zNear..zFar (both
/// above 0) mapped to 0..1.
KENGINE_API KMatrix *matrixPerspectiveFov(KMatrix *out, float fovY, float aspect, float zNear, float zFar);
/// Perspective projection of the frustum -halfWidth..halfWidth x
/// -halfHeight..halfHeight at the near plane zNear; depth mapped to 0..1.
KENGINE_API KMatrix *matrixPerspectiveOffCenter(KMatrix *out, float halfWidth, float halfHeight, float zNear,
                                                float zFar);
/// A translation by (tx, ty, tz).
KENGINE_API KMatrix *matrixTranslation(KMatrix *out, float tx, float ty, float tz);
/// A scaling by sx, sy, sz along the axes.
KENGINE_API KMatrix *matrixScaling(KMatrix *out, float sx, float sy, float sz);
/// A rotation about the x axis, in degrees (left-handed: clockwise seen
/// from the positive axis towards the origin).
KENGINE_API KMatrix *matrixRotationX(KMatrix *out, float degrees);
/// A rotation about the y axis, in degrees (clockwise seen from the
/// positive axis towards the origin).
KENGINE_API KMatrix *matrixRotationY(KMatrix *out, float degrees);
/// A rotation about the z axis, in degrees (clockwise seen from the
/// positive axis towards the origin).
KENGINE_API KMatrix *matrixRotationZ(KMatrix *out, float degrees);
/// The product a x b: a point transformed by the result is transformed by
/// a, then by b. `out` may be `a` or `b`.
KENGINE_API KMatrix *matrixMultiply(KMatrix *out, const KMatrix *a, const KMatrix *b);
/// The point (x, y, z, 1) x m, divided by the resulting w when w is not 0.
KENGINE_API KVector3 *transformCoord(KVector3 *out, const KVector3 *point, const KMatrix *m);
