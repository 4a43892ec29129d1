/*
 * Drives KGraphicDX against the software device and checks the result texel by texel or by the
 * bounds of what was drawn. A typical test builds a DXFixture, which supplies the device and back
 * buffer, fills a picture with createFromPixels, clears the buffer, draws, and reads pixels back.
 * The pattern gives a known colour for each source position, so a wrong offset, flip or rotation
 * shows up as a wrong colour. Other tests cover grabs of the back buffer, lost surfaces, an
 * unavailable display and extreme arguments.
 */
#include <cmath>
#include <memory>

#include "support/DXFixture.h"
#include "KEngineFactory.h"
#include "KGameWindow.h"

using namespace kengine::softdevice;

TEST(KGraphicDXBuild, CreateFromPixels) {
  DXFixture f;
  struct Case {
    // The texture side follows the larger picture side, rounded up to a power of two and never
    // below 4: 100 x 60 gives 128, 3 x 3 gives 4, and 1 x 1 gives 4 too.
    int w, h;
    float side;
  } cases[] = {{100, 60, 128}, {3, 3, 4}, {128, 128, 128}, {1, 1, 4}};
  for (const Case &c : cases) {
    KGraphicDX p;
    std::vector<uint32_t> px = DXFixture::pattern(c.w, c.h);
    ASSERT_TRUE(p.createFromPixels(px.data(), c.w, c.h, false));
    EXPECT_EQ(p.getTextureWidth(), c.side);
    EXPECT_EQ(KGraphicDX::Shared::surfaceOf(p)->getFormat(), FORMAT_A8R8G8B8);
    EXPECT_EQ(p.getWidth(), static_cast<float>(c.w));
    // Bytes red, green, blue, alpha become blue, green, red, alpha.
    uint32_t rgb = 0;
    // The last pixel is the one that goes wrong first if rows are copied with the picture's width
    // in place of the texture's pitch.
    KGraphicDX::Shared::surfaceOf(p)->getPixel(c.w - 1, c.h - 1, &rgb);
    EXPECT_EQ(rgb, DXFixture::colorAt(c.w - 1, c.h - 1));
    p.releaseImage();
    EXPECT_EQ(KGraphicDX::Shared::surfaceOf(p), nullptr);
    EXPECT_EQ(p.getWidth(), static_cast<float>(c.w));  // the size survives a release
  }
  KGraphicDX p;
  uint32_t one = 0;
  // Null pixels and sizes of zero or less are refused. Only one pixel stands behind &one, so the
  // refusal has to come before any pixel is read.
  EXPECT_FALSE(p.createFromPixels(nullptr, 4, 4, true));
  EXPECT_FALSE(p.createFromPixels(&one, 0, 4, true));
  EXPECT_FALSE(p.createFromPixels(&one, 4, -1, true));
}

TEST(KGraphicDXBuild, NothingWithoutADevice) {
  // There is no fixture here: clearing the device makes sure that none set earlier is used.
  KGraphicDX::Shared::setDirectXDevice(nullptr, nullptr, nullptr, 0, 0);
  KGraphicDX p;
  uint32_t px[4] = {};
  EXPECT_FALSE(p.createFromPixels(px, 2, 2, true));
  EXPECT_FALSE(p.loadImage("anything.png", true, true));
  // The name is not kept when the load fails.
  EXPECT_TRUE(p.getFileName().empty());
  p.blitRegion(0, 0, 2, 2, 0, 0, false, false);  // harmless
  p.fillRect(0, 0, 2, 2, 1, 1, 1, 1);
  EXPECT_FALSE(p.captureBackBuffer(nullptr));
}

