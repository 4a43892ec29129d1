// The OpenGL picture on real Mesa OpenGL: every frame is read back and
// compared pixel for pixel.
#include "KGraphicGL.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "KDataFile.h"
#include "KSysTools.h"
#include "support/GLTestWindow.h"
#include "support/OversizedPictures.h"

namespace {

// Red goes into the lowest byte and alpha into the highest: word(1, 2, 3) is 0xFF030201. Nothing
// is masked, so keep every argument within 0 to 255; a red of 256 would spill into green.
uint32_t word(int r, int g, int b, int a = 255) {
  return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16) |
         (static_cast<uint32_t>(a) << 24);
}

// The path comes back by value, so the c_str() of a call written inside an argument list lives
// until that whole statement ends. Don't store the pointer for later.
std::string data(const char *name) { return std::string(KENGINE_TEST_DATA) + "/" + name; }

// The colour of the fixtures' pattern (see data/make_fixtures.py).
RGB fixtureColor(int x, int y) {
  // The magenta block is tested before the formula, which would give other colours there. The
  // colour-key tests on loaded files depend on these four pixels.
  if (x >= 2 && x < 4 && y >= 2 && y < 4) return RGB{255, 0, 255};
  // Pixel (5, 5), which many tests probe, works out as (65, 105, 90): 5 * 13, 5 * 21 and 35 + 55.
  return RGB{(x * 13) % 256, (y * 21) % 256, (x * 7 + y * 11) % 256};
}

// Fixture for the tests that draw: the window is opened once for the suite, and SetUp puts back
// the OpenGL state a previous test may have changed. A test usually draws, then reads the frame
// through mismatches or gltest::pixel, both in screen coordinates with y counted from the top.
// SetUp does not itself touch KGraphicGL::boundTexture, the binding cache shared by all pictures,
// so a test that binds by hand must keep it in step.
class GLPicture : public ::testing::Test {
 protected:
  // Runs once before the suite's first test. A window that cannot be opened is only remembered
  // here; SetUp then turns each test into a skip instead of a failure.
  static void SetUpTestSuite() { s_available = gltest::open(); }

  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once, so none of the OpenGL calls below run without a
    // window, and GoogleTest then leaves out the test body.
    if (!s_available) GTEST_SKIP() << "no OpenGL window";
    // Some tests translate the modelview matrix and never undo it; without the identity here their
    // shift would move whatever the next test draws.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    // Opaque blits take whatever colour is current, so a tint left by an earlier test would darken
    // their texels. White leaves the texels as they are.
    glColor4f(1, 1, 1, 1);
    gltest::clear(0, 0, 0);
  }

  // A picture made from a caller's array that the test keeps alive.
  std::unique_ptr<KGraphicGL> fromPixels(std::vector<uint32_t> &pixels, int w, int h) {
    // The picture goes on using the caller's array when updateFromPixels is called, so the vector
    // must neither die nor reallocate before that. With a colour key set, creation also writes
    // into it.
    auto picture = std::make_unique<KGraphicGL>();
    // An EXPECT, because the ASSERT macros cannot be used in a function that returns a value. A
    // picture whose creation failed is still returned, and the caller goes on with it.
    EXPECT_TRUE(picture->createFromPixels(pixels.data(), w, h, true));
    return picture;
  }

  // Every pixel of the rectangle equals f(x - x0, y - y0); the count of misses.
  template <typename F>
  int mismatches(int x0, int y0, int w, int h, F expected) {
    // The frame is read back once for the whole rectangle, not once for each pixel, which keeps
    // the 800 x 600 comparisons affordable.
    std::vector<uint8_t> frame = gltest::frame();
    int misses = 0;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        // Three bytes a pixel, rows from the top of the screen. In the 800-wide window pixel (100,
        // 50) starts at byte (50 * 800 + 100) * 3 = 120300. Nothing checks the range, so the
        // rectangle must lie inside the window.
        const uint8_t *p = &frame[(static_cast<size_t>(y0 + y) * gltest::width() + (x0 + x)) * 3];
        RGB want = expected(x, y);
        if (p[0] != want.r || p[1] != want.g || p[2] != want.b) {
          // Only the first five misses are written out, so a picture that is wrong everywhere does
          // not flood the log. The count still covers them all.
          if (misses < 5)
            ADD_FAILURE() << "pixel (" << x0 + x << ", " << y0 + y << ") is " << static_cast<int>(p[0]) << ","
                          << static_cast<int>(p[1]) << "," << static_cast<int>(p[2]) << " not " << want.r << ","
                          << want.g << "," << want.b;
          misses++;
        }
      }
    return misses;
  }

  // Static because GoogleTest builds a new fixture object for each test, while the outcome of
  // opening the window has to outlast them.
  static bool s_available;
};

bool GLPicture::s_available = false;

// A small picture whose every pixel tells its position.
std::vector<uint32_t> positionPattern(int w, int h) {
  // Neighbouring texels differ by 20 in one channel, so a sample that is off by one texel shows
  // clearly. Column 12 gives 250 and column 13 would give 270, which no longer fits a byte: keep
  // both sides at 13 or less.
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) pixels[static_cast<size_t>(y) * w + x] = word(x * 20 + 10, y * 20 + 10, 128);
  return pixels;
}
// The expected colour for a texel of positionPattern. The two formulas must change together.
RGB positionColor(int x, int y) { return RGB{x * 20 + 10, y * 20 + 10, 128}; }

// ---------------------------------------------------------------------------
// Textures and state
// ---------------------------------------------------------------------------

TEST_F(GLPicture, TextureSideIsThePowerOfTwoAtLeastFour) {
  // The longer side decides: 5 x 300 needs 512 and 200 x 100 needs 256. An exact power such as 128
  // is not rounded up further, and 1 x 1 and 3 x 3 stop at the minimum of 4.
  struct Case {
    int w, h, side;
  } cases[] = {{100, 60, 128}, {3, 3, 4}, {128, 128, 128}, {1, 1, 4}, {200, 100, 256}, {5, 300, 512}};
  for (const Case &c : cases) {
    std::vector<uint32_t> pixels(static_cast<size_t>(c.w) * c.h, word(1, 2, 3));
    auto picture = fromPixels(pixels, c.w, c.h);
    EXPECT_EQ(picture->getTextureSide(), c.side) << c.w << "x" << c.h;
    EXPECT_EQ(picture->getWidth(), c.w);
    EXPECT_EQ(picture->getHeight(), c.h);
  }
}

TEST_F(GLPicture, TexelsBeyondThePictureAreTransparentBlack) {
  std::vector<uint32_t> pixels(200 * 100, word(255, 255, 255));
  auto picture = fromPixels(pixels, 200, 100);
  ASSERT_EQ(picture->getTextureSide(), 256);
  gltest::clear(90, 90, 90);
  // The two blended blits show only texture outside the picture: first the strip to the right of
  // column 200, then the part below row 100. If any of it had alpha, the grey background would
  // change.
  picture->blitRegionAlpha(200, 0, 256, 256, 0, 0, false, false);
  picture->blitRegionAlpha(0, 100, 200, 256, 100, 0, false, false);
  EXPECT_EQ(mismatches(0, 0, 300, 156, [](int, int) { return RGB{90, 90, 90}; }), 0);
  // The opaque blit shows the colour that blending hides. The region straddles the picture's
  // corner at (200, 100), which lands on (410, 410): screen (405, 405) shows texel (195, 95)
  // inside, (415, 405) shows texel (205, 95) and (405, 415) shows texel (195, 105), both outside.
  picture->blitRegion(190, 90, 210, 110, 400, 400, false, false);
  EXPECT_EQ(gltest::pixel(405, 405), (RGB{255, 255, 255}));
  EXPECT_EQ(gltest::pixel(415, 405), (RGB{0, 0, 0}));
  EXPECT_EQ(gltest::pixel(405, 415), (RGB{0, 0, 0}));
}

