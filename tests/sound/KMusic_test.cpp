// KMusic over SDL2_mixer: with SDL's dummy audio driver, one piece at a
// time, looped and faded, from a file, a TAR archive made by GNU tar and
// memory, damaged data and no device at all; and through SDL's disk driver
// (the finished mix written to a file), the music in the mix at its own
// volume under the master volume, which the mixer itself applies to sounds
// only.
#include "KMusic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "KDataFile.h"
#include "KSound.h"
#include "SoundTestSupport.h"

namespace {

const std::string kData = KENGINE_TEST_DATA;

using soundtest::readAll;
using soundtest::waitFor;

class MusicTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

TEST_F(MusicTest, OnePieceAtATime) {
  KMusic first, second;
  ASSERT_TRUE(first.loadMusic((kData + "/tone.ogg").c_str()));
  ASSERT_TRUE(second.loadMusic((kData + "/tone.wav").c_str()));
  EXPECT_FALSE(first.isPlaying());
  // Once, the 0.2 s piece ends by itself.
  first.play();
  EXPECT_TRUE(first.isPlaying());
  EXPECT_TRUE(waitFor([&] { return !first.isPlaying(); }, 5000));
  // Looped (faded in), it goes on well past its length until another starts.
  first.playLoop(100);
  auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500)) {
    ASSERT_TRUE(first.isPlaying());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  second.playLoop();
  EXPECT_FALSE(first.isPlaying());
  EXPECT_TRUE(second.isPlaying());
  first.stop();  // not playing: the other goes on
  EXPECT_TRUE(second.isPlaying());
  // Faded out, it stops by itself.
  second.stop(100);
  EXPECT_TRUE(waitFor([&] { return !second.isPlaying(); }, 5000));
  // Freed while it plays, it stops; the other starts as usual after it.
  second.playLoop();
  second.release();
  EXPECT_FALSE(second.isLoaded());
  second.playLoop();
  EXPECT_FALSE(second.isPlaying());
  first.playLoop();
  EXPECT_TRUE(first.isPlaying());
}

TEST_F(MusicTest, VolumesAreClamped) {
  KMusic music;
  ASSERT_TRUE(music.loadMusic((kData + "/tone.ogg").c_str()));
  struct Case {
    float set, get;
  } cases[] = {{0.5f, 0.5f}, {2.0f, 1.0f}, {-1.0f, 0.0f}, {std::nanf(""), 0.0f}, {1.0f, 1.0f}};
  for (const Case &c : cases) {
    music.setVolume(c.set);
    EXPECT_EQ(music.getVolume(), c.get) << c.set;
  }
}

TEST_F(MusicTest, FromAnArchiveMemoryAndDamagedData) {
  char folder[] = "/tmp/kmusic-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string archive = std::string(folder) + "/music.tar";
  std::string command = "tar -cf '" + archive + "' -C '" + kData + "' tone.ogg";
  ASSERT_EQ(system(command.c_str()), 0);
  ASSERT_EQ(KDataFile::registerArchive(archive.c_str()), K_FILE_OK);
  {
    KMusic music;
    EXPECT_TRUE(music.loadMusic("tone.ogg"));  // only the archive has it under this name
    music.play();
    EXPECT_TRUE(music.isPlaying());
  }
  KDataFile::unregisterArchives();
  command = "rm -rf '" + std::string(folder) + "'";
  (void)!system(command.c_str());

  std::vector<char> ogg = readAll(kData + "/tone.ogg");
  ASSERT_GT(ogg.size(), 100u);
  KMusic music;
  {
    // The bytes are copied: they may go before the music plays.
    std::vector<char> copy = ogg;
    ASSERT_TRUE(music.loadFromMemory(copy.data(), static_cast<int>(copy.size())));
  }
  music.play();
  EXPECT_TRUE(music.isPlaying());
  std::vector<char> noise(5000);
  for (size_t i = 0; i < noise.size(); i++) noise[i] = static_cast<char>(i * 7919 % 251);
  struct Case {
    const char *what;
    std::vector<char> bytes;
  } cases[] = {
      {"OGG cut after its first page", std::vector<char>(ogg.begin(), ogg.begin() + 60)},
      {"noise", noise},
  };
  for (const Case &c : cases) {
    EXPECT_FALSE(music.loadFromMemory(c.bytes.data(), static_cast<int>(c.bytes.size()))) << c.what;
    EXPECT_FALSE(music.isLoaded()) << c.what;
    music.playLoop();
    EXPECT_FALSE(music.isPlaying()) << c.what;
  }
  EXPECT_FALSE(music.loadMusic((kData + "/no-such-music.ogg").c_str()));
  EXPECT_FALSE(music.loadMusic(kData.c_str()));  // a folder
  EXPECT_FALSE(music.loadMusic(nullptr));
  EXPECT_FALSE(music.loadFromMemory(nullptr, 10));
}

TEST_F(MusicTest, WithoutADeviceEverythingIsHarmless) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  KMusic music;
  EXPECT_FALSE(music.loadMusic((kData + "/tone.ogg").c_str()));
  music.playLoop(100);
  music.setVolume(0.5f);
  music.stop(100);
  EXPECT_FALSE(music.isPlaying());
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_TRUE(music.loadMusic((kData + "/tone.ogg").c_str()));
}

// The loudest sample of half a second of looped music, as SDL's disk driver
// writes the mix, at a music volume and a master volume.
float musicPeak(float volume, float master) {
  char folder[] = "/tmp/kmusic-mix-XXXXXX";
  if (!mkdtemp(folder)) return -1;
  std::string file = std::string(folder) + "/mix.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  float peak = -1;
  {
    KMusic music;
    if (music.loadMusic((kData + "/tone.ogg").c_str())) {
      KSound::setMasterVolume(master);
      music.setVolume(volume);
      music.playLoop();
      // Half a second of the mix: 44100 frames a second, 8 bytes a frame.
      waitFor([&] { return readAll(file).size() >= 22050 * 8; }, 10000);
    }
  }  // the last one freed closes the device: the file is whole
  KSound::setMasterVolume(1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::vector<char> bytes = readAll(file);
  if (bytes.size() > 44100) {
    peak = 0;
    const float *samples = reinterpret_cast<const float *>(bytes.data());
    for (size_t i = 0; i < bytes.size() / sizeof(float); i++) peak = std::max(peak, std::fabs(samples[i]));
  }
  unlink(file.c_str());
  rmdir(folder);
  return peak;
}

TEST_F(MusicTest, InTheMixAtItsVolumeUnderTheMaster) {
  const float tone = 20000.0f / 32768.0f;  // the fixture's own peak
  const struct {
    float volume, master, peak;
  } cases[] = {{1, 1, tone}, {0.5f, 1, tone / 2}, {1, 0.5f, tone / 2}, {1, 0, 0}};
  for (const auto &c : cases) {
    float peak = musicPeak(c.volume, c.master);
    ASSERT_GE(peak, 0) << "the disk driver wrote no mix";
    EXPECT_NEAR(peak, c.peak, 0.05f) << "volume " << c.volume << ", master " << c.master;
  }
}

}  // namespace
