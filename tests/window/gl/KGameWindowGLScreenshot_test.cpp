// The OpenGL window's saveScreenshot on a real Mesa back buffer: the
// written files are read back byte for byte or through the image kit.

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KGameWindow.h"
#include "KGraphicGL.h"
#include "KInputState.h"
#include "KSysTools.h"
#include "graphics/imagekit/ImageKit.h"
#include "support/GLTestWindow.h"
#include "support/Screenshots.h"
#include "support/XInput.h"

namespace {

// Paints a computed 800 by 600 frame into the window's back buffer, saves it through
// saveScreenshot and compares the resulting file with the colours that went in. frameColor serves
// both sides: drawFrame paints from it and the tests take their expected pixels from it, so no
// reference image is stored. The window is opened once and shared, while each test gets its own
// temporary folder and a fresh frame, because a save leaves the back buffer changed. The hot key
// test is the exception to the folder rule: its files land beside the program and it removes them
// itself.
class Screenshot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_available = gltest::open(); }

  void SetUp() override {
    // The skip returns from here, so m_dir stays empty and TearDown, which still runs, has nothing
    // to delete.
    if (!s_available) GTEST_SKIP() << "no OpenGL window";
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/kengine_shot_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    m_dir = dir;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(1, 1, 1, 1);
    drawFrame();
  }

  void TearDown() override {
    if (m_dir.empty()) return;
    std::string command = "rm -rf '" + m_dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // Four coloured quarters, each made of 8 x 8 blocks, so that shrunk copies
  // can be checked block by block.
  static RGB frameColor(int x, int y) {
    // Integer division gives the block number and the parity of the sum switches blue: (0, 0) has
    // blue 0, (8, 0) has 100, (8, 8) has 0 again.
    return RGB{x < 400 ? 200 : 20, y < 300 ? 180 : 40, ((x / 8 + y / 8) % 2) * 100};
  }

  void drawFrame() {
    std::vector<uint32_t> pixels(800 * 600);
    for (int y = 0; y < 600; y++)
      for (int x = 0; x < 800; x++) {
        RGB c = frameColor(x, y);
        // Red sits in the lowest byte and alpha in the highest, so (200, 180, 0) packs to
        // 0xFF00B4C8.
        pixels[static_cast<size_t>(y) * 800 + x] = static_cast<uint32_t>(c.r) | (static_cast<uint32_t>(c.g) << 8) |
                                                   (static_cast<uint32_t>(c.b) << 16) | 0xFF000000u;
      }
    KGraphicGL picture;
    ASSERT_TRUE(picture.createFromPixels(pixels.data(), 800, 600, true));
    picture.blitRegion(0, 0, 800, 600, 0, 0, false, false);
  }

  std::vector<unsigned char> slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string m_dir;
  static bool s_available;
};

bool Screenshot::s_available = false;

TEST_F(Screenshot, FullSizeTgaHasTheFixedLayout) {
  std::string path = m_dir + "/shot.tga";
  ASSERT_TRUE(gltest::window()->saveScreenshot(path.c_str(), K_SHOT_TGA, 0, 0));
  std::vector<unsigned char> file = slurp(path);
  // An 18 byte header plus 800 * 600 * 4 bytes of pixels.
  ASSERT_EQ(file.size(), 1920018u);
  // Type 2 is uncompressed true colour. The sizes are stored low byte first: 0x0320 is 800 and
  // 0x0258 is 600.
  const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x03, 0x58, 0x02, 32, 0};
  EXPECT_TRUE(std::equal(header, header + 18, file.begin()));
  // Bottom row first, blue, green, red, alpha 255 (the window has no alpha bits).
  int misses = 0;
  // Steps of 7 and 3 share no factor with the block size of 8, so the samples drift through every
  // position inside the blocks.
  for (int row = 0; row < 600; row += 7)
    for (int x = 0; x < 800; x += 3) {
      const unsigned char *p = &file[18 + (static_cast<size_t>(row) * 800 + x) * 4];
      RGB want = frameColor(x, 599 - row);
      if (p[0] != want.b || p[1] != want.g || p[2] != want.r || p[3] != 255) misses++;
    }
  EXPECT_EQ(misses, 0);
  // Afterwards the grab is drawn back at (10, 10).
  EXPECT_EQ(gltest::pixel(10, 10), frameColor(0, 0));
  // Shifted by ten, column 409 shows source column 399, the last of the left half, and 410 shows
  // the first of the right half.
  EXPECT_EQ(gltest::pixel(409, 10), frameColor(399, 0));
  EXPECT_EQ(gltest::pixel(410, 10), frameColor(400, 0));
}

TEST_F(Screenshot, ThumbnailIsTheWholeScreenShrunk) {
  std::string path = m_dir + "/thumb.png";
  ASSERT_TRUE(gltest::window()->saveScreenshot(path.c_str(), K_SHOT_PNG, 160, 120));
  std::vector<unsigned char> file = slurp(path);
  kengine::imagekit::Image image(file.data(), file.size(), kengine::imagekit::FORMAT_PNG);
  ASSERT_EQ(image.getWidth(), 160);
  ASSERT_EQ(image.getHeight(), 120);
  // Each thumbnail pixel samples source pixel (5 x + 2, 5 y + 2).
  int misses = 0;
  for (int y = 0; y < 120; y++)
    for (int x = 0; x < 160; x++) {
      // Rows are counted from the bottom here, so the top row y = 0 is read as row 119.
      kengine::imagekit::Pixel p = image.getPixel(x, 119 - y, false);
      RGB want = frameColor(5 * x + 2, 5 * y + 2);
      if (p.r != want.r || p.g != want.g || p.b != want.b) misses++;
    }
  EXPECT_EQ(misses, 0);
  // The back buffer is left with the full-size grab at (10, 10).
  EXPECT_EQ(gltest::pixel(15, 590), frameColor(5, 580));
}

