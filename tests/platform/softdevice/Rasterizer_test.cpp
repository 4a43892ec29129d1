/*
 * Draws small scenes through a SoftFixture's device, or calls the pixel row functions directly,
 * and checks the resulting pixels. Some tests compare with values worked out by hand. The others
 * run two implementations on the same random input and demand identical bits: vector rows against
 * blendPixel and mul255, and a device with its fast path against one without. The generators have
 * constant seeds, so a failing round comes back on the next run. Where a shortcut may decline a
 * draw, the test also counts how often it was taken, because equal pictures prove nothing if both
 * sides took the same route.
 */
#include "platform/softdevice/Rasterizer.h"

#include <cmath>
#include <cstring>
#include <random>

#include "SoftFixture.h"
#include "platform/softdevice/PixelOps.h"

using namespace kengine::softdevice;

namespace {

// The bounding box of pixels that differ from the background.
struct Box {
  // The start values are an empty box turned inside out, so the first pixel found sets all four
  // sides through min and max. Right and bottom are exclusive: a single pixel at (3, 4) gives {3,
  // 4, 4, 5}.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool operator==(const Box &o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};
// Gives only the extent, so a hole inside the shape goes unnoticed. If nothing differs from the
// background, the result is the default Box.
Box covered(const SoftFixture &f, uint32_t background) {
  Box b;
  for (int y = 0; y < f.target->getHeight(); ++y)
    for (int x = 0; x < f.target->getWidth(); ++x)
      if (f.pixel(x, y) != background) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x + 1);
        b.bottom = std::max(b.bottom, y + 1);
      }
  return b;
}

// Gives two textures of one size and format the same random bytes, and two
// targets the same random background.
void sameRandomStart(Surface *texA, Surface *texB, SoftFixture &fa, SoftFixture &fb, std::mt19937 &rng) {
  // Both textures must share size and format: the second lock overwrites pitch, and that one value
  // then bounds the writes to both. Each byte is drawn once and stored twice, so the pair stays
  // equal whatever the generator's state.
  uint8_t *a, *b;
  int pitch;
  texA->lock(&a, &pitch);
  texB->lock(&b, &pitch);
  for (int i = 0; i < pitch * texA->getHeight(); ++i) a[i] = b[i] = static_cast<uint8_t>(rng());
  texA->unlock();
  texB->unlock();
  uint32_t background = rng();
  fa.fill(background);
  fb.fill(background);
}

// Random source and target pixels, a quarter of the sources transparent
// and a quarter opaque.
void randomPixels(std::mt19937 &rng, std::vector<uint32_t> &src, std::vector<uint32_t> &dst) {
  // dst must be at least as long as src, whose size bounds the loop. Transparent sources keep
  // their random colour bits, which matters for BLEND_ONE: there a source with zero alpha still
  // adds its colour, so it can't be skipped as invisible.
  for (size_t i = 0; i < src.size(); ++i) {
    src[i] = rng();
    dst[i] = rng();
    int shape = static_cast<int>(rng() % 4);
    if (shape == 0) src[i] &= 0x00FFFFFFu;
    if (shape == 1) src[i] |= 0xFF000000u;
  }
}

}  // namespace

TEST(Rasterizer, PixelCentresAreIntegerPoints) {
  // A pixel is drawn when its integer point lies inside; left and top edges
  // count, right and bottom edges do not.
  struct Case {
    // The corners of the quad, then the pixels expected with exclusive right and bottom. From 9.5
    // to 13.5 lie the integers 10 to 13, hence 10 and 14. From 10.0 to 14.0 gives the same, as 10
    // counts and 14 doesn't. From 10.25 the first integer is 11. The last two cases are cut off at
    // the borders of the 64 x 64 target.
    float x1, y1, x2, y2;
    Box want;
  } cases[] = {
      {9.5f, 9.5f, 13.5f, 11.5f, {10, 10, 14, 12}},       {10.0f, 10.0f, 14.0f, 12.0f, {10, 10, 14, 12}},
      {10.25f, 10.75f, 14.25f, 12.75f, {11, 11, 15, 13}}, {-5.0f, -5.0f, 2.0f, 1.0f, {0, 0, 2, 1}},
      {60.0f, 60.0f, 90.0f, 90.0f, {60, 60, 64, 64}},
  };
  // The rule has to hold for both routes a quad can take, the rectangle shortcut and the pair of
  // triangles.
  for (bool fast : {true, false}) {
    for (const Case &c : cases) {
      SoftFixture f;
      f.device->setFastPathEnabled(fast);
      f.fill(0);
      f.quad(c.x1, c.y1, c.x2, c.y2, 0xFFFFFFFFu);
      Box b = covered(f, 0);
      EXPECT_TRUE(b == c.want) << c.x1 << "," << c.y1 << " fast " << fast << ": " << b.left << "," << b.top << "-"
                               << b.right << "," << b.bottom;
    }
  }
}

