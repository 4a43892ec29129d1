/*
 * Modulates, copies and blends rows and rectangles of 32-bit pixels, and fills rectangles of 32-
 * or 16-bit ones. The blending entry points reduce the two blend factors to a plain copy or a
 * BlendKind. A known kind runs through AVX2 or SSE2 groups with a scalar end, and other pairs go
 * to blendPixel(). In the row functions one index passes from the widest loop to the narrowest, so
 * a single row may be done by several of them. They must therefore agree to the last bit with
 * blendPixel() and modulatePixel(), and a change to one formula has to be made in the others.
 */
#include "platform/softdevice/PixelOps.h"

#include <algorithm>
#include <cstring>

#include "platform/softdevice/Rasterizer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define SOFTDEVICE_SSE2 1
#endif

namespace kengine::softdevice {

// Channel 0 is the low byte, blue, and channel 3 is alpha.
static inline uint32_t channel(uint32_t p, int i) { return (p >> (i * 8)) & 255u; }

// The factor for one channel, 0 to 255, with 255 standing for one. In the alpha channel s and d
// are the alphas themselves, so BLEND_SRCCOLOR and BLEND_SRCALPHA agree there. A factor not listed
// counts as zero and drops its term.
static inline uint32_t factorValue(uint32_t f, uint32_t s, uint32_t d, uint32_t sa, uint32_t da) {
  switch (f) {
    case BLEND_ZERO:
      return 0;
    case BLEND_ONE:
      return 255;
    case BLEND_SRCCOLOR:
      return s;
    case BLEND_INVSRCCOLOR:
      return 255 - s;
    case BLEND_SRCALPHA:
      return sa;
    case BLEND_INVSRCALPHA:
      return 255 - sa;
    case BLEND_DESTALPHA:
      return da;
    case BLEND_INVDESTALPHA:
      return 255 - da;
    case BLEND_DESTCOLOR:
      return d;
    case BLEND_INVDESTCOLOR:
      return 255 - d;
    default:
      return 0;
  }
}

// The reference blend, channel by channel, alpha included. With SRCALPHA and INVSRCALPHA,
// 0x80FF0000 over 0xFF0000FF has sa = 128: red becomes 128, blue 127 and alpha 64 + 127 = 191,
// which gives 0xBF80007F.
uint32_t blendPixel(uint32_t src, uint32_t dst, uint32_t srcFactor, uint32_t dstFactor, bool targetAlpha) {
  // A target without alpha counts as opaque whatever its top byte holds, so BLEND_DESTALPHA acts
  // as one and BLEND_INVDESTALPHA as zero.
  uint32_t sa = src >> 24, da = targetAlpha ? dst >> 24 : 255u;
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    uint32_t s = channel(src, i), d = channel(dst, i);
    uint32_t v = mul255(s, factorValue(srcFactor, s, d, sa, da)) + mul255(d, factorValue(dstFactor, s, d, sa, da));
    // The two products can add up to 510, so the sum is clamped before it is shifted; otherwise it
    // would spill into the next channel.
    out |= (v > 255 ? 255u : v) << (i * 8);
  }
  return out;
}

// The factor pairs the rows blend with a formula of their own (the vector
// paths and blendKnown); every other pair goes through blendPixel.
enum BlendKind {
  // The values index kRowAvx2 and kRectAvx2, so a new kind needs an entry in both tables at the
  // same place. This one, zero, also serves as the kind of plain copies.
  KIND_GENERIC,
  KIND_SA_ISA,    // SRCALPHA, INVSRCALPHA
  KIND_ONE_ISA,   // ONE, INVSRCALPHA
  KIND_ZERO_ISA,  // ZERO, INVSRCALPHA
  KIND_SA_DA,     // SRCALPHA, DESTALPHA
};

// The order of the factors matters: DESTALPHA with SRCALPHA is not KIND_SA_DA and comes out as
// KIND_GENERIC.
static BlendKind kindOf(uint32_t sf, uint32_t df) {
  if (df == BLEND_INVSRCALPHA) {
    if (sf == BLEND_SRCALPHA) return KIND_SA_ISA;
    if (sf == BLEND_ONE) return KIND_ONE_ISA;
    if (sf == BLEND_ZERO) return KIND_ZERO_ISA;
  }
  if (sf == BLEND_SRCALPHA && df == BLEND_DESTALPHA) return KIND_SA_DA;
  return KIND_GENERIC;
}

// A channel that is switched off passes through unchanged. The vector versions get the same result
// by multiplying it by 255, which mul255 maps back to the value itself.
static inline uint32_t modulatePixel(uint32_t t, uint32_t c, bool colorToo, bool alphaToo) {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    bool on = i == 3 ? alphaToo : colorToo;
    uint32_t v = on ? mul255(channel(t, i), channel(c, i)) : channel(t, i);
    out |= v << (i * 8);
  }
  return out;
}

