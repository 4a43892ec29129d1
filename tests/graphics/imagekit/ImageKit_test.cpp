// The image kit on real files made by real encoders (see data/make_fixtures.py),
// on broken copies of them, and its writers.
#include "graphics/imagekit/ImageKit.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "KPictureBudget.h"
#include "support/Deadline.h"
#include "support/SmallFileSystem.h"

namespace {

// At this size no formula in expectedColor wraps: x * 13 ends at 247, y * 21 at 231 and x * 7 + y
// * 11 at 254. A larger fixture would start to repeat values and hide shifted pixels.
const int W = 20, H = 12;

// The pattern every fixture holds (top-left origin), as make_fixtures.py draws it.
void expectedColor(int x, int y, int &r, int &g, int &b) {
  // The 2 x 2 block is the only pure magenta in the picture, because red outside it stops at 247.
  // The tests can therefore recognise a keyed pixel by its colour alone.
  if (x >= 2 && x < 4 && y >= 2 && y < 4) {
    r = 255, g = 0, b = 255;
    return;
  }
  r = (x * 13) % 256, g = (y * 21) % 256, b = (x * 7 + y * 11) % 256;
}
// Alpha depends on the row only, from 255 at the top down to 35 at y = 11. It never reaches 0, so
// it can't be confused with a keyed pixel, and a picture decoded upside down shows up in it.
int expectedAlpha(int, int y) { return 255 - y * 20; }

// A file that can't be opened gives an empty vector and no error. Callers notice it through an
// assertion on the bytes or on the decoded size.
std::vector<unsigned char> readFile(const std::string &name) {
  std::ifstream in(std::string(KENGINE_TEST_DATA) + "/" + name, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The name decides, not the content, and a name without one of the four endings counts as GIF. A
// fixture of a new kind needs its own line here.
int formatOf(const std::string &name) {
  if (name.find(".png") != std::string::npos) return kengine::imagekit::FORMAT_PNG;
  if (name.find(".bmp") != std::string::npos) return kengine::imagekit::FORMAT_BMP;
  if (name.find(".tga") != std::string::npos) return kengine::imagekit::FORMAT_TGA;
  if (name.find(".jpg") != std::string::npos) return kengine::imagekit::FORMAT_JPG;
  return kengine::imagekit::FORMAT_GIF;
}

// One fixture and what its format can keep of the pattern. patternAlpha and keyTransparent both
// need alpha to be true, since the decode test compares alpha only for images that report it.
struct LosslessCase {
  const char *file;
  bool alpha;           // the image reports an alpha channel
  bool patternAlpha;    // its alpha is the pattern's (255 - 20 y)
  bool keyTransparent;  // the magenta block has alpha 0
  // The value is 0 except for the 5-6-5 bitmap: five bits per channel step by 8, so a decoded
  // value may lie a few units away from the source.
  int tolerance;        // per channel
};

// The palette, 16-bit, run-length, interlaced and top-left variants all describe the same picture,
// so one loop can check them against the same formula.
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

// The decoded pixels are compared with the formula and not with a second decoder, so an error
// shared by two decoders can't hide. Mismatches are counted and reported once per file instead of
// once per pixel.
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
        // This must be the same colour expectedColor gives the block, or the transparent pixels
        // would be compared as opaque ones.
        bool keyed = r == 255 && g == 0 && b == 255;
        // Three cases: the row's alpha, 0 for a keyed pixel, otherwise opaque. In pic_trans.gif
        // the pixel (2, 2) must have alpha 0 and (5, 2) alpha 255.
        int a = c.patternAlpha ? expectedAlpha(x, y) : (c.keyTransparent && keyed ? 0 : 255);
        // The colour of a fully transparent pixel is not compared, only its alpha below.
        if (!(c.keyTransparent && keyed) &&
            (std::abs(p.r - r) > c.tolerance || std::abs(p.g - g) > c.tolerance || std::abs(p.b - b) > c.tolerance))
          mismatches++;
        if (c.alpha && p.a != a) mismatches++;
        // With false as the last argument getPixel must report 255 whatever the file's alpha is,
        // even for the keyed pixels.
        if (image.getPixel(x, H - 1 - y, false).a != 255) mismatches++;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

// Grey files are measured against the decoded grey PNG and colour files against the formula. The
// lossy ones are judged by their mean error, because single pixels may be far off near sharp edges
// such as the magenta block.
TEST(ImageKitDecode, GreyAndLossyFilesDecodeCloseToTheirSource) {
  std::vector<unsigned char> greyPng = readFile("pic_grey.png");
  kengine::imagekit::Image reference(greyPng.data(), greyPng.size(), kengine::imagekit::FORMAT_PNG);
  ASSERT_EQ(reference.getWidth(), W);
  struct Case {
    const char *file;
    bool grey;
    // The largest mean difference per channel value. The grey TGA files have 0.0, which demands
    // equality with the reference.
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
          // The reference is read with the same flipped row as the image, so both sides name the
          // same pixel.
          kengine::imagekit::Pixel q = reference.getPixel(x, H - 1 - y, false);
          r = q.r, g = q.g, b = q.b;
        } else {
          expectedColor(x, y, r, g, b);
        }
        error += std::abs(p.r - r) + std::abs(p.g - g) + std::abs(p.b - b);
        EXPECT_EQ(p.a, 255);
      }
    }
    // The sum covers 20 * 12 * 3 = 720 channel values, so a limit of 12.0 allows a total
    // difference of 8640.
    EXPECT_LE(error / (W * H * 3), c.meanError);
  }
}

