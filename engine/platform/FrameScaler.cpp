/*
 * Places a frame of fixed size in a window, converts points between the two and scales the pixels
 * across. The FrameLayout from computeFrameLayout feeds the point conversions and fillBars, while
 * scaleFrame takes plain sizes and byte pitches and picks one of two scalers. The smooth one works
 * in two passes: source rows are scaled across into a two-line cache, then pairs of lines are
 * blended into output rows. All blending is integer arithmetic with weights out of 256, and the
 * SSE2 loops give the same results as the scalar code that finishes each row. Work buffers are per
 * thread and keep their memory between calls.
 */
#include "platform/FrameScaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kengine::platform {

FrameLayout computeFrameLayout(int frameWidth, int frameHeight, int windowWidth, int windowHeight, ScaleFilter filter) {
  FrameLayout l;
  l.frameWidth = frameWidth;
  l.frameHeight = frameHeight;
  l.windowWidth = windowWidth;
  l.windowHeight = windowHeight;
  // The early return leaves width and height at 0, which windowToFrame and fillBars take as "no
  // frame placed".
  if (frameWidth <= 0 || frameHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return l;
  // The largest scale at which the whole frame fits, and the largest whole one.
  double fit = std::min(static_cast<double>(windowWidth) / frameWidth, static_cast<double>(windowHeight) / frameHeight);
  // The cast drops the fraction. A 640 x 480 frame in 1920 x 1080 has fit 2.25 and whole 2, so it
  // becomes 1280 x 960 at (320, 60).
  int whole = static_cast<int>(fit);
  if (whole >= 1 && (static_cast<double>(whole) == fit || (filter == SCALE_AUTO && whole >= 2))) {
    l.width = frameWidth * whole;
    l.height = frameHeight * whole;
  } else {
    // Reached when no whole scale is chosen: 640 x 480 in 1000 x 700 has fit 1.458 and becomes 933
    // x 700. The lower bound keeps a very flat or narrow frame at least one pixel thick after
    // rounding.
    l.width = std::clamp(static_cast<int>(std::lround(frameWidth * fit)), 1, windowWidth);
    l.height = std::clamp(static_cast<int>(std::lround(frameHeight * fit)), 1, windowHeight);
    l.smooth = filter == SCALE_AUTO;
  }
  // An odd remainder puts its extra pixel on the right: 67 spare columns give 33 on the left and
  // 34 on the right.
  l.x = (windowWidth - l.width) / 2;
  l.y = (windowHeight - l.height) / 2;
  return l;
}

// a / b rounded toward minus infinity (b > 0).
static int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

void windowToFrame(const FrameLayout &l, int *x, int *y) {
  if (l.width <= 0 || l.height <= 0) return;
  // Rounding down matters on the left bar: with a 640 frame shown 1280 wide from x = 320, pixel
  // 319 gives -1, where plain division would give 0 and count it as inside the frame. The product
  // is taken in 64 bits so that it cannot overflow.
  if (x) *x = static_cast<int>(floorDiv(static_cast<int64_t>(*x - l.x) * l.frameWidth, l.width));
  if (y) *y = static_cast<int>(floorDiv(static_cast<int64_t>(*y - l.y) * l.frameHeight, l.height));
}

void frameToWindow(const FrameLayout &l, int *x, int *y) {
  if (l.frameWidth <= 0 || l.frameHeight <= 0) return;
  // The smallest real pixel p with floor((p - origin) * frame / size) == point.
  if (x) *x = l.x + static_cast<int>(-floorDiv(-static_cast<int64_t>(*x) * l.width, l.frameWidth));
  // Negating before and after turns the floor into a ceiling. With 480 rows shown as 700, point 1
  // gives ceil(1.46) = 2, which converts back to 1, while pixel 1 would convert back to 0.
  if (y) *y = l.y + static_cast<int>(-floorDiv(-static_cast<int64_t>(*y) * l.height, l.frameHeight));
}

void fillPixels(uint32_t *dst, int width, int height, size_t pitch, uint32_t value) {
  // A width or height of 0 or less draws nothing; fillBars relies on this where a bar is absent.
  if (!dst || width <= 0 || height <= 0) return;
  for (int y = 0; y < height; ++y) {
    uint32_t *row = reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(dst) + y * pitch);
    std::fill(row, row + width, value);
  }
}

