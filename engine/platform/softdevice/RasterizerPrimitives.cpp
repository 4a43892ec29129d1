// The rasteriser's other primitives: rectangles drawn texel for pixel (the
// fast path of sprite blits, Rasterizer.h), lines, points and fills.
#include <algorithm>
#include <cmath>

#include "platform/softdevice/PixelOps.h"
#include "platform/softdevice/RasterTriangle.h"
#include "platform/softdevice/Rasterizer.h"
#include "platform/softdevice/Surface.h"

namespace kengine::softdevice {

using namespace raster;

namespace {

// Sample points closer than this (in texels) to a texel boundary keep a
// rectangle off the fast path.
const double kMargin = 1e-3;

}  // namespace

// The corners d0 and d1 are opposite each other, c0 and c1 are the other two. Each test that fails
// returns false with the plan untouched; a plan is written only when one texel step per pixel
// gives the texels for the whole clipped rectangle.
bool Rasterizer::planRectangle(const ScreenVertex &d0, const ScreenVertex &d1, const ScreenVertex &c0,
                               const ScreenVertex &c1, RectPlan *plan) {
  if (!finite(d0) || !finite(d1) || !finite(c0) || !finite(c1)) return false;
  float xa = d0.x, ya = d0.y, xb = d1.x, yb = d1.y;
  // A side of zero length would also make the texel slopes below divide by zero.
  if (xa == xb || ya == yb) return false;
  // The other corners are (xa, yb) and (xb, ya), in either order.
  const ScreenVertex *ca = &c0, *cb = &c1;  // ca at (xa, yb), cb at (xb, ya)
  if (!(ca->x == xa && ca->y == yb)) std::swap(ca, cb);
  if (!(ca->x == xa && ca->y == yb && cb->x == xb && cb->y == ya)) return false;
  // The plan carries one colour for all pixels, so corners that differ cannot be drawn from it.
  uint32_t color = d0.color;
  if (d1.color != color || c0.color != color || c1.color != color) return false;
  // u follows x only, v follows y only.
  if (ca->u != d0.u || cb->u != d1.u || cb->v != d0.v || ca->v != d1.v) return false;

  const RasterSetup &s = setup;
  bool leftIsA = xa < xb, topIsA = ya < yb;
  double X0 = leftIsA ? xa : xb, X1 = leftIsA ? xb : xa;
  double Y0 = topIsA ? ya : yb, Y1 = topIsA ? yb : ya;
  // A pixel belongs to the rectangle when its integer coordinate lies in [X0, X1): from 2.5 to 5.5
  // that is 3, 4 and 5, the end 6 being exclusive.
  int cx0 = std::max(s.clipLeft, ceilInt(X0)), cx1 = std::min(s.clipRight, ceilInt(X1));
  int cy0 = std::max(s.clipTop, ceilInt(Y0)), cy1 = std::min(s.clipBottom, ceilInt(Y1));

  bool textured = s.texels != nullptr;
  int ix0 = 0, iy0 = 0, stepX = 1, stepY = 1;
  // A rectangle clipped to nothing skips the texel tests and still yields a plan; drawRectangle
  // returns early on it.
  if (textured && cx0 < cx1 && cy0 < cy1) {
    double w = s.texWidth, h = s.texHeight;
    double uL = (leftIsA ? d0.u : d1.u) * w, uR = (leftIsA ? d1.u : d0.u) * w;
    double vT = (topIsA ? d0.v : d1.v) * h, vB = (topIsA ? d1.v : d0.v) * h;
    double su = (uR - uL) / (X1 - X0), sv = (vB - vT) / (Y1 - Y0);
    stepX = su > 0 ? 1 : -1;
    stepY = sv > 0 ? 1 : -1;
    // The drift from a whole step, summed over the width, must stay within a tenth of the margin:
    // at a width of 99 the slope may be off by about 1e-6. A constant u gets step -1 and fails
    // here.
    if (std::fabs(su - stepX) * (X1 - X0 + 1) > kMargin * 0.1) return false;
    if (std::fabs(sv - stepY) * (Y1 - Y0 + 1) > kMargin * 0.1) return false;
    // Filtering as the general path would choose it for this footprint.
    bool linear = s.magFilter == FILTER_LINEAR;
    auto axis = [&](double first, double last, double slope, int count, int step, int size, int &index)
        __attribute__((always_inline)) {
      // Away from texel boundaries rounding cannot change a texel choice;
      // with a slope of exactly one texel per pixel every sample point is
      // exact, boundaries included.
      double ff = first - std::floor(first), fl = last - std::floor(last);
      // Linear filtering gives a single texel only at texel centres, where the fraction is 0.5.
      if (linear) {
        if (std::fabs(ff - 0.5) >= kMargin || std::fabs(fl - 0.5) >= kMargin) return false;
      } else if (slope != step) {
        if (ff < kMargin || ff > 1 - kMargin || fl < kMargin || fl > 1 - kMargin) return false;
      }
      int a = floorInt(first), b = floorInt(last);
      // The last index must be exactly count - 1 steps from the first: 10 pixels with step -1
      // starting at texel 9 must end at texel 0. The 64-bit difference cannot overflow.
      if (static_cast<long long>(b) - a != static_cast<long long>(count - 1) * step) return false;
      // Both ends inside the texture put all indices between them inside too, so no wrapping or
      // clamping is needed when drawing.
      if (std::min(a, b) < 0 || std::max(a, b) >= size) return false;
      index = a;
      return true;
    };
    // Samples are taken at the clipped ends, so texels cut off by clipping do not count: with X0 =
    // -3, uL = 0, slope 1 and the clip at 0, the first sample is 3.
    double uFirst = uL + (cx0 - X0) * su, uLast = uL + (cx1 - 1 - X0) * su;
    double vFirst = vT + (cy0 - Y0) * sv, vLast = vT + (cy1 - 1 - Y0) * sv;
    if (!axis(uFirst, uLast, su, cx1 - cx0, stepX, s.texWidth, ix0)) return false;
    if (!axis(vFirst, vLast, sv, cy1 - cy0, stepY, s.texHeight, iy0)) return false;
  }
  ++fastRects;
  *plan = RectPlan{cx0, cx1, cy0, cy1, ix0, iy0, stepX, stepY, color};
  return true;
}

// The setup must still have the texture the plan was made for, as the plan's texel indices were
// checked against that one's size.
void Rasterizer::drawRectangle(const RectPlan &p) {
  const RasterSetup &s = setup;
  int cx0 = p.x0, cx1 = p.x1, stepX = p.stepX;
  // Rows are clipped again here, so one plan can be drawn in bands. Texture rows still count from
  // p.y0: with p.y0 = 10, texY = 0, stepY = 1 and a band starting at 16, the first row read is 6.
  int cy0 = std::max(p.y0, s.clipTop), cy1 = std::min(p.y1, s.clipBottom);
  if (cx0 >= cx1 || cy0 >= cy1) return;
  uint32_t color = p.color;
  bool textured = s.texels != nullptr;
  int n = cx1 - cx0;
  // Without a texture the texel is white and each pixel has the same result, so one shaded row
  // serves for all rows.
  if (!textured) {
    uint32_t *buf = spanBuffer(n);
    std::fill(buf, buf + n, shade(0xFFFFFFFFu, color));
    for (int y = cy0; y < cy1; ++y) writeSpan(y, cx0, n, buf);
    return;
  }
  // Texels pass unchanged when the stage's result equals the texel.
  bool colorMod = s.colorOp == COMBINE_DIFFUSE || (s.colorOp == COMBINE_MODULATE && (color & 0xFFFFFFu) != 0xFFFFFFu);
  // Modulating by 255 changes nothing: a colour of 0x80FFFFFF needs the alpha product but not the
  // colour one.
  bool alphaMod = s.alphaOp == COMBINE_DIFFUSE || (s.alphaOp == COMBINE_MODULATE && (color >> 24) != 255);
  bool plainOps = s.colorOp != COMBINE_DIFFUSE && s.alphaOp != COMBINE_DIFFUSE;
  Surface *t = s.target;
  if (plainOps && stepX == 1 && t && t->getBitsPerPixel() == 32) {
    // The whole rectangle in one call, clipped to the target.
    int x0 = std::max(cx0, 0), x1 = std::min(cx1, t->getWidth());
    int y0 = std::max(cy0, 0), y1 = std::min(cy1, t->getHeight());
    if (x0 >= x1 || y0 >= y1) return;
    // Pitches are in pixels, not bytes. A vertical flip becomes a negative source pitch, which is
    // why only stepX is required to be 1.
    ptrdiff_t dstPitch = t->getPitch() / 4, srcPitch = static_cast<ptrdiff_t>(s.texPitch) * p.stepY;
    uint32_t *dst = reinterpret_cast<uint32_t *>(t->drawBits()) + y0 * dstPitch + x0;
    const uint32_t *src =
        s.texels + static_cast<size_t>(p.texY + (y0 - p.y0) * p.stepY) * s.texPitch + p.texX + (x0 - cx0);
    blendRect32(dst, dstPitch, src, srcPitch, x1 - x0, y1 - y0, color, colorMod, alphaMod, s.blend, s.srcBlend,
                s.dstBlend, t->hasAlpha());
    return;
  }
  for (int y = cy0; y < cy1; ++y) {
    // This points at the texel of the leftmost pixel; with stepX = -1 the row is read backwards
    // from there.
    const uint32_t *row = s.texels + static_cast<size_t>(p.texY + (y - p.y0) * p.stepY) * s.texPitch + p.texX;
    if (!colorMod && !alphaMod && stepX == 1) {
      writeSpan(y, cx0, n, row);
      continue;
    }
    uint32_t *buf = spanBuffer(n);
    if (plainOps) {
      if (stepX == 1)
        modulateRow(buf, row, n, color, colorMod, alphaMod);
      else
        modulateRowReversed(buf, row, n, color, colorMod, alphaMod);
    } else {
      for (int i = 0; i < n; ++i) buf[i] = shade(row[i * stepX], color);
    }
    writeSpan(y, cx0, n, buf);
  }
}

// Steps one pixel at a time along the longer axis and leaves out the end pixel, so joined lines do
// not draw their shared point twice. From x = 0 to 3 it covers 0, 1, 2; from 3 to 0 it covers 3,
// 2, 1.
void Rasterizer::line(const ScreenVertex &a, const ScreenVertex &b) {
  if (!finite(a) || !finite(b)) return;
  double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  bool major = std::fabs(dx) >= std::fabs(dy);
  double len = major ? dx : dy;
  if (len == 0) return;
  double start = major ? a.x : a.y, end = major ? b.x : b.y;
  int i0 = floorInt(start + 0.5), i1 = floorInt(end + 0.5);
  if (i0 == i1) return;
  // The pixels from i0 up to, not including, i1, inside the clip rectangle
  // along the major axis.
  int last = i1 > i0 ? i1 - 1 : i1 + 1;
  // Clipping the major axis before the loop keeps far-off ends from costing iterations.
  int lo = std::max(std::min(i0, last), major ? setup.clipLeft : setup.clipTop);
  int hi = std::min(std::max(i0, last), (major ? setup.clipRight : setup.clipBottom) - 1);
  bool textured = setup.texels != nullptr;
  for (int i = lo; i <= hi; ++i) {
    // Rounding can put the first pixel before the start: a start of 0.4 gives pixel 0 and a
    // negative t, which would carry colour and texture coordinates past the end's values.
    double t = std::clamp((i - start) / len, 0.0, 1.0);
    double other = major ? a.y + t * dy : a.x + t * dx;
    int j = floorInt(other + 0.5);
    int px = major ? i : j, py = major ? j : i;
    if (px < setup.clipLeft || px >= setup.clipRight || py < setup.clipTop || py >= setup.clipBottom) continue;
    uint32_t d = 0;
    for (int k = 0; k < 32; k += 8) {
      double ca = (a.color >> k) & 255, cbv = (b.color >> k) & 255;
      d |= static_cast<uint32_t>(std::clamp(static_cast<int>(std::floor(ca + (cbv - ca) * t + 0.5)), 0, 255)) << k;
    }
    uint32_t tex = 0xFFFFFFFFu;
    if (textured)
      tex = sample(toFixed((a.u + (b.u - a.u) * t) * setup.texWidth),
                   toFixed((a.v + (b.v - a.v) * t) * setup.texHeight), false);
    uint32_t px32 = shade(tex, d);
    writeSpan(py, px, 1, &px32);
  }
}

// The value is written in the target's own pixel format, without passing through shade or
// writeSpan, so the area is clipped to the surface as well as to the clip rectangle.
void Rasterizer::fill(uint32_t raw) {
  Surface *t = setup.target;
  int x0 = std::max(setup.clipLeft, 0), x1 = std::min(setup.clipRight, t->getWidth());
  int y0 = std::max(setup.clipTop, 0), y1 = std::min(setup.clipBottom, t->getHeight());
  fillRect(t->drawBits(), static_cast<size_t>(t->getPitch()), t->getBitsPerPixel() / 8, x0, y0, x1, y1, raw);
}

void Rasterizer::point(const ScreenVertex &a) {
  if (!finite(a)) return;
  // Rounds to the nearest pixel, halves upwards: 2.5 becomes 3.
  int x = floorInt(a.x + 0.5), y = floorInt(a.y + 0.5);
  if (x < setup.clipLeft || x >= setup.clipRight || y < setup.clipTop || y >= setup.clipBottom) return;
  uint32_t tex =
      setup.texels ? sample(toFixed(a.u * setup.texWidth), toFixed(a.v * setup.texHeight), false) : 0xFFFFFFFFu;
  uint32_t p = shade(tex, a.color);
  writeSpan(y, x, 1, &p);
}

}  // namespace kengine::softdevice