// Four bits or one bit per pixel can't hold the pattern, so each bitmap is compared with a PNG of
// the reduced picture. The run-length file shares its reference with the plain 4-bit one.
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
    // The depth is the one stored in the file, not that of the decoded pixels; the run-length
    // bitmap reports 4 as well.
    EXPECT_EQ(image.getBitsPerPixel(), c.bits);
    int misses = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        // Both images count rows from the bottom, so the same x and y can be used without a flip.
        // Alpha is left out of the comparison.
        kengine::imagekit::Pixel p = image.getPixel(x, y, false), q = reference.getPixel(x, y, false);
        if (p.r != q.r || p.g != q.g || p.b != q.b) misses++;
      }
    EXPECT_EQ(misses, 0);
  }
}

TEST(ImageKitDecode, PixelsOutsideTheImageReadAsZero) {
  std::vector<unsigned char> bytes = readFile("pic.png");
  kengine::imagekit::Image image(bytes.data(), bytes.size(), kengine::imagekit::FORMAT_PNG);
  // The four positions lie one step outside each edge, where a comparison with <= in place of <
  // would first go wrong.
  for (auto xy : {std::make_pair(-1, 0), std::make_pair(0, -1), std::make_pair(W, 0), std::make_pair(0, H)}) {
    kengine::imagekit::Pixel p = image.getPixel(xy.first, xy.second, true);
    // The OR of the four values is 0 only if each of them is 0. Alpha counts too, although pixels
    // inside this opaque picture have alpha 255.
    EXPECT_EQ(p.r | p.g | p.b | p.a, 0);
  }
}

bool samePixels(const kengine::imagekit::Image &a, const kengine::imagekit::Image &b) {
  // The sizes are compared first because the loops below run over the size of a only. An image
  // that lost its alpha flag counts as different even where the pixel values agree.
  if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() || a.hasAlpha() != b.hasAlpha()) return false;
  for (int y = 0; y < a.getHeight(); y++)
    for (int x = 0; x < a.getWidth(); x++) {
      kengine::imagekit::Pixel p = a.getPixel(x, y, true), q = b.getPixel(x, y, true);
      if (p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a) return false;
    }
  return true;
}

// Every prefix of every fixture, random garbage, garbage behind a valid
// signature and random byte flips: each gives an empty image or one of the
// fixture's size, never a crash or a read outside the buffer (ASan run). A
// file cut short is never padded with filler: each prefix decodes to nothing
// or to exactly the whole file's picture.
TEST(ImageKitDecode, BrokenFilesNeverCrash) {
  const char *files[] = {
      "pic.png",      "pic_rgba.png", "pic_pal_trns.png", "pic_16.png",         "pic_interlaced.png", "pic.bmp",
      "pic_8.bmp",    "pic_v5a.bmp",  "pic_rle8.bmp",     "pic_565.bmp",        "pic_1.bmp",          "pic_rle4.bmp",
      "pic.tga",      "pic_rle.tga",  "pic_8.tga",        "pic_8_rle.tga",      "pic_grey_rle.tga",   "pic.jpg",
      "pic_grey.jpg", "pic_cmyk.jpg", "pic.gif",          "pic_interlaced.gif", "pic_trans.gif"};
  // The fixed seed makes the garbage and the flips the same on each run, so a failure can be
  // repeated.
  std::mt19937 random(1234);
  for (const char *file : files) {
    SCOPED_TRACE(file);
    std::vector<unsigned char> good = readFile(file);
    int format = formatOf(file);
    // The whole file's picture is what the prefixes are compared with. Without the size check on
    // the next line, an unreadable fixture would make the test meaningless.
    kengine::imagekit::Image full(good.data(), good.size(), format);
    ASSERT_GT(full.getWidth(), 0);
    auto check = [&](const std::vector<unsigned char> &bytes, bool prefix) {
      // A copy of exactly the size, so that ASan sees any read beyond it.
      unsigned char *copy = static_cast<unsigned char *>(std::malloc(bytes.size() ? bytes.size() : 1));
      if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
      kengine::imagekit::Image image(copy, bytes.size(), format);
      // Width and height must be zero together or positive together; an image with only one of
      // them set satisfies neither condition and fails.
      bool empty = image.getWidth() == 0 && image.getHeight() == 0;
      bool whole = image.getWidth() > 0 && image.getHeight() > 0;
      EXPECT_TRUE(empty || whole);
      // Reading the last pixel touches the far end of the decoded data, so a buffer smaller than
      // the declared size is seen by ASan.
      if (whole) image.getPixel(image.getWidth() - 1, image.getHeight() - 1, true);
      // Only a cut file has a known right answer. Garbage and flipped bits may decode to some
      // other picture, so only their size is checked.
      if (prefix && whole) {
        EXPECT_TRUE(samePixels(image, full)) << "cut to " << bytes.size() << " bytes";
      }
      std::free(copy);
    };
    // The lengths run from 0 to one byte less than the file. A prefix that lacks only bytes after
    // the picture data may still decode, and then it must match the whole picture.
    for (size_t n = 0; n < good.size(); n++) check(std::vector<unsigned char>(good.begin(), good.begin() + n), true);
    for (int i = 0; i < 50; i++) {
      // Between 1 and 2000 bytes, so that some inputs are shorter than a header and others reach
      // well into the data.
      std::vector<unsigned char> garbage(1 + random() % 2000);
      for (unsigned char &c : garbage) c = static_cast<unsigned char>(random());
      check(garbage, false);
      // The format's own signature in front of the garbage.
      std::copy(good.begin(), good.begin() + std::min<size_t>({good.size(), garbage.size(), 18}), garbage.begin());
      check(garbage, false);
    }
    for (int i = 0; i < 300; i++) {
      // Up to four bits are flipped in a fresh copy for each round, so damage does not add up. The
      // file stays mostly valid and gets past the first header checks more often than garbage
      // does.
      std::vector<unsigned char> flipped = good;
      for (int k = 0; k < 4; k++)
        flipped[random() % flipped.size()] ^= static_cast<unsigned char>(1u << (random() % 8));
      check(flipped, false);
    }
  }
}

