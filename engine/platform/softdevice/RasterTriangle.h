// What the rasteriser's files share about one triangle: edges and their
// functions, the record a triangle's rows read, the walk of its rows, and
// small numeric helpers. Engine-internal: Rasterizer.cpp (2D and general
// rows), Rasterizer3D.cpp (3D rows, four pixels at a time) and
// RasterizerPrimitives.cpp (rectangles, lines, points).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/softdevice/Rasterizer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define SOFTDEVICE_SSE2 1
#endif

namespace kengine::softdevice::raster {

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
  double slope;  // dx / dy: where a row meets the edge, as a first guess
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
    slope = dy != 0 ? dx / dy : 0;
  }
  double value(double x, double y) const { return sign * (dx * (y - ay) - dy * (x - ax)); }
  bool inside(double x, double y) const {
    double e = value(x, y);
    return e > 0 || (e == 0 && topLeft);
  }
};

// Texel coordinates in 32.32 fixed point: whole texels in the high word.
// Far-off values saturate at a billion texels.
inline int64_t toFixed(double v) {
  if (!(v > -1e9)) v = -1e9;
  if (v > 1e9) v = 1e9;
  // The floor without a library call: the conversion truncates, exactly,
  // as |v| x 2^32 stays below 2^63.
  double f = v * 4294967296.0;
  int64_t i = static_cast<int64_t>(f);
  return static_cast<double>(i) > f ? i - 1 : i;
}

inline uint32_t channelOf(uint32_t c, int k) { return (c >> (k * 8)) & 255u; }

// One interpolated channel as a byte. Clamped before the conversion:
// gradients of slivers can be huge; NaN gives 0.
inline uint32_t toByte(double ch) {
  ch += 0.5;
  return static_cast<uint32_t>(ch > 0 ? (ch < 255 ? std::floor(ch) : 255.0) : 0.0);
}

// The colour with a specular RGB added, channels saturated; alpha kept.
inline uint32_t addSpecular(uint32_t c, uint32_t spec) {
  uint32_t out = c & 0xFF000000u;
  for (int k = 0; k < 3; ++k) {
    uint32_t v = channelOf(c, k) + channelOf(spec, k);
    out |= (v > 255 ? 255u : v) << (k * 8);
  }
  return out;
}

inline bool depthPasses(uint32_t func, uint32_t z, uint32_t stored) {
  switch (func) {
    case CMP_NEVER:
      return false;
    case CMP_LESS:
      return z < stored;
    case CMP_EQUAL:
      return z == stored;
    case CMP_LESSEQUAL:
      return z <= stored;
    case CMP_GREATER:
      return z > stored;
    case CMP_NOTEQUAL:
      return z != stored;
    case CMP_GREATEREQUAL:
      return z >= stored;
    default:
      return true;
  }
}

// The covered spans of a triangle row after row, stepping each edge's
// function instead of searching for it anew: E(x, y + 1) = E(x, y) + B and
// E(x + 1, y) = E(x, y) + A. With corners snapped to 1/256 pixel inside
// +-16384 pixels every value is a double without rounding, so the spans are
// exactly those of rowSpan. Each edge's position is kept within a pixel of
// the columns that can be covered.
class EdgeWalker {
 public:
  static bool fits(const ScreenVertex &a, const ScreenVertex &b, const ScreenVertex &c) {
    const float r = 16384.0f;
    return std::fabs(a.x) < r && std::fabs(a.y) < r && std::fabs(b.x) < r && std::fabs(b.y) < r && std::fabs(c.x) < r &&
           std::fabs(c.y) < r;
  }

  EdgeWalker(const Edge *edges, int y0, int xMin, int xMax) : m_lo(xMin - 1), m_hi(xMax + 1) {
    for (int i = 0; i < 3; ++i) {
      const Edge &ed = edges[i];
      if (ed.dy == 0) {
        m_flat[m_flats++] = &ed;
        continue;
      }
      Walk &w = m_walk[m_count++];
      w.edge = &ed;
      w.a = -ed.sign * ed.dy;
      w.left = w.a > 0;
      w.topLeft = ed.topLeft;
      // How far the edge moves from one row to the next, in whole pixels.
      double b = ed.sign * ed.dx, move = -b / w.a;
      w.jump = move > 1e6 ? 1000000 : (move < -1e6 ? -1000000 : static_cast<int>(move));
      w.jumpE = b + w.jump * w.a;
      place(w, static_cast<int>(std::clamp(std::floor(ed.ax + (y0 - ed.ay) * ed.slope), -1e6, 1e6)), y0);
    }
  }