void fillBars(uint32_t *window, size_t pitch, const FrameLayout &l, uint32_t value) {
  auto at = [&](int x, int y) {
    return reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(window) + y * pitch) + x;
  };
  if (!window || l.windowWidth <= 0 || l.windowHeight <= 0) return;
  if (l.width <= 0 || l.height <= 0) {
    fillPixels(window, l.windowWidth, l.windowHeight, pitch, value);
    return;
  }
  int right = l.x + l.width, bottom = l.y + l.height;
  // The top and bottom bars span the full window width and the side bars only the frame's rows, so
  // no pixel is filled twice.
  fillPixels(window, l.windowWidth, l.y, pitch, value);
  fillPixels(at(0, bottom), l.windowWidth, l.windowHeight - bottom, pitch, value);
  fillPixels(at(0, l.y), l.x, l.height, pitch, value);
  fillPixels(at(right, l.y), l.windowWidth - right, l.height, pitch, value);
}

namespace {

const uint32_t *rowAt(const uint32_t *base, size_t pitch, int y) {
  return reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(base) + static_cast<size_t>(y) * pitch);
}
uint32_t *rowAt(uint32_t *base, size_t pitch, int y) {
  return reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(base) + static_cast<size_t>(y) * pitch);
}

// a + (b - a) * f / 256 for each byte, f from 0 to 255: two bytes at a time
// in the 16-bit halves of a word.
inline uint32_t lerp(uint32_t a, uint32_t b, uint32_t f) {
  // The weights sum to 256, so a channel reaches at most 255 * 256 = 65280 and never carries into
  // its neighbour. For bytes 100 and 200 with f = 64: (100 * 192 + 200 * 64) >> 8 = 125.
  uint32_t g = 256 - f;
  uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
  // These bytes were shifted down before multiplying, so the product's high byte already sits in
  // its final place and needs only the mask.
  uint32_t ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
  return rb | ag;
}

void lerpRows(uint32_t *out, const uint32_t *a, const uint32_t *b, int n, uint32_t f) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i fb = _mm_set1_epi16(static_cast<short>(f));
  const __m128i fa = _mm_set1_epi16(static_cast<short>(256 - f));
  // Stops while four whole pixels remain, so neither the loads nor the store run past the row; the
  // scalar loop below takes the rest.
  for (; x + 4 <= n; x += 4) {
    __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + x));
    __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + x));
    // Products stay below 65281 and their sums below 65536.
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), fa),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), fb));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), fa),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), fb));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x),
                     _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
  }
#endif
  for (; x < n; ++x) out[x] = lerp(a[x], b[x], f);
}