// Big-endian 32-bit CRC of PNG chunks.
uint32_t crc32(const unsigned char *p, size_t n) {
  // The register starts with all bits set and is inverted at the end, as the PNG standard asks; a
  // different start or end would give a checksum that decoders reject.
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) {
    c ^= p[i];
    // The term 0u - (c & 1) is all ones when the lowest bit is set and 0 otherwise, so the
    // polynomial is applied without a branch. The bits are taken lowest first.
    for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return c ^ 0xFFFFFFFFu;
}

// The low byte comes first and bits above 16 are dropped: 8000 is 0x1F40 and is stored as 0x40,
// 0x1F. The two bytes must already exist in the vector.
void put16le(std::vector<unsigned char> &v, size_t at, unsigned x) {
  v[at] = static_cast<unsigned char>(x);
  v[at + 1] = static_cast<unsigned char>(x >> 8);
}
// The low half goes first, so the four bytes end up in little-endian order as BMP stores its
// sizes.
void put32le(std::vector<unsigned char> &v, size_t at, uint32_t x) {
  put16le(v, at, x & 0xFFFF);
  put16le(v, at + 2, x >> 16);
}
void put32be(std::vector<unsigned char> &v, size_t at, uint32_t x) {
  // The shifts are 24, 16, 8 and 0, which puts the highest byte first, as PNG needs.
  for (int i = 0; i < 4; i++) v[at + i] = static_cast<unsigned char>(x >> (24 - 8 * i));
}

// A fixture whose header (and, for GIF, first image) declares another size.
std::vector<unsigned char> withDeclaredSize(const char *file, uint32_t width, uint32_t height) {
  // Only the size fields change and the picture data stays as it was, so the result declares more
  // pixels than it holds. An empty vector is returned when the place to patch isn't found, which
  // callers must check.
  std::vector<unsigned char> bytes = readFile(file);
  int format = formatOf(file);
  if (format == kengine::imagekit::FORMAT_PNG) {
    put32be(bytes, 16, width);
    put32be(bytes, 20, height);
    // The checksum covers 17 bytes from offset 12, the chunk type and its 13 data bytes, and is
    // stored right behind them at 29. Left stale, it would let the decoder reject the file for its
    // checksum before it judged the size.
    put32be(bytes, 29, crc32(&bytes[12], 17));
  } else if (format == kengine::imagekit::FORMAT_BMP) {
    put32le(bytes, 18, width);
    put32le(bytes, 22, height);
  } else if (format == kengine::imagekit::FORMAT_TGA) {
    // TGA sizes are 16 bits wide, so the cases for this format must not go beyond 65535.
    put16le(bytes, 12, width);
    put16le(bytes, 14, height);
  } else if (format == kengine::imagekit::FORMAT_JPG) {
    // The walk starts behind the two-byte start marker and goes from segment to segment until it
    // meets a baseline (0xC0) or progressive (0xC2) frame header. A segment's length includes its
    // own two bytes but not the marker, hence the 2 added in each step.
    size_t sof = 2;
    while (sof + 9 < bytes.size() && !(bytes[sof] == 0xFF && (bytes[sof + 1] == 0xC0 || bytes[sof + 1] == 0xC2)))
      sof += 2 + ((bytes[sof + 2] << 8) | bytes[sof + 3]);
    if (sof + 9 >= bytes.size()) return {};
    // A JPEG frame header stores the height before the width, both with the high byte first.
    bytes[sof + 5] = static_cast<unsigned char>(height >> 8), bytes[sof + 6] = static_cast<unsigned char>(height);
    bytes[sof + 7] = static_cast<unsigned char>(width >> 8), bytes[sof + 8] = static_cast<unsigned char>(width);
  } else {
    // The logical screen and the first image descriptor.
    put16le(bytes, 6, width);
    put16le(bytes, 8, height);
    // The first block follows 13 header bytes and the global colour table, if bit 7 announces one.
    // The table has 3 * 2^(n + 1) bytes, so n = 7 gives 3 * 256 = 768.
    size_t p = 13 + ((bytes[10] & 0x80) ? 3u * (2u << (bytes[10] & 7)) : 0u);
    // Extensions may stand before the first image. Each has two lead bytes, then sub-blocks that
    // begin with their length, then a zero byte, which the last step passes.
    while (bytes[p] == 0x21) {
      p += 2;
      while (bytes[p]) p += bytes[p] + 1u;
      p++;
    }
    // 0x2C starts an image descriptor. Its left and top positions take four bytes, so the width is
    // at offset 5 and the height at 7.
    if (bytes[p] != 0x2C) return {};
    put16le(bytes, p + 5, width);
    put16le(bytes, p + 7, height);
  }
  return bytes;
}

// Files whose header declares a size beyond the kit's limit, or one whose
// width x height overflows: empty and marked oversized, nothing allocated.
TEST(ImageKitDecode, HugeDimensionsAreRefused) {
  // Cases such as 16385 x 1 need only about 64 KiB as a picture, so the limit on a side has to
  // refuse them and not the memory budget. The 0x7FFFFFFF cases overflow a 32-bit product.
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
    std::vector<unsigned char> bytes = withDeclaredSize(c.file, c.width, c.height);
    ASSERT_FALSE(bytes.empty());
    kengine::imagekit::Image image(bytes.data(), bytes.size(), formatOf(c.file));
    EXPECT_EQ(image.getWidth(), 0);
    EXPECT_EQ(image.getHeight(), 0);
    // The flag tells a picture that is too large from a file that is merely broken; both have a
    // width of 0.
    EXPECT_TRUE(image.isOversized());
  }
}

