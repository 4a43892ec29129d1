#include "platform/softdevice/Rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/softdevice/PixelOps.h"
#include "platform/softdevice/Surface.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define SOFTDEVICE_SSE2 1
#endif

namespace kengine::softdevice {
#ifdef SOFTDEVICE_SSE2
namespace {

template <int lane>
inline __m128 splat(__m128 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(lane, lane, lane, lane));
}

}  // namespace
#endif
}  // namespace kengine::softdevice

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

// Everything a triangle's rows need, computed once by setupTriangle.
struct Rasterizer::Triangle {
  // Edges: the corners with a positive area (clockwise on screen), from p0.
  const ScreenVertex *p0;
  double dx1, dy1, dx2, dy2, area;
  Edge e[3];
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

namespace {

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

}  // namespace

uint8_t *Rasterizer::maskBuffer(int n) {
  if (static_cast<int>(m_mask.size()) < n) m_mask.resize(static_cast<size_t>(n));
  return m_mask.data();
}

void Rasterizer::configure() {
#ifdef SOFTDEVICE_SSE2
  const RasterSetup &s = setup;
  auto pow2 = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
  auto simple = [](uint32_t mode) { return mode == ADDRESS_WRAP || mode == ADDRESS_CLAMP; };
  m_vectorTexture = !s.texels || (pow2(s.texWidth) && pow2(s.texHeight) && simple(s.addressU) && simple(s.addressV));
  bool clampU = s.addressU == ADDRESS_CLAMP, clampV = s.addressV == ADDRESS_CLAMP;
  m_uLo = _mm_set1_ps(clampU ? 0.0f : -1e7f);
  m_uHi = _mm_set1_ps(clampU ? static_cast<float>(s.texWidth - 1) : 1e7f);
  m_vLo = _mm_set1_ps(clampV ? 0.0f : -1e7f);
  m_vHi = _mm_set1_ps(clampV ? static_cast<float>(s.texHeight - 1) : 1e7f);
  m_wrapU = _mm_set1_epi32(clampU ? -1 : s.texWidth - 1);
  m_wrapV = _mm_set1_epi32(clampV ? -1 : s.texHeight - 1);
  m_pitchShift = -1;
  for (int k = 0; k < 24; ++k)
    if (s.texPitch == 1 << k) m_pitchShift = k;
#endif
}

#ifdef SOFTDEVICE_SSE2
bool Rasterizer::setup3D(Triangle &t, const ScreenVertex &p1, const ScreenVertex &p2) {
  const RasterSetup &s = setup;
  const ScreenVertex &p0 = *t.p0;
  // Point sampling only (the filters decide by the footprint when they differ).
  if (!m_vectorTexture || (t.textured && (s.minFilter != s.magFilter || s.magFilter == FILTER_LINEAR))) return false;
  bool perspective = s.perspective && (p0.rhw != p1.rhw || p0.rhw != p2.rhw) && p0.rhw > 0 && p1.rhw > 0 &&
                     p2.rhw > 0 && std::isfinite(p0.rhw) && std::isfinite(p1.rhw) && std::isfinite(p2.rhw);
  bool depth = s.zbuffer != nullptr;
  if (!perspective && !depth) return false;
  if (depth && !(std::isfinite(p0.z) && std::isfinite(p1.z) && std::isfinite(p2.z))) return false;
  t.perspective = perspective;
  t.depth = depth;
  t.linear = false;
  t.gather = false;
  t.vector3D = true;
  t.flat = p0.color == p1.color && p0.color == p2.color;
  t.specular = s.specular && ((p0.specular | p1.specular | p2.specular) & 0x00FFFFFFu) != 0;
  t.flatSpecular = t.specular && ((p0.specular ^ p1.specular) | (p0.specular ^ p2.specular)) == 0;
  // Each corner's attributes times q, in lanes: q, u, v, c0 | c1, c2, c3, s0 | s1, s2, z x 65535, -.
  __m128 at[3][3];
  const ScreenVertex *corner[3] = {&p0, &p1, &p2};
  float w = static_cast<float>(s.texWidth), h = static_cast<float>(s.texHeight);
  for (int i = 0; i < 3; ++i) {
    const ScreenVertex &v = *corner[i];
    float q = perspective ? v.rhw : 1.0f;
    auto ch = [](uint32_t c, int k) { return static_cast<float>((c >> (k * 8)) & 255u); };
    __m128 qv = _mm_set1_ps(q);
    at[i][0] = _mm_mul_ps(_mm_set_ps(ch(v.color, 0), v.v * h, v.u * w, 1.0f), qv);
    at[i][1] = _mm_mul_ps(_mm_set_ps(ch(v.specular, 0), ch(v.color, 3), ch(v.color, 2), ch(v.color, 1)), qv);
    at[i][2] = _mm_mul_ps(_mm_set_ps(0.0f, v.z * 65535.0f, ch(v.specular, 2), ch(v.specular, 1)),
                          _mm_set_ps(1.0f, 1.0f, q, q));
  }
  const __m128 inverseArea = _mm_set1_ps(static_cast<float>(1.0 / t.area));
  const __m128 dx1 = _mm_set1_ps(static_cast<float>(t.dx1)), dy1 = _mm_set1_ps(static_cast<float>(t.dy1));
  const __m128 dx2 = _mm_set1_ps(static_cast<float>(t.dx2)), dy2 = _mm_set1_ps(static_cast<float>(t.dy2));
  for (int v = 0; v < 3; ++v) {
    __m128 d1 = _mm_sub_ps(at[1][v], at[0][v]), d2 = _mm_sub_ps(at[2][v], at[0][v]);
    t.at0[v] = at[0][v];
    t.atGx[v] = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(d1, dy2), _mm_mul_ps(d2, dy1)), inverseArea);
    t.atGy[v] = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(d2, dx1), _mm_mul_ps(d1, dx2)), inverseArea);
  }
  const __m128 lane = _mm_set_ps(3, 2, 1, 0), four = _mm_set1_ps(4.0f);
  auto steps = [&](int k, __m128 g) {
    t.laneGx[k] = _mm_mul_ps(lane, g);
    t.stepGx[k] = _mm_mul_ps(four, g);
  };
  for (int v = 0; v < 3; ++v) {
    __m128 g = t.atGx[v];
    steps(4 * v, splat<0>(g));
    steps(4 * v + 1, splat<1>(g));
    steps(4 * v + 2, splat<2>(g));
    if (v < 2) steps(4 * v + 3, splat<3>(g));
  }
  t.flatColorV = _mm_set1_epi32(static_cast<int>(p0.color));
  t.flatSpecularV = _mm_set1_epi32(static_cast<int>(p0.specular & 0x00FFFFFFu));
  return true;
}
#endif

