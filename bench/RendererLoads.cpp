/*
 * Makes the benchmark's pictures and positions by arithmetic alone, so equal arguments give equal
 * results on each run. The picture makers fill row-major vectors through word(), and positions()
 * steps a generator from its caller's seed. No state is kept between calls, so their order is
 * free.
 */
#include "RendererLoads.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace bench {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Pixel words with bytes red, green, blue, alpha in memory.
uint32_t word(int r, int g, int b, int a) {
  // Nothing is masked here: a channel outside 0 to 255 would spill into its neighbours. Casting
  // before the shift keeps alpha << 24 out of signed overflow.
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
         static_cast<uint32_t>(a) << 24;
}

// A round sprite: opaque inside, soft edge, transparent corners.
std::vector<uint32_t> spritePixels(int side, int hue) {
  std::vector<uint32_t> px(static_cast<size_t>(side) * side);
  double c = (side - 1) / 2.0, radius = side / 2.0;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      double d = std::hypot(x - c, y - c);
      // Alpha falls to 0 over the last 3 pixels: for side 32, a corner has d near 21.9 against
      // radius 16, so the negative result clamps to 0.
      double a = std::clamp((radius - d) / 3.0, 0.0, 1.0);
      px[static_cast<size_t>(y) * side + x] =
          word((x * 8 + hue) & 255, (y * 8) & 255, (hue * 3) & 255, static_cast<int>(a * 255));
    }
  return px;
}

std::vector<uint32_t> backgroundPixels() {
  std::vector<uint32_t> px(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      px[static_cast<size_t>(y) * kWidth + x] = word(200 + (x % 40), 160 + (y % 50), 100, 255);
  return px;
}

// The HUD overlay: opaque bands at the top and bottom, a soft edge, clear middle.
std::vector<uint32_t> overlayPixels() {
  std::vector<uint32_t> px(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Rows 0 to 59 and 540 to 599 are opaque.
      int band = std::min(y, kHeight - 1 - y) < 60 ? 255 : 0;
      int edge = std::min(x, kWidth - 1 - x) < 8 ? 160 : 0;
      px[static_cast<size_t>(y) * kWidth + x] = word(90, 70, 40, std::max(band, edge));
    }
  return px;
}

// Glyph-like atlas: white with coverage in alpha.
std::vector<uint32_t> atlasPixels(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = word(255, 255, 255, ((x * 37 + y * 11) % 5) * 63);
  return px;
}

std::vector<Pos> positions(int n, int side, unsigned seed) {
  std::vector<Pos> p(static_cast<size_t>(n));
  for (auto &q : p) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat quickly, so they are shifted out. Side must be below
    // kHeight, or the divisor reaches zero.
    q.x = static_cast<short>((seed >> 8) % (kWidth - side));
    seed = seed * 1103515245u + 12345u;
    q.y = static_cast<short>((seed >> 8) % (kHeight - side));
  }
  return p;
}

}  // namespace bench
