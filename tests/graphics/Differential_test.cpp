// The same scene drawn by the DirectX pictures on the software device and by
// the OpenGL pictures on Mesa gives the same pixels: blits at integer
// positions, flips, blending, colour modulation, fill rectangles and text.
// The documented differences are tested as such: untextured primitives of
// the DirectX default view lie one pixel to the left, and its opaque blits
// are tinted by the colour modulation.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KEngineFactory.h"
#include "KGameWindow.h"
#include "KGraphic.h"
#include "KGraphicDX.h"
#include "KTTFont.h"
#include "platform/softdevice/Surface.h"
#include "window/dx/DXWindowDevices.h"

namespace {

const int W = 256, H = 160;
const char *kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<uint32_t> spritePixels() {
  std::vector<uint32_t> px(16 * 12);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      uint32_t a = x < 4 ? 0 : (x < 8 ? 128 : (x < 12 ? 51 : 255));
      px[static_cast<size_t>(y) * 16 + x] = (x * 16u) | (y * 20u) << 8 | (200u - x * 5u) << 16 | a << 24;
    }
  return px;
}

enum Part { BLITS = 1, BLEND = 2, MODULATE = 4, FILL = 8, TEXT = 16, TINT = 32, ZOOM = 64 };

// Draws the parts asked for; dxFillShift moves the fill rectangles.
void drawScene(int parts, int dxFillShift, bool dx) {
  std::unique_ptr<KGraphic> sprite(newGraphic()), ground(newGraphic());
  std::vector<uint32_t> px = spritePixels();
  ASSERT_TRUE(sprite->createFromPixels(px.data(), 16, 12, true));
  std::vector<uint32_t> g(64 * 32);
  for (size_t i = 0; i < g.size(); ++i) g[i] = 0xFF000000u | static_cast<uint32_t>(i * 7 % 256) << 8 | 0x30;
  ASSERT_TRUE(ground->createFromPixels(g.data(), 64, 32, true));
  if (parts & BLITS) {
    sprite->blitRegion(0, 0, 16, 12, 10, 10, false, false);
    sprite->blitRegion(0, 0, 16, 12, 30, 10, true, false);
    sprite->blitRegion(0, 0, 16, 12, 50, 10, false, true);
    sprite->blitRegion(2, 1, 14, 11, 70, 10, true, true);
    sprite->blitRegionF(0, 0, 16, 12, 90.0f, 10.0f, false, false);
  }
  if (parts & BLEND) {
    ground->blitRegion(0, 0, 64, 32, 10, 40, false, false);
    sprite->blitRegionAlpha(0, 0, 16, 12, 12, 42, false, false);
    sprite->setBlendMode(2);
    sprite->blitRegionAlpha(0, 0, 16, 12, 30, 42, false, false);
    sprite->setBlendMode(3);
    sprite->blitRegionAlpha(0, 0, 16, 12, 48, 42, true, false);
    sprite->setBlendMode(1);
    sprite->blitRegionAlphaRotoZoom(0, 0, 16, 12, 12, 58, 0, 1, 0.6f, false, false, 3, 4);
  }
  if (parts & MODULATE) {
    ground->blitRegion(0, 0, 64, 32, 100, 40, false, false);
    sprite->setColor(1.0f, 0.2f, 0.6f, 0.4f);
    sprite->blitRegionAlpha(0, 0, 16, 12, 104, 44, false, false);
    sprite->blitRegionAlphaRotoZoom(0, 0, 16, 12, 124, 44, 0, 1, 1, false, true, 0, 0);
    sprite->setColor(1, 1, 1, 1);
  }
  if (parts & FILL) {
    ground->fillRect(static_cast<float>(10 + dxFillShift), 90, static_cast<float>(40 + dxFillShift), 100, 1, 0.2f, 0,
                     1);
    ground->fillRect(static_cast<float>(20 + dxFillShift), 95, static_cast<float>(60 + dxFillShift), 110, 0, 0, 0,
                     0.6f);
  }
  if (parts & TINT) {
    sprite->setColor(1.0f, 0.0f, 0.0f, 1.0f);
    sprite->blitRegion(0, 0, 16, 12, 10, 10, false, false);
    sprite->setColor(1, 1, 1, 1);
  }
  if (parts & ZOOM) sprite->blitRegionRotoZoom(0, 0, 16, 12, 100, 60, 0, 2, false, false);
  if (parts & TEXT) {
    KTTFont font(kFont);
    font.setPixelHeight(18);
    font.setColor(1.0f, 0.8f, 0.2f, 1.0f);
    font.drawText("Worms: 42%", 80, 120, 0);
  }
  (void)dx;
}