bool Rasterizer::setupTriangle(const ScreenVertex &a, const ScreenVertex &b, const ScreenVertex &c, Triangle &t) {
  if (!finite(a) || !finite(b) || !finite(c)) return false;
  const ScreenVertex *p0 = &a, *p1 = &b, *p2 = &c;
  double dx1 = static_cast<double>(p1->x) - p0->x, dy1 = static_cast<double>(p1->y) - p0->y;
  double dx2 = static_cast<double>(p2->x) - p0->x, dy2 = static_cast<double>(p2->y) - p0->y;
  double area = dx1 * dy2 - dy1 * dx2;
  if (area == 0 || !std::isfinite(area)) return false;
  if (area < 0) {
    std::swap(p1, p2);
    std::swap(dx1, dx2);
    std::swap(dy1, dy2);
    area = -area;
  }
  ++triangles;
  t.p0 = p0;
  t.dx1 = dx1;
  t.dy1 = dy1;
  t.dx2 = dx2;
  t.dy2 = dy2;
  t.area = area;
  t.e[0].set(*p1, *p2);
  t.e[1].set(*p2, *p0);
  t.e[2].set(*p0, *p1);

  const RasterSetup &s = setup;
  double minX = std::min({p0->x, p1->x, p2->x}), maxX = std::max({p0->x, p1->x, p2->x});
  double minY = std::min({p0->y, p1->y, p2->y}), maxY = std::max({p0->y, p1->y, p2->y});
  t.y0 = std::max(s.clipTop, ceilInt(minY));
  t.y1 = std::min(s.clipBottom - 1, floorInt(maxY));
  t.xMin = std::max(s.clipLeft, ceilInt(minX));
  t.xMax = std::min(s.clipRight - 1, floorInt(maxX));
  if (t.y0 > t.y1 || t.xMin > t.xMax) return false;

  t.textured = s.texels != nullptr;
#ifdef SOFTDEVICE_SSE2
  if (setup3D(t, *p1, *p2)) return true;
#endif
  t.linear = false;
  t.u0 = t.v0 = t.dux = t.duy = t.dvx = t.dvy = 0;
  if (t.textured) {
    double w = s.texWidth, h = s.texHeight;
    t.u0 = p0->u * w;
    t.v0 = p0->v * h;
    t.gradient(t.u0, p1->u * w, p2->u * w, t.dux, t.duy);
    t.gradient(t.v0, p1->v * h, p2->v * h, t.dvx, t.dvy);
    double footprint = std::max(std::fabs(t.dux) + std::fabs(t.duy), std::fabs(t.dvx) + std::fabs(t.dvy));
    t.linear = (footprint > kMagLimit ? s.minFilter : s.magFilter) == FILTER_LINEAR;
  }
  // Perspective only where the corners lie at different depths.
  t.perspective = s.perspective && (p0->rhw != p1->rhw || p0->rhw != p2->rhw) && p0->rhw > 0 && p1->rhw > 0 &&
                  p2->rhw > 0 && std::isfinite(p0->rhw) && std::isfinite(p1->rhw) && std::isfinite(p2->rhw);
  t.flat = p0->color == p1->color && p0->color == p2->color;
  if (!t.flat && !t.perspective) {
    for (int i = 0; i < 4; ++i) {
      t.cb[i] = channelOf(p0->color, i);
      t.gradient(t.cb[i], channelOf(p1->color, i), channelOf(p2->color, i), t.cgx[i], t.cgy[i]);
    }
  }
  t.white = shade(0xFFFFFFFFu, p0->color);

  // The other 3D parts. Their gradients multiply by one reciprocal of the area.
  const double inverseArea = 1.0 / area;
  auto gradient3D = [&](double a0, double a1, double a2, double &gx, double &gy) {
    double da1 = a1 - a0, da2 = a2 - a0;
    gx = (da1 * dy2 - da2 * dy1) * inverseArea;
    gy = (da2 * dx1 - da1 * dx2) * inverseArea;
  };
  t.specular = s.specular && ((p0->specular | p1->specular | p2->specular) & 0x00FFFFFFu) != 0;
  t.flatSpecular = t.specular && ((p0->specular ^ p1->specular) | (p0->specular ^ p2->specular)) == 0;
  t.depth = s.zbuffer != nullptr;
  if (t.depth) {
    if (!std::isfinite(p0->z) || !std::isfinite(p1->z) || !std::isfinite(p2->z)) return false;
    t.z0 = p0->z;
    gradient3D(t.z0, p1->z, p2->z, t.dzx, t.dzy);
  }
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
  t.clampBoth = s.addressU != ADDRESS_WRAP && s.addressU != ADDRESS_MIRROR && s.addressV != ADDRESS_WRAP &&
                s.addressV != ADDRESS_MIRROR;
  t.colorMod = s.colorOp == COMBINE_MODULATE && (p0->color & 0xFFFFFFu) != 0xFFFFFFu;
  t.alphaMod = s.alphaOp == COMBINE_MODULATE && (p0->color >> 24) != 255;
  if (t.gather) {
    double w = s.texWidth, h = s.texHeight;
    double uMin = std::min({p0->u * w, p1->u * w, p2->u * w}), uMax = std::max({p0->u * w, p1->u * w, p2->u * w});
    double vMin = std::min({p0->v * h, p1->v * h, p2->v * h}), vMax = std::max({p0->v * h, p1->v * h, p2->v * h});
    t.inside = uMin >= 1e-4 && vMin >= 1e-4 && uMax + 1e-4 < w && vMax + 1e-4 < h;
  }
  return true;
}

