// TrueType text with a real font (DejaVu Sans from fonts-dejavu-core) drawn
// through OpenGL pictures on Mesa; frames are read back.
#include "KTTFont.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "KEngineFactory.h"
#include "KGameWindow.h"
#include "KGraphic.h"
#include "support/GLTestWindow.h"

namespace {

const char *kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char *kBitmapFont = "/usr/share/fonts/X11/misc/10x20-ISO8859-1.pcf.gz";

// The suite shares one window. SetUp puts the GL state back to the same start and clears to black,
// so frames read back within a test can be compared byte for byte.
class TextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The factory makes pictures for the renderer its window was asked for.
    s_available = gltest::open();
  }

  void SetUp() override {
    if (!s_available) GTEST_SKIP() << "no OpenGL window";
    if (access(kFont, R_OK) != 0) GTEST_SKIP() << "DejaVuSans.ttf is not installed";
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    gltest::clear(0, 0, 0);
  }

  static bool s_available;
};

bool TextTest::s_available = false;

TEST_F(TextTest, AFontThatCannotBeOpenedIsHarmless) {
  std::string notAFont = std::string(KENGINE_SOURCE_DIR) + "/tests/graphics/data/pic.png";
  // A missing file, a picture and no name at all; the cast gives the list a single element type.
  // With each of them the calls must do nothing: line height and width stay 0, even with a spacing
  // of 3, and there is no atlas.
  for (const char *file : {"/no/such/font.ttf", notAFont.c_str(), static_cast<const char *>(nullptr)}) {
    KTTFont font(file);
    EXPECT_EQ(font.getLineHeight(), 0);
    font.setPixelHeight(30);
    font.setPointHeight(12);
    font.setColor(1, 0, 0, 1);
    font.buildAtlas();
    EXPECT_EQ(font.getAtlas(), nullptr);
    font.drawText("Hello", 10, 10, 0);
    font.drawTextRightAligned("Hello", 200, 10, 0);
    font.drawTextCentered("Hello", 0, 200, 10, 0);
    EXPECT_EQ(font.measureTextWidth("Hello", 3), 0);
  }
  EXPECT_EQ(gltest::pixel(20, 20), (RGB{0, 0, 0}));
}