TEST(KGraphicDXDraw, BlitsLandTexelForPixel) {
  DXFixture f;
  KGraphicDX p;
  std::vector<uint32_t> px = DXFixture::pattern(40, 30);
  ASSERT_TRUE(p.createFromPixels(px.data(), 40, 30, true));
  struct Case {
    bool alpha, flipX, flipY;
  } cases[] = {
      {false, false, false}, {true, false, false}, {false, true, false}, {true, false, true}, {false, true, true}};
  // Taken before the loop, so the later difference counts only these five blits.
  uint64_t fastBefore = f.device->fastRectCount();
  for (const Case &c : cases) {
    f.clear(0);
    if (c.alpha)
      p.blitRegionAlpha(5, 4, 25, 20, 100, 50, c.flipX, c.flipY);
    else
      p.blitRegion(5, 4, 25, 20, 100, 50, c.flipX, c.flipY);
    int l, t, r, b;
    // The bounds enclose everything that differs from the colour passed in. Right and bottom are
    // exclusive: 20 x 16 texels drawn at (100, 50) end at (120, 66).
    f.bounds(0, &l, &t, &r, &b);
    EXPECT_EQ(l, 100);
    EXPECT_EQ(t, 50);
    EXPECT_EQ(r, 120);
    EXPECT_EQ(b, 66);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 20; ++x) {
        // A flip mirrors inside the source rectangle 5..24 by 4..19: with flipX, x = 0 shows
        // column 24 and x = 19 shows column 5.
        int sx = c.flipX ? 24 - x : 5 + x, sy = c.flipY ? 19 - y : 4 + y;
        ASSERT_EQ(f.pixel(100 + x, 50 + y), DXFixture::colorAt(sx, sy)) << x << "," << y;
      }
  }
  // Sprite blits take the device's fast path.
  EXPECT_EQ(f.device->fastRectCount() - fastBefore, 5u);
  // Float positions and fractional source corners (truncated to whole texels).
  f.clear(0);
  // The corners truncate to (5, 4) and (25, 20), so the blit is still 20 x 16: pixel 119 is the
  // last column and 120 stays black.
  p.blitRegionF(5.7f, 4.2f, 25.9f, 20.5f, 100.0f, 50.0f, false, false);
  EXPECT_EQ(f.pixel(100, 50), DXFixture::colorAt(5, 4));
  EXPECT_EQ(f.pixel(119, 65), DXFixture::colorAt(24, 19));
  EXPECT_EQ(f.pixel(120, 65), 0u);
}

TEST(KGraphicDXDraw, ModulationTintsBlendedAndOpaqueBlits) {
  DXFixture f;
  KGraphicDX p;
  // On a white texture the pixel drawn over black is the modulation colour itself.
  std::vector<uint32_t> white(16, 0xFFFFFFFFu);
  ASSERT_TRUE(p.createFromPixels(white.data(), 4, 4, true));
  p.setColor(1.0f, 0.0f, 0.5f, 1.0f);
  f.clear(0);
  p.blitRegion(0, 0, 4, 4, 10, 10, false, false);
  EXPECT_EQ(f.pixel(11, 11), 0xFF007Fu);  // 0.5 x 255 truncates to 127
  p.setColor(1.0f, 1.0f, 1.0f, 0.5f);
  p.blitRegionAlpha(0, 0, 4, 4, 20, 10, false, false);
  EXPECT_EQ(f.pixel(21, 11), 0x7F7F7Fu);  // white at alpha 127 over black
  // The extra opacity of the rotated blended blit multiplies the colour's.
  p.setColor(1.0f, 1.0f, 1.0f, 1.0f);
  f.clear(0);
  p.blitRegionAlphaRotoZoom(0, 0, 4, 4, 30, 10, 0, 1, 0.5f, false, false, 7, 9);
  EXPECT_EQ(f.pixel(30, 10), 0x7F7F7Fu);  // angle 0, zoom 1: the pivot changes nothing
  EXPECT_EQ(f.pixel(33, 13), 0x7F7F7Fu);
  EXPECT_EQ(f.pixel(34, 13), 0u);
  // Both calls aim at a spot that is still black since the last clear, so any drawing at all would
  // show.
  p.blitRegionAlphaRotoZoom(0, 0, 4, 4, 40, 10, 0, 1, 0.0f, false, false, 0, 0);
  p.blitRegionAlphaRotoZoom(0, 0, 4, 4, 40, 10, 0, 0.0f, 1.0f, false, false, 0, 0);
  EXPECT_EQ(f.pixel(41, 11), 0u);  // alpha 0 or zoom 0: nothing
}

