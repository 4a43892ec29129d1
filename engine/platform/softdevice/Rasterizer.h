// Rasterizer: the software device's pixel code. It follows Direct3D's rules,
// on which the pictures' half-pixel offsets rely:
//
//  - Screen positions are snapped to 1/256 pixel, as hardware rasterisers
//    keep them in fixed point, so a position that the single-precision
//    transforms put a hair off an integer counts as on it.
//  - Pixel (x, y) is covered when the integer point (x, y) lies inside the
//    triangle; a point exactly on an edge counts only for top and left edges
//    (the top-left fill rule), so triangles sharing an edge never draw a
//    pixel twice and never leave a gap. Edge tests are evaluated exactly in
//    double precision from the single-precision screen positions.
//  - Attributes are sampled at the integer point itself. They are
//    interpolated linearly in screen space, or, with perspective on and
//    vertices at different depths, as attribute / w and 1 / w, so textures
//    and colours stay put on surfaces seen at an angle. Texture coordinates
//    are carried in 32.32 fixed point along a span.
//  - Texel i of a texture of N texels has its centre at (i + 0.5) / N: point
//    filtering takes texel floor(u x N); linear filtering weighs the two
//    texels around u x N - 0.5 with weights rounded to 1/256.
//  - Texture stage 0 selects or modulates texture and diffuse colour and
//    alpha; the specular colour is added after it when asked for; blending
//    combines source and target with the Direct3D factors. Channel products
//    are a x b / 255 rounded to nearest, sums saturate.
//  - With a depth buffer, z (linear in screen space) is rounded to 16 bits
//    and compared with the stored value before a pixel is written.
//
// A triangle is drawn in three steps: edge setup (the edges, the rows and
// the attribute gradients, once per triangle), then per row the covered span,
// and the span's pixels, either gathered (one colour over a point-sampled
// texture: texel rows copied, then modulated a row at a time) or shaded pixel
// by pixel. Triangles drawn with depth or perspective take the 3D rows of
// Rasterizer3D.cpp, four pixels at a time, covering exactly the same pixels.
//
// An axis-aligned rectangle drawn one texel per pixel (a sprite blit) takes a
// fast path that copies texture rows (RasterizerPrimitives.cpp). It is taken only when the general
// rules provably give the same pixels: either the quad maps exactly one
// texel to a pixel (then every sample point is exact), or every sample point
// lies at least 1/1000 of a texel away from a texel boundary, so that the
// texel chosen for each pixel cannot depend on rounding.
#pragma once

#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/softdevice/PixelOps.h"
#include "platform/softdevice/SoftTypes.h"

namespace kengine::softdevice {

class Surface;

// A vertex after transformation to screen space (y down, pixel units).
struct ScreenVertex {
  float x, y, z, rhw;
  uint32_t color;     // ARGB
  uint32_t specular;  // RGB, added after the texture stage when enabled
  float u, v;
};

enum Combine { COMBINE_DIFFUSE, COMBINE_TEXTURE, COMBINE_MODULATE };

struct RasterSetup {
  Surface *target = nullptr;
  int clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;  // right and bottom exclusive
  const uint32_t *texels = nullptr;                              // ARGB rows; null: no texture (reads as white)
  int texWidth = 0, texHeight = 0, texPitch = 0;
  uint32_t magFilter = FILTER_POINT, minFilter = FILTER_POINT;
  uint32_t addressU = ADDRESS_WRAP, addressV = ADDRESS_WRAP;
  Combine colorOp = COMBINE_MODULATE, alphaOp = COMBINE_TEXTURE;
  bool blend = false;
  uint32_t srcBlend = BLEND_ONE, dstBlend = BLEND_ZERO;
  // The 3D states: a 16-bit depth buffer at least as large as the clip
  // rectangle (null: no depth test), attributes interpolated with
  // perspective, the specular colour added.
  Surface *zbuffer = nullptr;
  uint32_t zFunc = CMP_LESSEQUAL;
  bool zWrite = true;
  bool perspective = false;
  bool specular = false;
};

// A rectangle the fast path draws: its pixels [x0, x1) x [y0, y1) inside
// the clip rectangle of the setup it was planned with, the texel of its
// first pixel and the texel steps (+1 or -1) along x and y, its colour.
struct RectPlan {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  int texX = 0, texY = 0, stepX = 1, stepY = 1;
  uint32_t color = 0;
};

// Aligned to cache lines: the threads each draw with one of their own, and
// two must not share a line they write.
class alignas(64) Rasterizer {
 public:
  RasterSetup setup;
  uint64_t fastRects = 0, triangles = 0, pairs = 0;
  // Benchmarks measure the triangle setup alone by leaving out the rows.
  bool setupOnly = false;

