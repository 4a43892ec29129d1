// One failure at a time, over every allocation, read and write of the
// engine's loads and writes: pictures and screenshots on both renderers, an
// INI file, a TAR member, meshes, a font and a game level. Each run must end
// in a reported failure that leaves what the call promises, or in the whole
// result; the table of what the runs came to is printed.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FaultInjection.h"
#include "KDataFile.h"
#include "KEngineFactory.h"
#include "KGameWindow.h"
#include "KGraphic.h"
#include "KIniFile.h"
#include "KMesh3D.h"
#include "KSound.h"
#include "KSysTools.h"
#include "KTTFont.h"
#include "Level.h"
#include "Settings.h"
#include "Sweep.h"
#include "World.h"
#include "mesh/MeshTestSupport.h"
#include "support/TestFiles.h"

// Worms are placed at random: every level load starts from the same seed, so
// that two loads of a level give the same world.
extern "C" void srand(unsigned) { srandom(1); }

namespace {

using testfiles::TempFolder;

const std::string kSource = KENGINE_SOURCE_DIR;

std::string fileBytes(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return "(missing)";
  std::string bytes;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  fclose(f);
  return bytes;
}

// The names in a folder, sorted: a temporary file left behind shows here.
std::string listing(const std::string &folder) {
  std::vector<std::string> names;
  if (DIR *dir = opendir(folder.c_str())) {
    while (dirent *e = readdir(dir))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string &n : names) text += n + "/";
  return text;
}

template <class T>
void append(std::string &out, const T &value) {
  out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

// The picture's size and what it looks like drawn alone into the window's
// frame, read back through a screenshot.
std::string pictureLook(KGameWindow *window, KGraphic *picture, const std::string &shot) {
  std::string out;
  append(out, picture->getWidth());
  append(out, picture->getHeight());
  window->setClearColor(0, 0, 1, 1);
  window->setView(0, 0, 0, 1, true);
  picture->blitRegionAlpha(0, 0, picture->getWidth(), picture->getHeight(), 0, 0, false, false);
  if (!window->saveScreenshot(shot.c_str(), K_SHOT_TGA, 0, 0)) return "(no screenshot)";
  return out + fileBytes(shot);
}

class FaultSweep : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Loads that fail may say so in a message box: never one that waits here.
    KSysTools::setMessageBoxHook([](const char *, const char *) {});
    faults::printHeading();
  }
  static void TearDownTestSuite() { KSysTools::setMessageBoxHook(nullptr); }

  // Sweeps the call and expects every run to have come to a reported failure
  // or the whole result.
  void expectClean(const faults::Call &call) {
    faults::Tally tallies[faults::KIND_COUNT];
    faults::sweep(call, tallies);
    for (int k = 0; k < faults::KIND_COUNT; k++) {
      const faults::Tally &t = tallies[k];
      EXPECT_TRUE(t.clean()) << call.name << ", failing " << faults::kindName(static_cast<faults::Kind>(k)) << ": "
                             << t.wrong << " wrong results, " << t.badFailures << " failures that left another state, "
                             << t.escaped << " exceptions out of the call, " << t.crashed << " crashes";
    }
    EXPECT_GT(tallies[faults::ALLOCATION].points + tallies[faults::READ].points + tallies[faults::WRITE].points, 0)
        << call.name << " made no event to fail";
  }

