#include "BlendCeiling.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CEILING_AVX2 1
#endif

namespace bench {

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

inline uint32_t mul255(uint32_t a, uint32_t b) {
  uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

uint32_t blendPixel(uint32_t s, uint32_t d) {
  uint32_t a = s >> 24, out = 0;
  for (int i = 0; i < 32; i += 8) {
    uint32_t v = mul255((s >> i) & 255, a) + mul255((d >> i) & 255, 255 - a);
    out |= std::min(v, 255u) << i;
  }
  return out;
}

// One run of a sprite row: `count` groups of eight pixels from column x,
// copied, or one group blended.
struct Run {
  int x, count;
  bool copy;
};

// The runs of every row of a picture (rows[y] indexes runs from start[y] to
// start[y + 1]) for processors without AVX2, and the kind of every group of
// eight for those with it. Beside the picture, worked out once as a renderer
// would when it uploads it: each pixel's source part of the blend (every
// channel times its alpha, rounded) and its inverse alpha in both 16-bit
// halves.
struct Plan {
  std::vector<Run> runs;
  std::vector<size_t> start;
  std::vector<uint32_t> premultiplied, inverse;
  std::vector<uint8_t> kinds;  // per group of eight: 0 skip, 1 copy, 2 blend
};

Plan planOf(const uint32_t *px, int side) {
  Plan p;
  for (int i = 0; i < side * side; ++i) {
    uint32_t s = px[i], a = s >> 24, m = 0;
    for (int k = 0; k < 32; k += 8) m |= mul255((s >> k) & 255, a) << k;
    p.premultiplied.push_back(m);
    p.inverse.push_back((255 - a) | (255 - a) << 16);
  }
  for (int y = 0; y < side; ++y) {
    p.start.push_back(p.runs.size());
    const uint32_t *row = px + static_cast<size_t>(y) * side;
    for (int x = 0; x < side; x += 8) {
      int n = std::min(8, side - x);
      bool clear = true, solid = true;
      for (int i = 0; i < n; ++i) {
        clear = clear && (row[x + i] >> 24) == 0;
        solid = solid && (row[x + i] >> 24) == 255;
      }
      if (n == 8) p.kinds.push_back(clear ? 0 : (solid ? 1 : 2));
      if (clear) continue;
      // A short group at the end of a row is blended pixel by pixel.
      if (solid && n == 8 && !p.runs.empty() && p.runs.back().copy && p.start.back() < p.runs.size() &&
          p.runs.back().x + 8 * p.runs.back().count == x)
        ++p.runs.back().count;
      else
        p.runs.push_back(Run{x, n == 8 ? 1 : -n, solid && n == 8});
    }
  }
  p.start.push_back(p.runs.size());
  return p;
}

#ifdef CEILING_AVX2
__attribute__((target("avx2"), always_inline)) inline __m256i mul255x8(__m256i a, __m256i b) {
  __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
  return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

// Eight pixels: the source part, worked out beforehand, plus the target
// times the inverse alpha, rounded, with saturation.
__attribute__((target("avx2"), always_inline)) inline void blendEight(uint32_t *dst, const uint32_t *premultiplied,
                                                                      const uint32_t *inverse) {
  const __m256i low = _mm256_set1_epi16(0x00FF);
  __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(dst));
  __m256i ia = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(inverse));
  __m256i drb = mul255x8(_mm256_and_si256(d, low), ia), dag = mul255x8(_mm256_srli_epi16(d, 8), ia);
  __m256i dp = _mm256_or_si256(drb, _mm256_slli_epi16(dag, 8));
  __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(premultiplied));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst), _mm256_adds_epu8(sp, dp));
}

