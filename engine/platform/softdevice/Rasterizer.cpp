/*
 * Draws triangles by computing edges and gradients once, then finding the covered span of each
 * row, shading it and writing it to the target. A row passes through an optional depth test, one
 * of several shaders chosen from the setup and the corners, and finally writeSpan, which clips and
 * blends. Two triangles drawn as a pair are walked together, so touching spans can be blended in
 * one pass without the row buffer. The triangle record may be read only after setupTriangle
 * returns true, and its gradients are relative to corner p0. The row and mask buffers are shared
 * scratch space, overwritten by the next row.
 */
#include "platform/softdevice/Rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/softdevice/PixelOps.h"
#include "platform/softdevice/RasterTriangle.h"
#include "platform/softdevice/Surface.h"

namespace kengine::softdevice {

using namespace raster;

namespace {

// Texel-per-pixel footprints up to this count as magnification.
const double kMagLimit = 1.0 + 1e-3;

// Maps a texel index to 0..n-1; n must be positive, as wrap and mirror divide by it. With n = 8,
// index -1 gives 7 for wrap and 0 for mirror, and index 8 gives 0 for wrap and 7 for mirror,
// because a mirrored tile repeats its border texel. Every other mode clamps to the nearest border.
inline int addressOf(int i, int n, uint32_t mode) {
  if (mode == ADDRESS_WRAP) {
    // C++ remainders take the sign of the dividend, so a negative index needs n added back: -1 % 8
    // is -1, which becomes 7.
    int r = i % n;
    return r < 0 ? r + n : r;
  }
  if (mode == ADDRESS_MIRROR) {
    int p = i % (2 * n);
    if (p < 0) p += 2 * n;
    return p < n ? p : 2 * n - 1 - p;
  }
  return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

}  // namespace

// Grows but never shrinks, so later rows reuse the memory. A call that grows the buffer can move
// it, which makes earlier pointers stale, and the old contents are not cleared.
uint32_t *Rasterizer::spanBuffer(int n) {
  if (static_cast<int>(m_span.size()) < n) m_span.resize(static_cast<size_t>(n));
  return m_span.data();
}

// Reads one texel, or a weighted mix of four, at a 32.32 position. Both coordinates go through the
// addressing modes, so positions outside the texture are allowed, but a texture must be set.
uint32_t Rasterizer::sample(int64_t uF, int64_t vF, bool linear) const {
  const RasterSetup &s = setup;
  if (!linear) {
    int x = addressOf(static_cast<int>(uF >> 32), s.texWidth, s.addressU);
    int y = addressOf(static_cast<int>(vF >> 32), s.texHeight, s.addressV);
    return s.texels[static_cast<size_t>(y) * s.texPitch + x];
  }
  // The two texels around u - 0.5, weighted to the nearest 1/256.
  int64_t fu = uF - (int64_t{1} << 31), fv = vF - (int64_t{1} << 31);
  // The shift floors negative positions too: -0.25 gives texel -1, and the low word then holds the
  // fraction 0.75.
  int x0 = static_cast<int>(fu >> 32), y0 = static_cast<int>(fv >> 32);
  // Adding half of 1/256 before the shift rounds to nearest, so a weight ranges from 0 to 256
  // inclusive.
  uint32_t wx = static_cast<uint32_t>(((fu & 0xFFFFFFFF) + (1u << 23)) >> 24);
  uint32_t wy = static_cast<uint32_t>(((fv & 0xFFFFFFFF) + (1u << 23)) >> 24);
  // A weight of 256 means the next texel alone. For u = 3.499 the shifted position is 2.999,
  // giving x0 = 2 and weight 256, which becomes x0 = 3 and weight 0.
  if (wx == 256) {
    ++x0;
    wx = 0;
  }
  if (wy == 256) {
    ++y0;
    wy = 0;
  }
  // Each neighbour is addressed separately, so under wrap the right neighbour of the last column
  // is column 0, while under clamp it is the last column again.
  int xa = addressOf(x0, s.texWidth, s.addressU), xb = addressOf(x0 + 1, s.texWidth, s.addressU);
  int ya = addressOf(y0, s.texHeight, s.addressV), yb = addressOf(y0 + 1, s.texHeight, s.addressV);
  const uint32_t *ra = s.texels + static_cast<size_t>(ya) * s.texPitch;
  const uint32_t *rb = s.texels + static_cast<size_t>(yb) * s.texPitch;
  uint32_t t00 = ra[xa], t10 = ra[xb], t01 = rb[xa], t11 = rb[xb];
  uint32_t out = 0;
  for (int i = 0; i < 32; i += 8) {
    uint32_t top = ((t00 >> i) & 255) * (256 - wx) + ((t10 >> i) & 255) * wx;
    uint32_t bottom = ((t01 >> i) & 255) * (256 - wx) + ((t11 >> i) & 255) * wx;
    // The weights of both directions multiply to 65536, hence the shift by 16 with half of it
    // added for rounding. The largest sum is 255 x 65536 + 32768, which fits in 32 bits and still
    // yields 255.
    uint32_t v = (top * (256 - wy) + bottom * wy + 32768) >> 16;
    out |= v << i;
  }
  return out;
}

// Combines texel t with interpolated colour d. RGB and alpha choose their operation independently,
// so a texture's colour can go with the vertex alpha; any operation other than the two named ones
// multiplies.
uint32_t Rasterizer::shade(uint32_t t, uint32_t d) const {
  uint32_t rgb, a;
  switch (setup.colorOp) {
    case COMBINE_DIFFUSE:
      rgb = d & 0x00FFFFFFu;
      break;
    case COMBINE_TEXTURE:
      rgb = t & 0x00FFFFFFu;
      break;
    default:
      rgb = mul255(t & 255, d & 255) | mul255((t >> 8) & 255, (d >> 8) & 255) << 8 |
            mul255((t >> 16) & 255, (d >> 16) & 255) << 16;
  }
  switch (setup.alphaOp) {
    case COMBINE_DIFFUSE:
      a = d >> 24;
      break;
    case COMBINE_TEXTURE:
      a = t >> 24;
      break;
    default:
      a = mul255(t >> 24, d >> 24);
  }
  return rgb | a << 24;
}

// Clips a span to the target, then copies or blends it. Other code may pass spans that stick out,
// since the clip rectangle is not compared with the surface's size here.
void Rasterizer::writeSpan(int y, int x, int n, const uint32_t *src) {
  Surface *t = setup.target;
  if (!t || y < 0 || y >= t->getHeight()) return;
  if (x < 0) {
    // x is negative, so this moves src forward: x = -3 with n = 10 skips three source pixels and
    // leaves seven to write from column 0.
    src -= x;
    n += x;
    x = 0;
  }
  if (x + n > t->getWidth()) n = t->getWidth() - x;
  if (n <= 0) return;
  uint8_t *row = t->drawBits() + static_cast<size_t>(y) * t->getPitch();
  bool targetAlpha = t->hasAlpha();
  if (t->getBitsPerPixel() == 32) {
    blendRow32(reinterpret_cast<uint32_t *>(row) + x, src, n, setup.blend, setup.srcBlend, setup.dstBlend, targetAlpha);
    return;
  }
  // Other depths are handled as 16-bit pixels one at a time. The old pixel is unpacked only when
  // blending needs it.
  uint16_t *p = reinterpret_cast<uint16_t *>(row) + x;
  PixelFormat f = t->getFormat();
  for (int i = 0; i < n; ++i) {
    uint32_t out = src[i];
    if (setup.blend) out = blendPixel(out, Surface::unpack(f, p[i]), setup.srcBlend, setup.dstBlend, targetAlpha);
    p[i] = static_cast<uint16_t>(Surface::pack(f, out));
  }
}

// Works as spanBuffer does but on storage of its own, because rows holds a mask and a pixel span
// at the same time.
uint8_t *Rasterizer::maskBuffer(int n) {
  if (static_cast<int>(m_mask.size()) < n) m_mask.resize(static_cast<size_t>(n));
  return m_mask.data();
}

// Fills t and returns whether there is anything to draw. False means a corner that is not finite,
// no area, no row or column inside the clip rectangle, or a depth that is not finite; t is then
// incomplete and must not be drawn.
__attribute__((always_inline)) inline bool Rasterizer::setupTriangle(const ScreenVertex &a, const ScreenVertex &b,
                                                                     const ScreenVertex &c, Triangle &t) {
  if (!finite(a) || !finite(b) || !finite(c)) return false;
  const ScreenVertex *p0 = &a, *p1 = &b, *p2 = &c;
  double dx1 = static_cast<double>(p1->x) - p0->x, dy1 = static_cast<double>(p1->y) - p0->y;
  double dx2 = static_cast<double>(p2->x) - p0->x, dy2 = static_cast<double>(p2->y) - p0->y;
  // Twice the signed area. Corners (0,0), (4,0), (0,4) give 4 x 4 - 0 x 0 = 16, positive for
  // clockwise order with y pointing down.
  double area = dx1 * dy2 - dy1 * dx2;
  if (area == 0 || !std::isfinite(area)) return false;
  // Either winding is drawn. Swapping the last two corners, along with their offsets, makes the
  // area positive, which the edge functions and gradients below rely on; from here p1 and p2 may
  // no longer be b and c.
  if (area < 0) {
    std::swap(p1, p2);
    std::swap(dx1, dx2);
    std::swap(dy1, dy2);
    area = -area;
  }
  t.p0 = p0;
  t.dx1 = dx1;
  t.dy1 = dy1;
  t.dx2 = dx2;
  t.dy2 = dy2;
  t.area = area;
  // The edges run clockwise, p1 to p2 to p0 to p1, so that all three functions are positive inside
  // and the top-left rule sees each edge's true direction.
  t.e[0].set(*p1, *p2);
  t.e[1].set(*p2, *p0);
  t.e[2].set(*p0, *p1);

  const RasterSetup &s = setup;
  double minX = std::min({p0->x, p1->x, p2->x}), maxX = std::max({p0->x, p1->x, p2->x});
  double minY = std::min({p0->y, p1->y, p2->y}), maxY = std::max({p0->y, p1->y, p2->y});
  // Samples sit at whole coordinates, so the first is the ceiling of the minimum and the last the
  // floor of the maximum: x from 1.25 to 4.0 gives columns 2 to 4. The clip rectangle's right and
  // bottom are exclusive, hence the - 1.
  t.y0 = std::max(s.clipTop, ceilInt(minY));
  t.y1 = std::min(s.clipBottom - 1, floorInt(maxY));
  t.xMin = std::max(s.clipLeft, ceilInt(minX));
  t.xMax = std::min(s.clipRight - 1, floorInt(maxX));
  if (t.y0 > t.y1 || t.xMin > t.xMax) return false;
  ++triangles;

  t.textured = s.texels != nullptr;
#ifdef SOFTDEVICE_SSE2
  // When setup3D takes the triangle the rest of this method is skipped, so the fields that rows
  // reads, such as depth, gather and vector3D, must already be set by then.
  if ((s.zbuffer || s.perspective) && setup3D(t, *p1, *p2)) return true;
#endif
  t.linear = false;
  t.u0 = t.v0 = t.dux = t.duy = t.dvx = t.dvy = 0;
  if (t.textured) {
    // Coordinates are scaled to texels first, so the gradients are texels per pixel: a 64-texel
    // texture across 64 pixels gives a dux of 1.
    double w = s.texWidth, h = s.texHeight;
    t.u0 = p0->u * w;
    t.v0 = p0->v * h;
    t.gradient(t.u0, p1->u * w, p2->u * w, t.dux, t.duy);
    t.gradient(t.v0, p1->v * h, p2->v * h, t.dvx, t.dvy);
    // The larger of the two texel steps picks the filter. Drawing at natural size gives 1 and uses
    // magFilter, half size gives 2 and uses minFilter. A 45 degree turn at natural size gives
    // about 1.41 and so also counts as minification.
    double footprint = std::max(std::fabs(t.dux) + std::fabs(t.duy), std::fabs(t.dvx) + std::fabs(t.dvy));
    t.linear = (footprint > kMagLimit ? s.minFilter : s.magFilter) == FILTER_LINEAR;
  }
  // Perspective only where the corners lie at different depths.
  t.perspective = s.perspective && (p0->rhw != p1->rhw || p0->rhw != p2->rhw) && p0->rhw > 0 && p1->rhw > 0 &&
                  p2->rhw > 0 && std::isfinite(p0->rhw) && std::isfinite(p1->rhw) && std::isfinite(p2->rhw);
  t.flat = p0->color == p1->color && p0->color == p2->color;
  // With perspective the channels are interpolated as cq0 and its gradients instead, so cb stays
  // unset.
  if (!t.flat && !t.perspective) {
    for (int i = 0; i < 4; ++i) {
      t.cb[i] = channelOf(p0->color, i);
      t.gradient(t.cb[i], channelOf(p1->color, i), channelOf(p2->color, i), t.cgx[i], t.cgy[i]);
    }
  }
  // An untextured flat triangle has this one result for all its pixels, which spares a shade call
  // for each.
  t.white = shade(0xFFFFFFFFu, p0->color);

  // The other 3D parts. Their gradients multiply by one reciprocal of the area.
  const double inverseArea = 1.0 / area;
  // Solves for the plane through the three corner values. With corners (0,0), (4,0), (0,4) and
  // values 0, 8, 4, gx = (8 x 4 - 4 x 0) / 16 = 2 and gy = (4 x 4 - 8 x 0) / 16 = 1.
  auto gradient3D = [&](double a0, double a1, double a2, double &gx, double &gy) {
    double da1 = a1 - a0, da2 = a2 - a0;
    gx = (da1 * dy2 - da2 * dy1) * inverseArea;
    gy = (da2 * dx1 - da1 * dx2) * inverseArea;
  };
  // Specular that is black at all corners adds nothing, so it is dropped; this also leaves
  // gathering possible.
  t.specular = s.specular && ((p0->specular | p1->specular | p2->specular) & 0x00FFFFFFu) != 0;
  t.flatSpecular = t.specular && ((p0->specular ^ p1->specular) | (p0->specular ^ p2->specular)) == 0;
  t.depth = s.zbuffer != nullptr;
  if (t.depth) {
    // The check at the top covers only position and texture coordinates, so z is tested here,
    // where it is first needed.
    if (!std::isfinite(p0->z) || !std::isfinite(p1->z) || !std::isfinite(p2->z)) return false;
    t.z0 = p0->z;
    gradient3D(t.z0, p1->z, p2->z, t.dzx, t.dzy);
  }
  // Across the screen u is not linear but u x q and q are. Halfway between corners with u = 0, q =
  // 1 and u = 8, q = 0.5, the products average to 2 and q to 0.75, so u is 2.67 rather than 4.
  if (t.perspective) {
    const ScreenVertex *p[3] = {p0, p1, p2};
    double q[3], uq[3], vq[3];
    for (int i = 0; i < 3; ++i) {
      q[i] = p[i]->rhw;
      uq[i] = p[i]->u * static_cast<double>(s.texWidth) * q[i];
      vq[i] = p[i]->v * static_cast<double>(s.texHeight) * q[i];
    }
    t.q0 = q[0];
    gradient3D(q[0], q[1], q[2], t.dqx, t.dqy);
    t.uq0 = uq[0];
    gradient3D(uq[0], uq[1], uq[2], t.duqx, t.duqy);
    t.vq0 = vq[0];
    gradient3D(vq[0], vq[1], vq[2], t.dvqx, t.dvqy);
    if (!t.flat)
      for (int k = 0; k < 4; ++k) {
        t.cq0[k] = channelOf(p0->color, k) * q[0];
        gradient3D(t.cq0[k], channelOf(p1->color, k) * q[1], channelOf(p2->color, k) * q[2], t.cqx[k], t.cqy[k]);
      }
    if (t.specular && !t.flatSpecular)
      for (int k = 0; k < 3; ++k) {
        t.sq0[k] = channelOf(p0->specular, k) * q[0];
        gradient3D(t.sq0[k], channelOf(p1->specular, k) * q[1], channelOf(p2->specular, k) * q[2], t.sqx[k], t.sqy[k]);
      }
  } else if (t.specular && !t.flatSpecular) {
    for (int k = 0; k < 3; ++k) {
      t.sb[k] = channelOf(p0->specular, k);
      t.gradient(t.sb[k], channelOf(p1->specular, k), channelOf(p2->specular, k), t.sgx[k], t.sgy[k]);
    }
  }
  t.vector3D = false;

  // One colour over a texture: texels are gathered, then modulated a row at
  // a time. Without addressing when every sample lies inside the texture
  // (samples lie within the vertices' range).
  t.gather = t.textured && t.flat && !t.linear && s.colorOp != COMBINE_DIFFUSE && s.alphaOp != COMBINE_DIFFUSE &&
             !t.perspective && !t.specular;
  t.inside = false;
  // Modes other than wrap and mirror count as clamping, matching the fallback in addressOf.
  t.clampBoth = s.addressU != ADDRESS_WRAP && s.addressU != ADDRESS_MIRROR && s.addressV != ADDRESS_WRAP &&
                s.addressV != ADDRESS_MIRROR;
  // Multiplying by white or by full alpha changes nothing, so those steps are switched off. With
  // both operations modulating, a colour of 0x80FFFFFF leaves just the alpha step.
  t.colorMod = s.colorOp == COMBINE_MODULATE && (p0->color & 0xFFFFFFu) != 0xFFFFFFu;
  t.alphaMod = s.alphaOp == COMBINE_MODULATE && (p0->color >> 24) != 255;
  if (t.gather) {
    double w = s.texWidth, h = s.texHeight;
    // The 1e-4 margin absorbs rounding in the fixed-point steps. Flooring the step loses less than
    // 2^-32 texel per pixel, under 4e-6 across 16384 pixels, so a row's samples cannot drift out
    // of the texture.
    double uMin = std::min({p0->u * w, p1->u * w, p2->u * w}), uMax = std::max({p0->u * w, p1->u * w, p2->u * w});
    double vMin = std::min({p0->v * h, p1->v * h, p2->v * h}), vMax = std::max({p0->v * h, p1->v * h, p2->v * h});
    t.inside = uMin >= 1e-4 && vMin >= 1e-4 && uMax + 1e-4 < w && vMax + 1e-4 < h;
  }
  return true;
}

// Starts from the triangle's column range and lets each edge narrow it. The outputs are written
// only on success. It needs no state from earlier rows, so rows may be asked for in any order,
// unlike with EdgeWalker.
__attribute__((always_inline)) inline bool Rasterizer::rowSpan(const Triangle &t, int y, int *pxl, int *pxr) {
  int xl = t.xMin, xr = t.xMax;
  for (const Edge &ed : t.e) {
    // With dy = 0 the edge function does not depend on x, so one column answers for the whole row.
    if (ed.dy == 0) {
      if (!ed.inside(xl, y)) return false;
      continue;
    }
    // The edge's own direction decides whether it bounds the row on the left.
    double wy = ed.sign * ed.dy;
    // The guess only starts the search; the edge function decides.
    double x0 = ed.ax + (y - ed.ay) * ed.slope;
    // A clockwise walk goes up along the left side, so wy < 0 marks a left edge and wy > 0 a right
    // one.
    if (wy < 0) {
      // The clamp allows xr + 1, which stands for no covered pixel. The search first steps left
      // while pixels are still covered, then right until one is, so an inexact guess costs steps
      // but never a wrong result.
      int left = std::clamp(ceilInt(x0), xl, xr + 1);
      while (left > xl && ed.inside(left - 1, y)) --left;
      while (left <= xr && !ed.inside(left, y)) ++left;
      xl = left;
    } else {
      // The mirror image of the left case: xl - 1 stands for an empty row, and the search goes
      // right first.
      int f = std::clamp(floorInt(x0), xl - 1, xr);
      while (f < xr && ed.inside(f + 1, y)) ++f;
      while (f >= xl && !ed.inside(f, y)) --f;
      xr = f;
    }
    if (xl > xr) return false;
  }
  *pxl = xl;
  *pxr = xr;
  return true;
}

// Fetches n point-sampled texels for a row, using the cheapest addressing that is still correct.
// Requires t.gather, with t.inside and t.clampBoth from setupTriangle.
__attribute__((always_inline)) inline void Rasterizer::gatherTexels(const Triangle &t, int y, int xl, int n,
                                                                    uint32_t *buf) const {
  const RasterSetup &s = setup;
  double ox = xl - static_cast<double>(t.p0->x), oy = y - static_cast<double>(t.p0->y);
  // The start is computed anew from p0 for every row, so the rounding of the fixed-point steps
  // never carries over to the next row.
  int64_t u = toFixed(t.u0 + ox * t.dux + oy * t.duy), v = toFixed(t.v0 + ox * t.dvx + oy * t.dvy);
  int64_t du = toFixed(t.dux), dv = toFixed(t.dvx);
  const uint32_t *tex = s.texels;
  size_t pitch = static_cast<size_t>(s.texPitch);
  // No bounds test is needed here, because setupTriangle found the whole triangle's texel range
  // inside the texture.
  if (t.inside) {
    for (int i = 0; i < n; ++i) {
      buf[i] = tex[static_cast<size_t>(v >> 32) * pitch + static_cast<size_t>(u >> 32)];
      u += du;
      v += dv;
    }
  } else if (t.clampBoth) {
    int wMax = s.texWidth - 1, hMax = s.texHeight - 1;
    // The samples of a row lie on a line: when its first and last lie inside
    // the texture, so do all, and none needs clamping (the usual case for a
    // turned sprite, whose corners sit on the texture's border).
    const int64_t kFar = int64_t{1} << 40;
    // These limits keep the end position from overflowing: a step below 2^40 times fewer than 2^20
    // pixels stays below 2^60, and toFixed keeps the start below 2^62. A row beyond them takes the
    // clamping loop.
    if (n < (1 << 20) && du > -kFar && du < kFar && dv > -kFar && dv < kFar) {
      int64_t uEnd = u + du * (n - 1), vEnd = v + dv * (n - 1);
      auto in = [](int64_t f, int max) { return f >= 0 && (f >> 32) <= max; };
      if (in(u, wMax) && in(uEnd, wMax) && in(v, hMax) && in(vEnd, hMax)) {
        for (int i = 0; i < n; ++i) {
          buf[i] = tex[static_cast<size_t>(v >> 32) * pitch + static_cast<size_t>(u >> 32)];
          u += du;
          v += dv;
        }
        return;
      }
    }
    for (int i = 0; i < n; ++i) {
      int x = std::clamp(static_cast<int>(u >> 32), 0, wMax), yy = std::clamp(static_cast<int>(v >> 32), 0, hMax);
      buf[i] = tex[static_cast<size_t>(yy) * pitch + static_cast<size_t>(x)];
      u += du;
      v += dv;
    }
  } else {
    // Wrap or mirror on either axis needs full addressing for each texel.
    for (int i = 0; i < n; ++i) {
      buf[i] = sample(u, v, false);
      u += du;
      v += dv;
    }
  }
}

// Modulation runs in place, with the same buffer as source and target.
__attribute__((always_inline)) inline void Rasterizer::gatherRow(const Triangle &t, int y, int xl, int n,
                                                                 uint32_t *buf) const {
  gatherTexels(t, y, xl, n, buf);
  if (t.colorMod || t.alphaMod) modulateRow(buf, buf, n, t.p0->color, t.colorMod, t.alphaMod);
}

// The general row without perspective: any filter, any combine operation, flat or varying colour.
// Specular is left to addSpecularRow, which must come afterwards.
inline void Rasterizer::shadeRow(const Triangle &t, int y, int xl, int n, uint32_t *buf) const {
  const ScreenVertex *p0 = t.p0;
  double ox = xl - static_cast<double>(p0->x), oy = y - static_cast<double>(p0->y);
  int64_t u = 0, v = 0, du = 0, dv = 0;
  if (t.textured) {
    u = toFixed(t.u0 + ox * t.dux + oy * t.duy);
    v = toFixed(t.v0 + ox * t.dvx + oy * t.dvy);
    du = toFixed(t.dux);
    dv = toFixed(t.dvx);
  }
  double cc[4] = {0, 0, 0, 0};
  if (!t.flat)
    for (int i = 0; i < 4; ++i) cc[i] = t.cb[i] + ox * t.cgx[i] + oy * t.cgy[i];
  for (int i = 0; i < n; ++i) {
    uint32_t d = p0->color;
    if (!t.flat) {
      d = 0;
      for (int k = 0; k < 4; ++k) {
        d |= toByte(cc[k]) << (k * 8);
        cc[k] += t.cgx[k];
      }
    }
    if (t.textured) {
      buf[i] = shade(sample(u, v, t.linear), d);
      u += du;
      v += dv;
    } else {
      // Without a texture the texel counts as white, so modulation returns the vertex colour
      // unchanged.
      buf[i] = t.flat ? t.white : shade(0xFFFFFFFFu, d);
    }
  }
}

// Adds specular after the texture has been combined, so a dark texel does not dim it. Uses the
// gradients that setupTriangle fills only for triangles without perspective.
void Rasterizer::addSpecularRow(const Triangle &t, int y, int xl, int n, uint32_t *buf) const {
  if (t.flatSpecular) {
    for (int i = 0; i < n; ++i) buf[i] = addSpecular(buf[i], t.p0->specular);
    return;
  }
  double ox = xl - static_cast<double>(t.p0->x), oy = y - static_cast<double>(t.p0->y);
  double sc[3];
  for (int k = 0; k < 3; ++k) sc[k] = t.sb[k] + ox * t.sgx[k] + oy * t.sgy[k];
  for (int i = 0; i < n; ++i) {
    uint32_t spec = 0;
    for (int k = 0; k < 3; ++k) {
      spec |= toByte(sc[k]) << (k * 8);
      sc[k] += t.sgx[k];
    }
    buf[i] = addSpecular(buf[i], spec);
  }
}

// Steps the products with q linearly and divides them back at each pixel. Specular is handled here
// too, since it needs the same division.
void Rasterizer::shadeRowPerspective(const Triangle &t, int y, int xl, int n, uint32_t *buf) const {
  const ScreenVertex *p0 = t.p0;
  double ox = xl - static_cast<double>(p0->x), oy = y - static_cast<double>(p0->y);
  double q = t.q0 + ox * t.dqx + oy * t.dqy;
  double uq = t.uq0 + ox * t.duqx + oy * t.duqy, vq = t.vq0 + ox * t.dvqx + oy * t.dvqy;
  double cq[4] = {0, 0, 0, 0}, sq[3] = {0, 0, 0};
  if (!t.flat)
    for (int k = 0; k < 4; ++k) cq[k] = t.cq0[k] + ox * t.cqx[k] + oy * t.cqy[k];
  bool smoothSpecular = t.specular && !t.flatSpecular;
  if (smoothSpecular)
    for (int k = 0; k < 3; ++k) sq[k] = t.sq0[k] + ox * t.sqx[k] + oy * t.sqy[k];
  // Should q reach 0, w is 0 instead of infinite: the sample is taken at texel position 0 and
  // interpolated channels become 0.
  for (int i = 0; i < n; ++i) {
    // Inside the triangle q is a mix of the corners' positive values;
    // rounding at an edge may still take it to 0.
    double w = q > 0 ? 1.0 / q : 0.0;
    uint32_t d = p0->color;
    if (!t.flat) {
      d = 0;
      for (int k = 0; k < 4; ++k) d |= toByte(cq[k] * w) << (k * 8);
    }
    uint32_t px;
    if (t.textured)
      px = shade(sample(toFixed(uq * w), toFixed(vq * w), t.linear), d);
    else
      px = t.flat ? t.white : shade(0xFFFFFFFFu, d);
    if (t.specular) {
      uint32_t spec = p0->specular;
      if (smoothSpecular) {
        spec = 0;
        for (int k = 0; k < 3; ++k) spec |= toByte(sq[k] * w) << (k * 8);
      }
      px = addSpecular(px, spec);
    }
    buf[i] = px;
    q += t.dqx;
    uq += t.duqx;
    vq += t.dvqx;
    if (!t.flat)
      for (int k = 0; k < 4; ++k) cq[k] += t.cqx[k];
    if (smoothSpecular)
      for (int k = 0; k < 3; ++k) sq[k] += t.sqx[k];
  }
}

// Writes each run of passing pixels with its own writeSpan call. A mask of 1 1 0 1 writes two
// pixels at xl and one at xl + 3; an all-zero mask writes none.
void Rasterizer::writeMasked(int y, int xl, int n, const uint32_t *src, const uint8_t *pass) {
  int i = 0;
  while (i < n) {
    while (i < n && !pass[i]) ++i;
    int start = i;
    while (i < n && pass[i]) ++i;
    if (i > start) writeSpan(y, xl + start, i - start, src + start);
  }
}

// With setupOnly set, the work stops after setup and no pixel is touched.
void Rasterizer::triangle(const ScreenVertex &a, const ScreenVertex &b, const ScreenVertex &c) {
  Triangle t;
  if (!setupTriangle(a, b, c, t) || setupOnly) return;
  rows(t, a, b, c);
}

// Draws a triangle that setupTriangle accepted. The corners are passed again because the walker's
// range check and the small-triangle path read them.
void Rasterizer::rows(const Triangle &t, const ScreenVertex &a, const ScreenVertex &b, const ScreenVertex &c) {
  const bool target32 = setup.target && setup.target->getBitsPerPixel() == 32;
#ifdef SOFTDEVICE_SSE2
  // Small opaque 3D triangles: coverage tested four pixels at a time over their box.
  if (t.vector3D && !setup.blend && target32 && drawSmall3D(t, a, b, c)) return;
#endif
  // The walker advances one row per call, so it must be asked for every row from y0 on; the loop
  // does so even when a row turns out empty.
  std::optional<EdgeWalker> walker;
  if (t.vector3D && EdgeWalker::fits(a, b, c)) walker.emplace(t.e, t.y0, t.xMin, t.xMax);
  for (int y = t.y0; y <= t.y1; ++y) {
    int xl, xr;
    if (walker ? !walker->row(y, &xl, &xr) : !rowSpan(t, y, &xl, &xr)) continue;
    int n = xr - xl + 1;
#ifdef SOFTDEVICE_SSE2
    // Opaque 3D rows into a 32-bit target: depth, shading and writing in one pass.
    if (t.vector3D && !setup.blend && target32) {
      drawRow3D(t, y, xl, n);
      continue;
    }
#endif
    // Without a depth buffer passing stays n, so the null mask is never read.
    uint8_t *pass = nullptr;
    int passing = n;
    // Depth comes before shading, so a row that is hidden entirely costs no texel fetches.
    if (t.depth) {
      pass = maskBuffer(n);
      passing = depthRow(t, y, xl, n, pass);
      if (passing == 0) continue;
    }
    uint32_t *buf = spanBuffer(n);
    // setupTriangle clears gather for perspective and specular triangles, so testing it first does
    // not bypass their shaders.
    if (t.gather) {
      gatherRow(t, y, xl, n, buf);
#ifdef SOFTDEVICE_SSE2
    } else if (t.vector3D) {
      shadeRow3D(t, y, xl, n, buf);
#endif
    } else if (t.perspective) {
      shadeRowPerspective(t, y, xl, n, buf);
    } else {
      shadeRow(t, y, xl, n, buf);
      if (t.specular) addSpecularRow(t, y, xl, n, buf);
    }
    if (passing == n)
      writeSpan(y, xl, n, buf);
    else
      writeMasked(y, xl, n, buf, pass);
  }
}

// Tests only what the setup can tell for all triangles. Colour that varies between corners or
// perspective can still rule gathering out, and pair checks that for each triangle.
bool Rasterizer::pairsGather() const {
  const RasterSetup &s = setup;
  return s.texels && s.magFilter == FILTER_POINT && s.minFilter == FILTER_POINT && s.colorOp != COMBINE_DIFFUSE &&
         s.alphaOp != COMBINE_DIFFUSE && !s.zbuffer && !s.specular;
}

// Draws two triangles row by row, with the same pixels as drawing the first and then the second.
// Within a row the first is drawn first, so the order also holds where they overlap.
void Rasterizer::pair(const ScreenVertex &a0, const ScreenVertex &a1, const ScreenVertex &a2, const ScreenVertex &b0,
                      const ScreenVertex &b1, const ScreenVertex &b2) {
  Triangle ta, tb;
  bool hasA = setupTriangle(a0, a1, a2, ta), hasB = setupTriangle(b0, b1, b2, tb);
  if (setupOnly) return;
  // If either one is rejected or cannot gather, whatever is left is drawn separately, first
  // triangle first.
  if (!hasA || !hasB || !ta.gather || !tb.gather) {
    if (hasA) rows(ta, a0, a1, a2);
    if (hasB) rows(tb, b0, b1, b2);
    return;
  }
  ++pairs;
  // Edge walks where the corners allow them: the same spans as rowSpan.
  std::optional<EdgeWalker> wa, wb;
  if (EdgeWalker::fits(a0, a1, a2)) wa.emplace(ta.e, ta.y0, ta.xMin, ta.xMax);
  if (EdgeWalker::fits(b0, b1, b2)) wb.emplace(tb.e, tb.y0, tb.xMin, tb.xMax);
  const RasterSetup &s = setup;
  Surface *target = s.target;
  // Texels blended straight into a 32-bit target, spans inside it.
  const bool direct = target && target->getBitsPerPixel() == 32;
  const bool targetAlpha = target && target->hasAlpha();
  // A joined row is modulated with a single colour, so both triangles must have the same one.
  const bool sameColor = ta.p0->color == tb.p0->color;
  // Texel steps along a row, as gatherTexels takes them.
  const int64_t duA = toFixed(ta.dux), dvA = toFixed(ta.dvx), duB = toFixed(tb.dux), dvB = toFixed(tb.dvx);
  // The direct path bypasses the clipping in writeSpan, so a span has to lie fully inside the
  // target to use it.
  auto inTarget = [&](int y, int xl, int xr) {
    return y >= 0 && y < target->getHeight() && xl >= 0 && xr < target->getWidth();
  };
  auto draw = [&](const Triangle &t, int y, int xl, const TexelLine *lines, int count) {
    // The pitch counts bytes and xl pixels, so the row offset is applied before the cast and the
    // column after it.
    uint32_t *row = reinterpret_cast<uint32_t *>(target->drawBits() + static_cast<size_t>(y) * target->getPitch()) + xl;
    blendTexelLines(row, s.texels, static_cast<size_t>(s.texPitch), lines, count, t.p0->color, t.colorMod, t.alphaMod,
                    s.blend, s.srcBlend, s.dstBlend, targetAlpha);
  };
  // Blends straight from the texture when target and texels allow it, otherwise goes through the
  // row buffer and writeSpan.
  auto span = [&](const Triangle &t, int64_t du, int64_t dv, int y, int xl, int xr) {
    int n = xr - xl + 1;
    TexelLine line;
    if (direct && inTarget(y, xl, xr) && texelLine(t, du, dv, y, xl, n, &line)) {
      draw(t, y, xl, &line, 1);
      return;
    }
    uint32_t *buf = spanBuffer(n);
    gatherRow(t, y, xl, n, buf);
    writeSpan(y, xl, n, buf);
  };
  int yEnd = std::max(ta.y1, tb.y1);
  for (int y = std::min(ta.y0, tb.y0); y <= yEnd; ++y) {
    // Starts both spans empty. The row range is tested before each walker is called, so each
    // walker gets its first call at its own y0.
    int al = 0, ar = -1, bl = 0, br = -1;
    bool inA = y >= ta.y0 && y <= ta.y1 && (wa ? wa->row(y, &al, &ar) : rowSpan(ta, y, &al, &ar));
    bool inB = y >= tb.y0 && y <= tb.y1 && (wb ? wb->row(y, &bl, &br) : rowSpan(tb, y, &bl, &br));
    // The two halves of a row meet: one pass over both.
    if (inA && inB && direct && sameColor && (ar + 1 == bl || br + 1 == al)) {
      // If one span is 10..14 and the other 15..20, lines of 5 and 6 pixels are written in one
      // call from column 10.
      bool aLeft = ar + 1 == bl;
      const Triangle &left = aLeft ? ta : tb, &right = aLeft ? tb : ta;
      int ll = aLeft ? al : bl, lr = aLeft ? ar : br, rl = aLeft ? bl : al, rr = aLeft ? br : ar;
      TexelLine lines[2];
      if (inTarget(y, ll, rr) && texelLine(left, aLeft ? duA : duB, aLeft ? dvA : dvB, y, ll, lr - ll + 1, &lines[0]) &&
          texelLine(right, aLeft ? duB : duA, aLeft ? dvB : dvA, y, rl, rr - rl + 1, &lines[1])) {
        // Passing ta is right even when it is the right half: the colour is equal, and the
        // modulation flags follow from the colour and the shared setup.
        draw(ta, y, ll, lines, 2);
        continue;
      }
    }
    if (inA) span(ta, duA, dvA, y, al, ar);
    if (inB) span(tb, duB, dvB, y, bl, br);
  }
}

// Describes a row's texels as a fixed-point line if all of them lie inside the texture. On false,
// line is left untouched and the caller must use a path with addressing. n must be at least 1.
__attribute__((always_inline)) inline bool Rasterizer::texelLine(const Triangle &t, int64_t du, int64_t dv, int y,
                                                                 int xl, int n, TexelLine *line) const {
  const RasterSetup &s = setup;
  // The samples of a row lie on a line: when its first and last lie inside
  // the texture, so do all, and every addressing mode leaves them as they are.
  const int64_t kFar = int64_t{1} << 40;
  if (!(n < (1 << 20) && du > -kFar && du < kFar && dv > -kFar && dv < kFar)) return false;
  double ox = xl - static_cast<double>(t.p0->x), oy = y - static_cast<double>(t.p0->y);
  int64_t u = toFixed(t.u0 + ox * t.dux + oy * t.duy), v = toFixed(t.v0 + ox * t.dvx + oy * t.dvy);
  // The last sample is n - 1 steps from the first, not n; one step more would reject rows that end
  // at the texture's border.
  int64_t uEnd = u + du * (n - 1), vEnd = v + dv * (n - 1);
  auto in = [](int64_t f, int size) { return f >= 0 && (f >> 32) < size; };
  if (!(in(u, s.texWidth) && in(uEnd, s.texWidth) && in(v, s.texHeight) && in(vEnd, s.texHeight))) return false;
  *line = TexelLine{u, v, du, dv, n};
  return true;
}

}  // namespace kengine::softdevice
