// What the renderer benchmark draws, on every renderer alike: the pictures
// (made here, not read from files), the positions they are drawn at, and
// the drawing calls each renderer implements.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

constexpr int kWidth = 800, kHeight = 600;

// Seconds of a steady clock.
double now();
// Pixel words with bytes red, green, blue, alpha in memory.
uint32_t word(int r, int g, int b, int a);
// A round sprite: opaque inside, soft edge, transparent corners.
std::vector<uint32_t> spritePixels(int side, int hue);
// The 800 x 600 ground.
std::vector<uint32_t> backgroundPixels();
// The HUD overlay: opaque bands at the top and bottom, a soft edge, clear middle.
std::vector<uint32_t> overlayPixels();
// Glyph-like atlas: white with coverage in alpha.
std::vector<uint32_t> atlasPixels(int w, int h);

struct Pos {
  short x, y;
};
// n positions where a picture of the given side lies inside the target.
std::vector<Pos> positions(int n, int side, unsigned seed);

// The drawing calls every renderer implements.
struct Renderer {
  std::string name;
  virtual ~Renderer() {}
  virtual void clear() = 0;
  virtual void sprite(int which, int x, int y, bool blended, bool modulated) = 0;
  // Blended and turned by angle degrees about its centre (the general rasteriser).
  virtual void rotated(int which, int x, int y, float angle) = 0;
  virtual void background() = 0;
  virtual void glyph(int index, int x, int y) = 0;
  // The 800 x 600 overlay, blended: a frame round a transparent middle.
  virtual void overlay() = 0;
  // The camera of the play screen (world point (x, y) at the top-left);
  // (0, 0) is the screen view.
  virtual void camera(float x, float y) = 0;
  virtual void finish() {}
  virtual double present() { return -1; }  // milliseconds per present, -1 when none
};

// The positions every renderer draws at.
struct Layout {
  std::vector<Pos> pos32, pos64, posSmall, posText;
  explicit Layout(int n)
      : pos32(positions(n, 32, 7)),
        pos64(positions(12, 64, 9)),
        posSmall(positions(40, 32, 11)),
        posText(positions(120, 16, 13)) {}
};

}  // namespace bench
