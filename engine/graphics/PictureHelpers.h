// What the pictures of every renderer compute the same way: float to integer
// truncation, the side of a picture's square texture, and the texels of a
// decoded picture with its colour key and mask applied. The renderers keep
// only their uploads and draws.
#pragma once

#include <cstdint>

#include "graphics/imagekit/ImageKit.h"

namespace kengine::graphics {

// Truncation towards zero into 16 or 32 bits; values beyond the range clamp
// and NaN gives 0. Inline: every blit truncates its source rectangle.
inline short truncShort(float v) {
  if (v != v) return 0;
  if (v < -32768.0f) return -32768;
  if (v > 32767.0f) return 32767;
  return static_cast<short>(v);
}

inline int truncInt(float v) {
  if (v != v) return 0;
  // 2147483520 is the largest float below 2^31.
  if (v < -2147483520.0f) return -2147483647 - 1;
  if (v > 2147483520.0f) return 2147483520;
  return static_cast<int>(v);
}

// The side of the square power-of-two texture of a width x height picture:
// the smallest power of two, at least `minimum`, not below the larger side;
// 0 when that exceeds `limit`.
int textureSide(int width, int height, int minimum, int limit);

struct ColorKey {
  bool on = false;
  uint8_t r = 0, g = 0, b = 0;
};

// How a texel's alpha is found: from the mask's blue channel when there is a
// mask, else from the picture when `pictureAlpha`, else opaque; a pixel of
// the key colour then gets `keyedAlpha`.
struct TexelRules {
  ColorKey key;
  const imagekit::Image *mask = nullptr;
  bool pictureAlpha = false;
  uint8_t keyedAlpha = 0;
};

// Calls texel(x, y, pixel) for every pixel of the picture, y counted from the
// top row, with the pixel's final alpha.
template <class Texel>
void forEachTexel(const imagekit::Image &image, const TexelRules &rules, Texel texel) {
  int w = image.getWidth(), h = image.getHeight();
  for (int y = 0; y < h; ++y) {
    int fromBottom = h - 1 - y;
    for (int x = 0; x < w; ++x) {
      imagekit::Pixel p = image.getPixel(x, fromBottom, rules.pictureAlpha);
      if (rules.mask) p.a = rules.mask->getPixel(x, fromBottom, false).b;
      if (rules.key.on && p.r == rules.key.r && p.g == rules.key.g && p.b == rules.key.b) p.a = rules.keyedAlpha;
      texel(x, y, p);
    }
  }
}

}  // namespace kengine::graphics