// One pixel of the common factor pairs: the reference formula, written out.
static inline uint32_t blendKnown(uint32_t s, uint32_t d, BlendKind kind, bool targetAlpha) {
  uint32_t sa = s >> 24, isa = 255 - sa, da = targetAlpha ? d >> 24 : 255u;
  if (kind == KIND_SA_ISA) {
    // Both exits are exact, not approximations: at alpha 0 the source term is zero and the target
    // is multiplied by 255, and at 255 it is the other way round.
    if (sa == 0) return d;
    if (sa == 255) return s;
  }
  uint32_t out = 0;
  for (int i = 0; i < 32; i += 8) {
    uint32_t sc = (s >> i) & 255, dc = (d >> i) & 255, v;
    switch (kind) {
      case KIND_SA_ISA:
        v = mul255(sc, sa) + mul255(dc, isa);
        break;
      case KIND_ONE_ISA:
        // The source colour is added whole, so the sum can pass 255 when the colour is larger than
        // its alpha; the clamp below takes care of that.
        v = sc + mul255(dc, isa);
        break;
      case KIND_ZERO_ISA:
        v = mul255(dc, isa);
        break;
      default:
        v = mul255(sc, sa) + mul255(dc, da);
        break;
    }
    out |= (v > 255 ? 255u : v) << i;
  }
  return out;
}

#ifdef SOFTDEVICE_SSE2
static inline __m128i mul255v(__m128i a, __m128i b) {
  // (t + (t >> 8)) >> 8 equals the high half of t x 257.
  __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
  // t is at most 255 x 255 + 128 = 65153, which fits an unsigned 16-bit lane, hence the unsigned
  // multiplication. For 255 x 128, t is 32768, and 32768 x 257 / 65536 is 128.5, cut to 128.
  return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
}
// Expects two pixels widened to 16-bit lanes, alpha in the fourth lane of each, and copies that
// lane over the pixel's other three.
static inline __m128i alpha16(__m128i x) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xFF), 0xFF); }
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define SOFTDEVICE_AVX2 1