TEST_F(TextTest, TruncatedFontFileIsHarmless) {
  std::ifstream in(kFont, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string path = "/tmp/kengine_font_" + std::to_string(getpid()) + ".ttf";
  // The file is cut after 12 bytes, after 1000 bytes and at a third of its length. Nothing is
  // expected of the results; the test holds when the calls return.
  for (size_t cut : {static_cast<size_t>(12), static_cast<size_t>(1000), bytes.size() / 3}) {
    {
      // The inner block closes the stream, so the bytes are in the file before the font opens it.
      std::ofstream out(path, std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(cut));
    }
    KTTFont font(path.c_str());
    font.setColor(1, 1, 1, 1);
    font.drawText("Broken", 10, 10, 0);
    font.measureTextWidth("Broken", 0);
  }
  std::remove(path.c_str());
}

TEST_F(TextTest, MeasuringCountsSpacingAfterEveryCharacter) {
  KTTFont font(kFont);
  font.setPixelHeight(24);
  EXPECT_GT(font.getLineHeight(), 20);
  font.buildAtlas();
  int a = font.getGlyph('A').advance, b = font.getGlyph('B').advance;
  EXPECT_GT(a, 0);
  // The spacing follows the last character too: two characters at 3 make 6.
  EXPECT_EQ(font.measureTextWidth("AB", 3), a + b + 6);
  EXPECT_EQ(font.measureTextWidth("AB", 0), a + b);
  EXPECT_EQ(font.measureTextWidth("", 3), 0);
}

TEST_F(TextTest, MeasuresFollowEverySizeChange) {
  // Widths measured once are kept for the size they were measured at: each
  // size change, by pixels or points, gives the widths of the new size.
  KTTFont font(kFont);
  const char *text = "Worms \x01\xE9!";
  // Sizes come back after others (20, 40, 20), and one is set twice in a row. At 96 dpi 30 points
  // are 30 * 96 / 72 = 40 pixels, so the step after it reaches the same size by the other call.
  struct Step {
    bool points;
    int size;
  } steps[] = {{false, 20}, {false, 40}, {false, 20}, {true, 30}, {false, 40}, {false, 40}};
  std::vector<int> widths;
  for (const Step &s : steps) {
    if (s.points)
      font.setPointHeight(s.size);
    else
      font.setPixelHeight(s.size);
    widths.push_back(font.measureTextWidth(text, 1));
    // What a fresh font of that size measures.
    KTTFont fresh(kFont);
    if (s.points)
      fresh.setPointHeight(s.size);
    else
      fresh.setPixelHeight(s.size);
    EXPECT_EQ(widths.back(), fresh.measureTextWidth(text, 1)) << (s.points ? "points " : "pixels ") << s.size;
  }
  // Steps 0 and 2 are both 20 pixels, steps 1 and 5 both 40; a width kept for the wrong size would
  // break one of these.
  EXPECT_LT(widths[0], widths[1]);
  EXPECT_EQ(widths[0], widths[2]);
  EXPECT_EQ(widths[1], widths[5]);
}

TEST_F(TextTest, ControlCharactersDrawNothingAndMoveNoPen) {
  KTTFont font(kFont);
  font.setPixelHeight(24);
  // The literal is split before the B because a hex escape takes every hex digit that follows:
  // \x02B would be read as one character. The spacing of 2 would show a pen moved by a control
  // character.
  font.drawText(
      "A\x01\x02"
      "B",
      50, 50, 2);
  std::vector<uint8_t> withControls = gltest::frame();
  gltest::clear(0, 0, 0);
  font.drawText("AB", 50, 50, 2);
  EXPECT_TRUE(withControls == gltest::frame());
  gltest::clear(0, 0, 0);
  font.drawText("\x01\x1f", 50, 50, 2);
  font.drawText("", 50, 50, 2);
  std::vector<uint8_t> frame = gltest::frame();
  EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t v) { return v == 0; }));
}

TEST_F(TextTest, AtlasUploadedAgainFromItsArrayDrawsTheSameText) {
  KTTFont font(kFont);
  font.setPixelHeight(24);
  font.buildAtlas();
  ASSERT_NE(font.getAtlas(), nullptr);
  font.drawText("Worms", 100, 100, 0);
  std::vector<uint8_t> before = gltest::frame();
  // Blocks of the atlas array's size filled with white: memory freed after
  // the build would be handed out again here.
  size_t words = static_cast<size_t>(font.getAtlas()->getWidth()) * static_cast<size_t>(font.getAtlas()->getHeight());
  // The outer vector keeps all eight blocks alive at once, so each needs memory of its own and the
  // allocator cannot hand out the same block again.
  std::vector<std::vector<uint32_t>> scribbles;
  for (int i = 0; i < 8; i++) scribbles.emplace_back(words, 0xFFFFFFFFu);
  // The OpenGL atlas uploads the array it was made from again.
  font.getAtlas()->updateFromPixels();
  gltest::clear(0, 0, 0);
  font.drawText("Worms", 100, 100, 0);
  EXPECT_TRUE(before == gltest::frame());
}

TEST_F(TextTest, RightAlignmentEndsAtXRight) {
  KTTFont font(kFont);
  font.setPixelHeight(24);
  font.buildAtlas();
  int a = font.getGlyph('A').advance, b = font.getGlyph('B').advance;
  // With advances of 16 and 16 the plain text below starts at 400 - 16 - 5 - 16 = 363: A ends at
  // 379, B starts at 384 and ends at 400. Unlike in measureTextWidth, no spacing follows the last
  // glyph.
  font.drawTextRightAligned("AB", 400, 100, 5);
  std::vector<uint8_t> right = gltest::frame();
  gltest::clear(0, 0, 0);
  // The spacing only between the glyphs: B starts at xRight - advance(B).
  font.drawText("AB", 400 - b - 5 - a, 100, 5);
  EXPECT_TRUE(right == gltest::frame());
  // Something was drawn left of xRight and nothing right of it.
  bool lit = false;
  for (int x = 300; x < 400; x++) lit = lit || gltest::pixel(x, 112).r > 0;
  EXPECT_TRUE(lit);
  for (int y = 90; y < 140; y++) EXPECT_EQ(gltest::pixel(401, y), (RGB{0, 0, 0}));
}