TEST(KGraphicDXDraw, RotatedAndZoomedBlits) {
  DXFixture f;
  KGraphicDX p;
  std::vector<uint32_t> px = DXFixture::pattern(80, 60);
  ASSERT_TRUE(p.createFromPixels(px.data(), 80, 60, true));
  int l, t, r, b;
  // The opaque zoomed blit keeps its top-left corner at (dx, dy).
  f.clear(0);
  // Zoom 5 turns 80 x 60 into 400 x 300, hence 200 to 600 across and 150 to 450 down.
  p.blitRegionRotoZoomF(0, 0, 80, 60, 200, 150, 0, 5, false, false);
  f.bounds(0, &l, &t, &r, &b);
  EXPECT_EQ(l, 200);
  EXPECT_EQ(t, 150);
  EXPECT_EQ(r, 600);
  EXPECT_EQ(b, 450);
  // A quarter turn about (400, 300): 300 wide, 400 high.
  f.clear(0);
  // The centre stays at (400, 300) while the half sizes 200 and 150 change places: 400 ± 150
  // across and 300 ± 200 down. The checks allow one pixel for rounding at the rotated edges.
  p.blitRegionRotoZoomF(0, 0, 80, 60, 200, 150, 90, 5, false, false);
  f.bounds(0, &l, &t, &r, &b);
  EXPECT_NEAR(l, 250, 1);
  EXPECT_NEAR(r, 550, 1);
  EXPECT_NEAR(t, 100, 1);
  EXPECT_NEAR(b, 500, 1);
  // Counter-clockwise on screen: the source's top-left corner goes to the bottom-left.
  EXPECT_EQ(f.pixel(252, 497), DXFixture::colorAt(0, 0));
  // The blended blit zooms about the centre of its unzoomed rectangle.
  f.clear(0);
  // The unzoomed rectangle has its centre at (140, 130). Doubled to 160 x 120 around it, the
  // picture covers 60 to 220 and 70 to 190.
  p.blitRegionAlphaRotoZoom(0, 0, 80, 60, 100, 100, 0, 2, 1, false, false, 0, 0);
  f.bounds(0, &l, &t, &r, &b);
  EXPECT_EQ(l, 60);
  EXPECT_EQ(t, 70);
  EXPECT_EQ(r, 220);
  EXPECT_EQ(b, 190);
  // Zero-size source rectangles (blank glyphs) draw nothing.
  f.clear(0);
  // The first rectangle has no width, the second no height.
  p.blitRegionAlphaRotoZoom(10, 10, 10, 20, 100, 100, 0, 1, 1, false, false, 0, 0);
  p.blitRegionAlpha(10, 10, 20, 10, 100, 100, false, false);
  f.bounds(0, &l, &t, &r, &b);
  // A right edge of -1 is what the bounds report when nothing was drawn.
  EXPECT_EQ(r, -1);
}

