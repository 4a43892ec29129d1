// Loading DirectX pictures from files and memory through the image kit: the
// surface formats of the 32- and 16-bit builds, colour keys, masks, names,
// and the reload after a device change.
#include <unistd.h>

#include <fstream>
#include <string>

#include "graphics/imagekit/ImageKit.h"
#include "support/DXFixture.h"
#include "support/OversizedPictures.h"

using namespace kengine::softdevice;

namespace {

// The process id in the name keeps test processes that run at the same time from overwriting each
// other's files. Within one process the same name gives the same path.
std::string tempPath(const std::string &name) {
  return (::testing::TempDir()) + "dxload_" + std::to_string(getpid()) + "_" + name;
}

// Pixel (x, y) = (x * 20, y * 20, 100); the pixel (1, 1) is magenta.
void writeImage(const std::string &path, int format, int w, int h) {
  // Four bytes a pixel, in the order blue, green, red, alpha.
  std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows are laid out bottom first: with h = 3, y = 0 goes to the last row of the buffer and y
      // = 2 to the first. For w = 5, pixel (3, 1) starts at byte (1 * 5 + 3) * 4 = 32.
      uint8_t *p = &bgra[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
      bool key = x == 1 && y == 1;
      p[0] = key ? 255 : 100;
      // The casts wrap past 255, so the pattern holds up to coordinate 12 (240); 13 would give 260
      // - 256 = 4.
      p[1] = key ? 0 : static_cast<uint8_t>(y * 20);
      p[2] = key ? 255 : static_cast<uint8_t>(x * 20);
      p[3] = y == 0 ? 255 : 128;
    }
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(kengine::imagekit::saveImage(path.c_str(), format, bgra.data(), w, h));
}

std::vector<unsigned char> readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The raw 16-bit pixel, undecoded. The row offset is added in bytes, before the cast, because the
// pitch is a byte count. The picture must hold a surface, in a 16-bit format.
uint32_t raw16(KGraphicDX &p, int x, int y) {
  Surface *s = KGraphicDX::Shared::surfaceOf(p);
  return reinterpret_cast<const uint16_t *>(s->bits() + y * s->getPitch())[x];
}

// Both pictures exist as long as this object does, and the destructor removes them even when an
// ASSERT ends the test early. The paths are the same for each object, so two must not be alive at
// once in a process.
struct Files {
  std::string bmp = tempPath("pic.bmp"), tga = tempPath("pic.tga");
  Files() {
    writeImage(bmp, kengine::imagekit::FORMAT_BMP, 5, 3);
    writeImage(tga, kengine::imagekit::FORMAT_TGA, 5, 3);
  }
  ~Files() {
    std::remove(bmp.c_str());
    std::remove(tga.c_str());
  }
};

}  // namespace