// How much the peak memory of a child process grows while it decodes, in MiB
// (at most 255); -1 when the child did not end in time.
int decodingPeakGrowthMiB(const std::vector<unsigned char> &bytes, int format) {
  // The peak is a high-water mark that does not fall again, so it is measured in a child process.
  // In the test's own process an earlier, larger decode would hide the growth.
  return testsupport::runWithDeadline(
      [&] {
        struct rusage before, after;
        getrusage(RUSAGE_SELF, &before);
        { kengine::imagekit::Image image(bytes.data(), bytes.size(), format); }
        getrusage(RUSAGE_SELF, &after);
        // Linux reports the peak in KiB, so dividing by 1024 gives MiB. Growth below 1 MiB becomes
        // 0.
        long grown = (after.ru_maxrss - before.ru_maxrss) / 1024;
        return static_cast<int>(std::min(grown, 255L));
      },
      60);
}

// A few hundred bytes declaring a large picture: the decoders find the data
// missing before they make the picture (raw formats: before anything is
// allocated), and never hand out a picture of filler. Sizes beyond the
// decoded-picture budget are refused as oversized.
TEST(ImageKitDecode, AFewBytesNeverCostAPictureOfTheirDeclaredSize) {
  const char *files[] = {"pic.png",      "pic_interlaced.png", "pic_16.png",   "pic.jpg",
                         "pic_grey.jpg", "pic_cmyk.jpg",       "pic.gif",      "pic_interlaced.gif",
                         "pic.bmp",      "pic_rle8.bmp",       "pic_rle4.bmp", "pic.tga",
                         "pic_rle.tga"};
  // At four bytes a pixel, 8000 x 8000 takes 256,000,000 bytes and stays just below the budget of
  // 268,435,456. The other two sizes exceed it although neither side is above 16384, so there the
  // budget alone must refuse.
  const struct {
    uint32_t width, height;
    bool oversized;
  } sizes[] = {{8000, 8000, false}, {16384, 16384, true}, {15420, 8193, true}};
  for (const char *file : files) {
    for (const auto &size : sizes) {
      SCOPED_TRACE(std::string(file) + " " + std::to_string(size.width) + "x" + std::to_string(size.height));
      std::vector<unsigned char> bytes = withDeclaredSize(file, size.width, size.height);
      ASSERT_FALSE(bytes.empty());
      kengine::imagekit::Image image(bytes.data(), bytes.size(), formatOf(file));
      EXPECT_EQ(image.getWidth(), 0);
      EXPECT_EQ(image.isOversized(), size.oversized);
      // The file is decoded a second time in the child, only for its memory use; the results above
      // come from this process.
      int growth = decodingPeakGrowthMiB(bytes, formatOf(file));
      // Without this check a child that ran out of time would pass, because -1 is also below 32.
      EXPECT_GE(growth, 0);
      // A full 8000 x 8000 picture would take about 244 MiB, so a decoder that allocates and fills
      // it first can't stay below this limit.
      EXPECT_LT(growth, 32);
    }
  }
}

// Every input the fuzzers or reviews found for the kit costs little memory.
TEST(ImageKitDecode, RegressionInputsOfTheFuzzersCostLittleMemory) {
  const struct {
    const char *folder;
    int format;
  } formats[] = {{"png", kengine::imagekit::FORMAT_PNG},
                 {"jpeg", kengine::imagekit::FORMAT_JPG},
                 {"gif", kengine::imagekit::FORMAT_GIF},
                 {"bmp", kengine::imagekit::FORMAT_BMP},
                 {"tga", kengine::imagekit::FORMAT_TGA}};
  int files = 0;
  for (const auto &f : formats) {
    // The folder names in the table above must match those of the corpus. A missing folder fails
    // the test instead of being skipped.
    std::string folder = std::string(KENGINE_SOURCE_DIR) + "/fuzz/corpus/" + f.folder + "/regressions";
    DIR *dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr) << folder;
    while (dirent *entry = readdir(dir)) {
      // This leaves out the entries for the folder itself and its parent, which can't be read as
      // files, along with hidden files.
      if (entry->d_name[0] == '.') continue;
      SCOPED_TRACE(entry->d_name);
      std::ifstream in(folder + "/" + entry->d_name, std::ios::binary);
      std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      int growth = decodingPeakGrowthMiB(bytes, f.format);
      EXPECT_GE(growth, 0);
      EXPECT_LT(growth, 32);
      files++;
    }
    closedir(dir);
  }
  // Five empty folders would otherwise pass without a single file being decoded.
  EXPECT_GT(files, 0);
}

TEST(ImageKitDecode, CorruptJpegDataFailsInsteadOfDecodingToGrey) {
  std::vector<unsigned char> bytes = readFile("pic.jpg");
  // A marker in the middle of the entropy-coded data of the scan.
  size_t sos = 2;
  // The loop steps over whole segments, so a pair 0xFF 0xDA inside a segment's contents is not
  // taken for the start of the scan.
  while (sos + 4 < bytes.size() && !(bytes[sos] == 0xFF && bytes[sos + 1] == 0xDA))
    sos += 2 + ((bytes[sos + 2] << 8) | bytes[sos + 3]);
  ASSERT_LT(sos + 4, bytes.size());
  // The compressed data begins behind the scan header: two marker bytes plus the stored length.
  size_t data = sos + 2 + ((bytes[sos + 2] << 8) | bytes[sos + 3]);
  // This makes sure that the two bytes overwritten below lie inside the scan data, with some of it
  // left behind them.
  ASSERT_LT(data + 40, bytes.size());
  // An 0xFF in scan data is followed by 0x00 when it is part of the picture; with another value
  // behind it, it is read as a marker.
  bytes[data + 20] = 0xFF;
  bytes[data + 21] = 0xD9;  // end of image, far too early
  kengine::imagekit::Image image(bytes.data(), bytes.size(), kengine::imagekit::FORMAT_JPG);
  // The blocks before the early end could be decoded, yet the kit must give no picture rather than
  // a partly filled one.
  EXPECT_EQ(image.getWidth(), 0);
}