TEST(Rasterizer, TrianglesSharingAnEdgeDrawEachPixelOnce) {
  // Additive blending shows double-drawn pixels; a fan of thin triangles
  // around a centre must cover its disc exactly once.
  SoftFixture f;
  // The sum needs a black start: a pixel drawn once then holds 0x101010, one drawn twice 0x202020.
  f.fill(0);
  f.device->setRenderState(RS_ALPHABLENDENABLE, 1);
  f.device->setRenderState(RS_SRCBLEND, BLEND_ONE);
  f.device->setRenderState(RS_DESTBLEND, BLEND_ONE);
  std::vector<LVertex> fan;
  fan.push_back(SoftFixture::vertex(32.0f, 32.0f, 0xFF101010u));
  // Runs to 24 inclusive, giving 25 rim points for 24 triangles. The last one stands at the full
  // turn, where the first one is.
  for (int i = 0; i <= 24; ++i) {
    double a = i * 2 * M_PI / 24;
    fan.push_back(SoftFixture::vertex(static_cast<float>(32 + 20 * std::cos(a)),
                                      static_cast<float>(32 + 20 * std::sin(a)), 0xFF101010u));
  }
  // The sine and cosine of a full turn needn't round to exactly those of zero. Copying the first
  // rim point makes the closing edge identical in both triangles that share it; otherwise a sliver
  // between them could be missed or drawn twice.
  fan.back() = fan[1];
  ASSERT_EQ(f.device->drawPrimitive(PRIM_TRIANGLEFAN, FVF_LVERTEX, fan.data(), static_cast<int>(fan.size()), 0),
            RESULT_OK);
  int drawn = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint32_t p = f.pixel(x, y) & 0xFFFFFF;
      EXPECT_TRUE(p == 0 || p == 0x101010u) << x << "," << y << " " << std::hex << p;
      drawn += p != 0;
    }
  // Guards against passing with little or nothing drawn. A 24-sided polygon of radius 20 has an
  // area of about 1242 pixels.
  EXPECT_GT(drawn, 1000);
  // The centre pixel lies on every edge and is still drawn once.
  EXPECT_EQ(f.pixel(32, 32) & 0xFFFFFF, 0x101010u);
}

TEST(Rasterizer, TexelCentresAndFilters) {
  SoftFixture f;
  Surface *tex = f.texture(4, 4);
  uint8_t *bits;
  int pitch;
  ASSERT_EQ(tex->lock(&bits, &pitch), RESULT_OK);
  // Red tells the column and blue the row, in steps of 64 (0, 64, 128, 192), so a wrong texel
  // shows which one was read instead.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      reinterpret_cast<uint32_t *>(bits + y * pitch)[x] = 0xFF000000u | (x * 64) << 16 | (y * 64);
  tex->unlock();
  f.device->setTexture(0, tex);
  // Texel for pixel: a 4 x 4 quad at the half-pixel offset.
  f.quad(9.5f, 19.5f, 13.5f, 23.5f, 0xFFFFFFFFu);
  // Pixel 10 lies half a pixel inside the left edge at 9.5, so it samples u = 0.5 texel, the
  // centre of texel 0. Each further pixel moves on by one whole texel.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(f.pixel(10 + x, 20 + y), 0xFF000000u | (x * 64) << 16 | (y * 64));
  // Linear filtering exactly between texels 0 and 1 of the top row.
  f.device->setTextureStageState(0, TSS_MAGFILTER, FILTER_LINEAR);
  // Both filters are set, so the result doesn't hang on whether the scale counts as enlarging or
  // shrinking.
  f.device->setTextureStageState(0, TSS_MINFILTER, FILTER_LINEAR);
  f.device->setTextureStageState(0, TSS_ADDRESS, ADDRESS_CLAMP);
  // Pixel 30 samples u = 1.0 texel: half of texel 0, half of texel 1.
  f.quad(29.0f, 40.0f, 31.0f, 41.0f, 0xFFFFFFFFu, 0.0f, 0.125f, 0.5f, 0.125f + 0.25f);
  // Pixel 30 is halfway between 29 and 31, so u is 0.25, or 1.0 texel: the border between texels 0
  // and 1. Their reds 0 and 64 average to 32. Row 40 has v = 0.125, the centre of the top texel
  // row, so no other row mixes in.
  EXPECT_EQ((f.pixel(30, 40) >> 16) & 255, 32u);
  // Wrap repeats the texture, clamp stretches the edge texel.
  f.device->setTextureStageState(0, TSS_MAGFILTER, FILTER_POINT);
  f.device->setTextureStageState(0, TSS_MINFILTER, FILTER_POINT);
  f.quad(39.5f, 49.5f, 47.5f, 50.5f, 0xFFFFFFFFu, 0.0f, 0.0f, 2.0f, 0.25f);
  // Eight pixels span u from 0 to 2, one texel each. Pixel 46 samples at 6.5 texels, which is
  // texel 6: clamped it becomes texel 3 with red 192, wrapped it becomes 6 - 4 = 2 with red 128.
  EXPECT_EQ((f.pixel(46, 50) >> 16) & 255, 192u);
  f.device->setTextureStageState(0, TSS_ADDRESS, ADDRESS_WRAP);
  f.quad(39.5f, 51.5f, 47.5f, 52.5f, 0xFFFFFFFFu, 0.0f, 0.0f, 2.0f, 0.25f);
  EXPECT_EQ((f.pixel(46, 52) >> 16) & 255, 128u);
  delete tex;
}

