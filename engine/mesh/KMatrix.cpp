/*
 * Fills matrices supplied by the caller, multiplies them, and applies one to a point. Each builder
 * first writes all sixteen elements through setIdentity or setZero and then overwrites the few
 * that differ, so out may start uninitialised. A caller chains transforms with matrixMultiply and
 * ends in transformCoord, whose divide by w completes the perspective projections. Nothing is kept
 * between calls.
 */
#include "KMatrix.h"

#include <cmath>

namespace {

void setIdentity(KMatrix *out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = i == j ? 1.0f : 0.0f;
}

void setZero(KMatrix *out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = 0.0f;
}

// Degrees to radians in single precision, as the engine's rotations always did.
float radians(float degrees) { return degrees * 6.2831855f * 0.0027777778f; }

}  // namespace

KMatrix *matrixIdentity(KMatrix *out) {
  setIdentity(out);
  return out;
}

// Needs a non-zero width and height, and zNear different from zFar. With zNear 1 and zFar 101 the
// depth is z * 0.01 - 0.01, so z = 1 gives 0 and z = 101 gives 1.
KMatrix *matrixOrtho(KMatrix *out, float width, float height, float zNear, float zFar) {
  setZero(out);
  out->m[0][0] = 2.0f / width;
  out->m[1][1] = 2.0f / height;
  out->m[2][2] = 1.0f / (zFar - zNear);
  out->m[3][2] = zNear / (zNear - zFar);
  out->m[3][3] = 1.0f;
  return out;
}

KMatrix *matrixPerspectiveFov(KMatrix *out, float fovY, float aspect, float zNear, float zFar) {
  float ys = 1.0f / std::tan(fovY * 0.5f);
  float xs = ys / aspect;
  setZero(out);
  out->m[0][0] = xs;
  out->m[1][1] = ys;
  out->m[2][2] = zFar / (zFar - zNear);
  // Copies the incoming z into w, so transformCoord's divide shrinks x and y with distance.
  out->m[2][3] = 1.0f;
  out->m[3][2] = -zNear * zFar / (zFar - zNear);
  return out;
}

KMatrix *matrixPerspectiveOffCenter(KMatrix *out, float halfWidth, float halfHeight, float zNear, float zFar) {
  float l = -halfWidth, r = halfWidth, b = -halfHeight, t = halfHeight;
  setZero(out);
  out->m[0][0] = 2.0f * zNear / (r - l);
  out->m[1][1] = 2.0f * zNear / (t - b);
  // Both terms come out as 0 because the frustum is symmetric, l = -r and b = -t.
  out->m[2][0] = (l + r) / (l - r);
  out->m[2][1] = (t + b) / (b - t);
  out->m[2][2] = zFar / (zFar - zNear);
  out->m[2][3] = 1.0f;
  out->m[3][2] = zNear * zFar / (zNear - zFar);
  return out;
}

KMatrix *matrixTranslation(KMatrix *out, float tx, float ty, float tz) {
  setIdentity(out);
  out->m[3][0] = tx;
  out->m[3][1] = ty;
  out->m[3][2] = tz;
  return out;
}

KMatrix *matrixScaling(KMatrix *out, float sx, float sy, float sz) {
  setIdentity(out);
  out->m[0][0] = sx;
  out->m[1][1] = sy;
  out->m[2][2] = sz;
  return out;
}

// With row vectors, 90 degrees turns (0, 1, 0) into (0, 0, 1); the sign of s sets this direction.
KMatrix *matrixRotationX(KMatrix *out, float degrees) {
  float a = radians(degrees), c = std::cos(a), s = std::sin(a);
  setIdentity(out);
  out->m[1][1] = c;
  out->m[1][2] = s;
  out->m[2][1] = -s;
  out->m[2][2] = c;
  return out;
}

KMatrix *matrixRotationY(KMatrix *out, float degrees) {
  float a = radians(degrees), c = std::cos(a), s = std::sin(a);
  setIdentity(out);
  out->m[0][0] = c;
  out->m[0][2] = -s;
  out->m[2][0] = s;
  out->m[2][2] = c;
  return out;
}

KMatrix *matrixRotationZ(KMatrix *out, float degrees) {
  float a = radians(degrees), c = std::cos(a), s = std::sin(a);
  setIdentity(out);
  out->m[0][0] = c;
  out->m[0][1] = s;
  out->m[1][0] = -s;
  out->m[1][1] = c;
  return out;
}

KMatrix *matrixMultiply(KMatrix *out, const KMatrix *a, const KMatrix *b) {
  // Collects the product in a local, since writing into out directly would overwrite elements of a
  // or b still to be read.
  KMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] + a->m[i][3] * b->m[3][j];
  *out = r;
  return out;
}

KVector3 *transformCoord(KVector3 *out, const KVector3 *point, const KMatrix *m) {
  // Reads the point before out is written, so out may be the same vector as point.
  float x = point->x, y = point->y, z = point->z;
  float rx = x * m->m[0][0] + y * m->m[1][0] + z * m->m[2][0] + m->m[3][0];
  float ry = x * m->m[0][1] + y * m->m[1][1] + z * m->m[2][1] + m->m[3][1];
  float rz = x * m->m[0][2] + y * m->m[1][2] + z * m->m[2][2] + m->m[3][2];
  float w = x * m->m[0][3] + y * m->m[1][3] + z * m->m[2][3] + m->m[3][3];
  if (w != 0.0f) {
    rx /= w;
    ry /= w;
    rz /= w;
  }
  out->x = rx;
  out->y = ry;
  out->z = rz;
  return out;
}