TEST_F(GLPicture, TextureParameters) {
  std::vector<uint32_t> pixels = positionPattern(4, 4);
  auto picture = fromPixels(pixels, 4, 4);
  // glGetTexParameteriv answers for the bound texture, so the lambda binds the picture's first. It
  // does so behind the engine's back and therefore records the name in boundTexture; otherwise the
  // cache would name a texture that is no longer bound.
  auto parameter = [&](GLenum name) {
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, picture->getTextureName());
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    KGraphicGL::boundTexture = static_cast<long>(picture->getTextureName());
    return value;
  };
  EXPECT_EQ(parameter(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  EXPECT_EQ(parameter(GL_TEXTURE_WRAP_S), GL_CLAMP);
  picture->setSmoothFiltering(true);
  EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  EXPECT_EQ(parameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  picture->setSmoothFiltering(false);
  EXPECT_EQ(parameter(GL_TEXTURE_MAG_FILTER), GL_NEAREST);

  // Clamped: the edge column repeats; repeated: the picture starts again.
  picture->blitRegion(0, 0, 8, 4, 0, 0, false, false);
  // The picture is 4 x 4 and so is its texture, with no blank margin between them, so the
  // addressing mode shows from column 4 on. Screen column 6 shows texel column 3 when clamped.
  EXPECT_EQ(mismatches(0, 0, 8, 4, [](int x, int y) { return positionColor(std::min(x, 3), y); }), 0);
  picture->setTextureWrap(true);
  EXPECT_EQ(parameter(GL_TEXTURE_WRAP_T), GL_REPEAT);
  picture->blitRegion(0, 0, 8, 4, 0, 0, false, false);
  // Repeated, the same screen column 6 shows texel column 6 % 4 = 2.
  EXPECT_EQ(mismatches(0, 0, 8, 4, [](int x, int y) { return positionColor(x % 4, y); }), 0);

  // A load keeps the wrap flag but falls back to nearest filtering.
  KGraphicGL loaded;
  // Both flags are set before the load, so the checks below tell which of them survives it: the
  // wrap flag does, the smoothing does not.
  loaded.setTextureWrap(true);
  loaded.setSmoothFiltering(true);
  ASSERT_TRUE(loaded.loadImage(data("pic.png").c_str(), true, true));
  GLint value = 0;
  // Nothing is bound here: these two queries count on loadImage leaving its new texture bound.
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
  EXPECT_EQ(value, GL_REPEAT);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
  EXPECT_EQ(value, GL_NEAREST);

  // For meshes: texturing on, the picture bound, repeat addressing.
  picture->setTextureWrap(false);
  // Texturing is turned off here and repeat addressing just above, so the three checks that follow
  // can pass only through what bindForMesh sets itself.
  glDisable(GL_TEXTURE_2D);
  picture->bindForMesh();
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
  EXPECT_EQ(static_cast<unsigned>(value), picture->getTextureName());
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
  EXPECT_EQ(value, GL_REPEAT);
}

TEST_F(GLPicture, NewAndReleasedPicturesAreEmptyAndDrawNothing) {
  KGraphicGL picture;
  EXPECT_EQ(picture.getWidth(), 0);
  EXPECT_EQ(picture.getHeight(), 0);
  gltest::clear(10, 20, 30);
  // Five kinds of draw on a picture that never had a texture. They have to return without touching
  // the frame, though the region they are given is not empty.
  picture.blitRegion(0, 0, 50, 50, 0, 0, false, false);
  picture.blitRegionAlpha(0, 0, 50, 50, 0, 0, false, false);
  picture.blitRegionAlphaRotoZoom(0, 0, 50, 50, 0, 0, 30, 2, 1, false, false, 0, 0);
  picture.stretchRegionAlpha(0, 0, 50, 50, 0, 0, 100, 100, 1, 0, false, false, 0, 0);
  picture.blitTextureRotated(0, 0, 50, 50, 1, 0);
  // The 120 x 120 corner takes in the places where these calls would have drawn, the widest of
  // them stretched to (100, 100).
  EXPECT_EQ(mismatches(0, 0, 120, 120, [](int, int) { return RGB{10, 20, 30}; }), 0);

  std::vector<uint32_t> pixels = positionPattern(8, 4);
  auto made = fromPixels(pixels, 8, 4);
  made->releaseImage();
  EXPECT_EQ(made->getWidth(), 0);
  EXPECT_EQ(made->getTextureName(), 0u);
  // Had the released picture still drawn, pixel (0, 0) would be (10, 10, 128), the pattern's first
  // texel, and not the background.
  made->blitRegion(0, 0, 8, 4, 0, 0, false, false);
  EXPECT_EQ(gltest::pixel(0, 0), (RGB{10, 20, 30}));
}

TEST_F(GLPicture, BindingIsCachedAndPrimitivesForgetIt) {
  std::vector<uint32_t> pixels = positionPattern(8, 4);
  auto picture = fromPixels(pixels, 8, 4);
  picture->blitRegion(0, 0, 8, 4, 0, 0, false, false);
  // boundTexture is a long while texture names are unsigned, which leaves -1 free to mean that no
  // binding is known.
  EXPECT_EQ(KGraphicGL::boundTexture, static_cast<long>(picture->getTextureName()));
  // fillRect draws untextured and turns texturing off. It must forget the cached name as well: a
  // blit that found its own texture still cached would skip the bind, and with it the step that
  // enables texturing.
  picture->fillRect(0, 0, 1, 1, 1, 1, 1, 1);
  EXPECT_EQ(KGraphicGL::boundTexture, -1);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  // The next blit binds again and so turns texturing back on.
  picture->blitRegion(0, 0, 8, 4, 100, 100, false, false);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(gltest::pixel(101, 101), positionColor(1, 1));
}

// ---------------------------------------------------------------------------
// Blits
// ---------------------------------------------------------------------------

TEST_F(GLPicture, FullScreenBlitIsTexelForPixel) {
  const int w = 800, h = 600;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  // The low bytes of x and y change with every step, so a shift by a single texel in either
  // direction makes every pixel wrong, not just the edges.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) pixels[static_cast<size_t>(y) * w + x] = word(x & 255, y & 255, (x ^ y) & 255);
  auto picture = fromPixels(pixels, w, h);
  // The picture fills only part of its texture, so the blit must scale its coordinates by the
  // texture side: the right edge is 800 / 1024 = 0.78125, not 1.
  EXPECT_EQ(picture->getTextureSide(), 1024);
  picture->blitRegion(0, 0, 800, 600, 0, 0, false, false);
  EXPECT_EQ(mismatches(0, 0, w, h, [](int x, int y) { return RGB{x & 255, y & 255, (x ^ y) & 255}; }), 0);
  // The float variant lands the same way.
  gltest::clear(0, 0, 0);
  // The frame was cleared in between; otherwise a float variant that drew nothing would pass on
  // the integer blit's pixels.
  picture->blitRegionF(0, 0, 800, 600, 0, 0, false, false);
  EXPECT_EQ(mismatches(0, 0, w, h, [](int x, int y) { return RGB{x & 255, y & 255, (x ^ y) & 255}; }), 0);
}

TEST_F(GLPicture, FlipsMirrorInsideTheSameRectangle) {
  std::vector<uint32_t> pixels = positionPattern(8, 4);
  auto picture = fromPixels(pixels, 8, 4);
  struct Case {
    bool flipX, flipY;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  // A flip reverses the source and leaves the destination alone: with flipX, screen column 100
  // shows texel column 7 and column 107 shows column 0.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.flipX) + std::to_string(c.flipY));
    gltest::clear(0, 0, 0);
    picture->blitRegion(0, 0, 8, 4, 100, 50, c.flipX, c.flipY);
    EXPECT_EQ(mismatches(100, 50, 8, 4,
                         [&](int x, int y) { return positionColor(c.flipX ? 7 - x : x, c.flipY ? 3 - y : y); }),
              0);
    // Nothing outside the rectangle.
    EXPECT_EQ(gltest::pixel(99, 50), (RGB{0, 0, 0}));
    // The rectangle covers columns 100 to 107 and rows 50 to 53, so the probes at 99, 108 and row
    // 54 are its direct neighbours. A flip done by swapping destination corners with an offset of
    // one would light one of them.
    EXPECT_EQ(gltest::pixel(108, 53), (RGB{0, 0, 0}));
    EXPECT_EQ(gltest::pixel(100, 54), (RGB{0, 0, 0}));
  }
}

TEST_F(GLPicture, SourceRegionAndZeroSizedRegions) {
  std::vector<uint32_t> pixels = positionPattern(8, 4);
  auto picture = fromPixels(pixels, 8, 4);
  // The region is given by its corners, and the right and bottom ones are exclusive: (2, 1)-(5, 3)
  // is 3 x 2 texels, columns 2 to 4 and rows 1 to 2.
  picture->blitRegion(2, 1, 5, 3, 10, 10, false, false);
  EXPECT_EQ(mismatches(10, 10, 3, 2, [](int x, int y) { return positionColor(x + 2, y + 1); }), 0);
  EXPECT_EQ(gltest::pixel(13, 10), (RGB{0, 0, 0}));
  gltest::clear(0, 0, 0);
  // Both regions are empty because right equals left; the second has no height either. Nothing may
  // be drawn, not even a one-pixel sliver.
  picture->blitRegion(2, 1, 2, 3, 10, 10, false, false);
  picture->blitRegionAlphaRotoZoom(2, 1, 2, 1, 10, 10, 0, 1, 1, false, false, 0, 0);
  EXPECT_EQ(mismatches(0, 0, 30, 30, [](int, int) { return RGB{0, 0, 0}; }), 0);
}

// Screen pixel (px, py) of a w x h picture placed unturned at (dx, dy) and
// turned by 90 degrees counter-clockwise about the screen point (cx, cy):
// the source pixel.
bool sourceOfQuarterTurn(int px, int py, int dx, int dy, float cx, float cy, int w, int h, int &sx, int &sy) {
  // The offset is taken from the pixel's centre, where OpenGL samples. For pixel (205, 201) about
  // (204, 202) it is (1.5, -0.5), which gives u = 0.5 and v = 1.5 and, for a picture placed at
  // (200, 200), source pixel (4, 3).
  float a = px + 0.5f - cx, b = py + 0.5f - cy;
  // A turn counter-clockwise on screen takes the offset (u, v) to (v, -u).
  float u = -b, v = a;
  // floor and not a bare cast: a cast rounds -0.5 to 0 and would count a pixel just outside the
  // picture as its first column.
  sx = static_cast<int>(std::floor(u + cx - dx));
  sy = static_cast<int>(std::floor(v + cy - dy));
  // False means that the turned picture does not cover this screen pixel; sx and sy are set all
  // the same, but out of range.
  return sx >= 0 && sx < w && sy >= 0 && sy < h;
}

TEST_F(GLPicture, QuarterTurnAboutTheDestinationCentre) {
  std::vector<uint32_t> pixels = positionPattern(8, 4);
  auto picture = fromPixels(pixels, 8, 4);
  struct Case {
    const char *name;
    // The pivot is an offset from the centre of the destination, with y counted down the screen.
    // The opaque call takes no pivot, so its entry must stay at 0, 0.
    float pivotX, pivotY;
  } cases[] = {{"opaque", 0, 0}, {"blended", 0, 0}, {"blended with pivot", 4, -2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    gltest::clear(0, 0, 0);
    bool opaque = std::string(c.name) == "opaque";
    if (opaque)
      picture->blitRegionRotoZoom(0, 0, 8, 4, 200, 200, 90, 1, false, false);
    else
      picture->blitRegionAlphaRotoZoom(0, 0, 8, 4, 200, 200, 90, 1, 1, false, false, c.pivotX, c.pivotY);
    // The unturned 8 x 4 picture at (200, 200) has its centre at (204, 202). A pivot of (4, -2)
    // moves the turning point to (208, 200), so the turned picture lands somewhere else.
    float cx = 204 + c.pivotX, cy = 202 + c.pivotY;
    int checked = 0, misses = 0;
    for (int py = 190; py < 215; py++)
      for (int px = 190; px < 220; px++) {
        int sx, sy;
        // Only pixels the turned picture should cover are compared; the scanned area is larger
        // than the picture so that it holds both turning points.
        if (!sourceOfQuarterTurn(px, py, 200, 200, cx, cy, 8, 4, sx, sy)) continue;
        checked++;
        if (!(gltest::pixel(px, py) == positionColor(sx, sy))) misses++;
      }
    // 8 * 4 texels turned by 90 degrees cover exactly 32 pixels. This proves that the scan took in
    // the whole picture; without it, a wrong centre could leave nothing to compare and still pass.
    EXPECT_EQ(checked, 32);
    EXPECT_EQ(misses, 0);
  }
}

TEST_F(GLPicture, BlendedRotoZoomWithoutTurnIgnoresThePivot) {
  std::vector<uint32_t> pixels = positionPattern(8, 4);
  auto picture = fromPixels(pixels, 8, 4);
  gltest::clear(0, 0, 100);
  // The same half-transparent picture is drawn in two ways: here through the opacity argument,
  // below through the alpha of setColor. A pivot of (17, -9) must not matter without a turn, so
  // the frames have to agree byte for byte.
  picture->blitRegionAlphaRotoZoom(0, 0, 8, 4, 30, 40, 0, 1, 0.5f, false, false, 17, -9);
  std::vector<uint8_t> a = gltest::frame();
  gltest::clear(0, 0, 100);
  picture->setColor(1, 1, 1, 0.5f);
  picture->blitRegionAlpha(0, 0, 8, 4, 30, 40, false, false);
  std::vector<uint8_t> b = gltest::frame();
  EXPECT_TRUE(a == b);
  // Two blank frames would also be equal, so this makes sure that something was drawn.
  EXPECT_NE(gltest::pixel(30, 40), (RGB{0, 0, 100}));
  // Opacity 0 and zoom 0 draw nothing.
  gltest::clear(0, 0, 100);
  // The first call has opacity 0, the other three zoom 0 with a turn of 45 degrees. The zoom is
  // tested for the blended, the opaque and the float version alike, since each is a call of its
  // own.
  picture->blitRegionAlphaRotoZoom(0, 0, 8, 4, 30, 40, 0, 1, 0, false, false, 0, 0);
  picture->blitRegionAlphaRotoZoom(0, 0, 8, 4, 30, 40, 45, 0, 1, false, false, 0, 0);
  picture->blitRegionRotoZoom(0, 0, 8, 4, 30, 40, 45, 0, false, false);
  picture->blitRegionRotoZoomF(0, 0, 8, 4, 30, 40, 45, 0, false, false);
  EXPECT_EQ(mismatches(20, 30, 30, 30, [](int, int) { return RGB{0, 0, 100}; }), 0);
}

// At whole-pixel positions the float variants land exactly like the integer ones.
TEST_F(GLPicture, FloatVariantsMatchTheIntegerOnesAtWholePixels) {
  std::vector<uint32_t> pixels = positionPattern(8, 4);
  for (uint32_t &p : pixels) p = (p & 0x00FFFFFFu) | (160u << 24);  // some alpha
  auto picture = fromPixels(pixels, 8, 4);
  // A tint with alpha, so the blended variants also have to agree on colour, and not just on
  // position.
  picture->setColor(1, 0.5f, 1, 0.75f);
  struct Case {
    const char *name;
    // The lambdas hold the picture and its arguments by reference to the local variable, so they
    // must not outlive this test.
    std::function<void()> integer, floating;
  } cases[] = {
      {"blitRegion", [&] { picture->blitRegion(0, 0, 8, 4, 30, 40, true, false); },
       [&] { picture->blitRegionF(0, 0, 8, 4, 30, 40, true, false); }},
      {"blitRegionAlpha", [&] { picture->blitRegionAlpha(0, 0, 8, 4, 30, 40, false, true); },
       [&] { picture->blitRegionAlphaF(0, 0, 8, 4, 30, 40, false, true); }},
      {"blitRegionRotoZoom", [&] { picture->blitRegionRotoZoom(0, 0, 8, 4, 30, 40, 180, 2, false, false); },
       [&] { picture->blitRegionRotoZoomF(0, 0, 8, 4, 30, 40, 180, 2, false, false); }},
      {"blitRegionAlphaRotoZoom",
       [&] { picture->blitRegionAlphaRotoZoom(0, 0, 8, 4, 30, 40, 90, 3, 0.5f, true, true, 2, 4); },
       [&] { picture->blitRegionAlphaRotoZoomF(0, 0, 8, 4, 30, 40, 90, 3, 0.5f, true, true, 2, 4); }},
  };
  gltest::clear(20, 40, 60);
  // The empty frame to compare with: a pair of calls that both drew nothing would otherwise count
  // as a match.
  std::vector<uint8_t> blank = gltest::frame();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    gltest::clear(20, 40, 60);
    c.integer();
    std::vector<uint8_t> a = gltest::frame();
    EXPECT_FALSE(a == blank);
    // Cleared again before the second call. These blits blend or leave parts uncovered, so the
    // integer version's pixels would mix into the float version's result.
    gltest::clear(20, 40, 60);
    c.floating();
    EXPECT_TRUE(a == gltest::frame());
  }
}

TEST_F(GLPicture, ZoomTwoDoublesAboutTheCentre) {
  std::vector<uint32_t> pixels = positionPattern(8, 4);
  auto picture = fromPixels(pixels, 8, 4);
  picture->blitRegionRotoZoom(0, 0, 8, 4, 200, 200, 0, 2, false, false);
  // The centre (204, 202) stays; the picture covers (196, 198)-(212, 206).
  EXPECT_EQ(mismatches(196, 198, 16, 8, [](int x, int y) { return positionColor(x / 2, y / 2); }), 0);
  EXPECT_EQ(gltest::pixel(195, 198), (RGB{0, 0, 0}));
}

TEST_F(GLPicture, FourBlendModes) {
  // Source (200, 100, 40) at alpha 128 over destination (40, 80, 160); the
  // window has no alpha bits, so the destination alpha reads as 1.
  std::vector<uint32_t> pixels(16, word(200, 100, 40, 128));
  auto picture = fromPixels(pixels, 4, 4);
  const float a = 128 / 255.0f;
  // One channel of the blend: source times its factor plus destination times its factor, capped at
  // 255 as the frame buffer caps it. Red in mode 0 is 200 * 0.502 + 40 = 140.
  auto mix = [](float s, float d, float fs, float fd) {
    return static_cast<int>(std::lround(std::min(255.0f, s * fs + d * fd)));
  };
  const float S[3] = {200, 100, 40}, D[3] = {40, 80, 160};
  // Source factor, then destination factor, with the mode as row number. For red, mode 1 gives
  // 100.4 + 19.9 = 120, mode 2 gives 200 + 19.9 = 220 and mode 3 gives 20, so no two modes can be
  // confused.
  float factors[4][2] = {{a, 1}, {a, 1 - a}, {1, 1 - a}, {0, 1 - a}};
  for (int mode = 0; mode < 4; mode++) {
    SCOPED_TRACE(mode);
    picture->setBlendMode(mode);
    EXPECT_EQ(picture->getBlendMode(), mode);
    gltest::clear(40, 80, 160);
    picture->blitRegionAlpha(0, 0, 4, 4, 10, 10, false, false);
    RGB got = gltest::pixel(11, 11);
    int want[3];
    for (int c = 0; c < 3; c++) want[c] = mix(S[c], D[c], factors[mode][0], factors[mode][1]);
    // One level of slack, because the driver may round the product differently from lround.
    EXPECT_NEAR(got.r, want[0], 1);
    EXPECT_NEAR(got.g, want[1], 1);
    EXPECT_NEAR(got.b, want[2], 1);
  }
  // The loop left mode 3 set. Asking for 7 cannot tell a refusal from clamping to the highest
  // mode; asking for -1 can, since clamping would give 0.
  picture->setBlendMode(7);
  EXPECT_EQ(picture->getBlendMode(), 3);
  picture->setBlendMode(-1);
  EXPECT_EQ(picture->getBlendMode(), 3);
}

TEST_F(GLPicture, FillRectOpaqueAndHalf) {
  KGraphicGL picture;
  picture.setBlendMode(2);  // the primitives use their own factors
  gltest::clear(0, 0, 200);
  // Corners again, with the right and bottom edges exclusive: columns 10 to 29 and rows 20 to 24
  // turn red. The three probes below are the first pixels beyond the left, right and bottom edges.
  picture.fillRect(10, 20, 30, 25, 1, 0, 0, 1);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(mismatches(10, 20, 20, 5, [](int, int) { return RGB{255, 0, 0}; }), 0);
  EXPECT_EQ(gltest::pixel(9, 20), (RGB{0, 0, 200}));
  EXPECT_EQ(gltest::pixel(30, 20), (RGB{0, 0, 200}));
  EXPECT_EQ(gltest::pixel(10, 25), (RGB{0, 0, 200}));
  picture.fillRect(100, 100, 110, 110, 1, 1, 1, 0.5f);
  // Even the translucent fill, which needs blending, turns it off again, so that an opaque blit
  // that follows does not blend.
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  RGB half = gltest::pixel(105, 105);
  // Half of white over (0, 0, 200): red and green are 127.5, blue is 127.5 + 100 = 227.5. Either
  // rounding is accepted.
  EXPECT_NEAR(half.r, 128, 1);
  EXPECT_NEAR(half.g, 128, 1);
  EXPECT_NEAR(half.b, 228, 1);
}

TEST_F(GLPicture, LinesAndPoints) {
  KGraphicGL picture;
  // The coordinates lie on pixel centres. On whole numbers the line would run along the border
  // between two rows, and which of them lights up would depend on the rasteriser.
  picture.drawLine(10.5f, 30.5f, 50.5f, 30.5f, 0, 1, 0, 1);
  picture.drawPixel(70.5f, 20.5f, 1, 1, 0, 1);
  EXPECT_EQ(gltest::pixel(20, 30), (RGB{0, 255, 0}));
  EXPECT_EQ(gltest::pixel(20, 29), (RGB{0, 0, 0}));
  EXPECT_EQ(gltest::pixel(70, 20), (RGB{255, 255, 0}));
  EXPECT_EQ(gltest::pixel(71, 20), (RGB{0, 0, 0}));
  // Lines and points are untextured like the filled rectangle and have to drop the cached binding
  // too.
  EXPECT_EQ(KGraphicGL::boundTexture, -1);
}

TEST_F(GLPicture, ColourModulationAndItsCarryOverIntoOpaqueBlits) {
  std::vector<uint32_t> pixels(16, word(255, 255, 255));
  auto picture = fromPixels(pixels, 4, 4);
  picture->setColor(2, -1, 0.5f, 1);  // clamped to (1, 0, 0.5, 1), modulation on
  EXPECT_TRUE(picture->isColorModulated());
  // White texels make the result equal to the tint itself: 0.5 gives 127.5, hence the slack of one
  // on blue.
  picture->blitRegionAlpha(0, 0, 4, 4, 0, 0, false, false);
  RGB tinted = gltest::pixel(1, 1);
  EXPECT_EQ(tinted.r, 255);
  EXPECT_EQ(tinted.g, 0);
  EXPECT_NEAR(tinted.b, 128, 1);
  // The opaque blit sets no colour: it takes the one the blended blit left.
  picture->setColor(1, 0, 0, 1);
  picture->blitRegionAlpha(0, 0, 4, 4, 0, 0, false, false);
  picture->blitRegion(0, 0, 4, 4, 50, 50, false, false);
  EXPECT_EQ(gltest::pixel(51, 51), (RGB{255, 0, 0}));
  picture->setColor(1, 1, 1, 1);
  // The flag follows the colour: full white at full alpha changes nothing, so modulation goes off
  // without a separate call.
  EXPECT_FALSE(picture->isColorModulated());
}

// Turned blended blits hand their colour to OpenGL inside the quad, the
// others before it: either way the quad is tinted, and the current colour
// afterwards is the blit's own, or white for the blits that reset it.
TEST_F(GLPicture, BlendedBlitsTintAndLeaveTheirColour) {
  std::vector<uint32_t> pixels(16 * 16, word(255, 255, 255));
  auto picture = fromPixels(pixels, 16, 16);
  // The four components all differ, so swapped channels would show. Over black the frame holds
  // colour times alpha: at 0.8 that is (204, 102, 51).
  picture->setColor(1, 0.5f, 0.25f, 0.8f);
  const float tint[4] = {1, 0.5f, 0.25f, 0.8f}, white[4] = {1, 1, 1, 1};
  struct Case {
    const char *what;
    std::function<void()> draw;
    // The tint's alpha times the opacity passed to the call: 0.8 where the call takes none, and
    // 0.8 * 0.5 = 0.4 where it passes 0.5.
    float opacity;        // of the quad drawn at (100, 100)-(116, 116) or about its centre
    const float *colour;  // current afterwards
  } cases[] = {
      {"blitRegionAlpha", [&] { picture->blitRegionAlpha(0, 0, 16, 16, 100, 100, false, false); }, 0.8f, tint},
      {"blitRegionAlphaF", [&] { picture->blitRegionAlphaF(0, 0, 16, 16, 100, 100, false, false); }, 0.8f, tint},
      {"blitRegionAlphaRotoZoom, plain",
       [&] { picture->blitRegionAlphaRotoZoom(0, 0, 16, 16, 100, 100, 0, 1, 0.5f, false, false, 0, 0); }, 0.4f, white},
      {"blitRegionAlphaRotoZoom, turned",
       [&] { picture->blitRegionAlphaRotoZoom(0, 0, 16, 16, 100, 100, 30, 1.5f, 0.5f, false, false, 0, 0); }, 0.4f,
       white},
      {"blitRegionAlphaRotoZoomF, turned",
       [&] { picture->blitRegionAlphaRotoZoomF(0, 0, 16, 16, 100, 100, -60, 1, 0.5f, false, false, 0, 0); }, 0.4f,
       white},
      {"stretchRegionAlpha, turned",
       [&] { picture->stretchRegionAlpha(0, 0, 16, 16, 100, 100, 116, 116, 0.5f, 45, false, false, 0, 0); }, 0.4f,
       white},
      {"blitFourCorners",
       [&] { picture->blitFourCorners(0, 0, 16, 0, 16, 16, 0, 16, 100, 100, 116, 100, 116, 116, 100, 116); }, 0.8f,
       tint},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    gltest::clear(0, 0, 0);
    // A grey that none of the cases expects, neither in the pixels nor as the current colour
    // afterwards. A blit that forgot to hand over its colour, or to leave the right one, cannot
    // pass by luck.
    glColor4f(0.3f, 0.3f, 0.3f, 0.3f);
    c.draw();
    // (108, 108) is the centre of the quad in every case, turned, zoomed or not, so one probe
    // serves them all.
    RGB centre = gltest::pixel(108, 108);
    EXPECT_NEAR(centre.r, 255 * c.opacity, 1.5);
    EXPECT_NEAR(centre.g, 127.5 * c.opacity, 1.5);
    EXPECT_NEAR(centre.b, 63.75 * c.opacity, 1.5);
    GLfloat current[4];
    glGetFloatv(GL_CURRENT_COLOR, current);
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(current[i], c.colour[i]) << i;
  }
  picture->setColor(1, 1, 1, 1);
}

TEST_F(GLPicture, StretchShrinksTheScreenIntoTheCorner) {
  // 8 x 8 blocks, each its own colour, so the sampling point inside a block does not matter.
  std::vector<uint32_t> pixels(800 * 600);
  // The blocks shrink by four to 2 x 2 screen pixels. The largest block numbers are 99 and 74, so
  // red reaches 198 and green 222 and both fit a byte; only blue needs the mask.
  auto block = [](int x, int y) { return RGB{(x / 8) * 2, (y / 8) * 3, ((x / 8 + y / 8) * 5) & 255}; };
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) {
      RGB c = block(x, y);
      pixels[static_cast<size_t>(y) * 800 + x] = word(c.r, c.g, c.b);
    }
  auto picture = fromPixels(pixels, 800, 600);
  gltest::clear(255, 255, 255);
  // The destination is given by its corners, (0, 450)-(200, 600), unlike the blits that take one
  // point and keep the source's size.
  picture->stretchRegionAlpha(0, 0, 800, 600, 0, 600 - 150, 200, 600, 1, 0, false, false, 0, 0);
  // Screen pixel (x, 450 + y) shows source pixel (4 x + 2, 4 y + 2), so block (x / 2, y / 2).
  EXPECT_EQ(mismatches(0, 450, 200, 150, [&](int x, int y) { return block(4 * x + 2, 4 * y + 2); }), 0);
  // The first pixel to the right of the shrunken picture and, below, the first one above it: both
  // must still be the white background.
  EXPECT_EQ(gltest::pixel(200, 500), (RGB{255, 255, 255}));
  EXPECT_EQ(gltest::pixel(0, 449), (RGB{255, 255, 255}));
}

TEST_F(GLPicture, TextureRotatedShowsTheTextureTurnedHalfAWay) {
  std::vector<uint32_t> pixels = positionPattern(4, 4);
  auto picture = fromPixels(pixels, 4, 4);
  // Here the destination is a point and a size, a 4 x 4 box at (300, 300). The picture fills its 4
  // x 4 texture, so no blank texels come in, and screen pixel (300, 300) shows texel (3, 3).
  picture->blitTextureRotated(300, 300, 4, 4, 1.0f, 0);
  // Texture coordinate (0, 0) lies at the box's bottom-right corner.
  EXPECT_EQ(mismatches(300, 300, 4, 4, [](int x, int y) { return positionColor(3 - x, 3 - y); }), 0);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(GLPicture, FourCornersMapsThePicture) {
  std::vector<uint32_t> pixels = positionPattern(8, 4);
  auto picture = fromPixels(pixels, 8, 4);
  // The identity mapping onto (40, 60)-(48, 64), in the vertex order of a blit.
  picture->blitFourCorners(0, 0, 0, 4, 8, 4, 8, 0, 40, 60, 40, 64, 48, 64, 48, 60);
  // The first eight numbers are four source corners and the last eight four screen corners, paired
  // by their position in the list. Reordering one group without the other would flip or twist the
  // picture.
  EXPECT_EQ(mismatches(40, 60, 8, 4, [](int x, int y) { return positionColor(x, y); }), 0);
}

// ---------------------------------------------------------------------------
// Arrays
// ---------------------------------------------------------------------------

TEST_F(GLPicture, CreateFromPixelsRefusesBadArguments) {
  // Only 16 words stand behind the pointer, so the 16385 x 1 request at the end must be refused on
  // its size alone, before a texel is read. It would need a side of 32768, while 16384 still
  // passes.
  std::vector<uint32_t> pixels(16, word(1, 2, 3));
  KGraphicGL picture;
  EXPECT_FALSE(picture.createFromPixels(nullptr, 4, 4, true));
  EXPECT_FALSE(picture.createFromPixels(pixels.data(), 0, 4, true));
  EXPECT_FALSE(picture.createFromPixels(pixels.data(), 4, -1, true));
  EXPECT_EQ(picture.getWidth(), 0);
  // Beyond the renderer's texture limit.
  EXPECT_FALSE(picture.createFromPixels(pixels.data(), 16385, 1, true));
}

// The array is the caller's writable one: a read-only array is refused when
// the program is compiled, not written through a cast when it runs.
static_assert(
    !std::is_invocable_v<decltype(&KGraphic::createFromPixels), KGraphic &, const uint32_t *, int, int, bool>);
// The counterpart with a writable pointer: it shows that the check above fails because of const
// and not because the rest of the signature no longer fits.
static_assert(std::is_invocable_v<decltype(&KGraphic::createFromPixels), KGraphic &, uint32_t *, int, int, bool>);

TEST_F(GLPicture, ColourKeyChangesTheCallersArray) {
  // The key compares colour only: the second word matches although its alpha is 7, while the last
  // one misses by a single step of blue and stays.
  std::vector<uint32_t> pixels = {word(255, 0, 255), word(255, 0, 255, 7), word(1, 2, 3), word(255, 0, 254)};
  KGraphicGL picture;
  // The key has to be set before the array is handed over, because the matching texels are
  // replaced while the texture is made.
  picture.setColorKey(true, 255, 0, 255);
  ASSERT_TRUE(picture.createFromPixels(pixels.data(), 2, 2, true));
  // A keyed texel becomes zero as a whole, not just in its alpha, so no magenta is left behind in
  // the caller's array.
  EXPECT_EQ(pixels[0], 0u);
  EXPECT_EQ(pixels[1], 0u);
  EXPECT_EQ(pixels[2], word(1, 2, 3));
  EXPECT_EQ(pixels[3], word(255, 0, 254));
  gltest::clear(9, 9, 9);
  picture.blitRegionAlpha(0, 0, 2, 2, 0, 0, false, false);
  EXPECT_EQ(gltest::pixel(0, 0), (RGB{9, 9, 9}));
  // The picture is two wide, so pixel (0, 1) is the third word of the array, the first texel that
  // does not match the key.
  EXPECT_EQ(gltest::pixel(0, 1), (RGB{1, 2, 3}));
}

TEST_F(GLPicture, UpdateFromPixelsUploadsTheArrayAgain) {
  std::vector<uint32_t> pixels(16, word(10, 20, 30));
  auto picture = fromPixels(pixels, 4, 4);
  // In a picture four wide, index 5 is texel (1, 1). The change is invisible until
  // updateFromPixels sends the array to the texture.
  pixels[5] = word(200, 100, 50);
  picture->updateFromPixels();
  picture->blitRegion(0, 0, 4, 4, 0, 0, false, false);
  EXPECT_EQ(gltest::pixel(1, 1), (RGB{200, 100, 50}));
  EXPECT_EQ(gltest::pixel(0, 0), (RGB{10, 20, 30}));
  // After a load of a larger picture the array's own size still bounds the upload.
  ASSERT_TRUE(picture->loadImage(data("pic.png").c_str(), true, true));
  // The load did not make the picture forget the array. Its 4 x 4 texels overwrite the corner of
  // the 20 x 12 picture, so (1, 1) comes from the array and (5, 5) still from the file. Using the
  // new size would read far past 16 words.
  picture->updateFromPixels();
  gltest::clear(0, 0, 0);
  picture->blitRegion(0, 0, 20, 12, 0, 0, false, false);
  EXPECT_EQ(gltest::pixel(1, 1), (RGB{200, 100, 50}));
  EXPECT_EQ(gltest::pixel(5, 5), fixtureColor(5, 5));
  // A picture never made from an array: nothing happens.
  KGraphicGL loaded;
  ASSERT_TRUE(loaded.loadImage(data("pic.png").c_str(), true, true));
  // Without an array there is no source to read from, so the call must leave the loaded texels
  // alone.
  loaded.updateFromPixels();
  loaded.blitRegion(0, 0, 20, 12, 100, 100, false, false);
  EXPECT_EQ(gltest::pixel(105, 105), fixtureColor(5, 5));
}

// ---------------------------------------------------------------------------
// Loads
// ---------------------------------------------------------------------------

TEST_F(GLPicture, EveryFormatLoadsTexelForPixel) {
  // The list mixes palettes, run-length packing, interlacing and row orders, yet one formula must
  // fit them all. The ending .bak names no picture format, so that load cannot go by the file
  // name's ending.
  const char *files[] = {"pic.png",      "pic_pal.png",    "pic_16.png",     "pic.bmp", "pic_8.bmp",
                         "pic_rle8.bmp", "pic.tga",        "pic_8.tga",      "pic.gif", "pic_interlaced.gif",
                         "Back.PNG",     "sprite.png.bak", "pic_topleft.tga"};
  for (const char *file : files) {
    SCOPED_TRACE(file);
    KGraphicGL picture;
    ASSERT_TRUE(picture.loadImage(data(file).c_str(), true, false));
    EXPECT_EQ(picture.getWidth(), 20);
    EXPECT_EQ(picture.getHeight(), 12);
    // The longer side is 20, and the next power of two is 32.
    EXPECT_EQ(picture.getTextureSide(), 32);
    gltest::clear(0, 0, 0);
    picture.blitRegion(0, 0, 20, 12, 5, 5, false, false);
    EXPECT_EQ(mismatches(5, 5, 20, 12, fixtureColor), 0);
  }
}

TEST_F(GLPicture, AlphaFromTheFileAndOpaqueJpeg) {
  struct Case {
    const char *file;
    bool perPixelAlpha;
  } cases[] = {{"pic_rgba.png", true}, {"pic_rgba.tga", true}, {"pic_v5a.bmp", true}, {"pic.jpg", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    KGraphicGL picture;
    ASSERT_TRUE(picture.loadImage(data(c.file).c_str(), true, true));
    // Blended over black with the premultiplying mode 1: colour x alpha.
    gltest::clear(0, 0, 0);
    picture.blitRegionAlpha(0, 0, 20, 12, 0, 0, false, false);
    // The alpha in these files falls by 20 a row, from 255 in row 0 to 35 in row 11. Comparing the
    // two ends shows that it is read per pixel and is not upside down.
    RGB top = gltest::pixel(10, 0), bottom = gltest::pixel(10, 11);
    RGB want = fixtureColor(10, 11);
    if (c.perPixelAlpha) {
      // Red at (10, 11) is 130; with alpha 35 over black about 17.8 remains.
      EXPECT_NEAR(bottom.r, want.r * (255 - 11 * 20) / 255.0, 1.5);
      EXPECT_NEAR(top.r, fixtureColor(10, 0).r, 1);
    } else {
      // JPEG is lossy, so the colours are only close; and it carries no alpha, so the bottom row
      // keeps its full brightness.
      EXPECT_NEAR(bottom.r, want.r, 12);
      EXPECT_NEAR(bottom.g, want.g, 12);
    }
  }
}

TEST_F(GLPicture, ColourKeyOnLoads) {
  // (2, 2)-(3, 3) of the fixture is magenta.
  struct Case {
    bool hasAlpha, fromMemory;
    bool transparent;
  } cases[] = {{true, false, true}, {false, false, false}, {true, true, true}, {false, true, true}};
  // The file's bytes are read once, so that both ways of loading get the same data and any
  // difference comes from the path taken.
  std::ifstream in(data("pic.png"), std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.hasAlpha ? "alpha" : "no alpha") + (c.fromMemory ? " memory" : " file"));
    KGraphicGL picture;
    // The key belongs to the picture and must be set before the load, which applies it while the
    // texels are prepared.
    picture.setColorKey(true, 255, 0, 255);
    bool ok = c.fromMemory ? picture.loadImageFromMemory("pic.png", bytes.data(), static_cast<int>(bytes.size()), true,
                                                         c.hasAlpha)
                           : picture.loadImage(data("pic.png").c_str(), true, c.hasAlpha);
    ASSERT_TRUE(ok);
    gltest::clear(0, 50, 0);
    picture.blitRegionAlpha(0, 0, 20, 12, 0, 0, false, false);
    // A texture without alpha (hasAlpha false) draws opaque whatever its alpha.
    bool seeThrough = c.transparent && c.hasAlpha;
    // Only the first and third cases have alpha and so show the green background at (2, 2); the
    // other two show the magenta itself.
    EXPECT_EQ(gltest::pixel(2, 2), seeThrough ? (RGB{0, 50, 0}) : (RGB{255, 0, 255}));
    EXPECT_EQ(gltest::pixel(5, 5), fixtureColor(5, 5));
  }
}

TEST_F(GLPicture, MaskGivesTheAlpha) {
  KGraphicGL picture;
  ASSERT_TRUE(picture.loadImageWithMask(data("pic.png").c_str(), data("mask.png").c_str(), true));
  gltest::clear(0, 0, 0);
  picture.blitRegionAlpha(0, 0, 20, 12, 0, 0, false, false);
  // The mask's value is 12 times the column. At column 5 that is an alpha of 60, so the red of 65
  // comes out near 15.3; column 0 vanishes and column 19 is nearly opaque.
  for (int x : {0, 5, 19}) {
    RGB want = fixtureColor(x, 6);
    EXPECT_NEAR(gltest::pixel(x, 6).r, want.r * (x * 12) / 255.0, 1.5) << x;
  }
  // A mask smaller than the picture: beyond it the kit gives alpha 0.
  KGraphicGL small;
  ASSERT_TRUE(small.loadImageWithMask(data("pic.png").c_str(), data("mask_small.png").c_str(), true));
  gltest::clear(0, 0, 0);
  small.blitRegionAlpha(0, 0, 20, 12, 0, 0, false, false);
  // Pixel (15, 1) lies beyond the small mask, so the black background has to show through.
  EXPECT_EQ(gltest::pixel(15, 1), (RGB{0, 0, 0}));
  // No mask file: the picture's own alpha (opaque here).
  KGraphicGL noMask;
  ASSERT_TRUE(noMask.loadImageWithMask(data("pic.png").c_str(), data("missing.png").c_str(), true));
  gltest::clear(0, 0, 0);
  noMask.blitRegionAlpha(0, 0, 20, 12, 0, 0, false, false);
  EXPECT_EQ(gltest::pixel(5, 5), fixtureColor(5, 5));
  // The two files are not treated alike: a missing mask is tolerated, a missing picture fails the
  // load even when the mask exists.
  EXPECT_FALSE(noMask.loadImageWithMask(data("missing.png").c_str(), data("mask.png").c_str(), true));
}

TEST_F(GLPicture, FailedLoads) {
  KGraphicGL picture;
  // A good load comes first on purpose: the width of 0 further down then proves that the failed
  // load released it, and not merely that the picture was new.
  ASSERT_TRUE(picture.loadImage(data("pic.png").c_str(), true, true));
  // Each load starts by releasing: a failed one leaves an empty picture.
  EXPECT_FALSE(picture.loadImage(data("missing.png").c_str(), true, true));
  EXPECT_EQ(picture.getWidth(), 0);
  EXPECT_FALSE(picture.loadImage(data("make_fixtures.py").c_str(), true, true));
  // A null buffer must be refused even though the length says 10.
  EXPECT_FALSE(picture.loadImageFromMemory("a.png", nullptr, 10, true, true));
  EXPECT_FALSE(picture.loadImage(nullptr, true, true));
  EXPECT_FALSE(picture.loadImageWithMask(nullptr, nullptr, true));
  // A null mask name counts as no mask, while the call before it shows that a null picture name is
  // an error.
  EXPECT_TRUE(picture.loadImageWithMask(data("pic.png").c_str(), nullptr, true));
  unsigned char some[4] = {1, 2, 3, 4};
  // Here the data is valid and only the name is null; in the next call it is the length that is
  // negative. Each call has a single bad argument, apart from the bytes being no picture.
  EXPECT_FALSE(picture.loadImageFromMemory(nullptr, some, 4, true, true));
  EXPECT_FALSE(picture.loadImageFromMemory("a.png", some, -4, true, true));
  std::ifstream in(data("pic.gif"), std::ios::binary);
  std::vector<unsigned char> gif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // GIF from memory too, the format taken from the bytes.
  EXPECT_TRUE(picture.loadImageFromMemory("a.gif", gif.data(), static_cast<int>(gif.size()), true, true));
  EXPECT_EQ(picture.getWidth(), 20);
}

std::string writeTemp(const std::string &name, const std::vector<unsigned char> &bytes) {
  // The process id keeps test runs that go on at the same time from overwriting each other's
  // files. The caller has to remove the file.
  std::string path = "/tmp/kengine_gl_" + std::to_string(getpid()) + "_" + name;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream is closed when the function returns, so the bytes are on file before the caller
  // opens the path.
  return path;
}

TEST_F(GLPicture, BrokenFilesOfEveryFormat) {
  const char *files[] = {"pic.png", "pic.bmp", "pic_rle.tga", "pic.jpg", "pic_interlaced.gif"};
  // A fixed seed: the noise is the same in every run, so a failure can be repeated.
  std::mt19937 random(99);
  for (const char *file : files) {
    SCOPED_TRACE(file);
    std::ifstream in(data(file), std::ios::binary);
    std::vector<unsigned char> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The original ending is kept, dot included, so that the damaged file is still presented as
    // the format it came from.
    std::string ext = std::string(file).substr(std::string(file).rfind('.'));
    // Three kinds of damage: the first half of the file, its first 20 bytes, and 300 bytes that
    // the loop below fills with noise. The second needs every listed file to hold at least 20
    // bytes.
    std::vector<std::vector<unsigned char>> broken = {
        std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2),
        std::vector<unsigned char>(good.begin(), good.begin() + 20), std::vector<unsigned char>(300)};
    for (unsigned char &c : broken[2]) c = static_cast<unsigned char>(random());
    for (auto &bytes : broken) {
      std::string path = writeTemp(std::string("broken") + ext, bytes);
      KGraphicGL picture;
      bool ok = picture.loadImage(path.c_str(), true, true);
      // Undecodable: false and an empty picture, never an empty texture.
      EXPECT_FALSE(ok);
      EXPECT_EQ(picture.getWidth(), 0);
      gltest::clear(1, 2, 3);
      // Nothing is compared after this draw; it only has to return with a picture that has no
      // texture.
      picture.blitRegionAlpha(0, 0, 20, 12, 0, 0, false, false);
      std::remove(path.c_str());
    }
    // An empty file fails.
    std::string empty = writeTemp(std::string("empty") + ext, {});
    KGraphicGL picture;
    EXPECT_FALSE(picture.loadImage(empty.c_str(), true, true));
    std::remove(empty.c_str());
  }
}