TEST(Rasterizer, ModulationAndBlendFactors) {
  struct Case {
    // Colours are ARGB, and alpha is blended with the same factors as colour. In the first case
    // the modulated pixel is 0x80804020: red becomes 128 x 128 / 255 = 64 (0x40), and alpha 64 +
    // 127 = 191 (0xBF). In the last case alpha would be 64 + 255, which saturates at 0xFF.
    uint32_t texel, diffuse, background, src, dst, want;
  } cases[] = {
      // Texture times diffuse, colour and alpha.
      {0xFF804020u, 0x80FFFFFFu, 0xFF000000u, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 0xBF402010u},
      {0xFFFFFFFFu, 0xFF808080u, 0xFF000000u, BLEND_ONE, BLEND_ZERO, 0xFF808080u},
      // Premultiplied, punch-out and destination-alpha modes.
      {0x80404040u, 0xFFFFFFFFu, 0xFF808080u, BLEND_ONE, BLEND_INVSRCALPHA, 0xFF808080u},
      {0x80FFFFFFu, 0xFFFFFFFFu, 0xFF808080u, BLEND_ZERO, BLEND_INVSRCALPHA, 0x7F404040u},
      {0x80FF0000u, 0xFFFFFFFFu, 0xFF0000FFu, BLEND_SRCALPHA, BLEND_DESTALPHA, 0xFF8000FFu},
  };
  for (const Case &c : cases) {
    // The target has an alpha channel so that the blended alpha can be checked too.
    SoftFixture f(16, 16, FORMAT_A8R8G8B8);
    // With a single texel, neither filter nor coordinates can affect the sample, which leaves
    // modulation and blending as what is tested.
    Surface *tex = f.texture(1, 1);
    tex->colorFill(nullptr, c.texel);
    f.fill(c.background);
    f.device->setTexture(0, tex);
    f.device->setRenderState(RS_ALPHABLENDENABLE, 1);
    f.device->setRenderState(RS_SRCBLEND, c.src);
    f.device->setRenderState(RS_DESTBLEND, c.dst);
    f.quad(0, 0, 16, 16, c.diffuse);
    EXPECT_EQ(f.pixel(5, 5), c.want) << std::hex << c.texel << " " << c.diffuse;
    delete tex;
  }
}

TEST(Rasterizer, VectorRowsMatchThePixelReference) {
  std::mt19937 rng(7);
  // An odd length leaves a remainder after groups of any even size, so the tail of the row is
  // tested along with the groups.
  std::vector<uint32_t> src(37), dst(37);
  const uint32_t pairs[][2] = {{BLEND_SRCALPHA, BLEND_INVSRCALPHA},
                               {BLEND_ONE, BLEND_INVSRCALPHA},
                               {BLEND_ZERO, BLEND_INVSRCALPHA},
                               {BLEND_SRCALPHA, BLEND_DESTALPHA},
                               {BLEND_DESTCOLOR, BLEND_SRCCOLOR}};
  for (int round = 0; round < 200; ++round) {
    randomPixels(rng, src, dst);
    // Random pixels hardly ever give eight transparent ones in a row (about 1 in 4^8 = 65536), so
    // a third of the rounds force such a run.
    if (round % 3 == 0)
      for (int i = 0; i < 8; ++i) src[static_cast<size_t>(i)] &= 0x00FFFFFFu;  // transparent groups
    for (auto &p : pairs)
      for (bool alpha : {true, false}) {
        // blendRow32 reads and writes its destination in place, so each combination starts from a
        // fresh copy and dst stays intact as the reference's input.
        std::vector<uint32_t> row = dst;
        blendRow32(row.data(), src.data(), static_cast<int>(row.size()), true, p[0], p[1], alpha);
        for (size_t i = 0; i < row.size(); ++i) ASSERT_EQ(row[i], blendPixel(src[i], dst[i], p[0], p[1], alpha)) << i;
      }
    uint32_t color = rng();
    std::vector<uint32_t> out(src.size()), rev(src.size());
    modulateRow(out.data(), src.data(), static_cast<int>(src.size()), color, true, true);
    // The reversed form is handed the last source pixel and walks backwards, so output i comes
    // from source size - 1 - i. Its final flag is false here, unlike in the call above, and leaves
    // the source alpha unmodulated.
    modulateRowReversed(rev.data(), src.data() + src.size() - 1, static_cast<int>(src.size()), color, true, false);
    for (size_t i = 0; i < src.size(); ++i) {
      for (int k = 0; k < 32; k += 8) {
        ASSERT_EQ((out[i] >> k) & 255, mul255((src[i] >> k) & 255, (color >> k) & 255));
        uint32_t s = src[src.size() - 1 - i];
        uint32_t want = k == 24 ? (s >> 24) : mul255((s >> k) & 255, (color >> k) & 255);
        ASSERT_EQ((rev[i] >> k) & 255, want);
      }
    }
  }
  // Ties mul255, which serves as the reference in these tests, to plain arithmetic over its whole
  // input: the product divided by 255, rounded to nearest. For 128 x 128 that is (16384 + 127) /
  // 255 = 64.
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t b = 0; b < 256; ++b) ASSERT_EQ(mul255(a, b), (a * b + 127) / 255);
}