  // A picture load and a screenshot (over an old file) on a window of the
  // renderer.
  void sweepPicturesAndScreenshots(int renderer, const char *name) {
    std::unique_ptr<KGameWindow> window(newGameWindow(renderer, false));
    ASSERT_TRUE(window->openWindow(64, 48, 32, true, "fault sweep"));
    std::string shot = folder / "look.tga";
    std::unique_ptr<KGraphic> picture;

    for (const char *file : {"pic.png", "pic.jpg"}) {
      faults::Call load;
      load.name = std::string(name) + " picture load " + file;
      std::string path = kSource + "/tests/graphics/data/" + file;
      load.prepare = [&] { picture.reset(newGraphic()); };
      load.run = [&] { return picture->loadImage(path.c_str(), true, true); };
      load.result = [&] { return pictureLook(window.get(), picture.get(), shot); };
      load.failedResult = load.result;
      load.finish = [&] { picture.reset(); };
      load.forkable = false;
      expectClean(load);
    }

    struct Format {
      int format;
      const char *name;
    };
    for (Format f : {Format{K_SHOT_PNG, "PNG"}, Format{K_SHOT_JPEG, "JPEG"}, Format{K_SHOT_TGA, "TGA"}}) {
      std::string shotFolder = folder / (std::string("shots-") + f.name);
      mkdir(shotFolder.c_str(), 0700);
      std::string path = shotFolder + "/screen.img";
      faults::Call screenshot;
      screenshot.name = std::string(name) + " screenshot " + f.name;
      screenshot.prepare = [&] {
        testfiles::writeFile(path, "the old screenshot");
        std::unique_ptr<KGraphic> painter(newGraphic());
        window->setClearColor(0.2f, 0.6f, 0.4f, 1);
        window->setView(0, 0, 0, 1, true);
        painter->fillRect(5, 5, 30, 20, 1, 0, 0, 1);
      };
      screenshot.run = [&] { return window->saveScreenshot(path.c_str(), f.format, 0, 0); };
      screenshot.result = [&] { return fileBytes(path) + "|" + listing(shotFolder); };
      screenshot.failedResult = [&] { return std::string("the old screenshot|") + listing(shotFolder); };
      screenshot.forkable = false;
      expectClean(screenshot);
    }
  }

  TempFolder folder;
};

TEST_F(FaultSweep, OpenGLPicturesAndScreenshots) { sweepPicturesAndScreenshots(K_OPENGL, "OpenGL"); }

TEST_F(FaultSweep, SoftwareDevicePicturesAndScreenshots) { sweepPicturesAndScreenshots(K_DIRECTX, "software device"); }