TEST_F(GLPicture, HugeDimensionsFailTheLoad) {
  std::ifstream in(data("pic.bmp"), std::ios::binary);
  std::vector<unsigned char> wideBmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The 20 x 12 file now claims a width of 20000, more than the 16384 texels a texture side may
  // have, while its pixel data stays as short as before.
  testx::setBmpWidth(wideBmp, 20000);
  struct Case {
    const char *what, *name;
    // 16385 x 1 is the smallest excess, one column over the limit; 60000 x 60000 would also need
    // gigabytes if it were unpacked before the check.
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"BMP declaring a width of 20000", "big.bmp", wideBmp},
      {"PNG header of 60000 x 60000", "huge.png", testx::pngDeclaring(60000, 60000)},
      {"PNG of 16385 x 1", "long.png", testx::pngDeclaring(16385, 1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    KGraphicGL picture;
    EXPECT_FALSE(picture.loadImageFromMemory(c.name, c.bytes.data(), static_cast<int>(c.bytes.size()), true, true));
    std::string path = writeTemp(c.name, c.bytes);
    // The same bytes go through the file path as well, since memory and file are separate entry
    // points that must both refuse.
    EXPECT_FALSE(picture.loadImage(path.c_str(), true, true));
    std::remove(path.c_str());
    EXPECT_EQ(picture.getWidth(), 0);
    EXPECT_EQ(picture.getTextureName(), 0u);
  }
}

TEST_F(GLPicture, PicturesLoadFromRegisteredArchives) {
  // A writable array and not a string literal pointer: mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/kengine_gltar_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  // The loose copy is deleted once it is packed, so a load of the bare name packed.gif can succeed
  // only through the archive.
  std::string command = "cp '" + data("pic.gif") + "' '" + folder + "/packed.gif' && tar -cf '" + folder +
                        "/pack.tar' -C '" + folder + "' packed.gif && rm '" + folder + "/packed.gif'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_EQ(KDataFile::registerArchive((folder + "/pack.tar").c_str()), K_FILE_OK);
  KGraphicGL picture;
  EXPECT_TRUE(picture.loadImage("packed.gif", true, false));
  // Registration is global to the process; it is undone as soon as the load is over, so that later
  // tests do not look into this archive. The picture already has its texture and needs it no more.
  KDataFile::unregisterArchives();
  EXPECT_EQ(picture.getWidth(), 20);
  picture.blitRegion(0, 0, 20, 12, 0, 0, false, false);
  EXPECT_EQ(mismatches(0, 0, 20, 12, fixtureColor), 0);
  command = "rm -rf '" + folder + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

std::string s_caption, s_text;
void recordMessageBox(const char *caption, const char *text) {
  // The texts are copied into strings, so the test can look at them after the call that showed
  // them has returned.
  s_caption = caption;
  s_text = text;
}

TEST_F(GLPicture, PictureMadeBeforeTheScreenSizeWarnsAndStillWorks) {
  KSysTools::setMessageBoxHook(recordMessageBox);
  // screenWidth is shared by all pictures. It is 0 only while the constructor runs, which is where
  // the warning comes from, and is put back before anything is drawn.
  short savedWidth = KGraphicGL::screenWidth;
  KGraphicGL::screenWidth = 0;
  auto picture = std::make_unique<KGraphicGL>();
  KGraphicGL::screenWidth = savedWidth;
  // The hook is removed before the checks, so that no later message box ends up in these strings.
  KSysTools::setMessageBoxHook(nullptr);
  EXPECT_EQ(s_caption, "Screen Dimensions not specified, you will not see anything");
  EXPECT_EQ(s_text, "KGraphicGL::SetScreenSize Not Called!");
  ASSERT_TRUE(picture->loadImage(data("pic.png").c_str(), true, true));
  picture->blitRegion(0, 0, 20, 12, 0, 0, false, false);
  EXPECT_EQ(gltest::pixel(5, 5), fixtureColor(5, 5));
  // With the size known, nothing is shown.
  s_caption.clear();
  KSysTools::setMessageBoxHook(recordMessageBox);
  // The caption was emptied beforehand; the text of the first warning would otherwise still be
  // there and fail the check.
  KGraphicGL quiet;
  KSysTools::setMessageBoxHook(nullptr);
  EXPECT_TRUE(s_caption.empty());
}

// ---------------------------------------------------------------------------
// Grabs
// ---------------------------------------------------------------------------

void drawTestFrame() {
  // The array and the picture end with this function; the tests that call it need only the drawn
  // frame. The constant blue of 77 is there for the filter test, which expects it to come back
  // unchanged.
  std::vector<uint32_t> pixels(800 * 600);
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) pixels[static_cast<size_t>(y) * 800 + x] = word(x & 255, y & 255, 77);
  KGraphicGL picture;
  picture.createFromPixels(pixels.data(), 800, 600, true);
  picture.blitRegion(0, 0, 800, 600, 0, 0, false, false);
}

TEST_F(GLPicture, BackBufferGrabRedrawsTheFrameExactly) {
  drawTestFrame();
  KGraphicGL grab;
  // A null filter is allowed and takes the pixels as they are.
  ASSERT_TRUE(grab.captureBackBuffer(nullptr));
  EXPECT_EQ(grab.getWidth(), 800);
  EXPECT_EQ(grab.getHeight(), 600);
  EXPECT_EQ(grab.getTextureSide(), 1024);
  // The grab leaves blending enabled; whoever draws after it by hand has to reckon with that.
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  gltest::clear(0, 0, 0);
  // The window was cleared first, so the frame can come only from the grabbed texture. It also
  // shows that the rows, which OpenGL reads from the bottom, end up the right way round.
  grab.blitRegion(0, 0, 800, 600, 0, 0, false, false);
  EXPECT_EQ(mismatches(0, 0, 800, 600, [](int x, int y) { return RGB{x & 255, y & 255, 77}; }), 0);
}

int s_filterCalls = 0;
void zeroFirstChannelOfBottomRows(int, int y, int32_t *c1, int32_t *, int32_t *c3) {
  // The filter is a plain function without room for captured data, so the count is kept in a
  // global that the test sets to 0 first. Adding 256 to the third channel turns 77 into 333, whose
  // low 8 bits are 77 again.
  s_filterCalls++;
  if (y < 10) *c1 = 0;  // y counts from the bottom row
  *c3 += 256;           // only the low 8 bits are kept
}

TEST_F(GLPicture, GrabFilterCountsYFromTheBottom) {
  drawTestFrame();
  KGraphicGL grab;
  s_filterCalls = 0;
  ASSERT_TRUE(grab.captureBackBuffer(zeroFirstChannelOfBottomRows));
  // One call for each pixel of the window and none for the texture's blank margin, which would
  // make it 1024 * 1024.
  EXPECT_EQ(s_filterCalls, 800 * 600);
  gltest::clear(0, 0, 0);
  grab.blitRegion(0, 0, 800, 600, 0, 0, false, false);
  // The filter's rows 0 to 9 are the last ones on screen: with 600 rows, its row 9 is screen row
  // 590. A filter counting from the top would clear rows 0 to 9 instead.
  EXPECT_EQ(mismatches(0, 0, 800, 600, [](int x, int y) { return RGB{y >= 590 ? 0 : (x & 255), y & 255, 77}; }), 0);
}

TEST_F(GLPicture, GrabWithBlackKeyMakesBlackTransparent) {
  gltest::clear(0, 0, 0);
  KGraphicGL painter;
  painter.fillRect(100, 100, 200, 200, 1, 0, 0, 1);
  KGraphicGL grab;
  // Set before the grab, since the key is applied while the grabbed texels are made into a
  // texture.
  grab.setColorKey(true, 0, 0, 0);
  ASSERT_TRUE(grab.captureBackBuffer(nullptr));
  // Blue appears nowhere in the grabbed frame, so blue at (50, 50) can only be the background seen
  // through keyed black, while the red square stays opaque.
  gltest::clear(0, 0, 255);
  grab.blitRegionAlpha(0, 0, 800, 600, 0, 0, false, false);
  EXPECT_EQ(gltest::pixel(50, 50), (RGB{0, 0, 255}));
  EXPECT_EQ(gltest::pixel(150, 150), (RGB{255, 0, 0}));
}

TEST_F(GLPicture, FrontBufferGrabHoldsTheShownFrame) {
  // Mesa's software front buffer under Xvfb is not refreshed by a swap, so
  // the test paints the front buffer itself.
  glDrawBuffer(GL_FRONT);
  gltest::clear(0, 0, 0);
  KGraphicGL painter;
  painter.fillRect(0, 0, 400, 600, 0, 1, 0, 1);
  // Drawing to the front buffer is not followed by a swap here, so the commands are flushed
  // explicitly before the target changes.
  glFlush();
  glDrawBuffer(GL_BACK);
  // The back buffer is filled with red, a colour the front one does not hold. A grab from the
  // wrong buffer would show red at both probes.
  gltest::clear(255, 0, 0);
  KGraphicGL grab;
  ASSERT_TRUE(grab.captureFrontBuffer());
  EXPECT_EQ(grab.getWidth(), 800);
  gltest::clear(0, 0, 0);
  grab.blitRegion(0, 0, 800, 600, 0, 0, false, false);
  EXPECT_EQ(gltest::pixel(100, 300), (RGB{0, 255, 0}));
  EXPECT_EQ(gltest::pixel(600, 300), (RGB{0, 0, 0}));
}

// Turned and zoomed blits turn their corners before OpenGL sees them; the
// pixels are those of the same quad drawn through OpenGL's own translate,
// rotate and scale, and a view the program set still applies to them. Where
// a sample lies exactly on a texel boundary (every third pixel at zoom 1.5)
// the last bit of the vertex arithmetic, done in another order, may pick the
// neighbouring texel: the texels are coloured by their position, so such a
// pixel may differ from the reference by one texel step, and nothing else may.
TEST_F(GLPicture, TurnedBlitsDrawAsThroughTheMatrixStack) {
  std::vector<uint32_t> px(16 * 16);
  // One texel step is 16 in red or green, which is the tolerance used below. Blue is 128
  // throughout, so even texel (0, 0) is not black and can be told from the background.
  for (int i = 0; i < 16 * 16; i++) px[static_cast<size_t>(i)] = word(i % 16 * 16, i / 16 * 16, 128);
  auto picture = fromPixels(px, 16, 16);
  struct Case {
    float angle, zoom;
  } cases[] = {{30, 1}, {90, 2}, {180, 1.5f}, {180, 0.5f}, {-45, 3}, {7.5f, 1.25f}, {270, 0.75f}};
  // The view stays in place for the whole test and is not undone here; the next SetUp loads the
  // identity.
  glTranslatef(3.5f, -2, 0);  // a view of some kind, as a window sets one
  for (const Case &c : cases) {
    SCOPED_TRACE(c.angle);
    gltest::clear(0, 0, 0);
    picture->blitRegionRotoZoom(0, 0, 16, 16, 100, 120, c.angle, c.zoom, false, false);
    std::vector<uint8_t> engine = gltest::frame();

    gltest::clear(0, 0, 0);
    // The reference changes the matrix, so it is saved and restored: the next case must start from
    // the same view and not from this one's turn.
    glPushMatrix();
    // The picture's centre, 8 texels in from (100, 120). OpenGL counts y upwards, so with a height
    // of 600 it lies at 600 - 120 - 8 = 472.
    glTranslatef(100 + 8, static_cast<float>(gltest::height() - 120) - 8, 0);
    glRotatef(c.angle, 0, 0, 1);
    glScalef(c.zoom, c.zoom, 0);
    // No texture is bound for the reference: it uses the binding, texturing and colour that the
    // engine's blit has just left. The 16 x 16 picture fills its texture, so coordinates from 0 to
    // 1 cover it exactly.
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3i(-8, 8, 0);
    glTexCoord2f(0, 1);
    glVertex3i(-8, -8, 0);
    glTexCoord2f(1, 1);
    glVertex3i(8, -8, 0);
    glTexCoord2f(1, 0);
    glVertex3i(8, 8, 0);
    glEnd();
    glPopMatrix();
    std::vector<uint8_t> reference = gltest::frame();

    size_t lit = 0, same = 0;
    for (size_t i = 0; i < reference.size(); i += 3) {
      const uint8_t *want = &reference[i], *got = &engine[i];
      // Black in the reference means outside the quad, and there the engine's frame has to be
      // black too.
      if (!want[0] && !want[1] && !want[2]) {
        EXPECT_TRUE(!got[0] && !got[1] && !got[2]) << "drawn outside the quad at " << i / 3;
        continue;
      }
      lit++;
      if (std::memcmp(want, got, 3) == 0) same++;
      // At most one texel step in either direction. Blue gets no slack, because neighbouring
      // texels share it; a difference there would mean blending or a wrong tint.
      EXPECT_LE(std::abs(want[0] - got[0]), 16) << i / 3;
      EXPECT_LE(std::abs(want[1] - got[1]), 16) << i / 3;
      EXPECT_EQ(want[2], got[2]) << i / 3;
    }
    // The quad covers about 256 * zoom * zoom pixels; asking for more than 200 leaves room for its
    // edges. At zoom 0.5 that is more than 50 of 64. Without this, two empty frames would pass.
    EXPECT_GT(lit, static_cast<size_t>(c.zoom * c.zoom * 200));
    // Same as same / lit >= 2 / 3, in whole numbers: a frame that is one texel off throughout
    // would pass the tolerance above but fails here.
    EXPECT_GE(same * 3, lit * 2);
  }
}

}  // namespace