TEST(ImageKitDecode, TheDecodedPictureBudgetIsTheProgramsToSet) {
  // The default is 256 MiB. The test checks it before and after because the setting is shared by
  // the whole program.
  EXPECT_EQ(getDecodedPictureBudget(), static_cast<size_t>(256) << 20);
  const char *files[] = {"pic.png", "pic.jpg", "pic.gif", "pic.bmp", "pic_rle.tga"};
  for (const char *file : files) {
    SCOPED_TRACE(file);
    std::vector<unsigned char> bytes = readFile(file);
    // The limit is inclusive and counts four bytes a pixel even for files without alpha: 20 * 12 *
    // 4 = 960 bytes must pass and 959 must fail.
    setDecodedPictureBudget(static_cast<size_t>(W) * H * 4);
    EXPECT_EQ(kengine::imagekit::Image(bytes.data(), bytes.size(), formatOf(file)).getWidth(), W);
    setDecodedPictureBudget(static_cast<size_t>(W) * H * 4 - 1);
    kengine::imagekit::Image refused(bytes.data(), bytes.size(), formatOf(file));
    // These checks are EXPECT and not ASSERT, so the loop goes on to restore the default. Leaving
    // early would keep the tiny budget for the tests that follow.
    EXPECT_EQ(refused.getWidth(), 0);
    EXPECT_TRUE(refused.isOversized());
    setDecodedPictureBudget(0);  // back to the default
  }
  EXPECT_EQ(getDecodedPictureBudget(), static_cast<size_t>(256) << 20);
}

TEST(ImageKitDecode, LargeSizeWithoutTheDataFailsQuietly) {
  // 8000 x 8000 declared (within the budget), a few bytes present: refused before allocating.
  std::vector<unsigned char> bmp = withDeclaredSize("pic.bmp", 8000, 8000);
  kengine::imagekit::Image a(bmp.data(), bmp.size(), kengine::imagekit::FORMAT_BMP);
  EXPECT_EQ(a.getWidth(), 0);
  // Missing data is not the same as too large a size, so the oversized flag must stay off here.
  EXPECT_FALSE(a.isOversized());
  // Run-length data can't be judged by its exact size, but a packet covers at most 128 pixels, so
  // 64,000,000 pixels need at least 500,000 packets.
  std::vector<unsigned char> tga = withDeclaredSize("pic_rle.tga", 8000, 8000);
  kengine::imagekit::Image b(tga.data(), tga.size(), kengine::imagekit::FORMAT_TGA);
  EXPECT_EQ(b.getWidth(), 0);
}

TEST(ImageKitDecode, NullEmptyAndUnknownFormat) {
  std::vector<unsigned char> bytes = readFile("pic.png");
  // The null pointer comes with a length that isn't 0, so the length alone can't reveal that there
  // is no data.
  EXPECT_EQ(kengine::imagekit::Image(nullptr, 100, kengine::imagekit::FORMAT_PNG).getWidth(), 0);
  EXPECT_EQ(kengine::imagekit::Image(bytes.data(), 0, kengine::imagekit::FORMAT_PNG).getWidth(), 0);
  // The bytes are a good PNG, so this shows that the format argument chooses the decoder and the
  // content is not tried as a fallback.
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
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/kengine_kit_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    m_dir = dir;
    // The pattern as the screenshot array: BGRA, bottom row first, alpha 255.
    m_pixels.resize(static_cast<size_t>(W) * H * 4);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        int r, g, b;
        expectedColor(x, y, r, g, b);
        // The row is flipped here: the pattern's top row y = 0 goes to row 11, at byte 11 * 20 * 4
        // = 880. In the tests below, row y of this array is therefore row y of getPixel.
        unsigned char *p = &m_pixels[(static_cast<size_t>(H - 1 - y) * W + x) * 4];
        p[0] = static_cast<unsigned char>(b), p[1] = static_cast<unsigned char>(g),
        p[2] = static_cast<unsigned char>(r), p[3] = 255;
      }
  }
  void TearDown() override {
    // The removal is recursive because some tests make folders, links and a FIFO inside. rm
    // removes a link itself and not what it points to.
    std::string command = "rm -rf '" + m_dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  // Unlike readFile it takes a full path; a file that can't be opened also reads as empty.
  std::vector<unsigned char> slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The folder is new for each test, so tests can reuse file names and count what is left in it.
  std::string m_dir;
  // The 960 bytes are rebuilt before each test, so a test may change them.
  std::vector<unsigned char> m_pixels;
};

TEST_F(ImageKitWrite, TgaLayoutIsExact) {
  std::string path = m_dir + "/shot.tga";
  m_pixels[3] = 0;  // the alpha byte is written as given
  ASSERT_TRUE(kengine::imagekit::saveImage(path.c_str(), kengine::imagekit::FORMAT_TGA, m_pixels.data(), W, H));
  std::vector<unsigned char> file = slurp(path);
  ASSERT_EQ(file.size(), 18u + W * H * 4);
  // Type 2 is uncompressed true colour, followed by the 16-bit sizes and 32 bits a pixel. The
  // descriptor 0 places the first row at the bottom, which matches the order of m_pixels.
  const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, W, 0, H, 0, 32, 0};
  EXPECT_EQ(std::vector<unsigned char>(file.begin(), file.begin() + 18),
            std::vector<unsigned char>(header, header + 18));
  // TGA stores blue, green, red, alpha and the rows run in the same direction, so the pixels must
  // arrive unchanged, including the alpha byte set to 0 above.
  EXPECT_EQ(std::vector<unsigned char>(file.begin() + 18, file.end()), m_pixels);
}