// The same rows eight pixels at a time on processors with AVX2, chosen at
// run time.
__attribute__((target("avx2"))) static inline __m256i mul255w(__m256i a, __m256i b) {
  // (t + (t >> 8)) >> 8 equals the high half of t x 257.
  __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
  return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

// x x f / 255 rounded for every channel of eight pixels, the factors in the
// low byte of each 16-bit lane: fRB for blue and red, fAG for green and
// alpha. Even and odd bytes are multiplied in place, so no unpacking or
// packing is needed.
__attribute__((target("avx2"))) static inline __m256i mulBytesAvx2(__m256i x, __m256i fRB, __m256i fAG) {
  const __m256i low = _mm256_set1_epi16(0x00FF);
  // For the pixel 0x80402010 the first line multiplies the lanes 0x0040 and 0x0010, red and blue,
  // and the next 0x0080 and 0x0020, alpha and green.
  __m256i rb = mul255w(_mm256_and_si256(x, low), fRB);
  __m256i ag = mul255w(_mm256_srli_epi16(x, 8), fAG);
  // Each product is at most 255, so the shifted half and the other one share no bits and can be
  // joined by an or.
  return _mm256_or_si256(rb, _mm256_slli_epi16(ag, 8));
}

// The same with one factor for every channel of a pixel.
__attribute__((target("avx2"))) static inline __m256i mulBytesAvx2(__m256i x, __m256i f) {
  return mulBytesAvx2(x, f, f);
}

// Each pixel's alpha in the low byte of both of its 16-bit lanes.
__attribute__((target("avx2"))) static inline __m256i alphaLanesAvx2(__m256i x) {
  // An index of -1 writes a zero byte. The shuffle works inside each 128-bit half, so the same
  // indices 3, 7, 11 and 15 appear twice.
  const __m256i spread = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3, -1, 7,
                                          -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
  return _mm256_shuffle_epi8(x, spread);
}

// Eight pixels of a known kind: the two products, each rounded, added with
// saturation.
template <BlendKind kind, bool targetAlpha>
__attribute__((target("avx2"), always_inline)) static inline __m256i blendEightAvx2(__m256i s, __m256i d) {
  const __m256i low = _mm256_set1_epi16(0x00FF);
  __m256i sa = alphaLanesAvx2(s);
  __m256i srcPart, dstPart;
  // KIND_GENERIC has no formula here and would fall through to the zero source. Its instantiations
  // are those with copy set, where the callers store the source without running this function.
  if (kind == KIND_SA_ISA || kind == KIND_SA_DA)
    srcPart = mulBytesAvx2(s, sa);
  else if (kind == KIND_ONE_ISA)
    srcPart = s;
  else
    srcPart = _mm256_setzero_si256();
  // For a value from 0 to 255, flipping its low eight bits is the same as subtracting it from 255:
  // 128 becomes 127.
  if (kind != KIND_SA_DA)
    dstPart = mulBytesAvx2(d, _mm256_xor_si256(sa, low));  // 255 - alpha
  else if (targetAlpha)
    dstPart = mulBytesAvx2(d, alphaLanesAvx2(d));
  else
    dstPart = d;
  // Saturation gives the same clamp at 255 as the scalar code.
  return _mm256_adds_epu8(srcPart, dstPart);
}

// The modulating colour of putEightAvx2: its channels in the low bytes of
// the 16-bit lanes, blue and red in rb, green and alpha in ag.
struct ColorLanes {
  __m256i rb, ag;
};

__attribute__((target("avx2"))) static inline ColorLanes colorLanes(uint32_t color, bool colorToo, bool alphaToo) {
  // A channel that is not modulated gets the factor 255, which leaves it as it is. With colorToo
  // alone, 0x80FF4020 becomes 0xFFFF4020, so rb holds 0x00FF0020 and ag holds 0x00FF0040.
  uint32_t eff = (colorToo ? color & 0x00FFFFFFu : 0x00FFFFFFu) | (alphaToo ? color & 0xFF000000u : 0xFF000000u);
  return ColorLanes{_mm256_set1_epi32(static_cast<int>(eff & 0x00FF00FFu)),
                    _mm256_set1_epi32(static_cast<int>((eff >> 8) & 0x00FF00FFu))};
}

// Eight source pixels s, modulated by c when modulated, then copied or
// blended into dst. Whole groups of transparent or opaque pixels have exact
// shortcuts.
template <BlendKind kind, bool targetAlpha, bool modulated, bool copy>
__attribute__((target("avx2"), always_inline)) static inline void putEightAvx2(uint32_t *dst, __m256i s,
                                                                               const ColorLanes &c) {
  const __m256i amask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  // Modulation comes first because it can change the alphas that the shortcuts test.
  if (modulated) s = mulBytesAvx2(s, c.rb, c.ag);
  __m256i *out = reinterpret_cast<__m256i *>(dst);
  // KIND_SA_DA is left out because its target factor does not depend on the source alpha: an
  // opaque source still adds to the target.
  if (!copy && kind != KIND_SA_DA) {
    // With eight alphas of zero the target stays as it is. KIND_ONE_ISA must not stop here, as it
    // adds the source colour even at alpha 0.
    if (kind != KIND_ONE_ISA && _mm256_testz_si256(s, amask)) return;
    // True when the eight alphas are 255. The target's factor is then zero, which leaves the
    // source, or black with zero alpha when the source factor is zero too.
    if (_mm256_testc_si256(s, amask)) {
      _mm256_storeu_si256(out, kind == KIND_ZERO_ISA ? _mm256_setzero_si256() : s);
      return;
    }
  }
  _mm256_storeu_si256(out, copy ? s : blendEightAvx2<kind, targetAlpha>(s, _mm256_loadu_si256(out)));
}

// Returns how many pixels were done, a multiple of eight; the caller finishes the other 0 to 7.
template <BlendKind kind, bool targetAlpha>
__attribute__((target("avx2"))) static int blendRowAvx2(uint32_t *dst, const uint32_t *src, int n) {
  const ColorLanes none{};
  int i = 0;
  for (; i + 8 <= n; i += 8)
    putEightAvx2<kind, targetAlpha, false, false>(dst + i,
                                                  _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i)), none);
  return i;
}

// A rectangle of pixels, modulated or not, copied or blended. The last
// pixels of a row that fill no group of eight are read, blended and written
// as one group with the lanes beyond the row masked off.
template <BlendKind kind, bool targetAlpha, bool modulated, bool copy>
__attribute__((target("avx2"))) static void rectAvx2(uint32_t *dst, ptrdiff_t dstPitch, const uint32_t *src,
                                                     ptrdiff_t srcPitch, int w, int h, uint32_t color, bool colorToo,
                                                     bool alphaToo) {
  const ColorLanes c = colorLanes(color, colorToo, alphaToo);
  // Rounds w down to a multiple of eight. For w = 13, full is 8 and the mask below has lanes 0 to
  // 4 set for the 5 pixels left.
  const int full = w & ~7;
  const __m256i tail = _mm256_cmpgt_epi32(_mm256_set1_epi32(w - full), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  for (int y = 0; y < h; ++y, dst += dstPitch, src += srcPitch) {
    for (int i = 0; i < full; i += 8)
      putEightAvx2<kind, targetAlpha, modulated, copy>(
          dst + i, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i)), c);
    if (full == w) continue;
    int *out = reinterpret_cast<int *>(dst + full);
    // The masked load reads lanes outside the row as zero without touching their memory, which may
    // lie past the end of the surface.
    __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int *>(src + full), tail);
    if (modulated) s = mulBytesAvx2(s, c.rb, c.ag);
    // The tail skips the shortcuts of putEightAvx2(). As those are exact, the pixels come out the
    // same.
    _mm256_maskstore_epi32(out, tail,
                           copy ? s : blendEightAvx2<kind, targetAlpha>(s, _mm256_maskload_epi32(out, tail)));
  }
}

