#include "platform/softdevice/SoftTypes.h"

#include <cmath>
#include <cstring>

namespace kengine::softdevice {

Matrix Matrix::identity() {
  Matrix r{};
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
  return r;
}

Matrix Matrix::translation(float x, float y, float z) {
  Matrix r = identity();
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

Matrix Matrix::scaling(float x, float y, float z) {
  Matrix r = identity();
  r.m[0][0] = x;
  r.m[1][1] = y;
  r.m[2][2] = z;
  return r;
}

Matrix Matrix::rotationZ(float radians) {
  Matrix r = identity();
  float c = std::cos(radians), s = std::sin(radians);
  r.m[0][0] = c;
  r.m[0][1] = s;
  r.m[1][0] = -s;
  r.m[1][1] = c;
  return r;
}

Matrix Matrix::operator*(const Matrix &o) const {
  // A row at a time, four columns at once: each element is still
  // ((a0 b0 + a1 b1) + a2 b2) + a3 b3, rounded in that order.
  typedef float Row __attribute__((vector_size(16)));
  Row b[4];
  std::memcpy(b, o.m, sizeof b);
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    Row v = m[i][0] * b[0] + m[i][1] * b[1] + m[i][2] * b[2] + m[i][3] * b[3];
    std::memcpy(r.m[i], &v, sizeof v);
  }
  return r;
}

}  // namespace kengine::softdevice