// Each file is written and then decoded by the kit itself. A mean error of 0 demands equal
// colours; only JPEG gets some room.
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
        // Both sides count rows from the bottom, so y is used as it is. The array holds blue
        // first, hence s[0] is compared with p.b.
        const unsigned char *s = &m_pixels[(static_cast<size_t>(y) * W + x) * 4];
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
  // An unknown format must be refused without leaving an empty file under the name, which the
  // access call checks.
  EXPECT_FALSE(kengine::imagekit::saveImage(path.c_str(), 42, m_pixels.data(), W, H));
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  // Missing pixels and a zero width are refused through the return value, although path and format
  // are fine.
  EXPECT_FALSE(kengine::imagekit::saveImage(path.c_str(), kengine::imagekit::FORMAT_PNG, nullptr, W, H));
  EXPECT_FALSE(kengine::imagekit::saveImage(path.c_str(), kengine::imagekit::FORMAT_PNG, m_pixels.data(), 0, H));
}

TEST_F(ImageKitWrite, AFileIsReplacedOnlyWhenTheNewOneIsComplete) {
  std::string path = m_dir + "/shot.png";
  ASSERT_TRUE(kengine::imagekit::saveImage(path.c_str(), kengine::imagekit::FORMAT_PNG, m_pixels.data(), W, H));
  // These bytes are kept to recognise the PNG again after it has been overwritten twice.
  std::vector<unsigned char> first = slurp(path);
  // Written again in another format: the whole file is the new one.
  ASSERT_TRUE(kengine::imagekit::saveImage(path.c_str(), kengine::imagekit::FORMAT_TGA, m_pixels.data(), W, H));
  // The exact size of 18 + 960 = 978 bytes shows that nothing of the earlier file remains behind
  // the new one.
  EXPECT_EQ(slurp(path).size(), 18u + W * H * 4);
  // Through a symbolic link: the link stays, the file it names is replaced.
  std::string link = m_dir + "/link.tga";
  // The link's target is relative, so it is resolved from the folder of the link and not from the
  // working directory.
  ASSERT_EQ(symlink("shot.png", link.c_str()), 0);
  ASSERT_TRUE(kengine::imagekit::saveImage(link.c_str(), kengine::imagekit::FORMAT_PNG, m_pixels.data(), W, H));
  struct stat info;
  // lstat looks at the link itself; stat would follow it and describe the picture file.
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  // The same pixels in the same format give the same bytes, so equality shows that the write
  // through the link reached shot.png.
  EXPECT_EQ(slurp(path), first);
  // No temporary file is left beside them.
  EXPECT_EQ(std::system(("test $(ls -A '" + m_dir + "' | wc -l) -eq 2").c_str()), 0);
}