// Opacities and colours outside 0..1 in every blended draw, or the values
// both renderers must take for them instead.
void drawOpacities(bool clampedByHand, bool gl) {
  std::unique_ptr<KGraphic> sprite(newGraphic()), ground(newGraphic());
  std::vector<uint32_t> px = spritePixels();
  ASSERT_TRUE(sprite->createFromPixels(px.data(), 16, 12, true));
  std::vector<uint32_t> g(64 * 32);
  for (size_t i = 0; i < g.size(); ++i) g[i] = 0xFF000000u | static_cast<uint32_t>(i * 7 % 256) << 8 | 0x30;
  ASSERT_TRUE(ground->createFromPixels(g.data(), 64, 32, true));
  ground->blitRegion(0, 0, 64, 32, 10, 10, false, false);
  ground->blitRegion(0, 0, 64, 32, 80, 10, false, false);
  struct Value {
    float given, clamped;
    float operator()(bool byHand) const { return byHand ? clamped : given; }
  };
  const Value over{1.2f, 1.0f}, far{3.0f, 1.0f}, under{-1.0f, 0.0f}, half{0.5f, 0.5f};
  bool c = clampedByHand;
  sprite->blitRegionAlphaRotoZoom(0, 0, 16, 12, 12, 12, 0, 1, over(c), false, false, 0, 0);
  sprite->blitRegionAlphaRotoZoom(0, 0, 16, 12, 30, 12, 0, 1, far(c), false, false, 0, 0);
  sprite->blitRegionAlphaRotoZoom(0, 0, 16, 12, 48, 12, 0, 1, under(c), false, false, 0, 0);
  sprite->stretchRegionAlpha(0, 0, 16, 12, 12, 26, 28, 38, over(c), 0, false, false, 0, 0);
  // An unmodulated stretch on OpenGL takes an opacity below 0 as 1; the
  // software device clamps it to 0 like every other.
  float belowZero = c ? (gl ? 1.0f : 0.0f) : -1.0f;
  sprite->stretchRegionAlpha(0, 0, 16, 12, 30, 26, 46, 38, belowZero, 0, false, false, 0, 0);
  sprite->stretchRegionAlpha(0, 0, 16, 12, 48, 26, 64, 38, far(c), 0, false, false, 0, 0);
  ground->fillRect(82, 12, 100, 20, over(c), under(c), half(c), far(c));
  ground->fillRect(102, 12, 120, 20, far(c), half(c), over(c), under(c));
  ground->fillRect(122, 12, 140, 20, half(c), far(c), under(c), over(c));
}