// rectAvx2 with modulation chosen at run time; the generic kind copies.
template <BlendKind kind, bool targetAlpha>
static void rectAvx2Modulated(uint32_t *dst, ptrdiff_t dstPitch, const uint32_t *src, ptrdiff_t srcPitch, int w, int h,
                              uint32_t color, bool colorToo, bool alphaToo) {
  // Modulation is settled once per rectangle, so the pixel loops carry no test for it. The callers
  // must have checked s_avx2.
  if (colorToo || alphaToo)
    rectAvx2<kind, targetAlpha, true, kind == KIND_GENERIC>(dst, dstPitch, src, srcPitch, w, h, color, colorToo,
                                                            alphaToo);
  else
    rectAvx2<kind, targetAlpha, false, kind == KIND_GENERIC>(dst, dstPitch, src, srcPitch, w, h, color, colorToo,
                                                             alphaToo);
}

// Uses the copying form of putEightAvx2(), so dst is written without being read. Like
// blendRowAvx2(), it returns the count done.
__attribute__((target("avx2"))) static int modulateRowAvx2(uint32_t *dst, const uint32_t *src, int n, uint32_t color,
                                                           bool colorToo, bool alphaToo) {
  const ColorLanes c = colorLanes(color, colorToo, alphaToo);
  int i = 0;
  for (; i + 8 <= n; i += 8)
    putEightAvx2<KIND_GENERIC, false, true, true>(dst + i,
                                                  _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i)), c);
  return i;
}

// The kernels by kind, for targets without alpha; KIND_SA_DA onto a target
// with alpha has its own. The generic kind has no row kernel, and its
// rectangle kernel copies.
using RowKernel = int (*)(uint32_t *, const uint32_t *, int);
using RectKernel = void (*)(uint32_t *, ptrdiff_t, const uint32_t *, ptrdiff_t, int, int, uint32_t, bool, bool);
// Indexed by BlendKind. The null entry means that the caller has to rule out KIND_GENERIC before
// calling through this table.
static const RowKernel kRowAvx2[] = {nullptr, blendRowAvx2<KIND_SA_ISA, false>, blendRowAvx2<KIND_ONE_ISA, false>,
                                     blendRowAvx2<KIND_ZERO_ISA, false>, blendRowAvx2<KIND_SA_DA, false>};
static const RectKernel kRectAvx2[] = {rectAvx2Modulated<KIND_GENERIC, false>, rectAvx2Modulated<KIND_SA_ISA, false>,
                                       rectAvx2Modulated<KIND_ONE_ISA, false>, rectAvx2Modulated<KIND_ZERO_ISA, false>,
                                       rectAvx2Modulated<KIND_SA_DA, false>};

// Asked once at start-up; without AVX2 the same functions run their SSE2 and scalar loops from
// pixel 0.
static const bool s_avx2 = __builtin_cpu_supports("avx2");
#endif

// The loops share i: with AVX2, 15 pixels are done as 8, then 4, then 3. Each group is loaded
// before it is stored, so dst may be the same row as src.
void modulateRow(uint32_t *dst, const uint32_t *src, int n, uint32_t color, bool colorToo, bool alphaToo) {
  int i = 0;
#ifdef SOFTDEVICE_SSE2
  uint32_t eff = (colorToo ? color & 0x00FFFFFFu : 0x00FFFFFFu) | (alphaToo ? color & 0xFF000000u : 0xFF000000u);
#ifdef SOFTDEVICE_AVX2
  if (s_avx2) i = modulateRowAvx2(dst, src, n, color, colorToo, alphaToo);
#endif
  __m128i zero = _mm_setzero_si128();
  // The colour is widened to 16-bit lanes twice over, so one register serves both the low and the
  // high pair of pixels.
  __m128i c = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(eff)), zero);
  for (; i + 4 <= n; i += 4) {
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
    __m128i lo = mul255v(_mm_unpacklo_epi8(t, zero), c);
    __m128i hi = mul255v(_mm_unpackhi_epi8(t, zero), c);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) dst[i] = modulatePixel(src[i], color, colorToo, alphaToo);
}