TEST_F(ImageKitWrite, FifosDevicesAndFoldersAreNeverWritten) {
  std::string fifo = m_dir + "/fifo.tga";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string folder = m_dir + "/folder.tga";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  std::string nullLink = m_dir + "/null.tga";
  ASSERT_EQ(symlink("/dev/null", nullLink.c_str()), 0);
  // /dev/null would accept all data and seem to succeed, while /dev/full fails on writing. The
  // writer has to refuse both, and also the link that leads to a device.
  for (const std::string &path : {fifo, folder, nullLink, std::string("/dev/null"), std::string("/dev/full")}) {
    SCOPED_TRACE(path);
    // Opened for writing, a FIFO without a reader would wait for one.
    int written = testsupport::runWithDeadline(
        [&] {
          return kengine::imagekit::saveImage(path.c_str(), kengine::imagekit::FORMAT_TGA, m_pixels.data(), W, H) ? 1
                                                                                                                  : 0;
        },
        10);
    // The child returns 1 if the save was reported as done. A child stuck on the FIFO doesn't give
    // 0 either, so one comparison covers both failures.
    EXPECT_EQ(written, 0);
  }
  struct stat info;
  // A writer that put a finished file in place by renaming would turn the FIFO or the link into a
  // regular file; these checks would show it.
  ASSERT_EQ(stat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(lstat(nullLink.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST_F(ImageKitWrite, AFullDiskLeavesNothingBehindAndTheOldFileAsItWas) {
  std::string folder = m_dir + "/small";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // 200 x 100 pixels: 80 KB as TGA, more than the file system holds.
  std::vector<unsigned char> big(static_cast<size_t>(200) * 100 * 4, 0x5A);
  // The work runs in a child process, where a failed EXPECT would not reach this test. Each step
  // that can fail therefore returns its own number.
  enum { kOk, kNoFileSystem, kWrittenAnyway, kOldFileChanged, kLeftovers, kSmallNotWritten };
  int result = testsupport::runWithDeadline(
      [&] {
        if (!testsupport::mountSmallFileSystem(folder)) return static_cast<int>(kNoFileSystem);
        std::string old = folder + "/shot.tga", fresh = folder + "/new.tga";
        std::string oldContent(10000, 'o');
        FILE *f = fopen(old.c_str(), "wb");
        // fclose is checked as well, because buffered data may reach the disk only then. If the
        // old file can't be prepared, the test is skipped and not failed.
        if (!f || fwrite(oldContent.data(), 1, oldContent.size(), f) != oldContent.size() || fclose(f) != 0)
          return static_cast<int>(kNoFileSystem);
        // The first attempt goes over an existing file and the second to a new name, so both the
        // old content and the absence of leftovers can be checked.
        if (kengine::imagekit::saveImage(old.c_str(), kengine::imagekit::FORMAT_TGA, big.data(), 200, 100))
          return static_cast<int>(kWrittenAnyway);
        if (kengine::imagekit::saveImage(fresh.c_str(), kengine::imagekit::FORMAT_BMP, big.data(), 200, 100))
          return static_cast<int>(kWrittenAnyway);
        std::ifstream in(old, std::ios::binary);
        std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (now != oldContent) return static_cast<int>(kOldFileChanged);
        // Only shot.tga may remain. ls -A also lists names that begin with a dot, so a hidden
        // temporary file is counted.
        if (access(fresh.c_str(), F_OK) == 0 || std::system(("test $(ls -A '" + folder + "' | wc -l) -eq 1").c_str()))
          return static_cast<int>(kLeftovers);
        // What fits is written.
        if (!kengine::imagekit::saveImage(old.c_str(), kengine::imagekit::FORMAT_TGA, big.data(), 20, 10))
          return static_cast<int>(kSmallNotWritten);
        // By now a picture of 20 x 10 pixels, 818 bytes, has been saved, which shows that the
        // failed attempts did not use up the space for good.
        return static_cast<int>(kOk);
      },
      30);
  if (result == kNoFileSystem) GTEST_SKIP() << "cannot make a small file system here (tmpfs in a mount namespace)";
  EXPECT_EQ(result, kOk);
}

}  // namespace

// ---------------------------------------------------------------------------
// TGA kinds written by hand: grey with alpha, 16-bit indices, the 1-bit alpha
// of 16-bit colour, the TGA 2.0 extension area's alpha rule, origins
// ---------------------------------------------------------------------------

namespace {

// Builds a TGA file in memory, in file order: the constructor makes the 18 header bytes, add
// appends a colour map and then pixels, and extension closes the file. Both calls return the
// object so that they can be chained in a table.
struct Tga {
  std::vector<unsigned char> bytes;
  // Header: image type, pixel depth, descriptor, size; a colour map when
  // mapEntryBits is not 0.
  Tga(int type, int depth, int descriptor, int width, int height, int mapEntryBits = 0, int mapFirst = 0,
      int mapLength = 0)
      : bytes(18, 0) {
    bytes[1] = mapEntryBits ? 1 : 0;
    bytes[2] = static_cast<unsigned char>(type);
    // The map fields are 16 bits, low byte first: a length of 300 is stored as 44, 1.
    bytes[3] = static_cast<unsigned char>(mapFirst & 255), bytes[4] = static_cast<unsigned char>(mapFirst >> 8);
    bytes[5] = static_cast<unsigned char>(mapLength & 255), bytes[6] = static_cast<unsigned char>(mapLength >> 8);
    bytes[7] = static_cast<unsigned char>(mapEntryBits);
    // Only the low byte of each side is set, so pictures built here can be at most 255 pixels wide
    // and high.
    bytes[12] = static_cast<unsigned char>(width), bytes[14] = static_cast<unsigned char>(height);
    bytes[16] = static_cast<unsigned char>(depth);
    bytes[17] = static_cast<unsigned char>(descriptor);
  }
  Tga &add(std::initializer_list<int> values) {
    for (int v : values) bytes.push_back(static_cast<unsigned char>(v));
    return *this;
  }
  // A TGA 2.0 extension area with this attributes type, and the footer.
  Tga &extension(int attributes) {
    // The offset is taken before anything is appended and is written into the footer. This call
    // must come last, after all map and pixel bytes.
    size_t offset = bytes.size();
    std::vector<unsigned char> area(495, 0);
    // The area begins with its own length, 495, stored as 239, 1. The attributes type is its last
    // byte.
    area[0] = 495 & 255, area[1] = 495 >> 8;
    area[494] = static_cast<unsigned char>(attributes);
    bytes.insert(bytes.end(), area.begin(), area.end());
    for (int i = 0; i < 4; i++) bytes.push_back(static_cast<unsigned char>(offset >> (8 * i)));
    // The second offset in the footer is 0, meaning that there is no developer directory.
    for (int i = 0; i < 4; i++) bytes.push_back(0);
    // sizeof counts the closing zero byte, which belongs to the signature: 18 bytes, making a
    // footer of 26 with the two offsets.
    const char signature[] = "TRUEVISION-XFILE.";
    bytes.insert(bytes.end(), signature, signature + sizeof(signature));
    return *this;
  }
};

// Pixel (x, y) of a decoded image, y from the top, as b, g, r, a.
std::vector<int> at(const kengine::imagekit::Image &image, int x, int y) {
  // The tables name pixels from the top, so y is turned round here for getPixel.
  kengine::imagekit::Pixel p = image.getPixel(x, image.getHeight() - 1 - y, true);
  return {p.b, p.g, p.r, p.a};
}

}  // namespace

TEST(ImageKitTga, KindsAndAlphaRules) {
  using kengine::imagekit::Image;
  // Premultiplied colours are expected divided by alpha: 64 * 255 / 128 is about 128, and with
  // alpha 0 they stay as stored. In the run-length case 0x81 stands for a run of two pixels.
  struct Case {
    const char *what;
    Tga file;
    bool alpha;
    std::vector<int> topLeft, topRight;  // b, g, r, a
  } cases[] = {
      // Grey + alpha, 16 bits: the grey byte, then alpha (8 attribute bits).
      {"grey and alpha", Tga(3, 16, 0x28, 2, 1).add({10, 20, 30, 255}), true, {10, 10, 10, 20}, {30, 30, 30, 255}},
      {"grey and alpha, run-length",
       Tga(11, 16, 0x28, 2, 1).add({0x81, 40, 128}),
       true,
       {40, 40, 40, 128},
       {40, 40, 40, 128}},
      {"grey and alpha, no attribute bits",
       Tga(3, 16, 0x20, 2, 1).add({10, 20, 30, 0}),
       false,
       {10, 10, 10, 255},
       {30, 30, 30, 255}},
      // 16-bit indices into a map of 300 entries that starts at entry 2.
      {"16-bit indices", Tga(1, 16, 0x20, 2, 1, 24, 2, 300).add({}), false, {1, 2, 3, 255}, {0, 0, 0, 255}},
      // a1r5g5b5: the top bit is alpha when the descriptor counts one attribute bit.
      {"16-bit colour with its alpha bit",
       Tga(2, 16, 0x21, 2, 1).add({0x1F, 0x00, 0x1F, 0x80}),
       true,
       {255, 0, 0, 0},
       {255, 0, 0, 255}},
      {"16-bit colour whose alpha bit is never set",
       Tga(2, 16, 0x21, 2, 1).add({0x1F, 0x00, 0xE0, 0x03}),
       false,
       {255, 0, 0, 255},
       {0, 255, 0, 255}},
      {"16-bit colour without attribute bits",
       Tga(2, 16, 0x20, 2, 1).add({0x1F, 0x00, 0x1F, 0x80}),
       false,
       {255, 0, 0, 255},
       {255, 0, 0, 255}},
      // TGA 2.0: the extension area's attributes type decides over the descriptor.
      {"32 bits, the extension says no alpha",
       Tga(2, 32, 0x28, 2, 1).add({1, 2, 3, 0, 4, 5, 6, 9}).extension(0),
       false,
       {1, 2, 3, 255},
       {4, 5, 6, 255}},
      {"32 bits, the extension says alpha",
       Tga(2, 32, 0x20, 2, 1).add({1, 2, 3, 0, 4, 5, 6, 9}).extension(3),
       true,
       {1, 2, 3, 0},
       {4, 5, 6, 9}},
      {"32 bits, premultiplied alpha",
       Tga(2, 32, 0x28, 2, 1).add({64, 32, 0, 128, 10, 20, 30, 0}).extension(4),
       true,
       {128, 64, 0, 128},
       {10, 20, 30, 0}},
      {"16-bit colour, the extension says alpha",
       Tga(2, 16, 0x20, 2, 1).add({0x1F, 0x00, 0x1F, 0x00}).extension(3),
       true,
       {255, 0, 0, 0},
       {255, 0, 0, 0}},
      // The four corners: right to left (bit 4), top to bottom (bit 5).
      {"right to left, top down", Tga(3, 8, 0x30, 2, 2).add({1, 2, 3, 4}), false, {2, 2, 2, 255}, {1, 1, 1, 255}},
      {"right to left, bottom up", Tga(3, 8, 0x10, 2, 2).add({1, 2, 3, 4}), false, {4, 4, 4, 255}, {3, 3, 3, 255}},
  };
  // The map of the 16-bit index case: entries 2..301, index 2 -> (1, 2, 3),
  // pixel indices 2 and 1 (below the map's first entry: opaque black).
  {
    // The case is picked by its position, so a new case placed before it would send these bytes to
    // the wrong file. The map has to be added before the pixels, as the file stores it first.
    Tga &indexed = cases[3].file;
    for (int i = 0; i < 300; i++) indexed.add({i == 0 ? 1 : 0, i == 0 ? 2 : 0, i == 0 ? 3 : 0});
    // Two 16-bit indices, 2 and 1. Since the map starts at 2, the first pixel takes the first
    // stored entry.
    indexed.add({2, 0, 1, 0});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The format must also be recognised from the bytes alone, including the files that have no
    // footer signature.
    ASSERT_EQ(kengine::imagekit::formatOf(c.file.bytes.data(), c.file.bytes.size()), kengine::imagekit::FORMAT_TGA);
    Image image(c.file.bytes.data(), c.file.bytes.size(), kengine::imagekit::FORMAT_TGA);
    ASSERT_GT(image.getWidth(), 0);
    EXPECT_EQ(image.hasAlpha(), c.alpha);
    EXPECT_EQ(at(image, 0, 0), c.topLeft);
    EXPECT_EQ(at(image, image.getWidth() - 1, 0), c.topRight);
  }
}

// Each file has one property the reader doesn't support or can't satisfy. The one cut short needs
// 2 * 3 = 6 pixel bytes and has 4; in the others the header is the reason.
TEST(ImageKitTga, KindsThatAreNotReadAreRefused) {
  struct Case {
    const char *what;
    Tga file;
  } cases[] = {
      {"interleaved rows", Tga(3, 8, 0x40, 2, 1).add({1, 2})},
      {"image type 32 (Huffman)", Tga(32, 8, 0, 2, 1).add({1, 2})},
      {"12-bit grey", Tga(3, 12, 0, 2, 1).add({1, 2, 3, 4})},
      {"a colour map of 8-bit entries", Tga(1, 8, 0, 2, 1, 8, 0, 2).add({1, 2, 0, 1})},
      {"a colour-mapped image without a map", Tga(1, 8, 0, 2, 1).add({0, 1})},
      {"cut short", Tga(2, 24, 0, 2, 1).add({1, 2, 3, 4})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    kengine::imagekit::Image image(c.file.bytes.data(), c.file.bytes.size(), kengine::imagekit::FORMAT_TGA);
    // A refusal must give an empty image and not a guess at the pixels.
    EXPECT_EQ(image.getWidth(), 0);
  }
}