TEST(KGraphicDXDraw, DocumentedOffsetsOfTheDefaultView) {
  DXFixture f;
  KGraphicDX p;
  int l, t, r, b;
  // Untextured primitives take the view's one pixel to the left.
  f.clear(0);
  // Only x is shifted: 10 to 30 lands on 9 to 29, while y stays at 20 to 40.
  p.fillRect(10, 20, 30, 40, 1, 1, 1, 1);
  f.bounds(0, &l, &t, &r, &b);
  EXPECT_EQ(l, 9);
  EXPECT_EQ(r, 29);
  EXPECT_EQ(t, 20);
  EXPECT_EQ(b, 40);
  f.clear(0);
  p.drawLine(10, 20, 30, 20, 1, 1, 1, 1);
  f.bounds(0, &l, &t, &r, &b);
  EXPECT_EQ(l, 9);
  // The right bound is exclusive, so the line fills columns 9 to 28 and its end point is not
  // drawn.
  EXPECT_EQ(r, 29);
  EXPECT_EQ(t, 20);
  f.clear(0);
  p.drawPixel(10, 20, 1, 0, 0, 1);
  EXPECT_EQ(f.pixel(9, 20), 0xFF0000u);
  // fillRect blends with the picture's blend mode: mode 3 punches out.
  f.clear(0xFFFFFFFFu);
  // The mode belongs to the picture and stays set for later calls, so it is put back to 1 before
  // the next fill.
  p.setBlendMode(3);
  p.fillRect(0, 0, 10, 10, 1, 1, 1, 1);
  EXPECT_EQ(f.pixel(5, 5), 0u);
  p.setBlendMode(1);
  f.clear(0);
  p.fillRect(0, 0, 10, 10, 1, 1, 1, 0.5f);
  EXPECT_EQ(f.pixel(5, 5), 0x7F7F7Fu);
  // The stretch drawer sits one pixel below the blits.
  std::vector<uint32_t> px = DXFixture::pattern(8, 8);
  ASSERT_TRUE(p.createFromPixels(px.data(), 8, 8, true));
  f.clear(0);
  // The destination is given as two corners, not as a size. Asked for rows 100 to 108, the drawer
  // fills 101 to 109.
  p.stretchRegionAlpha(0, 0, 8, 8, 100, 100, 108, 108, 1, 0, false, false, 0, 0);
  f.bounds(0, &l, &t, &r, &b);
  EXPECT_EQ(l, 100);
  EXPECT_EQ(t, 101);
  EXPECT_EQ(r, 108);
  EXPECT_EQ(b, 109);
  EXPECT_EQ(f.pixel(100, 101), DXFixture::colorAt(0, 0));
  // Stretched twice as wide.
  f.clear(0);
  // With flipX the source's left column comes out at the right end, so texel (0, 0) is found at
  // column 115.
  p.stretchRegionAlpha(0, 0, 8, 8, 100, 100, 116, 108, 1, 0, true, false, 0, 0);
  EXPECT_EQ(f.pixel(115, 101), DXFixture::colorAt(0, 0));
}

TEST(KGraphicDXDraw, FourCornersAndRotatedTexture) {
  DXFixture f;
  KGraphicDX p;
  std::vector<uint32_t> white(64, DXFixture::word(0xFFFFFF, 255));
  ASSERT_TRUE(p.createFromPixels(white.data(), 8, 8, true));
  f.clear(0);
  // Half opacity makes double coverage visible: a pixel blended twice would come out near 0xBF
  // instead of 0x7F. The points checked lie along both diagonals of the square, where two
  // triangles could overlap.
  p.setColor(1, 1, 1, 0.5f);
  p.blitFourCorners(0, 0, 8, 0, 8, 8, 0, 8, 100, 100, 140, 100, 140, 140, 100, 140);
  // Both halves blended once, evenly.
  EXPECT_EQ(f.pixel(110, 130), 0x7F7F7Fu);
  EXPECT_EQ(f.pixel(130, 110), 0x7F7F7Fu);
  EXPECT_EQ(f.pixel(119, 119), 0x7F7F7Fu);
  p.setColor(1, 1, 1, 1);
  f.clear(0);
  p.blitTextureRotated(200, 200, 20, 10, 1.0f, 0);
  int l, t, r, b;
  f.bounds(0, &l, &t, &r, &b);
  // This call takes the same pixel to the left as fillRect, unlike the region blits.
  EXPECT_EQ(l, 199);
  EXPECT_EQ(t, 200);
  EXPECT_EQ(r, 219);
  EXPECT_EQ(b, 210);
}