// src points to the pixel that goes to dst[0], and reading runs downwards from there: dst[i] comes
// from src[-i]. The n - 1 pixels before src must therefore be readable.
void modulateRowReversed(uint32_t *dst, const uint32_t *src, int n, uint32_t color, bool colorToo, bool alphaToo) {
  int i = 0;
#ifdef SOFTDEVICE_SSE2
  uint32_t eff = (colorToo ? color & 0x00FFFFFFu : 0x00FFFFFFu) | (alphaToo ? color & 0xFF000000u : 0xFF000000u);
  __m128i zero = _mm_setzero_si128();
  __m128i c = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(eff)), zero);
  for (; i + 4 <= n; i += 4) {
    // Loads src[-i-3] to src[-i] in memory order. The shuffle then turns the four around, so that
    // src[-i] lands in the first lane.
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src - i - 3));
    t = _mm_shuffle_epi32(t, _MM_SHUFFLE(0, 1, 2, 3));
    __m128i lo = mul255v(_mm_unpacklo_epi8(t, zero), c);
    __m128i hi = mul255v(_mm_unpackhi_epi8(t, zero), c);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) dst[i] = modulatePixel(src[-i], color, colorToo, alphaToo);
}

#ifdef SOFTDEVICE_SSE2
// Four source pixels blended with four target pixels by a known kind.
__attribute__((always_inline)) static inline __m128i blendGroup(__m128i s, __m128i d, BlendKind kind,
                                                                bool targetAlpha) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(255);
  __m128i out[2];
  // One turn handles two pixels, since four of them widened to 16 bits do not fit one register.
  for (int h = 0; h < 2; ++h) {
    __m128i s16 = h ? _mm_unpackhi_epi8(s, zero) : _mm_unpacklo_epi8(s, zero);
    __m128i d16 = h ? _mm_unpackhi_epi8(d, zero) : _mm_unpacklo_epi8(d, zero);
    __m128i sa = alpha16(s16);
    __m128i isa = _mm_sub_epi16(full, sa);
    __m128i r;
    switch (kind) {
      case KIND_SA_ISA:
        r = _mm_add_epi16(mul255v(s16, sa), mul255v(d16, isa));
        break;
      case KIND_ONE_ISA:
        r = _mm_add_epi16(s16, mul255v(d16, isa));
        break;
      case KIND_ZERO_ISA:
        r = mul255v(d16, isa);
        break;
      default: {
        __m128i da = targetAlpha ? alpha16(d16) : full;
        r = _mm_add_epi16(mul255v(s16, sa), mul255v(d16, da));
        break;
      }
    }
    out[h] = r;
  }
  // The sums are at most 510, which fits a lane; packing them back to bytes clamps at 255, so the
  // cases above need no clamp.
  return _mm_packus_epi16(out[0], out[1]);
}
#endif

// The fetching of texels along the lines, one after the other.
struct LineFetcher {
  const uint32_t *texels;
  size_t pitch;
  const TexelLine *line;
  // Positions and steps are fixed point with 32 fraction bits. A u of 0x280000000 is 2.5 and reads
  // texel 2.
  int64_t u, v, du, dv;
  int left;
  LineFetcher(const uint32_t *t, size_t p, const TexelLine *l)
      : texels(t), pitch(p), line(l), u(l->u), v(l->v), du(l->du), dv(l->dv), left(l->n) {}
  __attribute__((always_inline)) uint32_t next() {
    // Moves on to the next line just before a texel is needed from it, and passes over empty
    // lines. The caller must not ask for more texels than the lines hold together, or this would
    // run past the last one.
    while (left == 0) {
      ++line;
      u = line->u;
      v = line->v;
      du = line->du;
      dv = line->dv;
      left = line->n;
    }
    --left;
    // The position is not wrapped or clamped here, so the lines have to stay within the texture.
    // pitch counts texels, not bytes.
    uint32_t t = texels[static_cast<size_t>(v >> 32) * pitch + static_cast<size_t>(u >> 32)];
    u += du;
    v += dv;
    return t;
  }
};