TEST(Rasterizer, VectorRectanglesMatchThePixelReference) {
  // Rectangles blended at once, modulated or not, rows read down or up,
  // widths with and without a remainder to the vector groups.
  std::mt19937 rng(9);
  const uint32_t pairs[][2] = {{BLEND_ONE, BLEND_ZERO},           {BLEND_SRCALPHA, BLEND_INVSRCALPHA},
                               {BLEND_ONE, BLEND_INVSRCALPHA},    {BLEND_ZERO, BLEND_INVSRCALPHA},
                               {BLEND_SRCALPHA, BLEND_DESTALPHA}, {BLEND_DESTCOLOR, BLEND_SRCCOLOR}};
  const int h = 3;
  for (int w : {1, 8, 13, 37}) {
    std::vector<uint32_t> src(static_cast<size_t>(w * h)), dst(src.size());
    for (int round = 0; round < 40; ++round) {
      randomPixels(rng, src, dst);
      // The limit of w keeps the run within the first row; for w = 1 the whole buffer has just
      // three pixels, so eight would run past its end.
      if (round % 3 == 0) std::fill(src.begin(), src.begin() + std::min(w, 8), 0xFF102030u);  // an opaque group
      uint32_t color = rng();
      bool upwards = round % 2 == 1;
      for (auto &p : pairs)
        for (int mode = 0; mode < 4; ++mode) {
          // The two bits of mode switch modulation of colour and of alpha separately. Together
          // with upwards, alpha goes through its four combinations in every four rounds.
          bool colorToo = mode & 1, alphaToo = mode & 2, alpha = round % 4 < 2;
          std::vector<uint32_t> out = dst;
          // For upward reading the pointer starts at the last row and the pitch is negative, so
          // destination row 0 receives source row h - 1. Pitches count pixels here, not bytes.
          const uint32_t *first = upwards ? src.data() + (h - 1) * w : src.data();
          blendRect32(out.data(), w, first, upwards ? -w : w, w, h, color, colorToo, alphaToo,
                      p[0] != BLEND_ONE || p[1] != BLEND_ZERO, p[0], p[1], alpha);
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
              uint32_t s = first[(upwards ? -y : y) * w + x], m = 0;
              for (int k = 0; k < 32; k += 8) {
                bool on = k == 24 ? alphaToo : colorToo;
                m |= (on ? mul255((s >> k) & 255, (color >> k) & 255) : (s >> k) & 255) << k;
              }
              size_t i = static_cast<size_t>(y * w + x);
              // With ONE and ZERO the call is told not to blend, and the modulated pixel is
              // expected as it is, alpha included, whatever the alpha flag says.
              uint32_t want = p[0] == BLEND_ONE && p[1] == BLEND_ZERO ? m : blendPixel(m, dst[i], p[0], p[1], alpha);
              ASSERT_EQ(out[i], want) << "w " << w << " x " << x << " y " << y << " mode " << mode;
            }
        }
    }
  }
}