TEST(KGraphicDXGrab, BackBufferGrabs) {
  {
    // The braces end this fixture before the loop below builds others with different formats.
    DXFixture f(64, 32);
    f.clear(0xFF102030u);
    KGraphicDX p;
    ASSERT_TRUE(p.captureBackBuffer([](int x, int y, int32_t *c1, int32_t *, int32_t *) {
      if (x == 1 && y == 0) *c1 = 0;  // the first channel is blue here
    }));
    EXPECT_EQ(p.getWidth(), 64.0f);
    // A grab takes the back buffer's own 64 x 32, whereas createFromPixels made a square texture.
    EXPECT_EQ(p.getTextureWidth(), 64.0f);
    EXPECT_EQ(p.getTextureHeight(), 32.0f);
    EXPECT_TRUE(f.device->isInScene());
    uint32_t rgb;
    KGraphicDX::Shared::surfaceOf(p)->getPixel(0, 0, &rgb);
    EXPECT_EQ(rgb, 0x102030u);
    KGraphicDX::Shared::surfaceOf(p)->getPixel(1, 0, &rgb);
    // The callback may change channels in place: with blue cleared, 0x102030 is stored as
    // 0x102000.
    EXPECT_EQ(rgb, 0x102000u);
    // The grab draws back the frame it holds.
    f.clear(0);
    p.blitRegion(0, 0, 64, 32, 0, 0, false, false);
    EXPECT_EQ(f.pixel(2, 2), 0x102030u);
  }
  struct Case {
    PixelFormat format;
    // Channels widen by shifting, with the low bits left 0: 31 << 3 is 0xF8 and a 6-bit green of
    // 63 << 2 is 0xFC. That is why full white does not come back as 0xFFFFFF.
    uint32_t raw, rgb;
  } cases[] = {
      {FORMAT_R5G6B5, 0xFFFF, 0xF8FCF8u}, {FORMAT_X1R5G5B5, 0x7FFF, 0xF8F8F8u}, {FORMAT_R5G6B5, 0xF800, 0xF80000u}};
  for (const Case &c : cases) {
    DXFixture f(16, 16, c.format);
    // The fill value is raw, already in the back buffer's own format.
    f.back->colorFill(nullptr, c.raw);
    KGraphicDX p;
    int32_t firstSeen = -1;
    // A lambda without captures can still use a static variable. The pointer has to be set again
    // in each round, since firstSeen is a new variable every time.
    static int32_t *seen;
    seen = &firstSeen;
    ASSERT_TRUE(p.captureBackBuffer([](int x, int y, int32_t *c1, int32_t *, int32_t *) {
      if (x == 0 && y == 0) *seen = *c1;  // red first on 16-bit back buffers
    }));
    uint32_t rgb;
    KGraphicDX::Shared::surfaceOf(p)->getPixel(3, 3, &rgb);
    EXPECT_EQ(rgb, c.rgb);
    // The callback sees the widened channel, not the raw bits: for 0xF800 it receives 0xF8.
    EXPECT_EQ(static_cast<uint32_t>(firstSeen), c.rgb >> 16);
  }
}

TEST(KGraphicDXLoss, DeviceChangeRebuildsOrMarks) {
  DXFixture f;
  KGraphicDX owned, plain;
  std::vector<uint32_t> px = DXFixture::pattern(8, 8);
  // Marker 1 stands for a picture whose owner can rebuild it. After a release and restore it turns
  // to 2 with no surface, which tells the owner to do so; a marker of 0 is left alone.
  owned.originMarker = 1;
  ASSERT_TRUE(owned.createFromPixels(px.data(), 8, 8, true));
  ASSERT_TRUE(plain.createFromPixels(px.data(), 8, 8, true));
  KGraphicDX::Shared::releaseAllSurfaces();
  EXPECT_EQ(KGraphicDX::Shared::surfaceOf(owned), nullptr);
  KGraphicDX::Shared::restoreAllSurfaces();
  EXPECT_EQ(owned.originMarker, 2);
  EXPECT_EQ(KGraphicDX::Shared::surfaceOf(owned), nullptr);
  EXPECT_EQ(plain.originMarker, 0);
  // Marker 2 stays 2 through the next change.
  KGraphicDX::Shared::releaseAllSurfaces();
  KGraphicDX::Shared::restoreAllSurfaces();
  EXPECT_EQ(owned.originMarker, 2);
  // The owner rebuilds; a surface lost while in use is noticed at the next draw.
  owned.originMarker = 1;
  ASSERT_TRUE(owned.createFromPixels(px.data(), 8, 8, true));
  f.clear(0);
  owned.blitRegion(0, 0, 8, 8, 10, 10, false, false);
  EXPECT_EQ(f.pixel(10, 10), DXFixture::colorAt(0, 0));
  f.dd.markAllSurfacesLost();
  // The back buffer was lost too; without this restore the black pixel checked below would prove
  // nothing about the picture.
  f.back->restore();
  f.clear(0);
  owned.blitRegion(0, 0, 8, 8, 10, 10, false, false);
  // The draw itself finds the loss: it drops the surface, moves the marker to 2 and draws nothing.
  EXPECT_EQ(owned.originMarker, 2);
  EXPECT_EQ(KGraphicDX::Shared::surfaceOf(owned), nullptr);
  EXPECT_EQ(f.pixel(10, 10), 0u);
}

