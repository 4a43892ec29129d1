#include "platform/softdevice/Rasterizer.h"

#include <algorithm>
#include <cmath>

#include "platform/softdevice/PixelOps.h"
#include "platform/softdevice/Surface.h"

namespace kengine::softdevice {

namespace {

// Sample points closer than this (in texels) to a texel boundary keep a
// rectangle off the fast path.
const double kMargin = 1e-3;
// Texel-per-pixel footprints up to this count as magnification.
const double kMagLimit = 1.0 + 1e-3;

inline int addressOf(int i, int n, uint32_t mode) {
  if (mode == ADDRESS_WRAP) {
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

// Integer floor of a double, saturated so that the conversion is defined.
inline int floorInt(double v) {
  if (!(v > -1e9)) return -1000000000;
  if (v > 1e9) return 1000000000;
  int i = static_cast<int>(v);  // toward zero
  return i > v ? i - 1 : i;
}
inline int ceilInt(double v) {
  if (!(v > -1e9)) return -1000000000;
  if (v > 1e9) return 1000000000;
  int i = static_cast<int>(v);
  return i < v ? i + 1 : i;
}

inline bool finite(const ScreenVertex &v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.u) && std::isfinite(v.v);
}

// An edge's function, evaluated from a canonical end so that the two
// triangles sharing an edge get exactly opposite values.
struct Edge {
  double ax, ay, dx, dy, sign;
  bool topLeft;
  void set(const ScreenVertex &a, const ScreenVertex &b) {
    // Direction as the triangle walks it (clockwise on screen).
    double wx = static_cast<double>(b.x) - a.x, wy = static_cast<double>(b.y) - a.y;
    topLeft = (wy == 0 && wx > 0) || wy < 0;
    bool aFirst = a.y < b.y || (a.y == b.y && a.x < b.x);
    const ScreenVertex &r = aFirst ? a : b;
    const ScreenVertex &o = aFirst ? b : a;
    ax = r.x;
    ay = r.y;
    dx = static_cast<double>(o.x) - r.x;
    dy = static_cast<double>(o.y) - r.y;
    sign = aFirst ? 1.0 : -1.0;
  }
  double value(double x, double y) const { return sign * (dx * (y - ay) - dy * (x - ax)); }
  bool inside(double x, double y) const {
    double e = value(x, y);
    return e > 0 || (e == 0 && topLeft);
  }
};

}  // namespace

uint32_t *Rasterizer::spanBuffer(int n) {
  if (static_cast<int>(m_span.size()) < n) m_span.resize(static_cast<size_t>(n));
  return m_span.data();
}

// Texel coordinates in 32.32 fixed point: whole texels in the high word.
// Far-off values saturate at a billion texels.
inline int64_t toFixed(double v) {
  if (!(v > -1e9)) v = -1e9;
  if (v > 1e9) v = 1e9;
  return static_cast<int64_t>(std::floor(v * 4294967296.0));
}

uint32_t Rasterizer::sample(int64_t uF, int64_t vF, bool linear) const {
  const RasterSetup &s = setup;
  if (!linear) {
    int x = addressOf(static_cast<int>(uF >> 32), s.texWidth, s.addressU);
    int y = addressOf(static_cast<int>(vF >> 32), s.texHeight, s.addressV);
    return s.texels[static_cast<size_t>(y) * s.texPitch + x];
  }
  // The two texels around u - 0.5, weighted to the nearest 1/256.
  int64_t fu = uF - (int64_t{1} << 31), fv = vF - (int64_t{1} << 31);
  int x0 = static_cast<int>(fu >> 32), y0 = static_cast<int>(fv >> 32);
  uint32_t wx = static_cast<uint32_t>(((fu & 0xFFFFFFFF) + (1u << 23)) >> 24);
  uint32_t wy = static_cast<uint32_t>(((fv & 0xFFFFFFFF) + (1u << 23)) >> 24);
  if (wx == 256) {
    ++x0;
    wx = 0;
  }
  if (wy == 256) {
    ++y0;
    wy = 0;
  }
  int xa = addressOf(x0, s.texWidth, s.addressU), xb = addressOf(x0 + 1, s.texWidth, s.addressU);
  int ya = addressOf(y0, s.texHeight, s.addressV), yb = addressOf(y0 + 1, s.texHeight, s.addressV);
  const uint32_t *ra = s.texels + static_cast<size_t>(ya) * s.texPitch;
  const uint32_t *rb = s.texels + static_cast<size_t>(yb) * s.texPitch;
  uint32_t t00 = ra[xa], t10 = ra[xb], t01 = rb[xa], t11 = rb[xb];
  uint32_t out = 0;
  for (int i = 0; i < 32; i += 8) {
    uint32_t top = ((t00 >> i) & 255) * (256 - wx) + ((t10 >> i) & 255) * wx;
    uint32_t bottom = ((t01 >> i) & 255) * (256 - wx) + ((t11 >> i) & 255) * wx;
    uint32_t v = (top * (256 - wy) + bottom * wy + 32768) >> 16;
    out |= v << i;
  }
  return out;
}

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

void Rasterizer::writeSpan(int y, int x, int n, const uint32_t *src) {
  Surface *t = setup.target;
  if (!t || y < 0 || y >= t->getHeight()) return;
  if (x < 0) {
    src -= x;
    n += x;
    x = 0;
  }
  if (x + n > t->getWidth()) n = t->getWidth() - x;
  if (n <= 0) return;
  uint8_t *row = t->bits() + static_cast<size_t>(y) * t->getPitch();
  bool targetAlpha = t->hasAlpha();
  if (t->getBitsPerPixel() == 32) {
    blendRow32(reinterpret_cast<uint32_t *>(row) + x, src, n, setup.blend, setup.srcBlend, setup.dstBlend, targetAlpha);
    return;
  }
  uint16_t *p = reinterpret_cast<uint16_t *>(row) + x;
  PixelFormat f = t->getFormat();
  for (int i = 0; i < n; ++i) {
    uint32_t out = src[i];
    if (setup.blend) out = blendPixel(out, Surface::unpack(f, p[i]), setup.srcBlend, setup.dstBlend, targetAlpha);
    p[i] = static_cast<uint16_t>(Surface::pack(f, out));
  }
}

void Rasterizer::triangle(const ScreenVertex &a, const ScreenVertex &b, const ScreenVertex &c) {
  if (!finite(a) || !finite(b) || !finite(c)) return;
  const ScreenVertex *p0 = &a, *p1 = &b, *p2 = &c;
  double dx1 = static_cast<double>(p1->x) - p0->x, dy1 = static_cast<double>(p1->y) - p0->y;
  double dx2 = static_cast<double>(p2->x) - p0->x, dy2 = static_cast<double>(p2->y) - p0->y;
  double area = dx1 * dy2 - dy1 * dx2;
  if (area == 0 || !std::isfinite(area)) return;
  if (area < 0) {
    std::swap(p1, p2);
    std::swap(dx1, dx2);
    std::swap(dy1, dy2);
    area = -area;
  }
  ++triangles;
  Edge e[3];
  e[0].set(*p1, *p2);
  e[1].set(*p2, *p0);
  e[2].set(*p0, *p1);

  const RasterSetup &s = setup;
  double minX = std::min({p0->x, p1->x, p2->x}), maxX = std::max({p0->x, p1->x, p2->x});
  double minY = std::min({p0->y, p1->y, p2->y}), maxY = std::max({p0->y, p1->y, p2->y});
  int y0 = std::max(s.clipTop, ceilInt(minY)), y1 = std::min(s.clipBottom - 1, floorInt(maxY));
  int xMin = std::max(s.clipLeft, ceilInt(minX)), xMax = std::min(s.clipRight - 1, floorInt(maxX));
  if (y0 > y1 || xMin > xMax) return;

  auto gradient = [&](double a0, double a1, double a2, double &gx, double &gy) {
    double da1 = a1 - a0, da2 = a2 - a0;
    gx = (da1 * dy2 - da2 * dy1) / area;
    gy = (da2 * dx1 - da1 * dx2) / area;
  };
  bool textured = s.texels != nullptr;
  double u0 = 0, v0 = 0, dux = 0, duy = 0, dvx = 0, dvy = 0;
  bool linear = false;
  if (textured) {
    double w = s.texWidth, h = s.texHeight;
    u0 = p0->u * w;
    v0 = p0->v * h;
    gradient(u0, p1->u * w, p2->u * w, dux, duy);
    gradient(v0, p1->v * h, p2->v * h, dvx, dvy);
    double footprint = std::max(std::fabs(dux) + std::fabs(duy), std::fabs(dvx) + std::fabs(dvy));
    linear = (footprint > kMagLimit ? s.minFilter : s.magFilter) == FILTER_LINEAR;
  }
  bool flat = p0->color == p1->color && p0->color == p2->color;
  double cb[4], cgx[4], cgy[4];
  if (!flat) {
    for (int i = 0; i < 4; ++i) {
      cb[i] = (p0->color >> (i * 8)) & 255;
      gradient(cb[i], (p1->color >> (i * 8)) & 255, (p2->color >> (i * 8)) & 255, cgx[i], cgy[i]);
    }
  }
  uint32_t white = shade(0xFFFFFFFFu, p0->color);
  // One colour over a texture: texels are gathered, then modulated a row at
  // a time. Without addressing when every sample lies inside the texture
  // (samples lie within the vertices' range).
  bool gather = textured && flat && !linear && s.colorOp != COMBINE_DIFFUSE && s.alphaOp != COMBINE_DIFFUSE;
  bool inside = false;
  bool clampBoth = s.addressU != ADDRESS_WRAP && s.addressU != ADDRESS_MIRROR && s.addressV != ADDRESS_WRAP &&
                   s.addressV != ADDRESS_MIRROR;
  bool colorMod = s.colorOp == COMBINE_MODULATE && (p0->color & 0xFFFFFFu) != 0xFFFFFFu;
  bool alphaMod = s.alphaOp == COMBINE_MODULATE && (p0->color >> 24) != 255;
  if (gather) {
    double w = s.texWidth, h = s.texHeight;
    double uMin = std::min({p0->u * w, p1->u * w, p2->u * w}), uMax = std::max({p0->u * w, p1->u * w, p2->u * w});
    double vMin = std::min({p0->v * h, p1->v * h, p2->v * h}), vMax = std::max({p0->v * h, p1->v * h, p2->v * h});
    inside = uMin >= 1e-4 && vMin >= 1e-4 && uMax + 1e-4 < w && vMax + 1e-4 < h;
  }

  for (int y = y0; y <= y1; ++y) {
    int xl = xMin, xr = xMax;
    bool empty = false;
    for (const Edge &ed : e) {
      if (ed.dy == 0) {
        if (!ed.inside(xl, y)) empty = true;
        continue;
      }
      // The edge's own direction decides whether it bounds the row on the left.
      double wy = ed.sign * ed.dy;
      double x0 = ed.ax + ed.dx * (y - ed.ay) / ed.dy;
      if (wy < 0) {
        int left = std::clamp(ceilInt(x0), xl, xr + 1);
        while (left > xl && ed.inside(left - 1, y)) --left;
        while (left <= xr && !ed.inside(left, y)) ++left;
        xl = left;
      } else {
        int f = std::clamp(floorInt(x0), xl - 1, xr);
        while (f < xr && ed.inside(f + 1, y)) ++f;
        while (f >= xl && !ed.inside(f, y)) --f;
        xr = f;
      }
      if (xl > xr) empty = true;
      if (empty) break;
    }
    if (empty || xl > xr) continue;
    int n = xr - xl + 1;
    uint32_t *buf = spanBuffer(n);
    double ox = xl - static_cast<double>(p0->x), oy = y - static_cast<double>(p0->y);
    int64_t u = 0, v = 0, du = 0, dv = 0;
    if (textured) {
      u = toFixed(u0 + ox * dux + oy * duy);
      v = toFixed(v0 + ox * dvx + oy * dvy);
      du = toFixed(dux);
      dv = toFixed(dvx);
    }
    if (gather) {
      if (inside) {
        const uint32_t *tex = s.texels;
        size_t pitch = static_cast<size_t>(s.texPitch);
        for (int i = 0; i < n; ++i) {
          buf[i] = tex[static_cast<size_t>(v >> 32) * pitch + static_cast<size_t>(u >> 32)];
          u += du;
          v += dv;
        }
      } else if (clampBoth) {
        const uint32_t *tex = s.texels;
        size_t pitch = static_cast<size_t>(s.texPitch);
        int wMax = s.texWidth - 1, hMax = s.texHeight - 1;
        for (int i = 0; i < n; ++i) {
          int x = std::clamp(static_cast<int>(u >> 32), 0, wMax), yy = std::clamp(static_cast<int>(v >> 32), 0, hMax);
          buf[i] = tex[static_cast<size_t>(yy) * pitch + static_cast<size_t>(x)];
          u += du;
          v += dv;
        }
      } else {
        for (int i = 0; i < n; ++i) {
          buf[i] = sample(u, v, false);
          u += du;
          v += dv;
        }
      }
      if (colorMod || alphaMod) modulateRow(buf, buf, n, p0->color, colorMod, alphaMod);
      writeSpan(y, xl, n, buf);
      continue;
    }
    double cc[4];
    if (!flat)
      for (int i = 0; i < 4; ++i) cc[i] = cb[i] + ox * cgx[i] + oy * cgy[i];
    for (int i = 0; i < n; ++i) {
      uint32_t d = p0->color;
      if (!flat) {
        d = 0;
        for (int k = 0; k < 4; ++k) {
          // Clamped before the conversion: gradients of slivers can be huge.
          double ch = cc[k] + 0.5;
          ch = ch > 0 ? (ch < 255 ? std::floor(ch) : 255.0) : 0.0;  // NaN gives 0
          d |= static_cast<uint32_t>(ch) << (k * 8);
          cc[k] += cgx[k];
        }
      }
      if (textured) {
        buf[i] = shade(sample(u, v, linear), d);
        u += du;
        v += dv;
      } else {
        buf[i] = flat ? white : shade(0xFFFFFFFFu, d);
      }
    }
    writeSpan(y, xl, n, buf);
  }
}

bool Rasterizer::rectangle(const ScreenVertex &d0, const ScreenVertex &d1, const ScreenVertex &c0,
                           const ScreenVertex &c1) {
  if (!finite(d0) || !finite(d1) || !finite(c0) || !finite(c1)) return false;
  float xa = d0.x, ya = d0.y, xb = d1.x, yb = d1.y;
  if (xa == xb || ya == yb) return false;
  // The other corners are (xa, yb) and (xb, ya), in either order.
  const ScreenVertex *ca = &c0, *cb = &c1;  // ca at (xa, yb), cb at (xb, ya)
  if (!(ca->x == xa && ca->y == yb)) std::swap(ca, cb);
  if (!(ca->x == xa && ca->y == yb && cb->x == xb && cb->y == ya)) return false;
  uint32_t color = d0.color;
  if (d1.color != color || c0.color != color || c1.color != color) return false;
  // u follows x only, v follows y only.
  if (ca->u != d0.u || cb->u != d1.u || cb->v != d0.v || ca->v != d1.v) return false;

  const RasterSetup &s = setup;
  bool leftIsA = xa < xb, topIsA = ya < yb;
  double X0 = leftIsA ? xa : xb, X1 = leftIsA ? xb : xa;
  double Y0 = topIsA ? ya : yb, Y1 = topIsA ? yb : ya;
  int cx0 = std::max(s.clipLeft, ceilInt(X0)), cx1 = std::min(s.clipRight, ceilInt(X1));
  int cy0 = std::max(s.clipTop, ceilInt(Y0)), cy1 = std::min(s.clipBottom, ceilInt(Y1));

  bool textured = s.texels != nullptr;
  int ix0 = 0, iy0 = 0, stepX = 1, stepY = 1;
  if (textured && cx0 < cx1 && cy0 < cy1) {
    double w = s.texWidth, h = s.texHeight;
    double uL = (leftIsA ? d0.u : d1.u) * w, uR = (leftIsA ? d1.u : d0.u) * w;
    double vT = (topIsA ? d0.v : d1.v) * h, vB = (topIsA ? d1.v : d0.v) * h;
    double su = (uR - uL) / (X1 - X0), sv = (vB - vT) / (Y1 - Y0);
    stepX = su > 0 ? 1 : -1;
    stepY = sv > 0 ? 1 : -1;
    if (std::fabs(su - stepX) * (X1 - X0 + 1) > kMargin * 0.1) return false;
    if (std::fabs(sv - stepY) * (Y1 - Y0 + 1) > kMargin * 0.1) return false;
    // Filtering as the general path would choose it for this footprint.
    bool linear = s.magFilter == FILTER_LINEAR;
    auto axis = [&](double first, double last, double slope, int count, int step, int size, int &index) {
      // Away from texel boundaries rounding cannot change a texel choice;
      // with a slope of exactly one texel per pixel every sample point is
      // exact, boundaries included.
      double ff = first - std::floor(first), fl = last - std::floor(last);
      if (linear) {
        if (std::fabs(ff - 0.5) >= kMargin || std::fabs(fl - 0.5) >= kMargin) return false;
      } else if (slope != step) {
        if (ff < kMargin || ff > 1 - kMargin || fl < kMargin || fl > 1 - kMargin) return false;
      }
      int a = floorInt(first), b = floorInt(last);
      if (static_cast<long long>(b) - a != static_cast<long long>(count - 1) * step) return false;
      if (std::min(a, b) < 0 || std::max(a, b) >= size) return false;
      index = a;
      return true;
    };
    double uFirst = uL + (cx0 - X0) * su, uLast = uL + (cx1 - 1 - X0) * su;
    double vFirst = vT + (cy0 - Y0) * sv, vLast = vT + (cy1 - 1 - Y0) * sv;
    if (!axis(uFirst, uLast, su, cx1 - cx0, stepX, s.texWidth, ix0)) return false;
    if (!axis(vFirst, vLast, sv, cy1 - cy0, stepY, s.texHeight, iy0)) return false;
  }
  ++fastRects;
  if (cx0 >= cx1 || cy0 >= cy1) return true;
  int n = cx1 - cx0;
  if (!textured) {
    uint32_t *buf = spanBuffer(n);
    std::fill(buf, buf + n, shade(0xFFFFFFFFu, color));
    for (int y = cy0; y < cy1; ++y) writeSpan(y, cx0, n, buf);
    return true;
  }
  // Texels pass unchanged when the stage's result equals the texel.
  bool colorMod = s.colorOp == COMBINE_DIFFUSE || (s.colorOp == COMBINE_MODULATE && (color & 0xFFFFFFu) != 0xFFFFFFu);
  bool alphaMod = s.alphaOp == COMBINE_DIFFUSE || (s.alphaOp == COMBINE_MODULATE && (color >> 24) != 255);
  bool plainOps = s.colorOp != COMBINE_DIFFUSE && s.alphaOp != COMBINE_DIFFUSE;
  for (int y = cy0; y < cy1; ++y) {
    const uint32_t *row = s.texels + static_cast<size_t>(iy0 + (y - cy0) * stepY) * s.texPitch + ix0;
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
  return true;
}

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
  int lo = std::max(std::min(i0, last), major ? setup.clipLeft : setup.clipTop);
  int hi = std::min(std::max(i0, last), (major ? setup.clipRight : setup.clipBottom) - 1);
  bool textured = setup.texels != nullptr;
  for (int i = lo; i <= hi; ++i) {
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

void Rasterizer::point(const ScreenVertex &a) {
  if (!finite(a)) return;
  int x = floorInt(a.x + 0.5), y = floorInt(a.y + 0.5);
  if (x < setup.clipLeft || x >= setup.clipRight || y < setup.clipTop || y >= setup.clipBottom) return;
  uint32_t tex =
      setup.texels ? sample(toFixed(a.u * setup.texWidth), toFixed(a.v * setup.texHeight), false) : 0xFFFFFFFFu;
  uint32_t p = shade(tex, a.color);
  writeSpan(y, x, 1, &p);
}

}  // namespace kengine::softdevice