TEST(Rasterizer, CopiesWithinOneSurfaceAreThoseOfMemmove) {
  // A texture that is its own target (drawn at once, one thread): an
  // unblended copy whose rows overlap its source, read down or up, moves
  // each row as memmove does, in row order; one that does not overlap is
  // copied in place.
  const int pitch = 48, rows = 12, w = 37, h = 5;
  // Positions are in pixels and must leave room for 37 x 5 within 48 x 12. The lowest destination,
  // row 6, ends at row 10. The first case shifts by one pixel to the right, where a simple forward
  // copy would smear the first pixel along the row.
  struct Case {
    int dstX, dstY, srcX, srcY;
    bool upwards;
  };
  const Case cases[] = {{1, 0, 0, 0, false}, {0, 0, 3, 0, false}, {2, 1, 0, 0, false},
                        {0, 1, 0, 0, true},  {5, 6, 0, 0, false}, {1, 2, 0, 4, true}};
  std::mt19937 rng(5);
  for (const Case &c : cases) {
    std::vector<uint32_t> pixels(static_cast<size_t>(pitch * rows));
    for (uint32_t &p : pixels) p = rng();
    std::vector<uint32_t> want = pixels;
    ptrdiff_t srcPitch = c.upwards ? -pitch : pitch;
    // Index of the row read first. For the last case that is (4 + 4) x 48 = 384, while the
    // destination starts at 2 x 48 + 1 = 97.
    size_t srcFirst = static_cast<size_t>((c.srcY + (c.upwards ? h - 1 : 0)) * pitch + c.srcX);
    size_t dstFirst = static_cast<size_t>(c.dstY * pitch + c.dstX);
    // The expected rows are read from want itself, not from the untouched pixels: when the
    // rectangles overlap vertically, a later row must pick up what an earlier one has already
    // written.
    for (int y = 0; y < h; ++y)
      std::memmove(want.data() + dstFirst + static_cast<size_t>(y * pitch),
                   want.data() + static_cast<ptrdiff_t>(srcFirst) + y * srcPitch, w * 4);
    blendRect32(pixels.data() + dstFirst, pitch, pixels.data() + srcFirst, srcPitch, w, h, 0xFFFFFFFFu, false, false,
                false, BLEND_ONE, BLEND_ZERO, true);
    EXPECT_EQ(pixels, want) << "to " << c.dstX << "," << c.dstY << " from " << c.srcX << "," << c.srcY;
  }
}

TEST(Rasterizer, FastPathGivesTheGeneralPixels) {
  // Sprite-like quads at many positions, sizes, flips, colours, filters and
  // blend modes: the fast path must give exactly what the triangles give.
  std::mt19937 rng(11);
  const PixelFormat formats[] = {FORMAT_A8R8G8B8, FORMAT_A4R4G4B4, FORMAT_X1R5G5B5};
  const PixelFormat targets[] = {FORMAT_X8R8G8B8, FORMAT_A8R8G8B8, FORMAT_R5G6B5};
  const uint32_t modes[][2] = {{BLEND_ONE, BLEND_ZERO},
                               {BLEND_SRCALPHA, BLEND_INVSRCALPHA},
                               {BLEND_ONE, BLEND_INVSRCALPHA},
                               {BLEND_SRCALPHA, BLEND_DESTALPHA}};
  uint64_t taken = 0;
  for (int round = 0; round < 600; ++round) {
    PixelFormat target = targets[round % 3];
    SoftFixture fast(64, 64, target), slow(64, 64, target);
    slow.device->setFastPathEnabled(false);
    int tw = 1 << (rng() % 6), th = 1 << (rng() % 6);
    Surface *texA = fast.texture(tw, th, formats[rng() % 3]);
    // Takes the format from the first texture instead of drawing another random one, since
    // sameRandomStart needs the two alike.
    Surface *texB = slow.texture(tw, th, texA->getFormat());
    sameRandomStart(texA, texB, fast, slow, rng);
    // Picks a source rectangle that is never empty and stays inside the texture. With tw = 8 and
    // sx1 = 5, sx2 falls between 6 and 8.
    int sx1 = static_cast<int>(rng() % tw), sy1 = static_cast<int>(rng() % th);
    int sx2 = sx1 + 1 + static_cast<int>(rng() % (tw - sx1)), sy2 = sy1 + 1 + static_cast<int>(rng() % (th - sy1));
    // Swapped coordinates mirror the picture. The quad's size is taken from the absolute
    // difference, so it remains one texel per pixel.
    if (rng() % 2) std::swap(sx1, sx2);
    if (rng() % 2) std::swap(sy1, sy2);
    // Half of the entries are 0.5, the offset that puts pixels on texel centres; the others test
    // positions where samples fall on or near texel borders.
    static const float offsets[] = {0.5f, 0.0f, 0.25f, 0.75f, 0.5f, 0.5f};
    float ox = offsets[rng() % 6], oy = offsets[rng() % 6];
    // Positions run from -10 to 69 before the offset, so some quads hang over an edge or miss the
    // target. The cast to int comes before the subtraction, which would otherwise wrap around in
    // unsigned arithmetic.
    float dx = static_cast<float>(static_cast<int>(rng() % 80) - 10) - ox;
    float dy = static_cast<float>(static_cast<int>(rng() % 80) - 10) - oy;
    uint32_t color = rng() % 2 ? 0xFFFFFFFFu : rng();
    auto &mode = modes[rng() % 4];
    bool linear = rng() % 4 == 0;
    uint32_t address = rng() % 2 ? ADDRESS_CLAMP : ADDRESS_WRAP;
    for (SoftFixture *f : {&fast, &slow}) {
      f->device->setTexture(0, f == &fast ? texA : texB);
      f->device->setRenderState(RS_ALPHABLENDENABLE, mode[1] != BLEND_ZERO);
      f->device->setRenderState(RS_SRCBLEND, mode[0]);
      f->device->setRenderState(RS_DESTBLEND, mode[1]);
      f->device->setTextureStageState(0, TSS_MAGFILTER, linear ? FILTER_LINEAR : FILTER_POINT);
      f->device->setTextureStageState(0, TSS_MINFILTER, linear ? FILTER_LINEAR : FILTER_POINT);
      f->device->setTextureStageState(0, TSS_ADDRESS, address);
      f->quad(dx, dy, dx + std::abs(sx2 - sx1), dy + std::abs(sy2 - sy1), color, static_cast<float>(sx1) / tw,
              static_cast<float>(sy1) / th, static_cast<float>(sx2) / tw, static_cast<float>(sy2) / th);
    }
    taken += fast.device->fastRectCount();
    // Confirms that the reference really went through the triangles.
    ASSERT_EQ(slow.device->fastRectCount(), 0u);
    ASSERT_TRUE(fast.snapshot() == slow.snapshot()) << "round " << round << " at " << dx << "," << dy;
    delete texA;
    delete texB;
  }
  // Most of these quads are blits one texel per pixel.
  EXPECT_GT(taken, 100u);
}