// Top row first, 0xRRGGBB.
std::vector<uint32_t> drawOpenGL(const std::function<void()> &scene) {
  std::unique_ptr<KGameWindow> w(newGameWindow(K_OPENGL, false));
  std::vector<uint32_t> out;
  if (!w || !w->openWindow(W, H, 32, true, "gl")) return out;
  w->setClearColor(0, 0, 0, 1);
  w->setView(0, 0, 0, 1, true);
  scene();
  std::vector<uint8_t> rgba(static_cast<size_t>(W) * H * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  out.resize(static_cast<size_t>(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const uint8_t *p = &rgba[(static_cast<size_t>(H - 1 - y) * W + x) * 4];
      out[static_cast<size_t>(y) * W + x] = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
    }
  return out;
}

std::vector<uint32_t> drawDirectX(const std::function<void()> &scene) {
  std::unique_ptr<KGameWindow> w(newGameWindow(K_DIRECTX, false));
  std::vector<uint32_t> out;
  if (!w || !w->openWindow(W, H, 32, true, "dx")) return out;
  w->setClearColor(0, 0, 0, 1);
  w->setView(0, 0, 0, 1, true);
  w->resetView();
  scene();
  kengine::softdevice::Surface *back = static_cast<KGameWindowDX *>(w.get())->devices().backBuffer;
  out.resize(static_cast<size_t>(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) back->getPixel(x, y, &out[static_cast<size_t>(y) * W + x]);
  return out;
}

std::vector<uint32_t> drawOpenGL(int parts, int fillShift) {
  return drawOpenGL([=] { drawScene(parts, fillShift, false); });
}

std::vector<uint32_t> drawDirectX(int parts, int fillShift) {
  return drawDirectX([=] { drawScene(parts, fillShift, true); });
}

int countDifferences(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, std::string *first) {
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) {
      if (n++ == 0 && first) {
        char text[96];
        std::snprintf(text, sizeof text, "first at (%d, %d): GL %06x DX %06x", static_cast<int>(i % W),
                      static_cast<int>(i / W), a[i], b[i]);
        *first = text;
      }
    }
  return n;
}

}  // namespace

TEST(Differential, SameSceneSamePixels) {
  struct Case {
    const char *what;
    int parts;
  } cases[] = {{"blits and flips", BLITS},
               {"blending", BLEND},
               {"colour modulation", MODULATE},
               {"fill rectangles, one pixel to the right on DX", FILL},
               {"text", TEXT}};
  for (const Case &c : cases) {
    if ((c.parts & TEXT) && access(kFont, R_OK) != 0) continue;
    std::vector<uint32_t> gl = drawOpenGL(c.parts, 0);
    if (gl.empty()) GTEST_SKIP() << "no OpenGL window here";
    std::vector<uint32_t> dx = drawDirectX(c.parts, 1);
    ASSERT_EQ(dx.size(), gl.size());
    std::string first;
    EXPECT_EQ(countDifferences(gl, dx, &first), 0) << c.what << ": " << first;
  }
}

TEST(Differential, DocumentedDifferences) {
  // The same fill rectangle lies one pixel further left on DX.
  std::vector<uint32_t> gl = drawOpenGL(FILL, 0);
  if (gl.empty()) GTEST_SKIP() << "no OpenGL window here";
  std::vector<uint32_t> dx = drawDirectX(FILL, 0);
  EXPECT_NE(gl[static_cast<size_t>(92) * W + 39], 0u);
  EXPECT_EQ(dx[static_cast<size_t>(92) * W + 39], 0u);
  EXPECT_NE(dx[static_cast<size_t>(92) * W + 9], 0u);
  EXPECT_EQ(gl[static_cast<size_t>(92) * W + 9], 0u);

  // Opaque blits: DX tints them with the colour modulation, GL does not
  // (it takes whatever colour the previous drawing left, here white).
  gl = drawOpenGL(TINT, 0);
  dx = drawDirectX(TINT, 0);
  uint32_t texel = spritePixels()[5 * 16 + 13];  // bytes red, green, blue, alpha
  uint32_t rgb = (texel & 255) << 16 | (texel >> 8 & 255) << 8 | (texel >> 16 & 255);
  EXPECT_EQ(gl[static_cast<size_t>(15) * W + 23], rgb);
  EXPECT_EQ(dx[static_cast<size_t>(15) * W + 23], rgb & 0xFF0000u);

  // Opaque zoom: DX keeps the top-left corner at (dx, dy), GL zooms about
  // the centre of the unzoomed rectangle.
  gl = drawOpenGL(ZOOM, 0);
  dx = drawDirectX(ZOOM, 0);
  auto left = [](const std::vector<uint32_t> &img, int y) {
    for (int x = 0; x < W; ++x)
      if (img[static_cast<size_t>(y) * W + x] != 0) return x;
    return -1;
  };
  EXPECT_EQ(left(dx, 70), 100);
  EXPECT_EQ(left(gl, 70), 92);
  EXPECT_EQ(dx[static_cast<size_t>(59) * W + 110], 0u);
  EXPECT_NE(gl[static_cast<size_t>(59) * W + 110], 0u);
}

TEST(Differential, OpacityOutsideZeroToOneIsClamped) {
  // Each renderer draws the out-of-range values as the values clamped by hand.
  std::vector<uint32_t> glGiven = drawOpenGL([] { drawOpacities(false, true); });
  if (glGiven.empty()) GTEST_SKIP() << "no OpenGL window here";
  std::vector<uint32_t> glClamped = drawOpenGL([] { drawOpacities(true, true); });
  std::vector<uint32_t> dxGiven = drawDirectX([] { drawOpacities(false, false); });
  std::vector<uint32_t> dxClamped = drawDirectX([] { drawOpacities(true, false); });
  std::string first;
  EXPECT_EQ(countDifferences(glClamped, glGiven, &first), 0) << "OpenGL: " << first;
  EXPECT_EQ(countDifferences(dxClamped, dxGiven, &first), 0) << "software device: " << first;
  // An opacity of 1.2 is full opacity, not the 20 % a wrapped byte gives.
  uint32_t texel = spritePixels()[5 * 16 + 13];  // bytes red, green, blue, alpha
  uint32_t rgb = (texel & 255) << 16 | (texel >> 8 & 255) << 8 | (texel >> 16 & 255);
  EXPECT_EQ(dxGiven[static_cast<size_t>(17) * W + 25], rgb);
  EXPECT_EQ(glGiven[static_cast<size_t>(17) * W + 25], rgb);
}
