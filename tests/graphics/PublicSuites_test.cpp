// Public test suites loaded on both renderers: every picture of PngSuite and
// BMP Suite (data/pngsuite, data/bmpsuite) through loadImage on the OpenGL
// picture and on the software device's picture, the texels read back and
// compared with a reference decoded here with libpng directly: the PNG file
// itself for PngSuite, the suite's reference pictures for BMP Suite. Files
// the suites call invalid must fail to load. Each suite prints its counts.
// And the engine's own fixtures under other names: both renderers take a
// file by its bytes, and give the same texels.
#include <GL/gl.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "KGraphicGL.h"
#include "support/DXFixture.h"
#include "support/GLTestWindow.h"

namespace {

struct Rgba {
  uint8_t r, g, b, a;
};

struct Picture {
  int width = 0, height = 0;
  std::vector<Rgba> pixels;  // top row first
  Rgba at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
};

std::string dataPath(const std::string &name) { return std::string(KENGINE_TEST_DATA) + "/" + name; }

// The names in a folder that end in suffix, sorted.
std::vector<std::string> filesIn(const std::string &folder, const std::string &suffix) {
  std::vector<std::string> names;
  if (DIR *dir = opendir(folder.c_str())) {
    while (dirent *entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A PNG as 8-bit RGBA with libpng's own transforms: palettes and grey
// expanded, tRNS as alpha, 16-bit samples cut to their high byte, no gamma
// applied. False when libpng refuses the file.
bool referencePng(const std::string &path, Picture *out) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  static std::vector<png_bytep> rows;  // outside the frame longjmp leaves
  static Picture picture;
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    picture.width = static_cast<int>(png_get_image_width(png, info));
    picture.height = static_cast<int>(png_get_image_height(png, info));
    picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, Rgba{0, 0, 0, 0});
    rows.resize(static_cast<size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y)
      rows[y] = reinterpret_cast<png_bytep>(&picture.pixels[static_cast<size_t>(y) * picture.width]);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  if (ok) *out = picture;
  return ok;
}

// The first width x height texels of the OpenGL picture's texture.
Picture texelsGL(KGraphicGL &picture) {
  Picture out;
  int side = static_cast<int>(picture.getTextureSide());
  std::vector<Rgba> texture(static_cast<size_t>(side) * side);
  glBindTexture(GL_TEXTURE_2D, picture.getTextureName());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture.data());
  KGraphicGL::boundTexture = static_cast<long>(picture.getTextureName());
  out.width = static_cast<int>(picture.getWidth());
  out.height = static_cast<int>(picture.getHeight());
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.pixels.push_back(texture[static_cast<size_t>(y) * side + x]);
  return out;
}

// The same of the software device's A8R8G8B8 texture surface.
Picture texelsDX(KGraphicDX &picture) {
  Picture out;
  sd::Surface *surface = KGraphicDX::Shared::surfaceOf(picture);
  out.width = static_cast<int>(picture.getWidth());
  out.height = static_cast<int>(picture.getHeight());
  if (!surface || surface->getFormat() != sd::FORMAT_A8R8G8B8) return Picture();
  for (int y = 0; y < out.height; ++y) {
    const uint32_t *row =
        reinterpret_cast<const uint32_t *>(surface->bits() + static_cast<size_t>(y) * surface->getPitch());
    for (int x = 0; x < out.width; ++x) {
      uint32_t v = row[x];
      out.pixels.push_back(Rgba{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v),
                                static_cast<uint8_t>(v >> 24)});
    }
  }
  return out;
}

// Same size and pixels; a pixel transparent in both may have any colour.
// tolerance: the largest difference allowed in a channel. Empty when they
// agree, else what differs first.
std::string difference(const Picture &got, const Picture &want, int tolerance) {
  if (got.width != want.width || got.height != want.height)
    return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", want " +
           std::to_string(want.width) + "x" + std::to_string(want.height);
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x) {
      Rgba g = got.at(x, y), w = want.at(x, y);
      if (g.a == 0 && w.a == 0) continue;
      if (std::abs(g.r - w.r) > tolerance || std::abs(g.g - w.g) > tolerance || std::abs(g.b - w.b) > tolerance ||
          std::abs(g.a - w.a) > tolerance) {
        std::ostringstream text;
        text << "pixel (" << x << ", " << y << ") is " << int(g.r) << "," << int(g.g) << "," << int(g.b) << ","
             << int(g.a) << ", want " << int(w.r) << "," << int(w.g) << "," << int(w.b) << "," << int(w.a);
        return text.str();
      }
    }
  return std::string();
}

