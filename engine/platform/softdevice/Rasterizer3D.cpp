// The rasteriser's 3D rows: triangles drawn with depth or perspective are
// shaded four pixels at a time with SSE2. Small ones are covered group by
// group over their box with exact integer edge functions, larger ones row by
// row along their edges; opaque rows into 32-bit targets test depth, shade
// and write in one pass, leaving hidden groups unshaded. The pixels covered
// are exactly those of the general rows (Rasterizer.cpp).
#include <cstring>
#include <optional>

#include "platform/softdevice/RasterTriangle.h"
#include "platform/softdevice/Surface.h"

namespace kengine::softdevice {

using namespace raster;

#ifdef SOFTDEVICE_SSE2
namespace {

template <int lane>
inline __m128 splat(__m128 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(lane, lane, lane, lane));
}

}  // namespace
#endif

void Rasterizer::configure() { m_configured = false; }

#ifdef SOFTDEVICE_SSE2
void Rasterizer::derive3D() {
  m_configured = true;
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
}

bool Rasterizer::setup3D(Triangle &t, const ScreenVertex &p1, const ScreenVertex &p2) {
  const RasterSetup &s = setup;
  if (!(s.zbuffer || s.perspective)) return false;
  if (!m_configured) derive3D();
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
    } else {
      for (int k = 0; k < 4; ++k) cq[k] = dcq[k] = _mm_setzero_ps();
    }
    if (smoothSpecular) {
      sq[0] = _mm_add_ps(splat<3>(row.v[1]), t.laneGx[7]);
      sq[1] = _mm_add_ps(splat<0>(row.v[2]), t.laneGx[8]);
      sq[2] = _mm_add_ps(splat<1>(row.v[2]), t.laneGx[9]);
      for (int k = 0; k < 3; ++k) dsq[k] = t.stepGx[7 + k];
    } else {
      for (int k = 0; k < 3; ++k) sq[k] = dsq[k] = _mm_setzero_ps();
    }
  }

  __attribute__((always_inline)) void skip() {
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
  __attribute__((always_inline)) __m128i next() {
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
  __attribute__((always_inline)) int test(uint16_t *row, int m, __m128i cover) {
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
  uint16_t *row = reinterpret_cast<uint16_t *>(zb->drawBits() + static_cast<size_t>(y) * zb->getPitch()) + xl;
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
  uint32_t *dst = reinterpret_cast<uint32_t *>(target->drawBits() + static_cast<size_t>(y) * target->getPitch()) + xl;
  RowStart start(t, y, xl);
  Span3D span(*this, t, start);
  uint16_t *zrow = nullptr;
  std::optional<DepthSpan> depth;
  if (t.depth) {
    Surface *zb = setup.zbuffer;
    zrow = reinterpret_cast<uint16_t *>(zb->drawBits() + static_cast<size_t>(y) * zb->getPitch()) + xl;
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
  // The last group's lanes inside the box.
  const int lastLanes = kLanes[t.xMax - (t.xMin + 4 * (groups - 1)) + 1];
  int covered[17];
  for (int y = t.y0; y <= t.y1; ++y) {
    // The row's coverage first, group by group, without a branch: which
    // groups it reaches (bit g of reached), the first and the last of them.
    __m128i ex[3] = {e[0], e[1], e[2]};
    for (int k = 0; k < 3; ++k) e[k] = _mm_add_epi32(e[k], stepY[k]);
    uint32_t reached = 0;
    for (int g = 0; g < groups; ++g) {
      __m128i cover = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(ex[0], above[0]), _mm_cmpgt_epi32(ex[1], above[1])),
                                    _mm_cmpgt_epi32(ex[2], above[2]));
      for (int k = 0; k < 3; ++k) ex[k] = _mm_add_epi32(ex[k], stepX[k]);
      int lanes = _mm_movemask_ps(_mm_castsi128_ps(cover));
      covered[g] = lanes;
      reached |= static_cast<uint32_t>(lanes != 0) << g;
    }
    covered[groups - 1] &= lastLanes;
    if (!covered[groups - 1]) reached &= ~(1u << (groups - 1));
    if (!reached) continue;
    const int first = __builtin_ctz(reached), last = 31 - __builtin_clz(reached);
    int x0 = t.xMin + 4 * first;
    uint32_t *dst = reinterpret_cast<uint32_t *>(target->drawBits() + static_cast<size_t>(y) * target->getPitch());
    uint16_t *zrow =
        zb ? reinterpret_cast<uint16_t *>(zb->drawBits() + static_cast<size_t>(y) * zb->getPitch()) : nullptr;
    RowStart start(t, y, x0);
    Span3D span(*this, t, start);
    std::optional<DepthSpan> depth;
    if (t.depth) depth.emplace(setup, t, start);
    for (int g = first; g <= last; ++g) {
      int x = t.xMin + 4 * g, m = std::min(4, t.xMax - x + 1);
      // Every group from the first to the last is covered (a row's pixels are one run).
      int bits = covered[g];
      if (depth) bits = depth->test(zrow + x, m, kLaneMasks[bits]);
      if (!bits) {
        span.skip();
        continue;
      }
      __m128i pixels = span.next();
      if (bits == 15) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x), pixels);
        continue;
      }
      // Four pixels of the box, all in the row: those not drawn written back as they were.
      if (m == 4) {
        __m128i keep = kLaneMasks[bits], *at = reinterpret_cast<__m128i *>(dst + x);
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(keep, pixels), _mm_andnot_si128(keep, _mm_loadu_si128(at))));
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

// Without SSE2 the depth test goes pixel by pixel.
int Rasterizer::depthRow(const Triangle &t, int y, int xl, int n, uint8_t *pass) const {
  Surface *zb = setup.zbuffer;
  uint16_t *row = reinterpret_cast<uint16_t *>(zb->drawBits() + static_cast<size_t>(y) * zb->getPitch()) + xl;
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

}  // namespace kengine::softdevice
