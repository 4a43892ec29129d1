/*
 * Sizes square textures by doubling.
 */
#include "graphics/PictureHelpers.h"

namespace kengine::graphics {

int textureSide(int width, int height, int minimum, int limit) {
  int larger = width > height ? width : height;
  if (larger > limit) return 0;
  // Must start above 0, or doubling never ends; from 4, 100 by 30 gives 128.
  int side = minimum;
  while (side < larger) side *= 2;
  return side;
}

}  // namespace kengine::graphics