enum class Renderer { OpenGL, SoftwareDevice };
const char *nameOf(Renderer r) { return r == Renderer::OpenGL ? "OpenGL" : "software device"; }

// Loads a file on one renderer: true and its texels, or false.
bool load(Renderer renderer, const std::string &path, Picture *out) {
  if (renderer == Renderer::OpenGL) {
    KGraphicGL picture;
    if (!picture.loadImage(path.c_str(), true, true)) return false;
    *out = texelsGL(picture);
    return true;
  }
  KGraphicDX picture;
  if (!picture.loadImage(path.c_str(), true, true)) return false;
  *out = texelsDX(picture);
  return true;
}

// What became of the files of one kind on one renderer.
struct Tally {
  int right = 0, wrong = 0, refused = 0, unchecked = 0;  // unchecked: loaded, no reference to compare
  int total() const { return right + wrong + refused + unchecked; }
};

class PublicSuites : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_openGL = gltest::open(); }
  void SetUp() override {
    if (!s_openGL) GTEST_SKIP() << "no OpenGL window";
  }
  std::vector<Renderer> renderers() const { return {Renderer::OpenGL, Renderer::SoftwareDevice}; }
  DXFixture m_device{64, 64};
  static bool s_openGL;
};
bool PublicSuites::s_openGL = false;

TEST_F(PublicSuites, PngSuite) {
  const std::string folder = dataPath("pngsuite");
  std::vector<std::string> files = filesIn(folder, ".png");
  ASSERT_EQ(files.size(), 175u);
  for (Renderer renderer : renderers()) {
    Tally valid, invalid;
    for (const std::string &name : files) {
      SCOPED_TRACE(name + " on " + nameOf(renderer));
      std::string path = folder + "/" + name;
      Picture got;
      bool loaded = load(renderer, path, &got);
      // Names starting with x are the suite's broken files.
      if (name[0] == 'x') {
        EXPECT_FALSE(loaded);
        (loaded ? invalid.wrong : invalid.refused)++;
        continue;
      }
      Picture want;
      ASSERT_TRUE(referencePng(path, &want));
      EXPECT_TRUE(loaded);
      if (!loaded) {
        valid.refused++;
        continue;
      }
      std::string diff = difference(got, want, 0);
      EXPECT_EQ(diff, "");
      (diff.empty() ? valid.right : valid.wrong)++;
    }
    std::printf("PngSuite on %s: valid %d of %d right (%d wrong, %d refused); invalid %d of %d refused\n",
                nameOf(renderer), valid.right, valid.total(), valid.wrong, valid.refused, invalid.refused,
                invalid.total());
  }
}

// BMP Suite's bad files whose damage lies in fields that do not change the
// pixels (the file size, the image size, the density, palette indices past
// the palette, a channel of no bits): a reader may show them or refuse them.
bool harmlessDamage(const std::string &file) {
  static const char *files[] = {"b/badfilesize.bmp", "b/badbitssize.bmp",  "b/baddens1.bmp",
                                "b/baddens2.bmp",    "b/pal8badindex.bmp", "b/rgb16-880.bmp"};
  return std::find(std::begin(files), std::end(files), file) != std::end(files);
}