namespace {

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
  bool row(int y, int *xl, int *xr) {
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

}  // namespace

bool Rasterizer::rowSpan(const Triangle &t, int y, int *pxl, int *pxr) {
  int xl = t.xMin, xr = t.xMax;
  for (const Edge &ed : t.e) {
    if (ed.dy == 0) {
      if (!ed.inside(xl, y)) return false;
      continue;
    }
    // The edge's own direction decides whether it bounds the row on the left.
    double wy = ed.sign * ed.dy;
    // The guess only starts the search; the edge function decides.
    double x0 = ed.ax + (y - ed.ay) * ed.slope;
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
    if (xl > xr) return false;
  }
  *pxl = xl;
  *pxr = xr;
  return true;
}

void Rasterizer::gatherRow(const Triangle &t, int y, int xl, int n, uint32_t *buf) const {
  const RasterSetup &s = setup;
  double ox = xl - static_cast<double>(t.p0->x), oy = y - static_cast<double>(t.p0->y);
  int64_t u = toFixed(t.u0 + ox * t.dux + oy * t.duy), v = toFixed(t.v0 + ox * t.dvx + oy * t.dvy);
  int64_t du = toFixed(t.dux), dv = toFixed(t.dvx);
  const uint32_t *tex = s.texels;
  size_t pitch = static_cast<size_t>(s.texPitch);
  if (t.inside) {
    for (int i = 0; i < n; ++i) {
      buf[i] = tex[static_cast<size_t>(v >> 32) * pitch + static_cast<size_t>(u >> 32)];
      u += du;
      v += dv;
    }
  } else if (t.clampBoth) {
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
  if (t.colorMod || t.alphaMod) modulateRow(buf, buf, n, t.p0->color, t.colorMod, t.alphaMod);
}

void Rasterizer::shadeRow(const Triangle &t, int y, int xl, int n, uint32_t *buf) const {
  const ScreenVertex *p0 = t.p0;
  double ox = xl - static_cast<double>(p0->x), oy = y - static_cast<double>(p0->y);
  int64_t u = 0, v = 0, du = 0, dv = 0;
  if (t.textured) {
    u = toFixed(t.u0 + ox * t.dux + oy * t.duy);
    v = toFixed(t.v0 + ox * t.dvx + oy * t.dvy);
    du = toFixed(t.dux);
    dv = toFixed(t.dvx);
  }
  double cc[4];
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
      buf[i] = t.flat ? t.white : shade(0xFFFFFFFFu, d);
    }
  }
}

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