  // The covered span of row y (the rows come in order from y0), [*xl, *xr];
  // false for none.
  __attribute__((always_inline)) bool row(int y, int *xl, int *xr) {
    bool covered = true;
    for (int i = 0; i < m_flats; ++i)
      if (!m_flat[i]->inside(m_lo + 1, y)) covered = false;
    int l = m_lo + 1, r = m_hi - 1;
    for (int i = 0; i < m_count; ++i) {
      Walk &w = m_walk[i];
      if (w.left)
        l = std::max(l, w.x);
      else
        r = std::min(r, w.x);
      // On to the next row.
      int x = w.x + w.jump;
      if (x < m_lo || x > m_hi) {
        place(w, x, y + 1);
      } else {
        w.x = x;
        w.e += w.jumpE;
        settle(w);
      }
    }
    *xl = l;
    *xr = r;
    return covered && l <= r;
  }

 private:
  struct Walk {
    const Edge *edge;
    double a, e, jumpE;
    int x, jump;
    bool left, topLeft;
    bool in(double v) const { return v > 0 || (v == 0 && topLeft); }
  };

  void place(Walk &w, int x, int y) {
    w.x = std::clamp(x, m_lo, m_hi);
    w.e = w.edge->value(w.x, y);
    settle(w);
  }

  // Moves x to the edge: the first covered pixel of a left edge, the last
  // of a right edge, or the window's end beyond which it lies.
  void settle(Walk &w) const {
    if (w.left) {
      if (w.in(w.e)) {
        while (w.x > m_lo && w.in(w.e - w.a)) {
          w.e -= w.a;
          --w.x;
        }
      } else {
        while (w.x < m_hi && !w.in(w.e)) {
          w.e += w.a;
          ++w.x;
        }
      }
    } else {
      if (w.in(w.e)) {
        while (w.x < m_hi && w.in(w.e + w.a)) {
          w.e += w.a;
          ++w.x;
        }
      } else {
        while (w.x > m_lo && !w.in(w.e)) {
          w.e -= w.a;
          --w.x;
        }
      }
    }
  }

  Walk m_walk[3];
  const Edge *m_flat[3];
  int m_count = 0, m_flats = 0;
  int m_lo, m_hi;  // one column either side of those that can be covered
};

}  // namespace kengine::softdevice::raster

namespace kengine::softdevice {

// Everything a triangle's rows need, computed once by setupTriangle.
struct Rasterizer::Triangle {
  // Edges: the corners with a positive area (clockwise on screen), from p0.
  const ScreenVertex *p0;
  double dx1, dy1, dx2, dy2, area;
  raster::Edge e[3];
  int y0, y1, xMin, xMax;  // rows and columns that can be covered, inside the clip rectangle

  // Texture: coordinates in texels at p0 and their gradients.
  bool textured, linear;
  double u0, v0, dux, duy, dvx, dvy;
  // Colour: one colour (flat) or per-channel values at p0 and gradients.
  bool flat;
  double cb[4], cgx[4], cgy[4];
  uint32_t white;  // the stage's result for a white texel and the flat colour
  // Row gathering: one colour over a point-sampled texture.
  bool gather, inside, clampBoth, colorMod, alphaMod;
  // Perspective: q = 1 / w, and texel coordinates, colour and specular
  // channels times q.
  bool perspective;
  double q0, dqx, dqy, uq0, duqx, duqy, vq0, dvqx, dvqy;
  double cq0[4], cqx[4], cqy[4], sq0[3], sqx[3], sqy[3];
  // Specular: one colour or per-channel values and gradients.
  bool specular, flatSpecular;
  double sb[3], sgx[3], sgy[3];
  // Depth: z at p0 and its gradients.
  bool depth;
  double z0, dzx, dzy;
  // 3D spans shaded four pixels at a time (point sampling, power-of-two
  // texture, wrap or clamp): they read q, the texel coordinates, colour and
  // specular channels times q (q = 1 without perspective).
  bool vector3D;
#ifdef SOFTDEVICE_SSE2
  // The same as vectors for quick row starts: the attributes in lanes
  // (q, uq, vq, c0 | c1, c2, c3, s0 | s1, s2, z x 65535, -) at p0 and their
  // gradients, and per attribute the steps of four pixels along a row.
  __m128 at0[3], atGx[3], atGy[3];
  __m128 laneGx[11], stepGx[11];
  __m128i flatColorV, flatSpecularV;
#endif

  // The gradients (per pixel in x and y) of an attribute with values a0, a1,
  // a2 at p0 and the two other corners.
  void gradient(double a0, double a1, double a2, double &gx, double &gy) const {
    double da1 = a1 - a0, da2 = a2 - a0;
    gx = (da1 * dy2 - da2 * dy1) / area;
    gy = (da2 * dx1 - da1 * dx2) / area;
  }
};

}  // namespace kengine::softdevice