  void triangle(const ScreenVertex &a, const ScreenVertex &b, const ScreenVertex &c);
  // The axis-aligned quad of the two triangles (d0, c0, d1) and (d0, d1,
  // c1) that share the diagonal d0-d1: whether the fast path takes it
  // (counted in fastRects), and its rows drawn, those inside the clip rows
  // of the current setup (a band of the rows planned).
  bool planRectangle(const ScreenVertex &d0, const ScreenVertex &d1, const ScreenVertex &c0, const ScreenVertex &c1,
                     RectPlan *plan);
  void drawRectangle(const RectPlan &plan);
  // Whether pair() draws with the current setup: a point-sampled texture,
  // stage results that read it, no depth or specular.
  bool pairsGather() const;
  // Two triangles drawn row by row together, each with its own edges and
  // texture gradients, so the pixels are those of triangle(a...) then
  // triangle(b...): a pixel's result depends only on the writes to it, which
  // keep their order. Where the two spans of a row meet (the halves of a
  // turned or zoomed quad), their texels are gathered into one row and
  // blended in one pass.
  void pair(const ScreenVertex &a0, const ScreenVertex &a1, const ScreenVertex &a2, const ScreenVertex &b0,
            const ScreenVertex &b1, const ScreenVertex &b2);
  // Fills the clip rectangle of the target with a value in its format.
  void fill(uint32_t raw);
  // Lines leave out their last pixel, as Direct3D's do.
  void line(const ScreenVertex &a, const ScreenVertex &b);
  void point(const ScreenVertex &a);

  // Blends n source pixels (ARGB) into row y of the target from column x.
  void writeSpan(int y, int x, int n, const uint32_t *src);
  // Takes in a changed setup (texture, addressing) before drawing with it.
  void configure();

 private:
  struct Triangle;
  // Edge setup: orders the corners, sets up the edges, the rows and columns
  // to visit and the attribute gradients. False when nothing can be covered.
  bool setupTriangle(const ScreenVertex &a, const ScreenVertex &b, const ScreenVertex &c, Triangle &t);
  // The covered pixels of row y, [*xl, *xr]; false for none.
  static bool rowSpan(const Triangle &t, int y, int *xl, int *xr);
  // The rows of a triangle after its setup.
  void rows(const Triangle &t, const ScreenVertex &a, const ScreenVertex &b, const ScreenVertex &c);
  // Row gathering: one colour over a point-sampled texture, the texels
  // alone, then modulated.
  void gatherTexels(const Triangle &t, int y, int xl, int n, uint32_t *out) const;
  void gatherRow(const Triangle &t, int y, int xl, int n, uint32_t *out) const;
  // The texel line of a gathered span (du, dv: the triangle's texel steps
  // along a row); false when some sample lies outside the texture.
  bool texelLine(const Triangle &t, int64_t du, int64_t dv, int y, int xl, int n, TexelLine *line) const;
  // Row shading, pixel by pixel: screen-linear or perspective-correct.
  void shadeRow(const Triangle &t, int y, int xl, int n, uint32_t *out) const;
  void shadeRowPerspective(const Triangle &t, int y, int xl, int n, uint32_t *out) const;
  // The same for 3D triangles, four pixels at a time where the processor allows.
  struct RowStart;
  struct Span3D;
  struct DepthSpan;
  void shadeRow3D(const Triangle &t, int y, int xl, int n, uint32_t *out) const;
  // An opaque 3D row into a 32-bit target: depth test, shading and writing
  // in one pass, groups of four hidden pixels left unshaded.
  void drawRow3D(const Triangle &t, int y, int xl, int n);
  // A small opaque 3D triangle into a 32-bit target, its box four pixels at
  // a time with exact integer edge functions; false when it is not small.
  bool drawSmall3D(const Triangle &t, const ScreenVertex &a, const ScreenVertex &b, const ScreenVertex &c);
  void addSpecularRow(const Triangle &t, int y, int xl, int n, uint32_t *out) const;
  // The depth test of a row: marks the passing pixels (writing their depth
  // when depth writes are on) and returns how many pass.
  int depthRow(const Triangle &t, int y, int xl, int n, uint8_t *pass) const;
  // Writes the passing pixels of a row, in runs.
  void writeMasked(int y, int xl, int n, const uint32_t *src, const uint8_t *pass);

  uint32_t sample(int64_t uFixed, int64_t vFixed, bool linear) const;
  uint32_t shade(uint32_t texel, uint32_t diffuse) const;
  uint32_t *spanBuffer(int n);
  uint8_t *maskBuffer(int n);
  // The set-up of a triangle drawn by the 3D rows, four pixels at a time;
  // false when the triangle is not one of them.
  bool setup3D(Triangle &t, const ScreenVertex &p1, const ScreenVertex &p2);
  // What the 3D rows derive from the setup, on the first 3D triangle after
  // a configure().
  void derive3D();

  std::vector<uint32_t> m_span;
  std::vector<uint8_t> m_mask;
#if defined(__SSE2__)
  // What configure() derives for the 3D rows: whether the texture suits
  // them, texel coordinates kept within m_uLo..m_uHi and m_vLo..m_vHi, then
  // wrapped by the masks unless clamped, and the texture's row length as a
  // power of two (-1 when it is none).
  bool m_configured = false;
  bool m_vectorTexture = false;
  __m128 m_uLo, m_uHi, m_vLo, m_vHi;
  __m128i m_wrapU, m_wrapV;
  int m_pitchShift = -1;
#endif
};

// Exposed for tests: a x b / 255 rounded to nearest, for a, b in 0..255.
inline uint32_t mul255(uint32_t a, uint32_t b) {
  uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

}  // namespace kengine::softdevice