#ifdef SOFTDEVICE_SSE2
namespace {

// a x b / 255 rounded, per 16-bit lane (a, b in 0..255).
inline __m128i mul255x(__m128i a, __m128i b) {
  __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
  return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
}

// Four pixels from channel values (blue, green, red, alpha; any of them may
// be beyond 0..255, they saturate) as ARGB words.
inline __m128i packChannels(__m128i b, __m128i g, __m128i r, __m128i a) {
  __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(b, g), _mm_packs_epi32(r, a));  // B0-3 G0-3 R0-3 A0-3
  __m128i x = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 8));                  // B0 R0 B1 R1 ... G0 A0 ...
  return _mm_unpacklo_epi8(x, _mm_srli_si128(x, 8));                               // B0 G0 R0 A0 B1 ...
}

// Floor of each lane as an integer, for values well inside the int range.
inline __m128i floorInt4(__m128 v) {
  __m128i i = _mm_cvttps_epi32(v);
  // Truncation went up for negative fractions: one less there.
  return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(v, _mm_cvtepi32_ps(i))));
}

// Lanes 0 to m - 1 of four.
const int kLanes[5] = {0, 1, 3, 7, 15};

// The lanes of each four-bit mask as a vector mask.
const __m128i kLaneMasks[16] = {
    _mm_set_epi32(0, 0, 0, 0),    _mm_set_epi32(0, 0, 0, -1),   _mm_set_epi32(0, 0, -1, 0),
    _mm_set_epi32(0, 0, -1, -1),  _mm_set_epi32(0, -1, 0, 0),   _mm_set_epi32(0, -1, 0, -1),
    _mm_set_epi32(0, -1, -1, 0),  _mm_set_epi32(0, -1, -1, -1), _mm_set_epi32(-1, 0, 0, 0),
    _mm_set_epi32(-1, 0, 0, -1),  _mm_set_epi32(-1, 0, -1, 0),  _mm_set_epi32(-1, 0, -1, -1),
    _mm_set_epi32(-1, -1, 0, 0),  _mm_set_epi32(-1, -1, 0, -1), _mm_set_epi32(-1, -1, -1, 0),
    _mm_set_epi32(-1, -1, -1, -1)};

}  // namespace

// The attributes of a 3D triangle at pixel (xl, y), in the lanes of at0.
struct Rasterizer::RowStart {
  __m128 v[3];
  RowStart(const Triangle &t, int y, int xl) {
    __m128 ox = _mm_set1_ps(static_cast<float>(xl - static_cast<double>(t.p0->x)));
    __m128 oy = _mm_set1_ps(static_cast<float>(y - static_cast<double>(t.p0->y)));
    for (int i = 0; i < 3; ++i)
      v[i] = _mm_add_ps(t.at0[i], _mm_add_ps(_mm_mul_ps(ox, t.atGx[i]), _mm_mul_ps(oy, t.atGy[i])));
  }
};

// The shading of a 3D row, four pixels at a time: q = 1 / w, the texel
// coordinates, colour and specular channels times q, stepped along the row.
struct Rasterizer::Span3D {
  const Rasterizer &r;
  const RasterSetup &s;
  const Triangle &t;
  __m128 q, dq, uq, duq, vq, dvq, cq[4], dcq[4], sq[3], dsq[3];
  bool smoothColor, smoothSpecular;