TEST(Rasterizer, TurnedAndZoomedQuadsGiveTheTrianglePixels) {
  // Quads turned and zoomed about random points, as strips and as lists of
  // two triangles, partly outside the target: drawing their triangles row by
  // row together must give exactly what drawing them one after the other does.
  std::mt19937 rng(23);
  const PixelFormat targets[] = {FORMAT_X8R8G8B8, FORMAT_A8R8G8B8, FORMAT_R5G6B5};
  const uint32_t modes[][2] = {{BLEND_ONE, BLEND_ZERO},
                               {BLEND_SRCALPHA, BLEND_INVSRCALPHA},
                               {BLEND_ONE, BLEND_INVSRCALPHA},
                               {BLEND_SRCALPHA, BLEND_DESTALPHA},
                               {BLEND_DESTCOLOR, BLEND_INVSRCCOLOR}};
  uint64_t paired = 0;
  for (int round = 0; round < 400; ++round) {
    PixelFormat target = targets[round % 3];
    SoftFixture together(64, 64, target), apart(64, 64, target);
    // This switch also turns off the pairing of triangles, as the check of pairCount below
    // confirms.
    apart.device->setFastPathEnabled(false);
    int tw = 1 << (1 + rng() % 5), th = 1 << (1 + rng() % 5);
    Surface *texA = together.texture(tw, th), *texB = apart.texture(tw, th);
    sameRandomStart(texA, texB, together, apart, rng);
    float angle = static_cast<float>(rng() % 3600) * 0.1f * 3.14159265f / 180.0f;
    if (round % 5 == 0) angle = 0;                               // zoomed only
    // Runs from 0.35 to 4.25 in steps of 0.1, passing from 0.95 to 1.05.
    float zoom = 0.35f + static_cast<float>(rng() % 40) * 0.1f;  // never 1: no blit one texel per pixel
    float cx = static_cast<float>(rng() % 90) - 13.0f + 0.5f * static_cast<float>(rng() % 2);
    float cy = static_cast<float>(rng() % 90) - 13.0f + 0.5f * static_cast<float>(rng() % 2);
    float hw = tw * zoom * 0.5f, hh = th * zoom * 0.5f, c = std::cos(angle), sn = std::sin(angle);
    auto corner = [&](float x, float y, float u, float v, uint32_t color) {
      return SoftFixture::vertex(cx + x * c - y * sn, cy + x * sn + y * c, color, u, v);
    };
    uint32_t color = rng() % 2 ? 0xFFFFFFFFu : rng();
    // Texture coordinates: the whole texture, or a part of it beyond its
    // border (clamped or wrapped).
    float u1 = 0, v1 = 0, u2 = 1, v2 = 1;
    if (rng() % 3 == 0) {
      u1 = -0.25f;
      v2 = 1.5f;
    }
    // Strip order: top left, top right, bottom left, bottom right, before turning. The list below
    // spells out the same two triangles, which share the diagonal from q[1] to q[2].
    LVertex q[4] = {corner(-hw, -hh, u1, v1, color), corner(hw, -hh, u2, v1, color), corner(-hw, hh, u1, v2, color),
                    corner(hw, hh, u2, v2, color)};
    LVertex list[6] = {q[0], q[1], q[2], q[2], q[1], q[3]};
    auto &mode = modes[rng() % 5];
    bool strip = rng() % 2;
    uint32_t address = rng() % 2 ? ADDRESS_CLAMP : ADDRESS_WRAP;
    for (SoftFixture *f : {&together, &apart}) {
      f->device->setTexture(0, f == &together ? texA : texB);
      f->device->setRenderState(RS_ALPHABLENDENABLE, mode[1] != BLEND_ZERO);
      f->device->setRenderState(RS_SRCBLEND, mode[0]);
      f->device->setRenderState(RS_DESTBLEND, mode[1]);
      f->device->setTextureStageState(0, TSS_ADDRESS, address);
      if (strip)
        EXPECT_EQ(f->device->drawPrimitive(PRIM_TRIANGLESTRIP, FVF_LVERTEX, q, 4, 0), RESULT_OK);
      else
        EXPECT_EQ(f->device->drawPrimitive(PRIM_TRIANGLELIST, FVF_LVERTEX, list, 6, 0), RESULT_OK);
    }
    paired += together.device->pairCount();
    ASSERT_EQ(apart.device->pairCount(), 0u);
    // (A quad that maps one texel to a pixel takes the rectangle path.)
    if (together.device->fastRectCount() == 0) {
      // Drawing two triangles together must still count them as two.
      ASSERT_EQ(together.device->triangleCount(), apart.device->triangleCount()) << "round " << round;
    }
    ASSERT_TRUE(together.snapshot() == apart.snapshot())
        << "round " << round << ": angle " << angle << ", zoom " << zoom << " at " << cx << "," << cy;
    delete texA;
    delete texB;
  }
  // Without this the comparison could pass with no quad ever drawn as a pair.
  EXPECT_GT(paired, 300u);
}