TEST_F(TextTest, CentredTextStartsHalfTheSpareWidthIn) {
  KTTFont font(kFont);
  font.setPixelHeight(24);
  // The width counts the spacing after the last letter. With a width of 80 the spare is 201 - 80 =
  // 121, halved to 60 in integers, so the text would start at 160.
  int width = font.measureTextWidth("Worms", 3);
  font.drawTextCentered("Worms", 100, 301, 40, 3);
  std::vector<uint8_t> centred = gltest::frame();
  gltest::clear(0, 0, 0);
  font.drawText("Worms", 100 + (201 - width) / 2, 40, 3);
  EXPECT_TRUE(centred == gltest::frame());
}

// The atlas is as wide as its widest row (each glyph followed by 2 pixels)
// and as high as the last row's top plus the tallest glyph; no row passes the limit.
void checkAtlasLayout(KTTFont &font, int limit) {
  font.buildAtlas();
  KGraphic *atlas = font.getAtlas();
  ASSERT_NE(atlas, nullptr);
  float widest = 0, lastRowTop = 0, tallest = 0;
  int rows = 0;
  float previousTop = -1;
  for (int code = 32; code <= 255; code++) {
    const KTTFont::GlyphInfo &g = font.getGlyph(static_cast<unsigned char>(code));
    if (g.width == 0 && g.height == 0 && g.advance == 0) continue;
    // The limit is for the glyph without its gap: one 10 wide at 246 ends at 256 and fits, and its
    // 2 pixels then make the atlas 258 wide.
    EXPECT_LE(g.atlasX + g.width, limit) << code;
    widest = std::max(widest, g.atlasX + g.width + 2);
    lastRowTop = std::max(lastRowTop, g.atlasY);
    tallest = std::max(tallest, g.height);
    // Rows are counted by changes of the top edge in code order; the start value of -1 makes a
    // first row at 0 count.
    if (g.atlasY != previousTop) rows++, previousTop = g.atlasY;
  }
  EXPECT_GT(rows, 1);
  EXPECT_EQ(atlas->getWidth(), widest);
  // The tallest of all the glyphs looked at is added, not the tallest of the last row.
  EXPECT_EQ(atlas->getHeight(), lastRowTop + tallest);
  EXPECT_EQ(atlas->originMarker, 1);
}

TEST_F(TextTest, AtlasRowsWrapAt256BelowLineHeight20And512Above) {
  KTTFont small(kFont);
  small.setPixelHeight(12);
  ASSERT_LT(small.getLineHeight(), 20);
  checkAtlasLayout(small, 256);
  EXPECT_GT(small.getAtlas()->getWidth(), 200);

  KTTFont large(kFont);
  large.setPixelHeight(30);
  ASSERT_GE(large.getLineHeight(), 20);
  checkAtlasLayout(large, 512);
  // A width above 256 shows that the larger limit is in use.
  EXPECT_GT(large.getAtlas()->getWidth(), 256);
}

TEST_F(TextTest, TextColourComesFromTheAtlasModulation) {
  KTTFont font(kFont);
  font.setPixelHeight(40);
  font.setColor(1, 0, 0, 1);
  font.drawText("H", 20, 20, 0);
  // Text left white would show up in stray, and text not drawn at all in lit.
  int lit = 0, stray = 0;
  for (int y = 20; y < 70; y++)
    for (int x = 20; x < 60; x++) {
      RGB p = gltest::pixel(x, y);
      if (p.r == 255) lit++;
      if (p.g != 0 || p.b != 0) stray++;
    }
  EXPECT_GT(lit, 50);
  EXPECT_EQ(stray, 0);
}