TEST_F(PublicSuites, BmpSuite) {
  const std::string folder = dataPath("bmpsuite");
  // file -> its acceptable reference pictures
  std::map<std::string, std::vector<std::string>> references;
  std::ifstream list(folder + "/references.txt");
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string file, reference;
    words >> file;
    while (words >> reference) references[file].push_back(reference);
  }
  std::vector<std::string> files;
  for (const char *group : {"g", "q", "b", "x"})
    for (const std::string &name : filesIn(folder + "/" + group, ".bmp"))
      files.push_back(std::string(group) + "/" + name);
  ASSERT_EQ(files.size(), 91u);

  std::map<std::string, Picture> decodedReferences;
  for (Renderer renderer : renderers()) {
    std::map<char, Tally> tallies;  // by group
    for (const std::string &file : files) {
      SCOPED_TRACE(file + " on " + nameOf(renderer));
      Picture got;
      bool loaded = load(renderer, folder + "/" + file, &got);
      Tally &tally = tallies[file[0]];
      if (!loaded) {
        tally.refused++;
        // Good files must load; questionable ones may be refused.
        EXPECT_NE(file[0], 'g');
        continue;
      }
      if (references[file].empty()) {
        tally.unchecked++;
        if (file[0] != 'b' || !harmlessDamage(file)) ADD_FAILURE() << "loaded, with no reference to compare";
        continue;
      }
      std::string diff;
      for (const std::string &reference : references[file]) {
        Picture &want = decodedReferences[reference];
        if (want.width == 0) {
          ASSERT_TRUE(referencePng(folder + "/reference/" + reference, &want)) << reference;
        }
        diff = difference(got, want, 1);
        if (diff.empty()) break;
      }
      (diff.empty() ? tally.right : tally.wrong)++;
      if (file[0] == 'b' && !harmlessDamage(file)) ADD_FAILURE() << "a bad file loaded";
      // Colour profiles are not applied: this one's swaps red and green.
      if (file != "q/rgb24prof2.bmp") {
        EXPECT_EQ(diff, "");
      }
    }
    for (auto &group : tallies)
      std::printf("BMP Suite %c/ on %s: %d right, %d wrong, %d refused, %d loaded without a reference, of %d\n",
                  group.first, nameOf(renderer), group.second.right, group.second.wrong, group.second.refused,
                  group.second.unchecked, group.second.total());
  }
}

// The fixtures' pattern (data/make_fixtures.py).
Rgba fixtureColor(int x, int y) {
  if (x >= 2 && x < 4 && y >= 2 && y < 4) return Rgba{255, 0, 255, 255};
  return Rgba{static_cast<uint8_t>((x * 13) % 256), static_cast<uint8_t>((y * 21) % 256),
              static_cast<uint8_t>((x * 7 + y * 11) % 256), 255};
}

TEST_F(PublicSuites, FilesUnderAnyNameLoadAlikeOnBothRenderers) {
  std::string pattern = ::testing::TempDir() + "renamed_XXXXXX";
  std::vector<char> folderName(pattern.begin(), pattern.end());
  folderName.push_back(0);
  ASSERT_NE(mkdtemp(folderName.data()), nullptr);
  std::string folder = folderName.data();
  Picture reference;
  reference.width = 20;
  reference.height = 12;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x) reference.pixels.push_back(fixtureColor(x, y));
  Picture keyed = reference;  // the GIF's transparent colour is the magenta block
  for (int y = 2; y < 4; ++y)
    for (int x = 2; x < 4; ++x) keyed.pixels[static_cast<size_t>(y) * 20 + x] = Rgba{0, 0, 0, 0};
  struct Case {
    const char *fixture, *name;
    const Picture *want;  // null: lossy, only both renderers alike
  } cases[] = {
      {"pic.gif", "a.gif", &reference},        {"pic_interlaced.gif", "a.GIF", &reference},
      {"pic_trans.gif", "a.png", &keyed},      {"pic.jpg", "a.jpeg", nullptr},
      {"pic.jpg", "a.JPG", nullptr},           {"pic.png", "a.jpg", &reference},
      {"pic.png", "a.Png", &reference},        {"pic.tga", "a.TGA", &reference},
      {"pic_rle.tga", "picture", nullptr},     {"pic.bmp", "a.tga", &reference},
      {"sprite.png.bak", "a.bmp", &reference},
  };
  int glRight = 0, dxRight = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " as " + c.name);
    std::string path = folder + "/" + c.name;
    {
      std::ifstream in(dataPath(c.fixture), std::ios::binary);
      std::ofstream out(path, std::ios::binary);
      out << in.rdbuf();
    }
    Picture gl, dx;
    bool glLoaded = load(Renderer::OpenGL, path, &gl), dxLoaded = load(Renderer::SoftwareDevice, path, &dx);
    EXPECT_TRUE(glLoaded);
    EXPECT_TRUE(dxLoaded);
    std::string glDiff = !glLoaded ? "refused" : c.want ? difference(gl, *c.want, 0) : "";
    std::string dxDiff = !dxLoaded ? "refused" : difference(dx, c.want ? *c.want : gl, 0);
    EXPECT_EQ(glDiff, "");
    EXPECT_EQ(dxDiff, "");
    glRight += glDiff.empty();
    dxRight += dxDiff.empty();
    std::remove(path.c_str());
  }
  rmdir(folder.c_str());
  std::printf("Fixtures under other names: %d of %zu right on OpenGL, %d on the software device\n", glRight,
              std::size(cases), dxRight);
}

}  // namespace