  Span3D(const Rasterizer &rasterizer, const Triangle &tri, const RowStart &row)
      : r(rasterizer), s(rasterizer.setup), t(tri) {
    q = _mm_add_ps(splat<0>(row.v[0]), t.laneGx[0]);
    dq = t.stepGx[0];
    uq = _mm_add_ps(splat<1>(row.v[0]), t.laneGx[1]);
    duq = t.stepGx[1];
    vq = _mm_add_ps(splat<2>(row.v[0]), t.laneGx[2]);
    dvq = t.stepGx[2];
    smoothColor = !t.flat;
    smoothSpecular = t.specular && !t.flatSpecular;
    if (smoothColor) {
      cq[0] = _mm_add_ps(splat<3>(row.v[0]), t.laneGx[3]);
      cq[1] = _mm_add_ps(splat<0>(row.v[1]), t.laneGx[4]);
      cq[2] = _mm_add_ps(splat<1>(row.v[1]), t.laneGx[5]);
      cq[3] = _mm_add_ps(splat<2>(row.v[1]), t.laneGx[6]);
      for (int k = 0; k < 4; ++k) dcq[k] = t.stepGx[3 + k];
    }
    if (smoothSpecular) {
      sq[0] = _mm_add_ps(splat<3>(row.v[1]), t.laneGx[7]);
      sq[1] = _mm_add_ps(splat<0>(row.v[2]), t.laneGx[8]);
      sq[2] = _mm_add_ps(splat<1>(row.v[2]), t.laneGx[9]);
      for (int k = 0; k < 3; ++k) dsq[k] = t.stepGx[7 + k];
    }
  }

  void skip() {
    q = _mm_add_ps(q, dq);
    uq = _mm_add_ps(uq, duq);
    vq = _mm_add_ps(vq, dvq);
    if (smoothColor)
      for (int k = 0; k < 4; ++k) cq[k] = _mm_add_ps(cq[k], dcq[k]);
    if (smoothSpecular)
      for (int k = 0; k < 3; ++k) sq[k] = _mm_add_ps(sq[k], dsq[k]);
  }

  // The stage's choice per channel: the texel, the diffuse colour or their product.
  static __m128i pick(Combine op, __m128i texel, __m128i diffuse, __m128i product) {
    return op == COMBINE_MODULATE ? product : (op == COMBINE_TEXTURE ? texel : diffuse);
  }

  // The next four pixels.
  __m128i next() {
    const __m128i zero = _mm_setzero_si128();
    // 1 / q: the reciprocal estimate and one Newton step. Inside the triangle
    // q is positive; at an edge rounding may take it to 0.
    __m128 qq = _mm_max_ps(q, _mm_set1_ps(1e-30f));
    __m128 w = _mm_rcp_ps(qq);
    w = _mm_mul_ps(w, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(qq, w)));
    __m128i texel = _mm_set1_epi32(-1);
    if (t.textured) {
      __m128 u = _mm_min_ps(_mm_max_ps(_mm_mul_ps(uq, w), r.m_uLo), r.m_uHi);
      __m128 v = _mm_min_ps(_mm_max_ps(_mm_mul_ps(vq, w), r.m_vLo), r.m_vHi);
      __m128i iu = _mm_and_si128(floorInt4(u), r.m_wrapU), iv = _mm_and_si128(floorInt4(v), r.m_wrapV);
      const uint32_t *tex = s.texels;
      if (r.m_pitchShift >= 0) {
        alignas(16) int32_t at[4];
        __m128i index = _mm_add_epi32(_mm_sll_epi32(iv, _mm_cvtsi32_si128(r.m_pitchShift)), iu);
        _mm_store_si128(reinterpret_cast<__m128i *>(at), index);
        texel = _mm_set_epi32(static_cast<int>(tex[at[3]]), static_cast<int>(tex[at[2]]), static_cast<int>(tex[at[1]]),
                              static_cast<int>(tex[at[0]]));
      } else {
        alignas(16) int32_t ui[4], vi[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(ui), iu);
        _mm_store_si128(reinterpret_cast<__m128i *>(vi), iv);
        size_t pitch = static_cast<size_t>(s.texPitch);
        texel =
            _mm_set_epi32(static_cast<int>(tex[vi[3] * pitch + ui[3]]), static_cast<int>(tex[vi[2] * pitch + ui[2]]),
                          static_cast<int>(tex[vi[1] * pitch + ui[1]]), static_cast<int>(tex[vi[0] * pitch + ui[0]]));
      }
    }
    __m128i diffuse = t.flatColorV;
    if (smoothColor) {
      __m128i c[4];
      for (int k = 0; k < 4; ++k) c[k] = _mm_cvtps_epi32(_mm_mul_ps(cq[k], w));
      diffuse = packChannels(c[0], c[1], c[2], c[3]);
    }
    const __m128i rgbMask = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    __m128i result[2];
    for (int h = 0; h < 2; ++h) {
      __m128i t16 = h ? _mm_unpackhi_epi8(texel, zero) : _mm_unpacklo_epi8(texel, zero);
      __m128i d16 = h ? _mm_unpackhi_epi8(diffuse, zero) : _mm_unpacklo_epi8(diffuse, zero);
      __m128i m16 = mul255x(t16, d16);
      result[h] = _mm_or_si128(_mm_and_si128(pick(s.colorOp, t16, d16, m16), rgbMask),
                               _mm_andnot_si128(rgbMask, pick(s.alphaOp, t16, d16, m16)));
    }
    __m128i pixels = _mm_packus_epi16(result[0], result[1]);
    if (t.specular) {
      __m128i spec = t.flatSpecularV;
      if (smoothSpecular) {
        __m128i c[3];
        for (int k = 0; k < 3; ++k) c[k] = _mm_cvtps_epi32(_mm_mul_ps(sq[k], w));
        spec = packChannels(c[0], c[1], c[2], zero);
      }
      pixels = _mm_adds_epu8(pixels, spec);
    }
    skip();
    return pixels;
  }
};