// Source positions of pixel centres: for each destination index, the first
// source index, its neighbour and the weight of the neighbour (0..255).
struct Taps {
  std::vector<int> first, second;
  std::vector<uint32_t> weight;
  // The leading destination indices whose first source index has a
  // neighbour to its right (first + 1 < source size).
  int inside = 0;
  void build(int srcSize, int dstSize) {
    first.resize(static_cast<size_t>(dstSize));
    second.resize(static_cast<size_t>(dstSize));
    weight.resize(static_cast<size_t>(dstSize));
    inside = 0;
    // Fixed point 16.16: centre of destination i at (i + 0.5) * src / dst - 0.5.
    int64_t step = (static_cast<int64_t>(srcSize) << 16) / dstSize;
    // For 2 source and 4 destination pixels the step is 0.5 and the positions are -0.25, 0.25,
    // 0.75 and 1.25. That gives first 0, 0, 0, 1, weights 0, 64, 192, 0 and inside 3.
    int64_t pos = step / 2 - 32768;
    for (int i = 0; i < dstSize; ++i, pos += step) {
      // Centres before the first source pixel are pulled onto it, so the edge repeats instead of
      // reading outside the row.
      int64_t p = std::max<int64_t>(pos, 0);
      int a = static_cast<int>(p >> 16);
      uint32_t w = static_cast<uint32_t>((p >> 8) & 0xFF);
      // The last source pixel has no right neighbour, so it is shown unblended.
      if (a >= srcSize - 1) {
        a = srcSize - 1;
        w = 0;
      }
      first[static_cast<size_t>(i)] = a;
      second[static_cast<size_t>(i)] = std::min(a + 1, srcSize - 1);
      weight[static_cast<size_t>(i)] = w;
      // Positions never decrease, so the indices that have a right neighbour form one leading run.
      if (a + 1 < srcSize) inside = i + 1;
    }
  }
};

// One source row scaled across: out[x] blends s[first[x]] and its right
// neighbour. Two destination pixels at a time where both neighbours lie in
// the row, each read as one 8-byte pair.
void scaleRowAcross(uint32_t *out, const uint32_t *s, const Taps &t, const uint16_t *weights16, int n) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  // Each load below reads the pixels first and first + 1 together. Going beyond inside would read
  // past the end of the source row.
  for (; x + 2 <= t.inside; x += 2) {
    __m128i p0 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(s + t.first[static_cast<size_t>(x)]));
    __m128i p1 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(s + t.first[static_cast<size_t>(x) + 1]));
    __m128i m0 = _mm_mullo_epi16(_mm_unpacklo_epi8(p0, zero),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i *>(weights16 + 8 * x)));
    __m128i m1 = _mm_mullo_epi16(_mm_unpacklo_epi8(p1, zero),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i *>(weights16 + 8 * (x + 1))));
    // Left pixel times its weight plus right pixel times its weight, per channel.
    __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(m0, m1), _mm_unpackhi_epi64(m0, m1));
    __m128i px = _mm_srli_epi16(sum, 8);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out + x), _mm_packus_epi16(px, px));
  }
#else
  (void)weights16;
#endif
  // Takes the columns at the right edge, where second is held to the last pixel, and any odd one
  // left over.
  for (; x < n; ++x)
    out[x] =
        lerp(s[t.first[static_cast<size_t>(x)]], s[t.second[static_cast<size_t>(x)]], t.weight[static_cast<size_t>(x)]);
}

void scaleSmooth(const uint32_t *src, int srcWidth, int srcHeight, size_t srcPitch, uint32_t *dst, int dstWidth,
                 int dstHeight, size_t dstPitch) {
  // Both tables are rebuilt on every call; only their allocated memory is reused.
  static thread_local Taps columns, rows;
  static thread_local std::vector<uint32_t> cache;      // two source rows scaled across
  static thread_local std::vector<uint16_t> weights16;  // per column: 4 x (256 - w), then 4 x w
  columns.build(srcWidth, dstWidth);
  rows.build(srcHeight, dstHeight);
  weights16.resize(static_cast<size_t>(dstWidth) * 8);
  for (int x = 0; x < dstWidth; ++x)
    for (int c = 0; c < 4; ++c) {
      uint16_t w = static_cast<uint16_t>(columns.weight[static_cast<size_t>(x)]);
      weights16[static_cast<size_t>(x) * 8 + c] = static_cast<uint16_t>(256 - w);
      weights16[static_cast<size_t>(x) * 8 + 4 + c] = w;
    }
  cache.resize(static_cast<size_t>(dstWidth) * 2);
  uint32_t *line[2] = {cache.data(), cache.data() + dstWidth};
  // -1 matches no source row, so both lines start out empty and are the first to be replaced.
  int held[2] = {-1, -1};  // the source row each line holds
  auto across = [&](int sy) -> const uint32_t * {
    if (held[0] == sy) return line[0];
    if (held[1] == sy) return line[1];
    // Replace the line that the rows below no longer need (the lower index).
    int slot = held[0] < held[1] ? 0 : 1;
    uint32_t *out = line[slot];
    scaleRowAcross(out, rowAt(src, srcPitch, sy), columns, weights16.data(), dstWidth);
    held[slot] = sy;
    return out;
  };
  for (int y = 0; y < dstHeight; ++y) {
    int y0 = rows.first[static_cast<size_t>(y)], y1 = rows.second[static_cast<size_t>(y)];
    uint32_t w = rows.weight[static_cast<size_t>(y)];
    uint32_t *out = rowAt(dst, dstPitch, y);
    const uint32_t *a = across(y0);
    // With no weight on the second row the first is copied as it is, and the second need not be
    // scaled across.
    if (w == 0 || y1 == y0) {
      std::memcpy(out, a, static_cast<size_t>(dstWidth) * 4);
      continue;
    }
    // This cannot overwrite the line a points to. Source rows only move forward, so the other line
    // holds either y1 already or a row below y0, and the lower one is replaced.
    const uint32_t *b = across(y1);
    lerpRows(out, a, b, dstWidth, w);
  }
}