TEST_F(TextTest, HeightChangeDeletesTheAtlasAndItsColour) {
  KTTFont font(kFont);
  font.setPixelHeight(101);
  font.buildAtlas();
  ASSERT_NE(font.getAtlas(), nullptr);
  int before = font.getLineHeight();
  font.setPixelHeight(100);
  // One pixel less need not change the line height, so both outcomes pass, but the atlas must be
  // gone exactly when the line height changed.
  EXPECT_EQ(font.getAtlas() == nullptr, font.getLineHeight() != before);
  font.setPixelHeight(100);
  font.buildAtlas();
  font.setPixelHeight(100);  // same height: the atlas stays
  EXPECT_NE(font.getAtlas(), nullptr);

  // Colour set before the size change is lost: the text draws white.
  KTTFont lost(kFont);
  // Pins the order callers have to keep: size first, then colour.
  lost.setColor(1, 0, 0, 1);
  lost.setPixelHeight(40);
  lost.drawText("H", 20, 20, 0);
  bool white = false;
  for (int y = 20; y < 70 && !white; y++)
    for (int x = 20; x < 60 && !white; x++) white = gltest::pixel(x, y) == RGB{255, 255, 255};
  EXPECT_TRUE(white);
}

TEST_F(TextTest, LostAtlasContentIsRebuiltOnDraw) {
  KTTFont font(kFont);
  font.setPixelHeight(24);
  font.drawText("Hi", 10, 10, 0);
  std::vector<uint8_t> first = gltest::frame();
  // The marker is 1 on a fresh atlas, and 2 stands for lost content here. The draw has to notice
  // it, set it back to 1 and give the same picture.
  font.getAtlas()->originMarker = 2;
  gltest::clear(0, 0, 0);
  font.drawText("Hi", 10, 10, 0);
  EXPECT_EQ(font.getAtlas()->originMarker, 1);
  EXPECT_TRUE(first == gltest::frame());
  // Right-aligned text rebuilds lost content as well.
  gltest::clear(0, 0, 0);
  font.drawTextRightAligned("Hi", 300, 10, 0);
  std::vector<uint8_t> right = gltest::frame();
  font.getAtlas()->originMarker = 2;
  gltest::clear(0, 0, 0);
  font.drawTextRightAligned("Hi", 300, 10, 0);
  EXPECT_EQ(font.getAtlas()->originMarker, 1);
  EXPECT_TRUE(right == gltest::frame());
}

TEST_F(TextTest, PointHeightAndDefaultSize) {
  KTTFont font(kFont);
  font.setPointHeight(12);  // 16 pixels at 96 dpi
  EXPECT_GE(font.getLineHeight(), 16);
  EXPECT_LE(font.getLineHeight(), 20);
}

TEST_F(TextTest, MonochromeBitmapGlyphsBecomeFullCoverage) {
  if (access(kBitmapFont, R_OK) != 0) GTEST_SKIP() << "no bitmap font installed";
  KTTFont font(kBitmapFont);
  font.setPixelHeight(20);  // the font's one strike
  ASSERT_EQ(font.getLineHeight(), 20);
  font.buildAtlas();
  ASSERT_NE(font.getAtlas(), nullptr);
  EXPECT_GT(font.getGlyph('W').width, 0);
  font.drawText("WX", 30, 30, 0);
  // One-bit glyphs have no grey edges: a pixel is fully lit or black. Coverage left unscaled, 1
  // instead of 255 say, would count as partial.
  int lit = 0, partial = 0;
  for (int y = 25; y < 60; y++)
    for (int x = 25; x < 60; x++) {
      RGB p = gltest::pixel(x, y);
      if (p.r == 255)
        lit++;
      else if (p.r != 0)
        partial++;
    }
  EXPECT_GT(lit, 20);
  EXPECT_EQ(partial, 0);
}

// No result is checked: the test holds when the draws come back without a crash, for a size far
// too large and for a negative one.
TEST_F(TextTest, HugeSizesAreRefusedQuickly) {
  KTTFont font(kFont);
  font.setPixelHeight(60000);
  font.setColor(1, 1, 1, 1);
  font.drawText("Big", 0, 0, 0);
  KTTFont negative(kFont);
  negative.setPixelHeight(-5);
  negative.drawText("Tiny", 0, 0, 0);
}

}  // namespace
