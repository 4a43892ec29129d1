// The shared decoding steps: file reading, the format recognised by the
// bytes, and the reasons a decode gives no picture.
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

std::string readBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A folder of its own under the test's temporary folder, removed afterwards.
struct Folder {
  std::string path;
  Folder() {
    std::string pattern = ::testing::TempDir() + "decoder_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (mkdtemp(name.data())) path = name.data();
  }
  ~Folder() {
    if (!path.empty()) {
      EXPECT_EQ(std::system(("rm -rf '" + path + "'").c_str()), 0);
    }
  }
  std::string write(const std::string &name, const std::string &bytes) const {
    std::ofstream(path + "/" + name, std::ios::binary) << bytes;
    return path + "/" + name;
  }
};

// The format is read from the bytes: whatever the name says, in any case, a
// picture loads as what it is, from a file and from memory alike.
TEST(PictureDecoder, FormatsAreRecognisedByContent) {
  Folder folder;
  ASSERT_FALSE(folder.path.empty());
  struct Case {
    const char *fixture, *name;
  } cases[] = {
      {"pic.png", "a.PNG"},       {"pic.png", "a.Png"},          {"pic.png", "a.jpg"},  {"pic.png", "no_extension"},
      {"pic.jpg", "a.JPG"},       {"pic.jpg", "a.jpeg"},         {"pic.jpg", "a.JPEG"}, {"pic.jpg", "a.png"},
      {"pic.gif", "a.GIF"},       {"pic.gif", "a.png"},          {"pic.bmp", "a.BMP"},  {"pic.bmp", "a.tga"},
      {"pic.tga", "a.TGA"},       {"pic.tga", "a.bmp"},          {"pic.tga", "a"},      {"pic_rle.tga", "a.gif"},
      {"pic_8.tga", "a.Tga.bak"}, {"pic_grey_rle.tga", "a.dat"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " as " + c.name);
    std::string bytes = readBytes(data(c.fixture));
    ASSERT_FALSE(bytes.empty());
    kengine::picturedecoder::Failure failure = kengine::picturedecoder::Failure::NotFound;
    std::unique_ptr<kengine::imagekit::Image> image =
        kengine::picturedecoder::decodeImageFile(folder.write(c.name, bytes).c_str(), &failure);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(failure, kengine::picturedecoder::Failure::None);
    EXPECT_EQ(image->getWidth(), 20);
    EXPECT_EQ(image->getHeight(), 12);
    const unsigned char *raw = reinterpret_cast<const unsigned char *>(bytes.data());
    image = kengine::picturedecoder::decodeImageMemory(c.name, raw, bytes.size());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 20);
  }
}

// Every way of not giving a picture is a null result with its reason, never
// an empty picture.
TEST(PictureDecoder, FailuresGiveNoPictureAndSayWhy) {
  using kengine::picturedecoder::Failure;
  Folder folder;
  ASSERT_FALSE(folder.path.empty());
  std::string png = readBytes(data("pic.png"));
  std::string damagedHeader = png;
  damagedHeader[20] ^= 0x40;  // the width in IHDR: its checksum no longer matches
  std::string tga = readBytes(data("pic.tga"));
  std::string badTgaType = tga, tgaInterleaved = tga, tgaNoWidth = tga;
  badTgaType[2] = 4;
  tgaInterleaved[17] |= 0x40;
  tgaNoWidth[12] = tgaNoWidth[13] = 0;
  struct Case {
    const char *what;
    std::string bytes;
    Failure failure;
  } cases[] = {
      {"empty", "", Failure::Empty},
      {"text", "this is not a picture at all", Failure::UnknownFormat},
      {"a GIF signature of no version", "GIF88a" + std::string(40, '\0'), Failure::UnknownFormat},
      {"a TGA of an unknown image type", badTgaType, Failure::UnknownFormat},
      {"a TGA with interleaved rows", tgaInterleaved, Failure::UnknownFormat},
      {"a TGA of width 0", tgaNoWidth, Failure::UnknownFormat},
      {"half a PNG", png.substr(0, png.size() / 2), Failure::Undecodable},
      {"a PNG with a damaged header", damagedHeader, Failure::Undecodable},
      {"a JPEG signature alone", "\xFF\xD8\xFF\xE0", Failure::Undecodable},
      {"a BMP signature alone", "BM", Failure::Undecodable},
      {"half a TGA", tga.substr(0, tga.size() / 2), Failure::Undecodable},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Failure failure = Failure::None;
    EXPECT_EQ(kengine::picturedecoder::decodeImageFile(folder.write("pic.png", c.bytes).c_str(), &failure), nullptr);
    EXPECT_EQ(failure, c.failure);
    if (c.bytes.empty()) continue;
    failure = Failure::None;
    const unsigned char *raw = reinterpret_cast<const unsigned char *>(c.bytes.data());
    EXPECT_EQ(kengine::picturedecoder::decodeImageMemory("pic.png", raw, c.bytes.size(), &failure), nullptr);
    EXPECT_EQ(failure, c.failure);
  }
  Failure failure = Failure::None;
  EXPECT_EQ(kengine::picturedecoder::decodeImageFile((folder.path + "/missing.png").c_str(), &failure), nullptr);
  EXPECT_EQ(failure, Failure::NotFound);
  EXPECT_EQ(kengine::picturedecoder::decodeImageFile(nullptr, &failure), nullptr);
  EXPECT_EQ(failure, Failure::NotFound);
  const unsigned char *raw = reinterpret_cast<const unsigned char *>(png.data());
  EXPECT_EQ(kengine::picturedecoder::decodeImageMemory("a.png", nullptr, 10), nullptr);
  EXPECT_EQ(kengine::picturedecoder::decodeImageMemory(nullptr, raw, png.size()), nullptr);

  // A mask: none when its file is missing; a failed load when it is there
  // but does not decode.
  bool usable = false;
  EXPECT_EQ(kengine::picturedecoder::decodeMaskFile((folder.path + "/missing.png").c_str(), &usable), nullptr);
  EXPECT_TRUE(usable);
  EXPECT_EQ(kengine::picturedecoder::decodeMaskFile(folder.write("m.png", "no picture").c_str(), &usable), nullptr);
  EXPECT_FALSE(usable);
  EXPECT_NE(kengine::picturedecoder::decodeMaskFile(data("mask.png").c_str(), &usable), nullptr);
  EXPECT_TRUE(usable);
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
              kengine::picturedecoder::decodeImageFile((dir + "/" + c.name).c_str());
          return image && image->getWidth() == 20 ? 1 : 0;
        },
        20);
    EXPECT_EQ(result, c.decoded ? 1 : 0);
  }
  ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

}  // namespace