void scaleNearest(const uint32_t *src, int srcWidth, int srcHeight, size_t srcPitch, uint32_t *dst, int dstWidth,
                  int dstHeight, size_t dstPitch) {
  static thread_local std::vector<int> columns;
  // The column table is worked out once and serves every row. Going from 2 to 5 pixels it holds 0,
  // 0, 1, 1, 1, and no entry reaches srcWidth because 2i + 1 stays below 2 * dstWidth.
  columns.resize(static_cast<size_t>(dstWidth));
  // Pixel centres: destination i shows source floor((2i + 1) * src / (2 dst)).
  for (int x = 0; x < dstWidth; ++x)
    columns[static_cast<size_t>(x)] =
        static_cast<int>((static_cast<int64_t>(2 * x + 1) * srcWidth) / (2 * static_cast<int64_t>(dstWidth)));
  int previous = -1;
  for (int y = 0; y < dstHeight; ++y) {
    int sy = static_cast<int>((static_cast<int64_t>(2 * y + 1) * srcHeight) / (2 * static_cast<int64_t>(dstHeight)));
    uint32_t *out = rowAt(dst, dstPitch, y);
    // When enlarging, several output rows show the same source row; copying the finished row above
    // saves looking up each pixel again.
    if (sy == previous) {
      std::memcpy(out, rowAt(dst, dstPitch, y - 1), static_cast<size_t>(dstWidth) * 4);
      continue;
    }
    const uint32_t *s = rowAt(src, srcPitch, sy);
    // With equal widths the column table maps each index to itself, so the row can be copied
    // whole.
    if (dstWidth == srcWidth)
      std::memcpy(out, s, static_cast<size_t>(dstWidth) * 4);
    else
      for (int x = 0; x < dstWidth; ++x) out[x] = s[columns[static_cast<size_t>(x)]];
    previous = sy;
  }
}

}  // namespace

void scaleFrame(const uint32_t *src, int srcWidth, int srcHeight, size_t srcPitch, uint32_t *dst, int dstWidth,
                int dstHeight, size_t dstPitch, bool smooth) {
  // The two blocks must not overlap: source rows are still read after output rows have been
  // written.
  if (!src || !dst || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return;
  // At equal sizes every smooth weight would be 0, so the nearest path gives the same pixels with
  // plain row copies.
  if (smooth && (srcWidth != dstWidth || srcHeight != dstHeight))
    scaleSmooth(src, srcWidth, srcHeight, srcPitch, dst, dstWidth, dstHeight, dstPitch);
  else
    scaleNearest(src, srcWidth, srcHeight, srcPitch, dst, dstWidth, dstHeight, dstPitch);
}

}  // namespace kengine::platform
