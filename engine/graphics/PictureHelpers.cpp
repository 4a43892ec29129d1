/*
 * Turns floats into integers while keeping clear of the undefined behaviour of an out-of-range
 * cast, and finds the power-of-two side of a square texture.
 */
#include "graphics/PictureHelpers.h"

namespace kengine::graphics {

short truncShort(float v) {
  if (v != v) return 0;
  if (v < -32768.0f) return -32768;
  if (v > 32767.0f) return 32767;
  return static_cast<short>(v);
}

int truncInt(float v) {
  if (v != v) return 0;
  // 2147483520 is the largest float below 2^31.
  if (v < -2147483520.0f) return -2147483647 - 1;
  if (v > 2147483520.0f) return 2147483520;
  return static_cast<int>(v);
}

int textureSide(int width, int height, int minimum, int limit) {
  int larger = width > height ? width : height;
  if (larger > limit) return 0;
  // The minimum must be above zero, as doubling zero never ends the loop.
  int side = minimum;
  while (side < larger) side *= 2;
  return side;
}

}  // namespace kengine::graphics