// Blits run together in the driver only because they leave the matrices as
// they found them: every kind of blit, turned or not, keeps the modelview
// matrix and the depth of its stack.
TEST_F(GLPicture, BlitsLeaveTheMatricesAsTheyFoundThem) {
  // All texels have one colour because nothing is read back from the frame; only the matrix state
  // counts here.
  std::vector<uint32_t> px(16 * 16, word(200, 100, 50));
  auto picture = fromPixels(px, 16, 16);
  // With the identity in place, a blit that simply reset the matrix would go unnoticed; this shift
  // makes such a reset visible.
  glTranslatef(3, 4, 0);  // a view of some kind, as a window sets one
  struct Case {
    const char *what;
    std::function<void()> draw;
  } cases[] = {
      {"blitRegion", [&] { picture->blitRegion(0, 0, 16, 16, 10, 10, false, false); }},
      {"blitRegionF", [&] { picture->blitRegionF(0, 0, 16, 16, 10.5f, 10, true, false); }},
      {"blitRegionAlpha", [&] { picture->blitRegionAlpha(0, 0, 16, 16, 10, 10, false, true); }},
      {"blitRegionAlphaF", [&] { picture->blitRegionAlphaF(0, 0, 16, 16, 10, 10.5f, false, false); }},
      {"blitRegionAlphaRotoZoom, plain",
       [&] { picture->blitRegionAlphaRotoZoom(0, 0, 16, 16, 10, 10, 0, 1, 1, false, false, 0, 0); }},
      {"blitRegionAlphaRotoZoom, turned",
       [&] { picture->blitRegionAlphaRotoZoom(0, 0, 16, 16, 10, 10, 30, 2, 1, false, false, 0, 0); }},
      {"blitRegionRotoZoom", [&] { picture->blitRegionRotoZoom(0, 0, 16, 16, 10, 10, 30, 2, false, false); }},
      {"stretchRegionAlpha, plain",
       [&] { picture->stretchRegionAlpha(0, 0, 16, 16, 5, 5, 40, 30, 1, 0, false, false, 0, 0); }},
      {"stretchRegionAlpha, turned",
       [&] { picture->stretchRegionAlpha(0, 0, 16, 16, 5, 5, 40, 30, 1, 45, false, false, 0, 0); }},
      {"blitFourCorners",
       [&] { picture->blitFourCorners(0, 0, 16, 0, 16, 16, 0, 16, 10, 10, 30, 10, 30, 30, 10, 30); }},
  };
  for (const Case &c : cases) {
    GLfloat before[16], after[16];
    GLint depthBefore = 0, depthAfter = 0;
    // Read anew for each case, so that one blit that disturbs the matrix does not make the ones
    // after it fail as well.
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
    c.draw();
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    // The depth is checked apart from the values: a push without its pop can leave an equal matrix
    // on top of a deeper stack.
    EXPECT_EQ(depthAfter, depthBefore) << c.what;
    // Compared bit for bit: undoing a turn by turning back would leave rounding errors in the
    // matrix, and these count as a change.
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0) << c.what;
  }
}
