// The image kit on real files made by real encoders (see data/make_fixtures.py),
// on broken copies of them, and its writers.
#include "graphics/imagekit/ImageKit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

const int W = 20, H = 12;

// The pattern every fixture holds (top-left origin), as make_fixtures.py draws it.
void expectedColor(int x, int y, int &r, int &g, int &b) {
  if (x >= 2 && x < 4 && y >= 2 && y < 4) {
    r = 255, g = 0, b = 255;
    return;
  }
  r = (x * 13) % 256, g = (y * 21) % 256, b = (x * 7 + y * 11) % 256;
}
int expectedAlpha(int, int y) { return 255 - y * 20; }

std::vector<unsigned char> readFile(const std::string &name) {
  std::ifstream in(std::string(KENGINE_TEST_DATA) + "/" + name, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int formatOf(const std::string &name) {
  if (name.find(".png") != std::string::npos) return kengine::imagekit::FORMAT_PNG;
  if (name.find(".bmp") != std::string::npos) return kengine::imagekit::FORMAT_BMP;
  if (name.find(".tga") != std::string::npos) return kengine::imagekit::FORMAT_TGA;
  if (name.find(".jpg") != std::string::npos) return kengine::imagekit::FORMAT_JPG;
  return kengine::imagekit::FORMAT_GIF;
}

struct LosslessCase {
  const char *file;
  bool alpha;           // the image reports an alpha channel
  bool patternAlpha;    // its alpha is the pattern's (255 - 20 y)
  bool keyTransparent;  // the magenta block has alpha 0
  int tolerance;        // per channel
};

const LosslessCase kLossless[] = {
    {"pic.png", false, false, false, 0},
    {"pic_rgba.png", true, true, false, 0},
    {"pic_pal.png", false, false, false, 0},
    {"pic_pal_trns.png", true, false, true, 0},
    {"pic_16.png", false, false, false, 0},
    {"pic_interlaced.png", true, true, false, 0},
    {"pic.bmp", false, false, false, 0},
    {"pic_8.bmp", false, false, false, 0},
    {"pic_v5a.bmp", true, true, false, 0},
    {"pic_rle8.bmp", false, false, false, 0},
    {"pic_565.bmp", false, false, false, 8},
    {"pic.tga", false, false, false, 0},
    {"pic_rgba.tga", true, true, false, 0},
    {"pic_rle.tga", true, true, false, 0},
    {"pic_8.tga", false, false, false, 0},
    {"pic_8_rle.tga", false, false, false, 0},
    {"pic_topleft.tga", false, false, false, 0},
    {"pic.gif", false, false, false, 0},
    {"pic_interlaced.gif", false, false, false, 0},
    {"pic_trans.gif", true, false, true, 0},
};

TEST(ImageKitDecode, EveryLosslessFixtureGivesThePattern) {
  for (const LosslessCase &c : kLossless) {
    SCOPED_TRACE(c.file);
    std::vector<unsigned char> bytes = readFile(c.file);
    ASSERT_FALSE(bytes.empty());
    kengine::imagekit::Image image(bytes.data(), bytes.size(), formatOf(c.file));
    ASSERT_EQ(image.getWidth(), W);
    ASSERT_EQ(image.getHeight(), H);
    EXPECT_EQ(image.hasAlpha(), c.alpha);
    EXPECT_FALSE(image.isOversized());
    int mismatches = 0;
    for (int y = 0; y < H; y++) {
      for (int x = 0; x < W; x++) {
        int r, g, b;
        expectedColor(x, y, r, g, b);
        // The kit counts y from the bottom row.
        kengine::imagekit::Pixel p = image.getPixel(x, H - 1 - y, true);
        bool keyed = r == 255 && g == 0 && b == 255;
        int a = c.patternAlpha ? expectedAlpha(x, y) : (c.keyTransparent && keyed ? 0 : 255);
        if (!(c.keyTransparent && keyed) &&
            (std::abs(p.r - r) > c.tolerance || std::abs(p.g - g) > c.tolerance || std::abs(p.b - b) > c.tolerance))
          mismatches++;
        if (c.alpha && p.a != a) mismatches++;
        if (image.getPixel(x, H - 1 - y, false).a != 255) mismatches++;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(ImageKitDecode, GreyAndLossyFilesDecodeCloseToTheirSource) {
  std::vector<unsigned char> greyPng = readFile("pic_grey.png");
  kengine::imagekit::Image reference(greyPng.data(), greyPng.size(), kengine::imagekit::FORMAT_PNG);
  ASSERT_EQ(reference.getWidth(), W);
  struct Case {
    const char *file;
    bool grey;
    double meanError;
  } cases[] = {{"pic_grey.tga", true, 0.0},
               {"pic_grey_rle.tga", true, 0.0},
               {"pic_grey.jpg", true, 6.0},
               {"pic.jpg", false, 12.0},
               {"pic_cmyk.jpg", false, 16.0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<unsigned char> bytes = readFile(c.file);
    kengine::imagekit::Image image(bytes.data(), bytes.size(), formatOf(c.file));
    ASSERT_EQ(image.getWidth(), W);
    ASSERT_EQ(image.getHeight(), H);
    EXPECT_FALSE(image.hasAlpha());
    double error = 0;
    for (int y = 0; y < H; y++) {
      for (int x = 0; x < W; x++) {
        kengine::imagekit::Pixel p = image.getPixel(x, H - 1 - y, true);
        int r, g, b;
        if (c.grey) {
          kengine::imagekit::Pixel q = reference.getPixel(x, H - 1 - y, false);
          r = q.r, g = q.g, b = q.b;
        } else {
          expectedColor(x, y, r, g, b);
        }
        error += std::abs(p.r - r) + std::abs(p.g - g) + std::abs(p.b - b);
        EXPECT_EQ(p.a, 255);
      }
    }
    EXPECT_LE(error / (W * H * 3), c.meanError);
  }
}

TEST(ImageKitDecode, LowColourBitmapsMatchTheirReference) {
  struct Case {
    const char *file, *reference;
    int bits;
  } cases[] = {
      {"pic_4.bmp", "pic_4_ref.png", 4}, {"pic_1.bmp", "pic_1_ref.png", 1}, {"pic_rle4.bmp", "pic_4_ref.png", 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<unsigned char> bytes = readFile(c.file), ref = readFile(c.reference);
    kengine::imagekit::Image image(bytes.data(), bytes.size(), kengine::imagekit::FORMAT_BMP);
    kengine::imagekit::Image reference(ref.data(), ref.size(), kengine::imagekit::FORMAT_PNG);
    ASSERT_EQ(image.getWidth(), W);
    ASSERT_EQ(image.getHeight(), H);
    EXPECT_EQ(image.getBitsPerPixel(), c.bits);
    int misses = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        kengine::imagekit::Pixel p = image.getPixel(x, y, false), q = reference.getPixel(x, y, false);
        if (p.r != q.r || p.g != q.g || p.b != q.b) misses++;
      }
    EXPECT_EQ(misses, 0);
  }
}

TEST(ImageKitDecode, PixelsOutsideTheImageReadAsZero) {
  std::vector<unsigned char> bytes = readFile("pic.png");
  kengine::imagekit::Image image(bytes.data(), bytes.size(), kengine::imagekit::FORMAT_PNG);
  for (auto xy : {std::make_pair(-1, 0), std::make_pair(0, -1), std::make_pair(W, 0), std::make_pair(0, H)}) {
    kengine::imagekit::Pixel p = image.getPixel(xy.first, xy.second, true);
    EXPECT_EQ(p.r | p.g | p.b | p.a, 0);
  }
}

// Every prefix of every fixture, random garbage, garbage behind a valid
// signature and random byte flips: each gives an empty image or one of the
// fixture's size, never a crash or a read outside the buffer (ASan run).
TEST(ImageKitDecode, BrokenFilesNeverCrash) {
  const char *files[] = {
      "pic.png",      "pic_rgba.png", "pic_pal_trns.png", "pic_16.png",         "pic_interlaced.png", "pic.bmp",
      "pic_8.bmp",    "pic_v5a.bmp",  "pic_rle8.bmp",     "pic_565.bmp",        "pic_1.bmp",          "pic_rle4.bmp",
      "pic.tga",      "pic_rle.tga",  "pic_8.tga",        "pic_8_rle.tga",      "pic_grey_rle.tga",   "pic.jpg",
      "pic_grey.jpg", "pic_cmyk.jpg", "pic.gif",          "pic_interlaced.gif", "pic_trans.gif"};
  std::mt19937 random(1234);
  for (const char *file : files) {
    SCOPED_TRACE(file);
    std::vector<unsigned char> good = readFile(file);
    int format = formatOf(file);
    auto check = [&](const std::vector<unsigned char> &bytes) {
      // A copy of exactly the size, so that ASan sees any read beyond it.
      unsigned char *copy = (unsigned char *)std::malloc(bytes.size() ? bytes.size() : 1);
      if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
      kengine::imagekit::Image image(copy, bytes.size(), format);
      bool empty = image.getWidth() == 0 && image.getHeight() == 0;
      bool whole = image.getWidth() > 0 && image.getHeight() > 0;
      EXPECT_TRUE(empty || whole);
      if (whole) image.getPixel(image.getWidth() - 1, image.getHeight() - 1, true);
      std::free(copy);
    };
    for (size_t n = 0; n < good.size(); n++) check(std::vector<unsigned char>(good.begin(), good.begin() + n));
    for (int i = 0; i < 50; i++) {
      std::vector<unsigned char> garbage(1 + random() % 2000);
      for (unsigned char &c : garbage) c = (unsigned char)random();
      check(garbage);
      // The format's own signature in front of the garbage.
      std::copy(good.begin(), good.begin() + std::min<size_t>({good.size(), garbage.size(), 18}), garbage.begin());
      check(garbage);
    }
    for (int i = 0; i < 300; i++) {
      std::vector<unsigned char> flipped = good;
      for (int k = 0; k < 4; k++) flipped[random() % flipped.size()] ^= (unsigned char)(1u << (random() % 8));
      check(flipped);
    }
  }
}

// Big-endian 32-bit CRC of PNG chunks.
uint32_t crc32(const unsigned char *p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) {
    c ^= p[i];
    for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return c ^ 0xFFFFFFFFu;
}

void put16le(std::vector<unsigned char> &v, size_t at, unsigned x) {
  v[at] = (unsigned char)x;
  v[at + 1] = (unsigned char)(x >> 8);
}
void put32le(std::vector<unsigned char> &v, size_t at, uint32_t x) {
  put16le(v, at, x & 0xFFFF);
  put16le(v, at + 2, x >> 16);
}
void put32be(std::vector<unsigned char> &v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; i++) v[at + i] = (unsigned char)(x >> (24 - 8 * i));
}

// Files whose header declares a size beyond the kit's limit, or one whose
// width x height overflows: empty and marked oversized, nothing allocated.
TEST(ImageKitDecode, HugeDimensionsAreRefused) {
  struct Case {
    const char *file;
    uint32_t width, height;
  } cases[] = {{"pic.png", 20000, 12},    {"pic.png", 0x7FFFFFFF, 0x7FFFFFFF},
               {"pic.bmp", 100000, 12},   {"pic.bmp", 0x7FFFFFFF, 0x7FFFFFFF},
               {"pic.tga", 65535, 65535}, {"pic.tga", 16385, 1},
               {"pic.jpg", 65000, 65000}, {"pic.jpg", 16385, 12},
               {"pic.gif", 65535, 65535}, {"pic.gif", 20000, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    std::vector<unsigned char> bytes = readFile(c.file);
    int format = formatOf(c.file);
    if (format == kengine::imagekit::FORMAT_PNG) {
      put32be(bytes, 16, c.width);
      put32be(bytes, 20, c.height);
      put32be(bytes, 29, crc32(&bytes[12], 17));
    } else if (format == kengine::imagekit::FORMAT_BMP) {
      put32le(bytes, 18, c.width);
      put32le(bytes, 22, c.height);
    } else if (format == kengine::imagekit::FORMAT_TGA) {
      put16le(bytes, 12, c.width);
      put16le(bytes, 14, c.height);
    } else if (format == kengine::imagekit::FORMAT_JPG) {
      size_t sof = 2;
      while (sof + 4 < bytes.size() && !(bytes[sof] == 0xFF && bytes[sof + 1] == 0xC0))
        sof += 2 + ((bytes[sof + 2] << 8) | bytes[sof + 3]);
      ASSERT_LT(sof + 9, bytes.size());
      bytes[sof + 5] = (unsigned char)(c.height >> 8), bytes[sof + 6] = (unsigned char)c.height;
      bytes[sof + 7] = (unsigned char)(c.width >> 8), bytes[sof + 8] = (unsigned char)c.width;
    } else {
      // The logical screen and the first image descriptor.
      put16le(bytes, 6, c.width);
      put16le(bytes, 8, c.height);
      size_t p = 13 + ((bytes[10] & 0x80) ? 3u * (2u << (bytes[10] & 7)) : 0u);
      while (bytes[p] == 0x21) {
        p += 2;
        while (bytes[p]) p += bytes[p] + 1u;
        p++;
      }
      ASSERT_EQ(bytes[p], 0x2C);
      put16le(bytes, p + 5, c.width);
      put16le(bytes, p + 7, c.height);
    }
    kengine::imagekit::Image image(bytes.data(), bytes.size(), format);
    EXPECT_EQ(image.getWidth(), 0);
    EXPECT_EQ(image.getHeight(), 0);
    EXPECT_TRUE(image.isOversized());
  }
}

TEST(ImageKitDecode, LargeSizeWithoutTheDataFailsQuietly) {
  // 16000 x 16000 declared, a few bytes present: refused before allocating.
  std::vector<unsigned char> bmp = readFile("pic.bmp");
  put32le(bmp, 18, 16000);
  put32le(bmp, 22, 16000);
  kengine::imagekit::Image a(bmp.data(), bmp.size(), kengine::imagekit::FORMAT_BMP);
  EXPECT_EQ(a.getWidth(), 0);
  EXPECT_FALSE(a.isOversized());
  std::vector<unsigned char> tga = readFile("pic_rle.tga");
  put16le(tga, 12, 16000);
  put16le(tga, 14, 16000);
  kengine::imagekit::Image b(tga.data(), tga.size(), kengine::imagekit::FORMAT_TGA);
  EXPECT_EQ(b.getWidth(), 0);
}

TEST(ImageKitDecode, NullEmptyAndUnknownFormat) {
  std::vector<unsigned char> bytes = readFile("pic.png");
  EXPECT_EQ(kengine::imagekit::Image(nullptr, 100, kengine::imagekit::FORMAT_PNG).getWidth(), 0);
  EXPECT_EQ(kengine::imagekit::Image(bytes.data(), 0, kengine::imagekit::FORMAT_PNG).getWidth(), 0);
  EXPECT_EQ(kengine::imagekit::Image(bytes.data(), bytes.size(), 5).getWidth(), 0);
  // A PNG handed to the BMP reader is simply unreadable.
  EXPECT_EQ(kengine::imagekit::Image(bytes.data(), bytes.size(), kengine::imagekit::FORMAT_BMP).getWidth(), 0);
}

// ---------------------------------------------------------------------------
// Writers
// ---------------------------------------------------------------------------

class ImageKitWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kengine_kit_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    m_dir = dir;
    // The pattern as the screenshot array: BGRA, bottom row first, alpha 255.
    m_pixels.resize((size_t)W * H * 4);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        int r, g, b;
        expectedColor(x, y, r, g, b);
        unsigned char *p = &m_pixels[((size_t)(H - 1 - y) * W + x) * 4];
        p[0] = (unsigned char)b, p[1] = (unsigned char)g, p[2] = (unsigned char)r, p[3] = 255;
      }
  }
  void TearDown() override {
    std::string command = "rm -rf '" + m_dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::vector<unsigned char> slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string m_dir;
  std::vector<unsigned char> m_pixels;
};

TEST_F(ImageKitWrite, TgaLayoutIsExact) {
  std::string path = m_dir + "/shot.tga";
  m_pixels[3] = 0;  // the alpha byte is written as given
  ASSERT_TRUE(kengine::imagekit::saveImage(path.c_str(), kengine::imagekit::FORMAT_TGA, m_pixels.data(), W, H));
  std::vector<unsigned char> file = slurp(path);
  ASSERT_EQ(file.size(), 18u + W * H * 4);
  const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, W, 0, H, 0, 32, 0};
  EXPECT_EQ(std::vector<unsigned char>(file.begin(), file.begin() + 18),
            std::vector<unsigned char>(header, header + 18));
  EXPECT_EQ(std::vector<unsigned char>(file.begin() + 18, file.end()), m_pixels);
}

TEST_F(ImageKitWrite, EveryFormatReadsBack) {
  struct Case {
    int format;
    const char *name;
    double meanError;
  } cases[] = {{kengine::imagekit::FORMAT_BMP, "a.bmp", 0},
               {kengine::imagekit::FORMAT_TGA, "a.tga", 0},
               {kengine::imagekit::FORMAT_PNG, "a.png", 0},
               {kengine::imagekit::FORMAT_JPG, "a.jpg", 12}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = m_dir + "/" + c.name;
    ASSERT_TRUE(kengine::imagekit::saveImage(path.c_str(), c.format, m_pixels.data(), W, H));
    std::vector<unsigned char> bytes = slurp(path);
    kengine::imagekit::Image image(bytes.data(), bytes.size(), c.format);
    ASSERT_EQ(image.getWidth(), W);
    ASSERT_EQ(image.getHeight(), H);
    double error = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const unsigned char *s = &m_pixels[((size_t)y * W + x) * 4];
        kengine::imagekit::Pixel p = image.getPixel(x, y, false);
        error += std::abs(p.b - s[0]) + std::abs(p.g - s[1]) + std::abs(p.r - s[2]);
      }
    EXPECT_LE(error / (W * H * 3), c.meanError);
  }
}

TEST_F(ImageKitWrite, FailuresAreReported) {
  std::string missing = m_dir + "/no/such/folder/a.tga";
  EXPECT_FALSE(kengine::imagekit::saveImage(missing.c_str(), kengine::imagekit::FORMAT_TGA, m_pixels.data(), W, H));
  std::string path = m_dir + "/a.xyz";
  EXPECT_FALSE(kengine::imagekit::saveImage(path.c_str(), 42, m_pixels.data(), W, H));
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  EXPECT_FALSE(kengine::imagekit::saveImage(path.c_str(), kengine::imagekit::FORMAT_PNG, nullptr, W, H));
  EXPECT_FALSE(kengine::imagekit::saveImage(path.c_str(), kengine::imagekit::FORMAT_PNG, m_pixels.data(), 0, H));
  // A device that is full: the file is not complete, the writer says so.
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_FALSE(kengine::imagekit::saveImage("/dev/full", kengine::imagekit::FORMAT_TGA, m_pixels.data(), W, H));
  }
}

}  // namespace