TEST(KGraphicDXDraw, NothingWhileTheDisplayIsUnavailable) {
  DXFixture f;
  KGraphicDX p;
  std::vector<uint32_t> px = DXFixture::pattern(8, 8);
  ASSERT_TRUE(p.createFromPixels(px.data(), 8, 8, true));
  sd::Matrix before, after;
  // Saved before the draws, as the blit with angle 30 and zoom 2 is the kind that needs a world
  // transform of its own.
  f.device->getTransform(sd::TRANSFORM_WORLD, &before);
  f.dd.setDisplayAvailable(false);
  f.clear(0);
  p.blitRegion(0, 0, 8, 8, 10, 10, false, false);
  p.blitRegionRotoZoom(0, 0, 8, 8, 10, 10, 30, 2, false, false);
  p.fillRect(0, 0, 100, 100, 1, 1, 1, 1);
  int l, t, r, b;
  f.bounds(0, &l, &t, &r, &b);
  EXPECT_EQ(r, -1);
  f.device->getTransform(sd::TRANSFORM_WORLD, &after);
  EXPECT_EQ(0, memcmp(&before, &after, sizeof before));  // the world transform is restored
}

TEST(KGraphicDXFactory, KindZeroMakesDirectXPictures) {
  // Creating the window selects the kind of picture, and that choice outlives the window:
  // newGraphic() still follows it after the delete.
  delete newGameWindow(K_DIRECTX, false);
  std::unique_ptr<KGraphic> p(newGraphic());
  ASSERT_NE(p, nullptr);
  // The cast gives null for a picture of any other class.
  EXPECT_NE(dynamic_cast<KGraphicDX *>(p.get()), nullptr);
}

TEST(KGraphicDXDraw, WildArgumentsDrawNothingHarmful) {
  DXFixture f;
  KGraphicDX p;
  std::vector<uint32_t> px = DXFixture::pattern(8, 8);
  ASSERT_TRUE(p.createFromPixels(px.data(), 8, 8, true));
  // Besides NaN and the infinities, 3e9 lies just beyond the 32-bit int limit of 2147483647, where
  // converting a float to int without a range check is undefined behaviour.
  const float wild[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 3e9f};
  for (float v : wild) {
    p.blitRegion(v, 0, 8, v, 0, 0, false, false);
    p.blitRegionF(0, 0, 8, 8, v, v, true, true);
    p.blitRegionAlphaF(-v, v, v, -v, 10, 10, false, false);
    p.blitRegionRotoZoom(0, 0, 8, 8, 10, 10, v, 1, false, false);
    p.blitRegionRotoZoomF(0, 0, 8, 8, v, 10, 0, v, false, false);
    p.blitRegionAlphaRotoZoom(0, 0, 8, 8, 10, 10, v, v, 1, false, false, v, v);
    p.blitRegionAlphaRotoZoomF(0, 0, v, 8, 10, v, 0, 1, v, false, false, 0, v);
    p.stretchRegionAlpha(0, 0, 8, 8, v, 0, 100, v, 1, v, false, false, v, 0);
    p.blitFourCorners(0, 0, v, 0, 8, 8, 0, 8, 0, 0, v, 0, 10, 10, 0, -v);
    p.blitTextureRotated(10, 10, 32767, -32768, v, v);
    p.fillRect(v, 0, -v, 10, 1, v, 0, 1);
    p.drawLine(v, 0, 10, -v, 1, 1, 1, v);
    p.drawPixel(v, v, 1, 1, 1, 1);
  }
  // No pixels are compared; the test passes when every call above has returned.
  SUCCEED();
}