// The depth test of a 3D row, four pixels at a time: z in 16-bit units,
// rounded to nearest and saturated to 0..65535, against the stored values.
struct Rasterizer::DepthSpan {
  __m128 z, dz;
  uint32_t func;
  bool write;

  DepthSpan(const RasterSetup &s, const Triangle &t, const RowStart &r) : func(s.zFunc), write(s.zWrite) {
    z = _mm_add_ps(splat<2>(r.v[2]), t.laneGx[10]);
    dz = t.stepGx[10];
  }

  // Tests the next m (1 to 4) pixels at row, those of the lanes in cover;
  // writes the depth of those that pass when depth writes are on. Bit k of
  // the result: pixel k passes.
  int test(uint16_t *row, int m, __m128i cover) {
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi32(-1);
    alignas(16) uint16_t stored[8] = {};
    __m128i old;
    if (m == 4) {
      old = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row));
    } else {
      std::memcpy(stored, row, static_cast<size_t>(m) * 2);
      old = _mm_load_si128(reinterpret_cast<const __m128i *>(stored));
    }
    old = _mm_unpacklo_epi16(old, zero);
    __m128i now = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(z, _mm_setzero_ps()), _mm_set1_ps(65535.0f)));
    z = _mm_add_ps(z, dz);
    __m128i ok;
    switch (func) {
      case CMP_NEVER:
        return 0;
      case CMP_LESS:
        ok = _mm_cmplt_epi32(now, old);
        break;
      case CMP_EQUAL:
        ok = _mm_cmpeq_epi32(now, old);
        break;
      case CMP_LESSEQUAL:
        ok = _mm_xor_si128(_mm_cmpgt_epi32(now, old), ones);
        break;
      case CMP_GREATER:
        ok = _mm_cmpgt_epi32(now, old);
        break;
      case CMP_NOTEQUAL:
        ok = _mm_xor_si128(_mm_cmpeq_epi32(now, old), ones);
        break;
      case CMP_GREATEREQUAL:
        ok = _mm_xor_si128(_mm_cmplt_epi32(now, old), ones);
        break;
      default:
        ok = ones;
    }
    ok = _mm_and_si128(ok, cover);
    int bits = _mm_movemask_ps(_mm_castsi128_ps(ok)) & kLanes[m];
    if (write && bits) {
      __m128i merged = _mm_or_si128(_mm_and_si128(ok, now), _mm_andnot_si128(ok, old));
      // Unsigned 16-bit packing through the signed one.
      const __m128i bias = _mm_set1_epi32(32768);
      merged = _mm_packs_epi32(_mm_sub_epi32(merged, bias), _mm_sub_epi32(merged, bias));
      merged = _mm_xor_si128(merged, _mm_set1_epi16(-32768));
      if (m == 4) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(row), merged);
      } else {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(stored), merged);
        std::memcpy(row, stored, static_cast<size_t>(m) * 2);
      }
    }
    return bits;
  }
};

