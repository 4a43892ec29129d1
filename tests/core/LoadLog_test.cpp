// Every refused load writes one line to the engine's log naming the file and
// the reason: INI files, archives and their members, pictures, meshes,
// fonts and sounds, with real files made here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "KDataFile.h"
#include "KIniFile.h"
#include "KLogger.h"
#include "KSound.h"
#include "KTTFont.h"
#include "graphics/PictureDecoder.h"
#include "mesh/MeshTestSupport.h"
#include "support/TestFiles.h"

namespace {

using testfiles::TempFolder;

// Cuts the log text at each newline. "a\nb\n" gives two lines, since the newline at the end starts
// no further one, but an empty line in the middle counts.
std::vector<std::string> logLines(const std::string &folder) {
  std::vector<std::string> lines;
  std::string text = testfiles::readFile(folder + "/infos.log");
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    // An unfinished last line runs to the end of the text; at then becomes size + 1, which ends
    // the loop.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Each test works in a temporary folder of its own that is also the working directory, which is
// why infos.log is looked for there.
class LoadLog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cwd.changed());
    KLogger::getGlobalLogger()->setInfoEnabled(true);
    // The hook and the info switch outlive a single test, so TearDown sets both back.
    KSysTools::setMessageBoxHook([](const char *, const char *) {});
  }
  void TearDown() override {
    KLogger::getGlobalLogger()->setInfoEnabled(false);
    KSysTools::setMessageBoxHook(nullptr);
    KDataFile::unregisterArchives();
  }
  // Returns the full path, the form in which the log line must quote the file. A failed write is
  // recorded, but the test goes on.
  std::string write(const std::string &name, const std::string &bytes) {
    EXPECT_TRUE(testfiles::writeFile(folder / name, bytes));
    return folder / name;
  }
  // Must stay declared before cwd: cwd is built from its path, and is destroyed first, while the
  // folder still exists.
  TempFolder folder;
  testfiles::ScopedWorkingDirectory cwd{folder.path()};
};

TEST_F(LoadLog, EveryRefusedLoadSaysWhichFileAndWhy) {
  std::string png = testfiles::readFile(std::string(KENGINE_SOURCE_DIR) + "/tests/graphics/data/pic.png");
  std::string missing = folder / "missing.dat";
  std::string text = write("text.dat", "this is no file of any format the engine reads\n");
  std::string empty = write("empty.dat", "");
  // The first half keeps the PNG signature, so the picture is refused as cut short and not as an
  // unknown format.
  std::string halfPng = write("half.png", png.substr(0, png.size() / 2));
  // Ends with both braces still open, inside the mesh block.
  std::string shortAse = write("short.ase", "*3DSMAX_ASCIIEXPORT\t200\r\n*GEOMOBJECT {\r\n*MESH {\r\n");
  // Larger than any INI file the reader takes (8 MiB), without writing it: a sparse file.
  std::string huge = folder / "huge.ini";
  // 9 << 20 is 9,437,184 bytes, one MiB above the limit of 8,388,608.
  ASSERT_EQ(truncate(write("huge.ini", "").c_str(), 9 << 20), 0);
  // SDL's dummy driver needs no sound hardware; it has to be chosen before the first KSound is
  // made.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The mesh cases capture this one object by reference, so it must outlive the table.
  meshtest::TestMesh mesh;
  // load returns true for a successful load, so each row is expected to give false.
  struct Case {
    const char *what;
    std::string file;
    std::function<bool(const char *)> load;
    const char *words;  // in the line
  };
  const Case cases[] = {
      {"INI file not found", missing, [](const char *f) { return KIniFile().load(f); }, "INI file"},
      {"empty INI file", empty, [](const char *f) { return KIniFile().load(f); }, "empty"},
      {"INI file too large", huge, [](const char *f) { return KIniFile().load(f); }, "too large"},
      {"archive not found", missing, [](const char *f) { return KDataFile::registerArchive(f) == K_FILE_OK; },
       "not found"},
      {"not an archive", text, [](const char *f) { return KDataFile::registerArchive(f) == K_FILE_OK; },
       "not a TAR archive"},
      {"picture not found", missing,
       [](const char *f) { return kengine::picturedecoder::decodeImageFile(f) != nullptr; }, "not found"},
      {"picture of no format", text,
       [](const char *f) { return kengine::picturedecoder::decodeImageFile(f) != nullptr; }, "format not recognised"},
      {"picture cut short", halfPng,
       [](const char *f) { return kengine::picturedecoder::decodeImageFile(f) != nullptr; }, "damaged or cut short"},
      {"mesh not found", missing, [&](const char *f) { return mesh.loadASE(f, 1, false); }, "not found"},
      {"mesh cut short", shortAse, [&](const char *f) { return mesh.loadASE(f, 1, false); }, "mesh"},
      {"binary mesh of no data", text, [&](const char *f) { return mesh.loadBinary(f, false); }, "mesh"},
      {"font not found", missing,
       [](const char *f) {
         // A constructor returns no result, so a line height above zero stands for a loaded font.
         KTTFont font(f);
         return font.getLineHeight() > 0;
       },
       "not found"},
      {"not a font", text,
       [](const char *f) {
         KTTFont font(f);
         return font.getLineHeight() > 0;
       },
       "format not recognised"},
      {"sound not found", missing, [](const char *f) { return KSound().loadSample(f); }, "not found"},
      {"not a sound", text, [](const char *f) { return KSound().loadSample(f); }, "format not recognised"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Starting without a log makes the count below belong to this case alone.
    unlink((folder / "infos.log").c_str());
    EXPECT_FALSE(c.load(c.file.c_str()));
    std::vector<std::string> lines = logLines(folder.path());
    // Stops here on a wrong count, because lines[0] is read next. Two lines for one refusal fail
    // as well.
    ASSERT_EQ(lines.size(), 1u) << testfiles::readFile(folder / "infos.log");
    EXPECT_NE(lines[0].find("could not load the "), std::string::npos) << lines[0];
    // The quotes make the whole path match, not just a part of a longer one.
    EXPECT_NE(lines[0].find("\"" + c.file + "\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.words), std::string::npos) << lines[0];
  }
  unsetenv("SDL_AUDIODRIVER");
}

// Loads that succeed, and a picture mask that is simply absent, log nothing.
TEST_F(LoadLog, LoadsThatWorkSayNothing) {
  std::string ini = write("a.ini", "[a]\r\nb=1\r\n");
  KIniFile file;
  EXPECT_TRUE(file.load(ini.c_str()));
  EXPECT_NE(kengine::picturedecoder::decodeImageFile(
                (std::string(KENGINE_SOURCE_DIR) + "/tests/graphics/data/pic.png").c_str()),
            nullptr);
  // Starts false, so the check below passes only if the call sets it: a null mask alone does not
  // tell absent from unusable.
  bool usable = false;
  EXPECT_EQ(kengine::picturedecoder::decodeMaskFile((folder / "no_mask.png").c_str(), &usable), nullptr);
  EXPECT_TRUE(usable);
  // Info logging is on, so a missing log file means that nothing was written.
  EXPECT_FALSE(testfiles::exists(folder / "infos.log")) << testfiles::readFile(folder / "infos.log");
}

}  // namespace