// The rows [y0, y1) of one sprite at (x, y): every call carries the whole
// sprite, so that the constants stay in registers from row to row. A row's
// groups come in order, each skipped, copied or blended by its kind.
__attribute__((target("avx2"))) void drawSprite(uint32_t *buffer, int width, int x, int y, int y0, int y1,
                                                const uint32_t *picture, const Plan &plan, int side) {
  const int groups = side / 8;
  for (int r = y0; r < y1; ++r) {
    size_t py = static_cast<size_t>(r - y), row = py * static_cast<size_t>(side);
    uint32_t *dst = buffer + static_cast<size_t>(r) * width + x;
    const uint8_t *kind = plan.kinds.data() + py * static_cast<size_t>(groups);
    for (int g = 0; g < groups; ++g) {
      size_t at = row + static_cast<size_t>(g) * 8;
      uint32_t *out = dst + g * 8;
      if (kind[g] == 1)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(picture + at)));
      else if (kind[g] == 2)
        blendEight(out, plan.premultiplied.data() + at, plan.inverse.data() + at);
    }
    for (int i = groups * 8; i < side; ++i) dst[i] = blendPixel(picture[row + static_cast<size_t>(i)], dst[i]);
  }
}

const bool s_avx2 = __builtin_cpu_supports("avx2");
#endif

void drawRowPlain(uint32_t *dst, const uint32_t *src, const Run *run, const Run *end) {
  for (; run != end; ++run) {
    int n = run->count < 0 ? -run->count : 8 * run->count;
    if (run->copy)
      std::memcpy(dst + run->x, src + run->x, static_cast<size_t>(n) * 4);
    else
      for (int i = 0; i < n; ++i) dst[run->x + i] = blendPixel(src[run->x + i], dst[run->x + i]);
  }
}

// One thread's frames over rows [top, bottom) until stop; returns frames per second.
double drawBand(const CeilingLoad &load, const Plan *plans, uint32_t *buffer, int top, int bottom,
                const std::atomic<bool> &stop) {
  const int side = load.side, w = load.width;
  int frames = 0;
  double t0 = now(), last = t0;
  while (!stop.load(std::memory_order_relaxed)) {
    std::fill(buffer + static_cast<size_t>(top) * w, buffer + static_cast<size_t>(bottom) * w, 0xFF000000u);
    for (size_t i = 0; i < load.positions.size(); ++i) {
      int x = load.positions[i].first, y = load.positions[i].second;
      int y0 = std::max(y, top), y1 = std::min(y + side, bottom);
      const Plan &plan = plans[i & 1];
      const uint32_t *picture = load.pictures[i & 1];
#ifdef CEILING_AVX2
      if (s_avx2) {
        drawSprite(buffer, w, x, y, y0, y1, picture, plan, side);
        continue;
      }
#endif
      for (int r = y0; r < y1; ++r) {
        size_t py = static_cast<size_t>(r - y);
        drawRowPlain(buffer + static_cast<size_t>(r) * w + x, picture + py * static_cast<size_t>(side),
                     plan.runs.data() + plan.start[py], plan.runs.data() + plan.start[py + 1]);
      }
    }
    ++frames;
    last = now();
  }
  return frames / (last - t0);
}

}  // namespace

double blendCeiling(const CeilingLoad &load, int threads, double seconds) {
  Plan plans[2] = {planOf(load.pictures[0], load.side), planOf(load.pictures[1], load.side)};
  size_t words = static_cast<size_t>(load.width) * load.height;
  uint32_t *buffer = static_cast<uint32_t *>(std::aligned_alloc(64, (words * 4 + 63) / 64 * 64));
  if (!buffer || threads < 1) {
    std::free(buffer);
    return 0;
  }
  std::atomic<bool> stop{false};
  std::vector<double> rates(static_cast<size_t>(threads));
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      int top = load.height * t / threads, bottom = load.height * (t + 1) / threads;
      rates[static_cast<size_t>(t)] = drawBand(load, plans, buffer, top, bottom, stop);
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (std::thread &t : pool) t.join();
  std::free(buffer);
  // A frame is done when every band of it is: the slowest band sets the pace.
  return *std::min_element(rates.begin(), rates.end()) * static_cast<double>(load.positions.size());
}

}  // namespace bench