TEST_F(Screenshot, EveryFormatAndTheFullSizeFallback) {
  struct Case {
    int format, kitFormat;
    const char *name;
    int width, height;
  } cases[] = {{K_SHOT_BMP, kengine::imagekit::FORMAT_BMP, "a.bmp", 0, 0},
               {K_SHOT_JPEG, kengine::imagekit::FORMAT_JPG, "a.jpg", 0, 0},
               {K_SHOT_PNG, kengine::imagekit::FORMAT_PNG, "a.png", 0, 120},  // one size 0: full size
               {K_SHOT_TGA, kengine::imagekit::FORMAT_TGA, "a.tga", 200, 150}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The previous save left its grab shifted over the back buffer, so each case needs a new
    // frame.
    drawFrame();
    std::string path = m_dir + "/" + c.name;
    ASSERT_TRUE(gltest::window()->saveScreenshot(path.c_str(), c.format, c.width, c.height));
    std::vector<unsigned char> file = slurp(path);
    kengine::imagekit::Image image(file.data(), file.size(), c.kitFormat);
    bool full = !(c.width > 0 && c.height > 0);
    EXPECT_EQ(image.getWidth(), full ? 800 : c.width);
    EXPECT_EQ(image.getHeight(), full ? 600 : c.height);
    // Pixel (2, 2) from the top stays inside the top-left quarter even at 200 x 150, where it
    // covers source pixels 8 to 11. Red and green are constant there; blue changes by block and is
    // not compared. The tolerance leaves room for JPEG loss.
    kengine::imagekit::Pixel p = image.getPixel(2, image.getHeight() - 3, false);  // near the top-left
    EXPECT_NEAR(p.r, 200, 12);
    EXPECT_NEAR(p.g, 180, 12);
  }
}

TEST_F(Screenshot, NothingWrittenIsReportedAsFalse) {
  std::string missing = m_dir + "/no/such/folder/shot.tga";
  EXPECT_FALSE(gltest::window()->saveScreenshot(missing.c_str(), K_SHOT_TGA, 0, 0));
  std::string path = m_dir + "/shot.xyz";
  EXPECT_FALSE(gltest::window()->saveScreenshot(path.c_str(), 4, 0, 0));
  EXPECT_FALSE(gltest::window()->saveScreenshot(path.c_str(), -1, 0, 0));
  // The refused formats must not leave even an empty file behind.
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  EXPECT_FALSE(gltest::window()->saveScreenshot(nullptr, K_SHOT_TGA, 0, 0));
}

TEST_F(Screenshot, ShiftPrintScreenWritesANumberedTgaBesideTheProgram) {
  // Number 1 was taken by an earlier run: it is kept, and the hot key takes
  // the next number no file has.
  bool made = false;
  // The flag tells whether the helper had to create the file; only then is it deleted below, so a
  // screenshot that was already there survives the test.
  std::string earlier = testx::earlierScreenshot(1, &made);
  std::vector<unsigned char> earlierBytes = slurp(earlier);
  int number = testx::freeScreenshotNumber(2);
  ASSERT_TRUE(testx::focusWindow("graphics tests"));
  ASSERT_TRUE(testx::waitFor([] { return gltest::window()->isForeground(); }));
  ASSERT_TRUE(testx::xdotool({"keydown", "Shift_L", "keydown", "Print"}));
  // Both keys must have reached the input state before the message is dispatched, or the hot key
  // would not be seen.
  ASSERT_TRUE(testx::waitFor([] { return KInputState::isKeyDown(5) && KInputState::isKeyDown(97); }));
  // The release runs in a separate process because the dispatch below holds the frame until both
  // keys are up.
  int pid = testx::xdotoolAsync({"sleep", "0.2", "keyup", "Print", "keyup", "Shift_L"});
  gltest::window()->dispatchOneMessage();
  EXPECT_TRUE(testx::finish(pid));
  std::string path = std::string(KSysTools::getAppFolder()) + "/screenshot" + std::to_string(number) + ".tga";
  std::vector<unsigned char> file = slurp(path);
  // Removed before the assertions, so a failing check does not leave the file to take up a number
  // in later runs.
  std::remove(path.c_str());
  EXPECT_EQ(slurp(earlier), earlierBytes);
  if (made) std::remove(earlier.c_str());
  // Fatal on a wrong size, since the lines below index into the file without further checks.
  ASSERT_EQ(file.size(), 1920018u);
  EXPECT_EQ(file[2], 2);
  EXPECT_EQ(file[16], 32);
  EXPECT_EQ(file[17], 0);
  // The top-left pixel of the frame is in the last row of the file.
  const unsigned char *p = &file[18 + static_cast<size_t>(599) * 800 * 4];
  RGB want = frameColor(0, 0);
  // The file stores blue, green, red, hence the reversed indices.
  EXPECT_EQ((RGB{p[2], p[1], p[0]}), want);
}

}  // namespace