TEST(Rasterizer, LinesPointsAndSixteenBitTargets) {
  SoftFixture f(32, 32, FORMAT_R5G6B5);
  f.fill(0);
  LVertex line[2] = {SoftFixture::vertex(2, 5, 0xFFFFFFFFu), SoftFixture::vertex(10, 5, 0xFFFFFFFFu)};
  ASSERT_EQ(f.device->drawPrimitive(PRIM_LINELIST, FVF_LVERTEX, line, 2, 0), RESULT_OK);
  // The line includes its first point and leaves out its last: from 2 to 10 it covers pixels 2 to
  // 9.
  for (int x = 0; x < 12; ++x) EXPECT_EQ(f.pixel(x, 5), (x >= 2 && x < 10) ? 0xFFFFu : 0u) << x;
  LVertex pt = SoftFixture::vertex(20, 20, 0xFFFF0000u);
  ASSERT_EQ(f.device->drawPrimitive(PRIM_POINTLIST, FVF_LVERTEX, &pt, 1, 0), RESULT_OK);
  EXPECT_EQ(f.pixel(20, 20), 0xF800u);
  EXPECT_EQ(f.pixel(19, 20), 0u);
  // Half-transparent white over black in 5-6-5.
  f.device->setRenderState(RS_ALPHABLENDENABLE, 1);
  f.device->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
  f.device->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
  f.quad(0, 10, 4, 12, 0x80FFFFFFu);
  // Blending gives 255 x 128 / 255 = 128 per channel, and the expected value is that grey packed
  // to 16 bits.
  EXPECT_EQ(f.pixel(1, 11), Surface::pack(FORMAT_R5G6B5, 0xFF808080u));
}