// Kind, modulation and copying fixed at compile time, so the loop carries
// no decisions but the exact shortcuts of whole groups.
template <BlendKind kind, bool modulated, bool copy>
static void texelLinesInto(uint32_t *dst, LineFetcher f, int n, uint32_t color, bool colorToo, bool alphaToo,
                           bool targetAlpha) {
  int i = 0;
#ifdef SOFTDEVICE_SSE2
  uint32_t eff = (colorToo ? color & 0x00FFFFFFu : 0x00FFFFFFu) | (alphaToo ? color & 0xFF000000u : 0xFF000000u);
  const __m128i zero = _mm_setzero_si128();
  const __m128i c = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(eff)), zero);
  const __m128i amask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 4 <= n; i += 4) {
    // Separate initialisers run from left to right. As arguments of one call the fetches would
    // have no fixed order, and the pixels could be swapped.
    uint32_t t0 = f.next(), t1 = f.next(), t2 = f.next(), t3 = f.next();
    __m128i s = _mm_setr_epi32(static_cast<int>(t0), static_cast<int>(t1), static_cast<int>(t2), static_cast<int>(t3));
    if (modulated) s = _mm_packus_epi16(mul255v(_mm_unpacklo_epi8(s, zero), c), mul255v(_mm_unpackhi_epi8(s, zero), c));
    __m128i *out = reinterpret_cast<__m128i *>(dst + i);
    if (copy) {
      _mm_storeu_si128(out, s);
      continue;
    }
    // Whole groups of transparent or opaque source pixels have exact shortcuts.
    if (kind != KIND_SA_DA) {
      __m128i sal = _mm_and_si128(s, amask);
      if (kind != KIND_ONE_ISA && _mm_movemask_epi8(_mm_cmpeq_epi32(sal, zero)) == 0xFFFF) continue;
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(sal, amask)) == 0xFFFF) {
        _mm_storeu_si128(out, kind == KIND_ZERO_ISA ? zero : s);
        continue;
      }
    }
    _mm_storeu_si128(out, blendGroup(s, _mm_loadu_si128(out), kind, targetAlpha));
  }
#endif
  // Takes the last 0 to 3 pixels, or the whole row without SSE2, and goes on with the fetcher
  // where the groups left it.
  for (; i < n; ++i) {
    uint32_t t = f.next();
    if (modulated) t = modulatePixel(t, color, colorToo, alphaToo);
    dst[i] = copy ? t : blendKnown(t, dst[i], kind, targetAlpha);
  }
}

template <BlendKind kind>
static void texelLinesKind(uint32_t *dst, LineFetcher &f, int n, uint32_t color, bool colorToo, bool alphaToo,
                           bool targetAlpha) {
  // Turns the run-time flags into a template argument. The copying form is chosen by
  // blendTexelLines() itself, so this passes false for it.
  if (colorToo || alphaToo)
    texelLinesInto<kind, true, false>(dst, f, n, color, colorToo, alphaToo, targetAlpha);
  else
    texelLinesInto<kind, false, false>(dst, f, n, color, colorToo, alphaToo, targetAlpha);
}

void blendTexelLines(uint32_t *dst, const uint32_t *texels, size_t pitch, const TexelLine *lines, int count,
                     uint32_t color, bool colorToo, bool alphaToo, bool blend, uint32_t srcFactor, uint32_t dstFactor,
                     bool targetAlpha) {
  int n = 0;
  // The lines fill dst one after the other without gaps: lines of 3, 0 and 5 texels write dst[0]
  // to dst[7]. Groups of four may span two lines.
  for (int k = 0; k < count; ++k) n += lines[k].n;
  if (n <= 0) return;
  LineFetcher f(texels, pitch, lines);
  bool modulated = colorToo || alphaToo;
  // Source times one plus target times zero is the source itself, so this pair is treated as no
  // blending and the target is not read.
  if (!blend || (srcFactor == BLEND_ONE && dstFactor == BLEND_ZERO)) {
    if (modulated)
      texelLinesInto<KIND_GENERIC, true, true>(dst, f, n, color, colorToo, alphaToo, targetAlpha);
    else
      texelLinesInto<KIND_GENERIC, false, true>(dst, f, n, color, colorToo, alphaToo, targetAlpha);
    return;
  }
  switch (kindOf(srcFactor, dstFactor)) {
    case KIND_SA_ISA:
      texelLinesKind<KIND_SA_ISA>(dst, f, n, color, colorToo, alphaToo, targetAlpha);
      return;
    case KIND_ONE_ISA:
      texelLinesKind<KIND_ONE_ISA>(dst, f, n, color, colorToo, alphaToo, targetAlpha);
      return;
    case KIND_ZERO_ISA:
      texelLinesKind<KIND_ZERO_ISA>(dst, f, n, color, colorToo, alphaToo, targetAlpha);
      return;
    case KIND_SA_DA:
      texelLinesKind<KIND_SA_DA>(dst, f, n, color, colorToo, alphaToo, targetAlpha);
      return;
    default:
      for (int i = 0; i < n; ++i) {
        uint32_t t = f.next();
        if (modulated) t = modulatePixel(t, color, colorToo, alphaToo);
        dst[i] = blendPixel(t, dst[i], srcFactor, dstFactor, targetAlpha);
      }
  }
}