TEST_F(FaultSweep, IniFileAndArchiveMember) {
  std::string ini = folder / "settings.ini";
  ASSERT_TRUE(testfiles::writeFile(ini, "[game]\r\nname=Mirzan\r\nlevel=3\r\n[sound]\r\nvolume=80\r\n"));
  KIniFile file;
  faults::Call load;
  load.name = "INI load";
  load.run = [&] { return file.load(ini.c_str()); };
  load.result = [&] {
    char name[32], level[32], volume[32];
    bool found = file.getString("game", "name", name, sizeof name) &&
                 file.getString("game", "level", level, sizeof level) &&
                 file.getString("sound", "volume", volume, sizeof volume);
    return found ? std::string(name) + "," + level + "," + volume : std::string("(nothing)");
  };
  load.failedResult = [] { return std::string("(nothing)"); };
  load.finish = [&] { file.release(); };
  expectClean(load);

  // An archive made by GNU tar, registered and read from.
  std::string member(3000, 'm');
  for (size_t i = 0; i < member.size(); i++) member[i] = static_cast<char>('a' + i % 26);
  ASSERT_EQ(mkdir((folder / "pack").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((folder / "pack/levels").c_str(), 0700), 0);
  ASSERT_TRUE(testfiles::writeFile(folder / "pack/levels/note.txt", member));
  ASSERT_EQ(testfiles::run({"tar", "-C", folder / "pack", "--format=gnu", "-cf", folder / "data.tar", "levels"}), 0);
  std::string archive = folder / "data.tar";
  // Only the engine allocates while a failure is armed: the buffer is the
  // test's, made before.
  std::string read;
  int size = 0;
  faults::Call entry;
  entry.name = "TAR member read";
  entry.prepare = [&] {
    read.assign(member.size() + 100, '\0');
    size = 0;
  };
  entry.run = [&] {
    if (KDataFile::registerArchive(archive.c_str()) != K_FILE_OK) return false;
    KDataFile f;
    return f.open("levels/note.txt", K_FILE_READMODE) == K_FILE_OK && f.seek(0, 2) == K_FILE_OK &&
           f.tell(&size) == K_FILE_OK && f.seek(0, 0) == K_FILE_OK && size > 0 &&
           static_cast<size_t>(size) <= read.size() && f.read(&read[0], size) == K_FILE_OK;
  };
  entry.result = [&] { return read.substr(0, static_cast<size_t>(size)); };
  entry.finish = [] { KDataFile::unregisterArchives(); };
  expectClean(entry);
}

// The game's settings: a file that fails to read is never taken for no file
// (the game would write its defaults over the player's progress).
TEST_F(FaultSweep, GameSettings) {
  std::string path = folder / "settings.ini";
  ASSERT_TRUE(testfiles::writeFile(path, "[settings]\nspeed=1.5\nlevel_reached=7\nmuted=1\nfullscreen=0\n"));
  GameSettings settings;
  SettingsRead read = SettingsRead::None;
  faults::Call load;
  load.name = "game settings load";
  load.run = [&] {
    settings = loadSettings(path, &read);
    return read == SettingsRead::Read;
  };
  auto state = [&](SettingsRead r, const GameSettings &g) {
    char text[128];
    snprintf(text, sizeof text, "%d %g %d %d %d", static_cast<int>(r), static_cast<double>(g.speed), g.levelReached,
             g.muted ? 1 : 0, g.fullScreen ? 1 : 0);
    return std::string(text);
  };
  load.result = [&] { return state(read, settings); };
  load.failedResult = [&] { return state(SettingsRead::Unreadable, GameSettings()); };
  expectClean(load);
}

TEST_F(FaultSweep, Sound) {
  // SDL's dummy audio driver is a real device that plays into nothing.
  testfiles::ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
  std::string wav = kSource + "/game/data/gulp.wav";
  // One sound kept loaded holds the audio device open, so that the sweep
  // is over the load alone: SDL_mixer itself does not survive a failed
  // allocation while it opens the device (it fills a channel table it never
  // checked it got).
  KSound keeper;
  ASSERT_TRUE(keeper.loadSample((kSource + "/game/data/throw.wav").c_str()));
  std::unique_ptr<KSound> sound;
  faults::Call load;
  load.name = "sound load WAV";
  load.prepare = [&] { sound.reset(new KSound()); };
  load.run = [&] { return sound->loadSample(wav.c_str()); };
  load.result = [&] { return std::string(sound->isLoaded() ? "loaded" : "empty"); };
  load.failedResult = load.result;
  load.finish = [&] { sound.reset(); };
  expectClean(load);
}

TEST_F(FaultSweep, MeshesFontAndLevelOnTheSoftwareDevice) {
  std::unique_ptr<KGameWindow> window(newGameWindow(K_DIRECTX, false));
  ASSERT_TRUE(window->openWindow(64, 48, 32, true, "fault sweep"));

  // Meshes: an ASE export, a simple text mesh, a binary mesh, and the binary
  // mesh written over an old file.
  ASSERT_TRUE(testfiles::writeFile(folder / "pyramid.ase", meshtest::makeAse(meshtest::pyramid())));
  meshtest::AseShape shape = meshtest::pyramid();
  ASSERT_TRUE(testfiles::writeFile(folder / "pyramid.txt", meshtest::makeTextMesh(shape.vertices, shape.faces)));
  std::unique_ptr<KMesh3D> mesh(newMesh3D());
  ASSERT_TRUE(mesh->loadASE((folder / "pyramid.ase").c_str(), 1.0f, false));
  ASSERT_TRUE(mesh->saveBinary((folder / "pyramid.bin").c_str()));
  auto meshData = [&] {
    std::string out = std::to_string(mesh->getVertexCount()) + "/" + std::to_string(mesh->getFaceCount()) + "/" +
                      mesh->getTextureName() + "/";
    if (mesh->getVertices())
      out.append(reinterpret_cast<const char *>(mesh->getVertices()), mesh->getVertexCount() * 24);
    if (mesh->getFaces()) out.append(reinterpret_cast<const char *>(mesh->getFaces()), mesh->getFaceCount() * 96);
    return out;
  };
  struct MeshLoad {
    const char *name;
    std::string file;
    bool (*load)(KMesh3D *, const char *);
  };
  const MeshLoad loads[] = {
      {"mesh load ASE", folder / "pyramid.ase", [](KMesh3D *m, const char *f) { return m->loadASE(f, 1.0f, false); }},
      {"mesh load text", folder / "pyramid.txt",
       [](KMesh3D *m, const char *f) { return m->loadTextMesh(f, 1.0f, false); }},
      {"mesh load binary", folder / "pyramid.bin", [](KMesh3D *m, const char *f) { return m->loadBinary(f, false); }},
  };
  for (const MeshLoad &l : loads) {
    faults::Call call;
    call.name = l.name;
    call.prepare = [&] { mesh.reset(newMesh3D()); };
    call.run = [&] { return l.load(mesh.get(), l.file.c_str()); };
    call.result = meshData;
    call.failedResult = [] { return std::string("0/0//"); };
    expectClean(call);
  }

  ASSERT_EQ(mkdir((folder / "saved").c_str(), 0700), 0);
  std::string saved = folder / "saved/pyramid.bin";
  ASSERT_TRUE(mesh->loadASE((folder / "pyramid.ase").c_str(), 1.0f, false));
  faults::Call save;
  save.name = "mesh saveBinary over a file";
  save.prepare = [&] { testfiles::writeFile(saved, "the old mesh"); };
  save.run = [&] { return mesh->saveBinary(saved.c_str()); };
  save.result = [&] { return fileBytes(saved) + "|" + listing(folder / "saved"); };
  save.failedResult = [&] { return std::string("the old mesh|") + listing(folder / "saved"); };
  expectClean(save);
  mesh.reset();

  // The game's font at the size it draws, with its atlas.
  std::string fontFile = kSource + "/game/data/Chiller.ttf";
  // Made in place: only the engine allocates while a failure is armed.
  std::optional<KTTFont> font;
  faults::Call fontLoad;
  fontLoad.name = "font load and atlas";
  fontLoad.run = [&] {
    font.emplace(fontFile.c_str());
    font->setPixelHeight(30);
    font->buildAtlas();
    // An atlas whose picture could not be made is lost content (marker 2),
    // made again at the next draw.
    return font->getAtlas() != nullptr && font->getAtlas()->originMarker == 1;
  };
  fontLoad.result = [&] {
    std::string out;
    if (!font) return out;
    append(out, font->getLineHeight());
    for (int c = 32; c < 256; c++) append(out, font->getGlyph(static_cast<unsigned char>(c)));
    return out;
  };
  fontLoad.finish = [&] { font.reset(); };
  expectClean(fontLoad);

  // The game's first level with its pictures.
  World world;
  world.assets.dataFolder = kSource + "/game/data";
  world.assets.newPicture = newGraphic;
  faults::Call level;
  level.name = "game level load";
  level.prepare = [&] {
    clearWorld(world);
    world.level = 1;
  };
  // A level with a fault is not played; one with warnings is played without
  // some of its pictures and says so: both are reported failures.
  level.run = [&] { return loadLevel(world, "map1.ini") && world.levelFault.empty() && world.levelWarnings.empty(); };
  level.result = [&] {
    std::string out = world.levelFilePath + "|" + world.levelFault + "|" + world.levelWarnings + "|";
    append(out, world.mapWidth);
    append(out, world.mapHeight);
    append(out, world.grenades);
    append(out, world.plantsLeft);
    append(out, world.player.x);
    append(out, world.player.y);
    for (const pStatic &s : world.statics) {
      append(out, s.x);
      append(out, s.y);
      append(out, s.width);
      append(out, s.height);
      append(out, s.drop);
      append(out, s.walkable);
      out += s.picture ? "p" : "-";
    }
    for (const pMoveable &w : world.worms) {
      append(out, w.x);
      append(out, w.y);
    }
    return out;
  };
  level.finish = [&] { clearWorld(world); };
  expectClean(level);
}

}  // namespace
