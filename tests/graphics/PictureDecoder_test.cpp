// The shared decoding steps: file reading and the choice of decoder by the
// extensions found anywhere in the name.
#include "graphics/PictureDecoder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KPictureBudget.h"
#include "support/Deadline.h"

namespace {

std::string data(const char *name) { return std::string(KENGINE_TEST_DATA) + "/" + name; }

TEST(PictureDecoder, ExtensionRules) {
  struct Case {
    const char *file;
    bool lowerCase, withGif;
    bool decoded;
  } cases[] = {
      {"pic.png", false, false, true},         {"Back.PNG", true, true, true},  // OpenGL: the name is lower-cased first
      {"Back.PNG", false, false, false},                                        // software device: case as given
      {"sprite.png.bak", true, true, true},                                     // the extension may stand anywhere
      {"pic.gif", true, true, true},           {"pic.gif", false, false, false},  // GIF only for OpenGL file loads
      {"make_fixtures.py", true, true, false}, {"missing.png", true, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    std::unique_ptr<kengine::imagekit::Image> image =
        kengine::picturedecoder::decodeImageFile(data(c.file).c_str(), c.lowerCase, c.withGif);
    ASSERT_EQ(image != nullptr, c.decoded);
    if (image) {
      EXPECT_EQ(image->getWidth(), 20);
    }
  }
  EXPECT_EQ(kengine::picturedecoder::decodeImageFile(nullptr, true, true), nullptr);
}

TEST(PictureDecoder, EmptyFileAndUndecodableContent) {
  char path[] = "/tmp/kengine_empty_XXXXXX.png";
  int fd = mkstemps(path, 4);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(kengine::picturedecoder::decodeImageFile(path, true, true), nullptr);
  {
    std::ofstream out(path, std::ios::binary);
    out << "this is not a picture at all";
  }
  // A known extension on bytes the kit cannot read: an image of size 0.
  std::unique_ptr<kengine::imagekit::Image> image = kengine::picturedecoder::decodeImageFile(path, true, true);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->getWidth(), 0);
  EXPECT_EQ(image->getHeight(), 0);
  std::remove(path);
}

TEST(PictureDecoder, MemoryUsesFourExtensionsAndKeepsCase) {
  std::ifstream in(data("pic.png"), std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(kengine::picturedecoder::decodeImageMemory("a.png", bytes.data(), bytes.size()), nullptr);
  EXPECT_EQ(kengine::picturedecoder::decodeImageMemory("a.PNG", bytes.data(), bytes.size()), nullptr);
  EXPECT_EQ(kengine::picturedecoder::decodeImageMemory("a.gif", bytes.data(), bytes.size()), nullptr);
  EXPECT_EQ(kengine::picturedecoder::decodeImageMemory("a.png", nullptr, 10), nullptr);
  // ".tga" and then ".png" match: the later one wins.
  std::unique_ptr<kengine::imagekit::Image> image =
      kengine::picturedecoder::decodeImageMemory("a.tga.png", bytes.data(), bytes.size());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->getWidth(), 20);
}

// FIFOs, devices and files larger than any picture the budget allows are
// refused before anything is read; each case runs with a deadline.
TEST(PictureDecoder, OddFilesAreRefusedWithoutBlockingOrReading) {
  char folder[] = "/tmp/kengine_odd_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string dir = folder;
  ASSERT_EQ(mkfifo((dir + "/fifo.png").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir + "/zero.png").c_str()), 0);
  int fd = open((dir + "/huge.png").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  bool sparse = ftruncate(fd, (static_cast<off_t>(2) << 30) - 1) == 0;
  close(fd);
  // A real picture followed by 2 MiB of zeros: within the default budget,
  // beyond a budget of 512 KiB (plus room for headers).
  std::ifstream in(data("pic.png"), std::ios::binary);
  std::string padded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  padded.resize(padded.size() + (2u << 20), '\0');
  std::ofstream(dir + "/padded.png", std::ios::binary) << padded;

  struct Case {
    std::string name;
    size_t budget;
    bool decoded;
  } cases[] = {
      {"fifo.png", 0, false},  // no writer: opening it would wait for one
      {"zero.png", 0, false},  // endless
      {"huge.png", 0, false},  // 2 GiB - 1, sparse: never read
      {"padded.png", 0, true}, {"padded.png", 512 << 10, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.name == "huge.png" && !sparse) continue;
    int result = testsupport::runWithDeadline(
        [&] {
          setDecodedPictureBudget(c.budget);
          std::unique_ptr<kengine::imagekit::Image> image =
              kengine::picturedecoder::decodeImageFile((dir + "/" + c.name).c_str(), true, true);
          return image && image->getWidth() == 20 ? 1 : 0;
        },
        20);
    EXPECT_EQ(result, c.decoded ? 1 : 0);
  }
  ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

}  // namespace