// One row of pixels of type T (32 or 16 bits) set to value, 16 bytes a store.
template <typename T>
static void fillRow(T *dst, size_t n, T value) {
  size_t i = 0;
#ifdef SOFTDEVICE_SSE2
  // A 16-bit value is doubled to fill the word: 0x1234 becomes 0x12341234.
  const uint32_t word = sizeof(T) == 4 ? value : value * 0x00010001u;
  const __m128i v = _mm_set1_epi32(static_cast<int>(word));
  const size_t perStore = 16 / sizeof(T);
  // Four stores a turn, 64 bytes: 16 pixels of 32 bits or 32 pixels of 16 bits. The next loop
  // takes single stores, and the last one the pixels that fill none.
  for (; i + 4 * perStore <= n; i += 4 * perStore) {
    __m128i *out = reinterpret_cast<__m128i *>(dst + i);
    _mm_storeu_si128(out, v);
    _mm_storeu_si128(out + 1, v);
    _mm_storeu_si128(out + 2, v);
    _mm_storeu_si128(out + 3, v);
  }
  for (; i + perStore <= n; i += perStore) _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), v);
#endif
  for (; i < n; ++i) dst[i] = value;
}

void fillRect(uint8_t *bits, size_t pitch, int bytesPerPixel, int x0, int y0, int x1, int y1, uint32_t value) {
  // The right and bottom edges are not part of the rectangle. An empty or reversed width has to
  // leave here, since as a size_t below a negative one would become huge. An empty height simply
  // runs no rows.
  if (x0 >= x1) return;
  size_t n = static_cast<size_t>(x1 - x0);
  for (int y = y0; y < y1; ++y) {
    uint8_t *row = bits + static_cast<size_t>(y) * pitch;
    // pitch is in bytes, so the row is found before the cast to pixels. A size other than 4 is
    // taken as 16 bits.
    if (bytesPerPixel == 4)
      fillRow(reinterpret_cast<uint32_t *>(row) + x0, n, value);
    else
      fillRow(reinterpret_cast<uint16_t *>(row) + x0, n, static_cast<uint16_t>(value));
  }
}

void blendRow32(uint32_t *dst, const uint32_t *src, int n, bool blend, uint32_t srcFactor, uint32_t dstFactor,
                bool targetAlpha) {
  if (n <= 0) return;
  if (!blend || (srcFactor == BLEND_ONE && dstFactor == BLEND_ZERO)) {
    // memmove and not memcpy, so a plain copy may overlap its source.
    std::memmove(dst, src, static_cast<size_t>(n) * 4);
    return;
  }
  BlendKind kind = kindOf(srcFactor, dstFactor);
  int i = 0;
#ifdef SOFTDEVICE_AVX2
  // KIND_GENERIC must not get this far, as its table entry is null. KIND_SA_DA onto a target with
  // alpha needs its own kernel, because the one in the table takes the target's alpha as 255.
  if (s_avx2 && kind != KIND_GENERIC)
    i = (kind == KIND_SA_DA && targetAlpha ? blendRowAvx2<KIND_SA_DA, true> : kRowAvx2[kind])(dst, src, n);
#endif
#ifdef SOFTDEVICE_SSE2
  if (kind != KIND_GENERIC) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i amask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    // Starts where the AVX2 rows stopped, so it then has at most one group of four left; without
    // AVX2 it does the bulk of the row.
    for (; i + 4 <= n; i += 4) {
      __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
      __m128i sal = _mm_and_si128(s, amask);
      // Whole groups of transparent or opaque source pixels have exact shortcuts.
      if (kind != KIND_SA_DA) {
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sal, zero)) == 0xFFFF && kind != KIND_ONE_ISA) continue;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sal, amask)) == 0xFFFF) {
          _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), kind == KIND_ZERO_ISA ? zero : s);
          continue;
        }
      }
      __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + i));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), blendGroup(s, d, kind, targetAlpha));
    }
  }
#endif
  // Finishes a known kind and brings i to n, so the last loop has work only for KIND_GENERIC,
  // which it blends from pixel 0.
  if (kind != KIND_GENERIC)
    for (; i < n; ++i) dst[i] = blendKnown(src[i], dst[i], kind, targetAlpha);
  for (; i < n; ++i) dst[i] = blendPixel(src[i], dst[i], srcFactor, dstFactor, targetAlpha);
}

