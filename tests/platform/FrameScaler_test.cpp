// Where a frame lands in a window of another size, the mapping of points
// between the two, and the scaling loops, without any window.
#include "platform/FrameScaler.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kengine::platform;

namespace {

// The frame grows by the smaller of the two side ratios and is centred. With SCALE_AUTO a ratio of
// 2 or more drops to a whole number: 3840 / 800 = 4.8 and 2160 / 600 = 3.6 give 3, so 2400 x 1800
// at (720, 180). SCALE_NEAREST keeps the 3.6.
TEST(FrameLayout, PlacesTheFrameKeepingItsAspect) {
  const struct {
    const char *what;
    int frameW, frameH, windowW, windowH;
    ScaleFilter filter;
    FrameLayout expected;  // x, y, width, height, smooth (frame and window filled in below)
  } cases[] = {
      {"the frame's own size", 800, 600, 800, 600, SCALE_AUTO, {0, 0, 0, 0, 0, 0, 800, 600, false}},
      {"1920 x 1080: 1.8 times, smooth, bars left and right",
       800,
       600,
       1920,
       1080,
       SCALE_AUTO,
       {0, 0, 0, 0, 240, 0, 1440, 1080, true}},
      {"nearest neighbour on request", 800, 600, 1920, 1080, SCALE_NEAREST, {0, 0, 0, 0, 240, 0, 1440, 1080, false}},
      {"twice fits: a whole multiple", 800, 600, 1700, 1300, SCALE_AUTO, {0, 0, 0, 0, 50, 50, 1600, 1200, false}},
      {"3.6 times: three, sharp", 800, 600, 3840, 2160, SCALE_AUTO, {0, 0, 0, 0, 720, 180, 2400, 1800, false}},
      {"3.6 times, nearest: the whole height",
       800,
       600,
       3840,
       2160,
       SCALE_NEAREST,
       {0, 0, 0, 0, 480, 0, 2880, 2160, false}},
      {"taller window: bars above and below, unscaled",
       800,
       600,
       800,
       700,
       SCALE_AUTO,
       {0, 0, 0, 0, 0, 50, 800, 600, false}},
      {"a smaller window shrinks the frame smoothly",
       800,
       600,
       400,
       400,
       SCALE_AUTO,
       {0, 0, 0, 0, 0, 50, 400, 300, true}},
      {"no window area", 800, 600, 0, 0, SCALE_AUTO, {0, 0, 0, 0, 0, 0, 0, 0, false}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    FrameLayout expected = c.expected;
    expected.frameWidth = c.frameW;
    expected.frameHeight = c.frameH;
    expected.windowWidth = c.windowW;
    expected.windowHeight = c.windowH;
    FrameLayout l = computeFrameLayout(c.frameW, c.frameH, c.windowW, c.windowH, c.filter);
    EXPECT_EQ(l.x, expected.x);
    EXPECT_EQ(l.y, expected.y);
    EXPECT_EQ(l.width, expected.width);
    EXPECT_EQ(l.height, expected.height);
    EXPECT_EQ(l.smooth, expected.smooth);
    EXPECT_TRUE(l == expected);
  }
  EXPECT_FALSE(computeFrameLayout(800, 600, 800, 600, SCALE_AUTO).scaled());
  // Counts as scaled although the picture keeps its 800 x 600, since the window's extra 100 rows
  // leave bars.
  EXPECT_TRUE(computeFrameLayout(800, 600, 800, 700, SCALE_AUTO).scaled());
}

TEST(FrameLayout, PointsMapBetweenWindowAndFrame) {
  // These layouts enlarge by 1.8, 2 and 1.6, so each frame pixel has at least one window pixel.
  // Shrinking would lose pixels, and the round trip could not hold.
  for (FrameLayout l :
       {computeFrameLayout(800, 600, 1920, 1080, SCALE_AUTO), computeFrameLayout(800, 600, 1600, 1200, SCALE_AUTO),
        computeFrameLayout(640, 480, 1366, 768, SCALE_AUTO)}) {
    SCOPED_TRACE(testing::Message() << l.windowWidth << " x " << l.windowHeight);
    // Every frame point shown at a real pixel maps back to itself.
    for (int fx = 0; fx < l.frameWidth; ++fx) {
      // Walking a diagonal reaches each column once and, as the frames are wider than high, each
      // row too.
      int x = fx, y = fx % l.frameHeight;
      frameToWindow(l, &x, &y);
      ASSERT_GE(x, l.x);
      ASSERT_LT(x, l.x + l.width);
      windowToFrame(l, &x, &y);
      ASSERT_EQ(x, fx);
      ASSERT_EQ(y, fx % l.frameHeight);
    }
    // The frame's corners, and the bars outside it.
    int x = l.x, y = l.y;
    windowToFrame(l, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // The last pixel inside must not spill over: at 1.8 times, 1439 / 1.8 = 799.4 gives column
    // 799.
    x = l.x + l.width - 1, y = l.y + l.height - 1;
    windowToFrame(l, &x, &y);
    EXPECT_EQ(x, l.frameWidth - 1);
    EXPECT_EQ(y, l.frameHeight - 1);
    // Points in the bars come back outside the frame, not clamped to its edge. One pixel to the
    // left is -1 / 1.8 = -0.56, which must round down to -1; plain integer division would cut it
    // to 0, a real column.
    x = l.x - 1, y = l.y + l.height;
    windowToFrame(l, &x, &y);
    EXPECT_LT(x, 0);
    EXPECT_GE(y, l.frameHeight);
  }
}

// A frame whose pixel (x, y) tells its position: 0x00XXYY00 with an alpha.
std::vector<uint32_t> positions(int w, int h) {
  // Pixel (3, 2) becomes 0xFF030200. Each coordinate has eight bits, so positions repeat in frames
  // over 256 pixels wide or high.
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = 0xFF000000u | (x & 255) << 16 | (y & 255) << 8;
  return px;
}

TEST(ScaleFrame, WholeMultiplesRepeatEachPixelExactly) {
  const int w = 7, h = 5;
  std::vector<uint32_t> src = positions(w, h);
  for (int k : {1, 2, 3}) {
    for (bool smooth : {false, true}) {
      std::vector<uint32_t> dst(static_cast<size_t>(w * k) * (h * k) + 3, 0xDEADBEEFu);
      // Strides are in bytes, hence the 4. Smoothing is asked for only at k = 1, where the result
      // must still be an exact copy; at 2 and 3 both passes run without it.
      scaleFrame(src.data(), w, h, w * 4, dst.data(), w * k, h * k, w * k * 4, smooth && k == 1);
      for (int y = 0; y < h * k; ++y)
        for (int x = 0; x < w * k; ++x)
          ASSERT_EQ(dst[static_cast<size_t>(y) * w * k + x], src[static_cast<size_t>(y / k) * w + x / k])
              << k << " " << x << "," << y;
      // Nothing written past the block.
      EXPECT_EQ(dst.back(), 0xDEADBEEFu);
    }
  }
}

TEST(ScaleFrame, NearestAtAnyScaleTakesSourcePixelsOnly) {
  const int w = 10, h = 6, dw = 18, dh = 11;
  std::vector<uint32_t> src = positions(w, h), dst(static_cast<size_t>(dw) * dh);
  scaleFrame(src.data(), w, h, w * 4, dst.data(), dw, dh, dw * 4, false);
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      uint32_t p = dst[static_cast<size_t>(y) * dw + x];
      int sx = static_cast<int>(p >> 16 & 255), sy = static_cast<int>(p >> 8 & 255);
      // The source pixel whose area holds the destination pixel's centre.
      EXPECT_EQ(sx, (2 * x + 1) * w / (2 * dw));
      // This is the centre y + 0.5 times h / dh, doubled to stay in integers. Row 5 takes 11 * 6 /
      // 22 = 3; without the half it would take 30 / 11 = 2.
      EXPECT_EQ(sy, (2 * y + 1) * h / (2 * dh));
    }
}

TEST(ScaleFrame, SmoothScalingBlendsNeighboursWithinTheirRange) {
  // Columns alternate black and white; rows are all alike.
  const int w = 8, h = 4, dw = 14, dh = 7;
  // The fill value has alpha 0x12, so a pixel left unwritten fails the opacity check.
  std::vector<uint32_t> src(static_cast<size_t>(w) * h), dst(static_cast<size_t>(dw) * dh, 0x12345678u);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) src[static_cast<size_t>(y) * w + x] = (x & 1) ? 0xFFFFFFFFu : 0xFF000000u;
  scaleFrame(src.data(), w, h, w * 4, dst.data(), dw, dh, dw * 4, true);
  bool between = false;
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      uint32_t p = dst[static_cast<size_t>(y) * dw + x];
      uint32_t r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
      EXPECT_EQ(p >> 24, 255u);  // opaque stays opaque
      EXPECT_TRUE(r == g && g == b) << std::hex << p;
      // Every row of the result is the same: equal source rows blend to themselves.
      EXPECT_EQ(p, dst[static_cast<size_t>(x)]);
      // Nearest neighbour would give just 0 and 255, so one grey in between shows that blending
      // took place.
      if (r > 0 && r < 255) between = true;
    }
  EXPECT_TRUE(between);
  // A flat picture stays flat at any size.
  std::vector<uint32_t> flat(static_cast<size_t>(w) * h, 0xFF336699u), big(31 * 17);
  // The blend must not lose anything to rounding, or 0x33, 0x66 and 0x99 would shift. The sides
  // scale differently here, by 3.875 and 4.25.
  scaleFrame(flat.data(), w, h, w * 4, big.data(), 31, 17, 31 * 4, true);
  for (uint32_t p : big) ASSERT_EQ(p, 0xFF336699u);
}

TEST(ScaleFrame, BarsSurroundTheFrame) {
  // The width is 4 * 5 / 3 = 6.67, rounded to 7. The 5 columns left over split unevenly, two on
  // the left and three on the right.
  FrameLayout l = computeFrameLayout(4, 3, 12, 5, SCALE_AUTO);  // 1.67 times, smooth: 7 x 5 at (2, 0)
  std::vector<uint32_t> window(12 * 5, 0xFFFFFFFFu);
  fillBars(window.data(), 12 * 4, l, 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 12; ++x) {
      bool inside = x >= l.x && x < l.x + l.width && y >= l.y && y < l.y + l.height;
      EXPECT_EQ(window[static_cast<size_t>(y) * 12 + x], inside ? 0xFFFFFFFFu : 0u) << x << "," << y;
    }
}

}  // namespace