void Rasterizer::shadeRow3D(const Triangle &t, int y, int xl, int n, uint32_t *out) const {
  Span3D span(*this, t, RowStart(t, y, xl));
  for (int i = 0; i < n; i += 4) {
    __m128i pixels = span.next();
    if (n - i >= 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), pixels);
    } else {
      alignas(16) uint32_t px[4];
      _mm_store_si128(reinterpret_cast<__m128i *>(px), pixels);
      for (int k = 0; k < n - i; ++k) out[i + k] = px[k];
    }
  }
}

int Rasterizer::depthRow(const Triangle &t, int y, int xl, int n, uint8_t *pass) const {
  Surface *zb = setup.zbuffer;
  uint16_t *row = reinterpret_cast<uint16_t *>(zb->bits() + static_cast<size_t>(y) * zb->getPitch()) + xl;
  DepthSpan depth(setup, t, RowStart(t, y, xl));
  int count = 0;
  for (int i = 0; i < n; i += 4) {
    int m = std::min(4, n - i);
    int bits = depth.test(row + i, m, _mm_set1_epi32(-1));
    for (int k = 0; k < m; ++k) {
      pass[i + k] = (bits >> k) & 1;
      count += (bits >> k) & 1;
    }
  }
  return count;
}

void Rasterizer::drawRow3D(const Triangle &t, int y, int xl, int n) {
  Surface *target = setup.target;
  uint32_t *dst = reinterpret_cast<uint32_t *>(target->bits() + static_cast<size_t>(y) * target->getPitch()) + xl;
  RowStart start(t, y, xl);
  Span3D span(*this, t, start);
  uint16_t *zrow = nullptr;
  std::optional<DepthSpan> depth;
  if (t.depth) {
    Surface *zb = setup.zbuffer;
    zrow = reinterpret_cast<uint16_t *>(zb->bits() + static_cast<size_t>(y) * zb->getPitch()) + xl;
    depth.emplace(setup, t, start);
  }
  for (int i = 0; i < n; i += 4) {
    int m = std::min(4, n - i);
    int bits = depth ? depth->test(zrow + i, m, _mm_set1_epi32(-1)) : kLanes[m];
    // Groups hidden whole are not shaded.
    if (!bits) {
      span.skip();
      continue;
    }
    __m128i pixels = span.next();
    if (bits == 15) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), pixels);
      continue;
    }
    alignas(16) uint32_t px[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(px), pixels);
    for (int k = 0; k < m; ++k)
      if (bits >> k & 1) dst[i + k] = px[k];
  }
}