namespace {

// Rows this short (a sprite's) are copied in place: a call of memmove per
// row costs more than the copy.
const int kShortRow = 64;

// Whether the w x h pixels at dst and at src (rows pitch words apart, either
// way) share no word: then a copy in any order is memmove's.
bool apart(const uint32_t *dst, ptrdiff_t dstPitch, const uint32_t *src, ptrdiff_t srcPitch, int w, int h) {
  // Finds the lowest address and the end of the highest row, for a pitch of either sign. With w =
  // 4, h = 3, a pitch of -10 and p at word 100, the last row starts at 80 and the span is 80 to
  // 104.
  auto span = [w, h](const uint32_t *p, ptrdiff_t pitch, uintptr_t *lo, uintptr_t *hi) {
    const uint32_t *last = p + static_cast<ptrdiff_t>(h - 1) * pitch;
    *lo = reinterpret_cast<uintptr_t>(std::min(p, last));
    *hi = reinterpret_cast<uintptr_t>(std::max(p, last) + w);
  };
  uintptr_t dLo, dHi, sLo, sHi;
  span(dst, dstPitch, &dLo, &dHi);
  span(src, srcPitch, &sLo, &sHi);
  // Compares whole spans, gaps between rows included. Two rectangles side by side in one surface
  // thus count as not apart; that only sends them to the memmove path, which gives the same
  // pixels.
  return dHi <= sLo || sHi <= dLo;
}

void copyShortRows(uint32_t *dst, ptrdiff_t dstPitch, const uint32_t *src, ptrdiff_t srcPitch, int w, int h) {
  for (int y = 0; y < h; ++y, dst += dstPitch, src += srcPitch) {
    int i = 0;
#ifdef SOFTDEVICE_SSE2
    auto move = [dst, src](int at) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + at),
                       _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + at)));
    };
    // Moves 16 pixels a turn, then 4, then 1. Later groups are read after earlier ones are
    // written, which is why the caller checks apart() first.
    for (; i + 16 <= w; i += 16) {
      move(i);
      move(i + 4);
      move(i + 8);
      move(i + 12);
    }
    for (; i + 4 <= w; i += 4) move(i);
#endif
    for (; i < w; ++i) dst[i] = src[i];
  }
}

}  // namespace

void blendRect32(uint32_t *dst, ptrdiff_t dstPitch, const uint32_t *src, ptrdiff_t srcPitch, int w, int h,
                 uint32_t color, bool colorToo, bool alphaToo, bool blend, uint32_t srcFactor, uint32_t dstFactor,
                 bool targetAlpha) {
  if (w <= 0 || h <= 0) return;
  bool modulated = colorToo || alphaToo;
  bool copy = !blend || (srcFactor == BLEND_ONE && dstFactor == BLEND_ZERO);
  // A copy is given KIND_GENERIC whatever its factors, because that entry of kRectAvx2 is the
  // copying kernel. From here on the kind alone does not tell a copy from an unknown pair; copy
  // has to be tested with it.
  BlendKind kind = copy ? KIND_GENERIC : kindOf(srcFactor, dstFactor);
#ifdef SOFTDEVICE_AVX2
  // The rectangle kernels take known blends and modulated copies. A plain copy is left to the code
  // below, and so is an unknown factor pair, which the generic kernel would copy instead of blend.
  if (s_avx2 && !(copy && !modulated) && (copy || kind != KIND_GENERIC)) {
    RectKernel rect = kind == KIND_SA_DA && targetAlpha ? rectAvx2Modulated<KIND_SA_DA, true> : kRectAvx2[kind];
    rect(dst, dstPitch, src, srcPitch, w, h, color, colorToo, alphaToo);
    return;
  }
#endif
  if (!modulated) {
    // Short rows that may overlap, and longer ones, go through blendRow32() and its memmove.
    if (copy && w <= kShortRow && apart(dst, dstPitch, src, srcPitch, w, h)) {
      copyShortRows(dst, dstPitch, src, srcPitch, w, h);
      return;
    }
    for (int y = 0; y < h; ++y)
      blendRow32(dst + y * dstPitch, src + y * srcPitch, w, blend, srcFactor, dstFactor, targetAlpha);
    return;
  }
  // Modulated a piece of a row at a time.
  uint32_t buf[256];
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; x += 256) {
      // A row 600 wide is done in pieces of 256, 256 and 88. The modulated pixels go to buf, so
      // the source is not changed and blendRow32() can then treat them as a plain row.
      int n = std::min(256, w - x);
      modulateRow(buf, src + y * srcPitch + x, n, color, colorToo, alphaToo);
      blendRow32(dst + y * dstPitch + x, buf, n, blend, srcFactor, dstFactor, targetAlpha);
    }
}

}  // namespace kengine::softdevice
