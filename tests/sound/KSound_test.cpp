// KSound over SDL2_mixer with SDL's dummy audio driver (a real device that
// plays into nothing): WAV and OGG from files, from a TAR archive made by GNU
// tar and from memory; play, loop, stop and volume; damaged files; and no
// device at all.
#include "KSound.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "KDataFile.h"
#include "SoundTestSupport.h"

namespace {

const std::string kData = KENGINE_TEST_DATA;

using soundtest::readAll;
using soundtest::waitFor;

class SoundTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

TEST_F(SoundTest, PlaysOnceLoopsAndStops) {
  for (const char *name : {"tone.wav", "tone.ogg"}) {
    KSound sound;
    ASSERT_TRUE(sound.loadSample((kData + "/" + name).c_str())) << name;
    EXPECT_TRUE(KSound::isAudioAvailable());
    EXPECT_FALSE(sound.isPlaying());
    // Played once, the 0.2 s tone ends by itself.
    sound.play();
    EXPECT_TRUE(sound.isPlaying()) << name;
    EXPECT_TRUE(waitFor([&] { return !sound.isPlaying(); }, 5000)) << name;
    // Looped, it goes on well past its length until stopped.
    sound.playLoop();
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(600)) {
      ASSERT_TRUE(sound.isPlaying()) << name;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sound.stop();
    EXPECT_FALSE(sound.isPlaying()) << name;
    sound.stop();  // twice is harmless
  }
}

TEST_F(SoundTest, StoppingAFinishedSoundLeavesTheNextOnItsChannel) {
  KSound first, second;
  ASSERT_TRUE(first.loadSample((kData + "/tone.wav").c_str()));
  ASSERT_TRUE(second.loadSample((kData + "/tone.ogg").c_str()));
  first.play();
  ASSERT_TRUE(waitFor([&] { return !first.isPlaying(); }, 5000));
  second.playLoop();  // most likely on the channel the first one had
  first.stop();
  first.setVolume(0.3f);
  EXPECT_TRUE(second.isPlaying());
  second.stop();
}

TEST_F(SoundTest, VolumesAreClamped) {
  KSound sound;
  ASSERT_TRUE(sound.loadSample((kData + "/tone.wav").c_str()));
  struct Case {
    float set, get;
  } cases[] = {{0.5f, 0.5f}, {2.0f, 1.0f}, {-1.0f, 0.0f}, {std::nanf(""), 0.0f}, {1.0f, 1.0f}};
  for (const Case &c : cases) {
    sound.setVolume(c.set);
    EXPECT_EQ(sound.getVolume(), c.get) << c.set;
    KSound::setMasterVolume(c.set);
    EXPECT_EQ(KSound::getMasterVolume(), c.get) << c.set;
  }
  // Muted, a sound still plays (silently) and can be stopped.
  KSound::setMasterVolume(0);
  sound.playLoop();
  EXPECT_TRUE(sound.isPlaying());
  sound.stop();
  KSound::setMasterVolume(1);
}

TEST_F(SoundTest, FromATarArchiveAndFromMemory) {
  char folder[] = "/tmp/ksound-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string archive = std::string(folder) + "/sounds.tar";
  std::string command = "tar -cf '" + archive + "' -C '" + kData + "' tone.wav tone.ogg";
  ASSERT_EQ(system(command.c_str()), 0);
  ASSERT_EQ(KDataFile::registerArchive(archive.c_str()), K_FILE_OK);
  for (const char *name : {"tone.wav", "tone.ogg"}) {
    KSound sound;
    // Not on the disk under this name: only the archive has it.
    EXPECT_TRUE(sound.loadSample(name)) << name;
    sound.play();
    EXPECT_TRUE(sound.isPlaying()) << name;
  }
  KDataFile::unregisterArchives();
  command = "rm -rf '" + std::string(folder) + "'";
  (void)!system(command.c_str());

  std::vector<char> bytes = readAll(kData + "/tone.ogg");
  ASSERT_FALSE(bytes.empty());
  KSound sound;
  EXPECT_TRUE(sound.loadFromMemory(bytes.data(), static_cast<int>(bytes.size())));
  EXPECT_TRUE(sound.isLoaded());
  sound.release();
  EXPECT_FALSE(sound.isLoaded());
  sound.play();  // nothing loaded: harmless
  EXPECT_FALSE(sound.isPlaying());
}

TEST_F(SoundTest, DamagedOrMissingFilesFail) {
  std::vector<char> wav = readAll(kData + "/tone.wav"), ogg = readAll(kData + "/tone.ogg");
  ASSERT_GT(wav.size(), 100u);
  ASSERT_GT(ogg.size(), 100u);
  std::vector<char> noise(5000);
  for (size_t i = 0; i < noise.size(); i++) noise[i] = static_cast<char>(i * 7919 % 251);
  struct Case {
    const char *what;
    std::vector<char> bytes;
  } cases[] = {
      {"header of a WAV only", std::vector<char>(wav.begin(), wav.begin() + 20)},
      {"OGG cut after its first page", std::vector<char>(ogg.begin(), ogg.begin() + 60)},
      {"noise", noise},
      {"one byte", std::vector<char>(1, 'R')},
  };
  for (const Case &c : cases) {
    KSound sound;
    EXPECT_FALSE(sound.loadFromMemory(c.bytes.data(), static_cast<int>(c.bytes.size()))) << c.what;
    EXPECT_FALSE(sound.isLoaded()) << c.what;
    sound.play();
    sound.playLoop();
    sound.stop();
    EXPECT_FALSE(sound.isPlaying()) << c.what;
  }
  KSound sound;
  EXPECT_FALSE(sound.loadSample((kData + "/no-such-sound.wav").c_str()));
  EXPECT_FALSE(sound.loadSample(kData.c_str()));  // a folder
  EXPECT_FALSE(sound.loadSample(nullptr));
  EXPECT_FALSE(sound.loadFromMemory(nullptr, 10));
  EXPECT_FALSE(sound.loadFromMemory(wav.data(), 0));
}

// Without any audio device (SDL knows no driver by that name) nothing loads,
// and every call is harmless.
TEST_F(SoundTest, WithoutADeviceEverythingIsHarmless) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  KSound sound;
  EXPECT_FALSE(sound.loadSample((kData + "/tone.wav").c_str()));
  EXPECT_FALSE(KSound::isAudioAvailable());
  sound.play();
  sound.playLoop();
  sound.setVolume(0.5f);
  sound.stop();
  EXPECT_FALSE(sound.isPlaying());
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_TRUE(sound.loadSample((kData + "/tone.wav").c_str()));
}

}  // namespace