bool Rasterizer::drawSmall3D(const Triangle &t, const ScreenVertex &a, const ScreenVertex &b, const ScreenVertex &c) {
  // Corners within 64 pixels of each other: every edge function value in the
  // box, in units of 1/65536 square pixel, is an integer below 2^30.
  float minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
  float minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
  if (!(maxX - minX <= 64.0f && maxY - minY <= 64.0f)) return false;
  if (!(std::fabs(minX) < 16384.0f && std::fabs(maxX) < 16384.0f && std::fabs(minY) < 16384.0f &&
        std::fabs(maxY) < 16384.0f))
    return false;
  // The edge functions at the first four pixels of the box's first row, their
  // steps along a row (four pixels) and down a column; a pixel is covered
  // when every value exceeds its edge's threshold (-1 for top and left edges).
  __m128i e[3], stepX[3], stepY[3], above[3];
  for (int k = 0; k < 3; ++k) {
    const Edge &ed = t.e[k];
    int32_t ax = static_cast<int32_t>(-ed.sign * ed.dy * 65536.0), by = static_cast<int32_t>(ed.sign * ed.dx * 65536.0);
    int32_t c0 = static_cast<int32_t>(ed.value(t.xMin, t.y0) * 65536.0);
    // lane x ax without a 32-bit multiply: the lanes are 0, ax, 2 ax, 3 ax.
    e[k] = _mm_add_epi32(_mm_set1_epi32(c0), _mm_set_epi32(3 * ax, 2 * ax, ax, 0));
    stepX[k] = _mm_set1_epi32(4 * ax);
    stepY[k] = _mm_set1_epi32(by);
    above[k] = _mm_set1_epi32(ed.topLeft ? -1 : 0);
  }
  Surface *target = setup.target;
  Surface *zb = setup.zbuffer;
  const int groups = (t.xMax - t.xMin) / 4 + 1;  // at most 17
  int covered[17];
  for (int y = t.y0; y <= t.y1; ++y) {
    // The row's coverage first, group by group; shading starts at the first covered group.
    __m128i ex[3] = {e[0], e[1], e[2]};
    for (int k = 0; k < 3; ++k) e[k] = _mm_add_epi32(e[k], stepY[k]);
    int first = -1, last = -1;
    for (int g = 0; g < groups; ++g) {
      __m128i cover = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(ex[0], above[0]), _mm_cmpgt_epi32(ex[1], above[1])),
                                    _mm_cmpgt_epi32(ex[2], above[2]));
      for (int k = 0; k < 3; ++k) ex[k] = _mm_add_epi32(ex[k], stepX[k]);
      covered[g] = _mm_movemask_ps(_mm_castsi128_ps(cover)) & kLanes[std::min(4, t.xMax - (t.xMin + 4 * g) + 1)];
      if (covered[g]) {
        if (first < 0) first = g;
        last = g;
      }
    }
    if (first < 0) continue;
    int x0 = t.xMin + 4 * first;
    uint32_t *dst = reinterpret_cast<uint32_t *>(target->bits() + static_cast<size_t>(y) * target->getPitch());
    uint16_t *zrow = zb ? reinterpret_cast<uint16_t *>(zb->bits() + static_cast<size_t>(y) * zb->getPitch()) : nullptr;
    RowStart start(t, y, x0);
    Span3D span(*this, t, start);
    std::optional<DepthSpan> depth;
    if (t.depth) depth.emplace(setup, t, start);
    for (int g = first; g <= last; ++g) {
      int x = t.xMin + 4 * g, m = std::min(4, t.xMax - x + 1);
      int bits = covered[g];
      if (depth) {
        if (bits)
          bits = depth->test(zrow + x, m, kLaneMasks[bits]);
        else
          depth->z = _mm_add_ps(depth->z, depth->dz);
      }
      if (!bits) {
        span.skip();
        continue;
      }
      __m128i pixels = span.next();
      if (bits == 15) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x), pixels);
        continue;
      }
      alignas(16) uint32_t px[4];
      _mm_store_si128(reinterpret_cast<__m128i *>(px), pixels);
      for (int k = 0; k < m; ++k)
        if (bits >> k & 1) dst[x + k] = px[k];
    }
  }
  return true;
}
#else
int Rasterizer::depthRow(const Triangle &t, int y, int xl, int n, uint8_t *pass) const {
  Surface *zb = setup.zbuffer;
  uint16_t *row = reinterpret_cast<uint16_t *>(zb->bits() + static_cast<size_t>(y) * zb->getPitch()) + xl;
  double ox = xl - static_cast<double>(t.p0->x), oy = y - static_cast<double>(t.p0->y);
  double z = (t.z0 + ox * t.dzx + oy * t.dzy) * 65535.0, dz = t.dzx * 65535.0;
  uint32_t func = setup.zFunc;
  bool write = setup.zWrite;
  int count = 0;
  for (int i = 0; i < n; ++i) {
    double zz = z + i * dz;
    uint32_t q = zz > 0 ? (zz < 65535.0 ? static_cast<uint32_t>(zz + 0.5) : 65535u) : 0u;
    bool ok = depthPasses(func, q, row[i]);
    pass[i] = ok;
    if (ok) {
      ++count;
      if (write) row[i] = static_cast<uint16_t>(q);
    }
  }
  return count;
}

#endif

void Rasterizer::writeMasked(int y, int xl, int n, const uint32_t *src, const uint8_t *pass) {
  int i = 0;
  while (i < n) {
    while (i < n && !pass[i]) ++i;
    int start = i;
    while (i < n && pass[i]) ++i;
    if (i > start) writeSpan(y, xl + start, i - start, src + start);
  }
}

void Rasterizer::triangle(const ScreenVertex &a, const ScreenVertex &b, const ScreenVertex &c) {
  Triangle t;
  if (!setupTriangle(a, b, c, t) || setupOnly) return;
  const bool target32 = setup.target && setup.target->getBitsPerPixel() == 32;
#ifdef SOFTDEVICE_SSE2
  // Small opaque 3D triangles: coverage tested four pixels at a time over their box.
  if (t.vector3D && !setup.blend && target32 && drawSmall3D(t, a, b, c)) return;
#endif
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
    uint8_t *pass = nullptr;
    int passing = n;
    if (t.depth) {
      pass = maskBuffer(n);
      passing = depthRow(t, y, xl, n, pass);
      if (passing == 0) continue;
    }
    uint32_t *buf = spanBuffer(n);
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