TEST(KGraphicDXLoad, SurfaceFormatsOfTheBuilds) {
  // Declared first and so destroyed last: the device outlives the pictures made on it.
  DXFixture f;
  Files files;
  std::vector<unsigned char> bmpBytes = readFile(files.bmp);
  struct Case {
    const char *what;
    bool memory, tga, trueColor, hasAlpha;
    PixelFormat format;
    // Whether the magenta pixel (1, 1) must come back with alpha 0.
    bool keyTransparent;
  } cases[] = {
      {"24-bit file, 32-bit build", false, false, true, false, FORMAT_A8R8G8B8, true},
      {"24-bit file, 16-bit with alpha", false, false, false, true, FORMAT_A4R4G4B4, true},
      {"24-bit file, 16-bit without alpha", false, false, false, false, FORMAT_X1R5G5B5, false},
      {"24-bit memory, 16-bit: no alpha, no key", true, false, false, true, FORMAT_X1R5G5B5, false},
      {"32-bit file, 16-bit", false, true, false, false, FORMAT_A4R4G4B4, true},
  };
  for (const Case &c : cases) {
    // A new picture for each case, so no surface or key carries over.
    KGraphicDX p;
    p.setColorKey(true, 255, 0, 255);
    bool ok = c.memory ? p.loadImageFromMemory("pic.bmp", bmpBytes.data(), static_cast<int>(bmpBytes.size()),
                                               c.trueColor, c.hasAlpha)
                       : p.loadImage((c.tga ? files.tga : files.bmp).c_str(), c.trueColor, c.hasAlpha);
    ASSERT_TRUE(ok) << c.what;
    EXPECT_EQ(KGraphicDX::Shared::surfaceOf(p)->getFormat(), c.format) << c.what;
    EXPECT_EQ(p.getWidth(), 5.0f);
    // The width of 5 is rounded up to the next power of two.
    EXPECT_EQ(p.getTextureWidth(), 8.0f);
    uint32_t a = 0;
    KGraphicDX::Shared::surfaceOf(p)->getMasks(&a, nullptr, nullptr, nullptr);
    // Pixel (1, 1) widened to 8-bit channels with alpha on top. The 32-bit format is read here
    // directly, one pitch down and one pixel in, since raw16 would fetch half a pixel.
    uint32_t keyed = Surface::unpack(
        c.format, c.format == FORMAT_A8R8G8B8
                      ? reinterpret_cast<const uint32_t *>(KGraphicDX::Shared::surfaceOf(p)->bits() +
                                                           KGraphicDX::Shared::surfaceOf(p)->getPitch())[1]
                      : raw16(p, 1, 1));
    EXPECT_EQ((keyed >> 24) == 0, c.keyTransparent) << c.what;
  }
  // 16-bit packing of (60, 20, 100) at (3, 1) in both layouts.
  KGraphicDX p;
  ASSERT_TRUE(p.loadImage(files.bmp.c_str(), false, false));
  // 7 << 10 | 2 << 5 | 12 = 0x1C4C, with the unused top bit clear.
  EXPECT_EQ(raw16(p, 3, 1), (60u >> 3) << 10 | (20u >> 3) << 5 | (100u >> 3));
  ASSERT_TRUE(p.loadImage(files.bmp.c_str(), false, true));
  // 0xF316: alpha is full although writeImage gave this row 128, because the 24-bit file carries
  // none.
  EXPECT_EQ(raw16(p, 3, 1), 0xFu << 12 | (60u >> 4) << 8 | (20u >> 4) << 4 | (100u >> 4));
}

TEST(KGraphicDXLoad, NamesMasksAndFailures) {
  DXFixture f;
  Files files;
  KGraphicDX p;
  // The format is the bytes', whatever the name says.
  std::string upper = tempPath("pic.BMP"), bak = tempPath("pic.bmp.bak"), gif = tempPath("pic.gif");
  writeImage(upper, kengine::imagekit::FORMAT_BMP, 4, 4);
  writeImage(bak, kengine::imagekit::FORMAT_BMP, 4, 4);
  writeImage(gif, kengine::imagekit::FORMAT_BMP, 4, 4);  // BMP bytes behind a GIF name
  for (const std::string &name : {upper, gif, bak}) {
    EXPECT_TRUE(p.loadImage(name.c_str(), true, true)) << name;
    EXPECT_EQ(p.getFileName(), name);
  }
  // The picture still holds the last one from the loop, so the null surface below shows that a
  // failed load drops it.
  EXPECT_FALSE(p.loadImage(tempPath("missing.png").c_str(), true, true));
  EXPECT_EQ(KGraphicDX::Shared::surfaceOf(p), nullptr);
  EXPECT_FALSE(p.loadImageFromMemory("x.png", nullptr, 10, true, true));
  // Bytes that do not decode are a failed load: no surface, no name.
  ASSERT_TRUE(p.loadImage(bak.c_str(), true, true));
  const unsigned char junk[4] = {1, 2, 3, 4};
  EXPECT_FALSE(p.loadImageFromMemory("x.png", junk, 4, true, true));
  EXPECT_EQ(KGraphicDX::Shared::surfaceOf(p), nullptr);
  EXPECT_TRUE(p.getFileName().empty());
  // Alpha from the mask's blue channel, in the 16-bit build with alpha.
  ASSERT_TRUE(p.loadImageWithMask(files.bmp.c_str(), files.tga.c_str(), false));
  EXPECT_EQ(KGraphicDX::Shared::surfaceOf(p)->getFormat(), FORMAT_A4R4G4B4);
  // The mask's pixel (3, 1) is (60, 20, 100) with alpha 128. Only blue gives 6; red would give 3,
  // green 1 and alpha 8.
  EXPECT_EQ(raw16(p, 3, 1) >> 12, 100u >> 4);
  std::remove(upper.c_str());
  std::remove(bak.c_str());
  std::remove(gif.c_str());
}