TEST(Device, SceneRulesStatesAndClear) {
  SoftFixture f;
  LVertex v = SoftFixture::vertex(1, 1, 0xFFFFFFFFu);
  // The fixture has already begun a scene, so a second begin is refused, and the first endScene
  // closes the fixture's own.
  EXPECT_EQ(f.device->beginScene(), RESULT_IN_SCENE);
  EXPECT_EQ(f.device->endScene(), RESULT_OK);
  EXPECT_EQ(f.device->drawPrimitive(PRIM_POINTLIST, FVF_LVERTEX, &v, 1, 0), RESULT_NOT_IN_SCENE);
  EXPECT_EQ(f.device->endScene(), RESULT_NOT_IN_SCENE);
  // Clears work outside a scene and keep to the viewport.
  f.fill(0);
  Viewport vp{8, 8, 16, 16, 0, 1};
  ASSERT_EQ(f.device->setViewport(vp), RESULT_OK);
  // The rectangle asks for the whole target, but only its overlap with the viewport is cleared:
  // columns 8 to 23, so 7 and 24 keep the background.
  Rect r{0, 0, 64, 64};
  EXPECT_EQ(f.device->clear(1, &r, CLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), RESULT_OK);
  EXPECT_EQ(f.pixel(8, 8), 0xFF00FF00u);
  EXPECT_EQ(f.pixel(7, 8), 0u);
  EXPECT_EQ(f.pixel(24, 8), 0u);
  // 60 + 16 reaches 76, beyond the 64 pixels of the target.
  Viewport bad{60, 60, 16, 16, 0, 1};
  EXPECT_NE(f.device->setViewport(bad), RESULT_OK);
  // Bad draws are refused.
  f.device->beginScene();
  // Formats without an untransformed position, with unknown bits, or with
  // both a normal and the reserved word.
  for (uint32_t format : {0x000u, 0x004u, 0x1102u, 0x032u, 0x912u})
    EXPECT_NE(f.device->drawPrimitive(PRIM_POINTLIST, format, &v, 1, 0), RESULT_OK) << format;
  EXPECT_NE(f.device->drawPrimitive(99, FVF_LVERTEX, &v, 1, 0), RESULT_OK);
  EXPECT_NE(f.device->drawPrimitive(PRIM_POINTLIST, FVF_LVERTEX, nullptr, 3, 0), RESULT_OK);
  EXPECT_NE(f.device->setRenderState(100000, 1), RESULT_OK);
  EXPECT_NE(f.device->setTextureStageState(9, TSS_COLOROP, 1), RESULT_OK);
  // Huge and non-finite positions draw nothing and do not crash.
  LVertex wild[4] = {SoftFixture::vertex(-1e30f, 0, 0xFFFFFFFFu), SoftFixture::vertex(1e30f, 0, 0xFFFFFFFFu),
                     SoftFixture::vertex(0, NAN, 0xFFFFFFFFu), SoftFixture::vertex(1e30f, 1e30f, 0xFFFFFFFFu)};
  EXPECT_EQ(f.device->drawPrimitive(PRIM_TRIANGLESTRIP, FVF_LVERTEX, wild, 4, 0), RESULT_OK);
  // These are finite but extremely far apart. Only the return codes are checked, not what gets
  // drawn.
  LVertex wide[3] = {SoftFixture::vertex(-1e9f, 0, 0xFFFFFFFFu), SoftFixture::vertex(1e9f, 1, 0xFFFFFFFFu),
                     SoftFixture::vertex(0, 1e9f, 0xFFFFFFFFu)};
  EXPECT_EQ(f.device->drawPrimitive(PRIM_TRIANGLELIST, FVF_LVERTEX, wide, 3, 0), RESULT_OK);
  EXPECT_EQ(f.device->drawPrimitive(PRIM_LINELIST, FVF_LVERTEX, wide, 2, 0), RESULT_OK);
  // A lost target takes no drawing.
  f.target->markLost();
  // Comes last in the test because the target refuses drawing from here on.
  EXPECT_EQ(f.device->drawPrimitive(PRIM_POINTLIST, FVF_LVERTEX, &v, 1, 0), RESULT_SURFACE_LOST);
}

TEST(Rasterizer, GouraudColoursAndCulling) {
  SoftFixture f;
  f.fill(0);
  LVertex tri[3] = {SoftFixture::vertex(0, 0, 0xFFFF0000u), SoftFixture::vertex(60, 0, 0xFF00FF00u),
                    SoftFixture::vertex(0, 60, 0xFF0000FFu)};
  ASSERT_EQ(f.device->drawPrimitive(PRIM_TRIANGLELIST, FVF_LVERTEX, tri, 3, 0), RESULT_OK);
  EXPECT_EQ(f.pixel(0, 0), 0xFFFF0000u);  // at a vertex: its colour
  // At (20, 20) the three corners weigh the same, so each channel is 255 / 3 = 85; the tolerance
  // of 2 allows for rounding in the interpolation.
  uint32_t mid = f.pixel(20, 20);         // the centroid: a third of each
  EXPECT_NEAR(static_cast<int>(mid >> 16 & 255), 85, 2);
  EXPECT_NEAR(static_cast<int>(mid >> 8 & 255), 85, 2);
  EXPECT_NEAR(static_cast<int>(mid & 255), 85, 2);
  // Clockwise on screen is kept by the default culling, counter-clockwise dropped.
  f.fill(0);
  f.device->setRenderState(RS_CULLMODE, CULL_CCW);
  ASSERT_EQ(f.device->drawPrimitive(PRIM_TRIANGLELIST, FVF_LVERTEX, tri, 3, 0), RESULT_OK);
  EXPECT_NE(f.pixel(10, 10), 0u);
  // Exchanging two corners reverses the winding but covers the same area, so (10, 10) would be
  // drawn if the triangle weren't culled. The fill that follows removes the previous triangle,
  // which would hide the result.
  std::swap(tri[1], tri[2]);
  f.fill(0);
  ASSERT_EQ(f.device->drawPrimitive(PRIM_TRIANGLELIST, FVF_LVERTEX, tri, 3, 0), RESULT_OK);
  EXPECT_EQ(f.pixel(10, 10), 0u);
}