TEST(KGraphicDXLoad, PicturesBeyondTheLimitsFailToLoad) {
  DXFixture f;
  Files files;
  std::vector<unsigned char> wideBmp = readFile(files.bmp);
  // A real 5 x 3 file whose header alone is made to claim the large width.
  testx::setBmpWidth(wideBmp, 20000);
  struct Case {
    const char *what, *name;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"BMP declaring a width of 20000", "wide.bmp", wideBmp},
      {"PNG header of 60000 x 60000", "huge.png", testx::pngDeclaring(60000, 60000)},
      {"PNG of 16385 x 1", "long.png", testx::pngDeclaring(16385, 1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = tempPath(c.name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(c.bytes.data()), c.bytes.size());
    for (bool fromMemory : {false, true}) {
      KGraphicDX p;
      // A good picture goes in first, so the null surface afterwards proves that the refused load
      // let go of it.
      ASSERT_TRUE(p.loadImage(files.bmp.c_str(), true, true));
      bool loaded = fromMemory
                        ? p.loadImageFromMemory(c.name, c.bytes.data(), static_cast<int>(c.bytes.size()), true, true)
                        : p.loadImage(path.c_str(), true, true);
      EXPECT_FALSE(loaded) << (fromMemory ? "from memory" : "from the file");
      EXPECT_EQ(KGraphicDX::Shared::surfaceOf(p), nullptr);
    }
    std::remove(path.c_str());
  }
}

TEST(KGraphicDXLoad, FilePicturesReloadAfterADeviceChange) {
  DXFixture f;
  Files files;
  KGraphicDX p;
  ASSERT_TRUE(p.loadImage(files.bmp.c_str(), false, true));
  KGraphicDX::Shared::releaseAllSurfaces();
  EXPECT_EQ(KGraphicDX::Shared::surfaceOf(p), nullptr);
  // The pixels come from the file again, so it must still be on disk here.
  KGraphicDX::Shared::restoreAllSurfaces();
  ASSERT_NE(KGraphicDX::Shared::surfaceOf(p), nullptr);
  EXPECT_EQ(KGraphicDX::Shared::surfaceOf(p)->getFormat(), FORMAT_A4R4G4B4);  // the remembered flags
  EXPECT_EQ(p.originMarker, 0);
  // A surface found lost at a draw is reloaded before drawing.
  f.dd.markAllSurfacesLost();
  // The back buffer was marked lost as well and is restored by hand; the picture is left lost for
  // the blit to find.
  f.back->restore();
  f.clear(0);
  p.blitRegion(0, 0, 5, 3, 10, 10, false, false);
  // Target (13, 11) is the picture's pixel (3, 1) drawn from (10, 10). The target was cleared to
  // 0, so a nonzero value can only come from the blit.
  EXPECT_NE(f.pixel(13, 11), 0u);
  EXPECT_FALSE(KGraphicDX::Shared::surfaceOf(p)->isLost());
}
