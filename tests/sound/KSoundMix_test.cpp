// What the mix sounds like, heard through SDL's disk audio driver (a real
// device that writes the finished mix, 32-bit floats, into a file): loud
// sounds at once are limited below full scale, never clipped; a panned sound
// is heard on its side only, and the next sound on its channel is not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KSound.h"

namespace {

const std::string kData = KENGINE_TEST_DATA;

// The mix of stereo float frames the disk driver wrote.
struct Mix {
  std::vector<float> samples;  // left, right, left, right...
  float peak(int channel) const {
    float p = 0;
    for (size_t i = static_cast<size_t>(channel); i < samples.size(); i += 2) p = std::max(p, std::fabs(samples[i]));
    return p;
  }
  size_t clipped() const {
    return static_cast<size_t>(
        std::count_if(samples.begin(), samples.end(), [](float v) { return std::fabs(v) >= 1.0f; }));
  }
};

class SoundMix : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ksound-mix-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    m_file = m_folder + "/mix.raw";
    // The device opens with the first sound loaded, on the driver named now.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", m_file.c_str(), 1);
  }
  void TearDown() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
    std::remove(m_file.c_str());
    rmdir(m_folder.c_str());
  }
  // Plays until every sound has ended, frees them (the device closes and the
  // file is whole) and reads the mix.
  Mix finish(std::vector<std::unique_ptr<KSound>> &sounds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto playing = [&] {
      return std::any_of(sounds.begin(), sounds.end(), [](const std::unique_ptr<KSound> &s) { return s->isPlaying(); });
    };
    while (playing() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A little of the silence after them, so the whole of their tails is in the file.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sounds.clear();
    Mix mix;
    FILE *f = fopen(m_file.c_str(), "rb");
    if (!f) return mix;
    float chunk[4096];
    size_t n;
    while ((n = fread(chunk, sizeof(float), 4096, f)) > 0) mix.samples.insert(mix.samples.end(), chunk, chunk + n);
    fclose(f);
    return mix;
  }
  std::unique_ptr<KSound> tone() {
    std::unique_ptr<KSound> sound(new KSound);
    EXPECT_TRUE(sound->loadSample((kData + "/tone.wav").c_str()));
    return sound;
  }

  std::string m_folder, m_file;
};

TEST_F(SoundMix, LoudSoundsAtOnceAreLimitedNotClipped) {
  // Six tones at 0.61 of full scale each, started together: 3.7 times what
  // the device can take.
  std::vector<std::unique_ptr<KSound>> sounds;
  for (int i = 0; i < 6; i++) sounds.push_back(tone());
  if (!KSound::isAudioAvailable()) GTEST_SKIP() << "SDL's disk audio driver did not open";
  for (auto &s : sounds) s->play();
  Mix mix = finish(sounds);
  ASSERT_GT(mix.samples.size(), 2000u);
  EXPECT_EQ(mix.clipped(), 0u);
  // Limited, not silenced: the mix stays near the ceiling.
  EXPECT_GT(mix.peak(0), 0.9f);
  EXPECT_LE(mix.peak(0), 0.98f + 1e-4f);
}

TEST_F(SoundMix, APannedSoundIsHeardOnItsSideOnly) {
  std::vector<std::unique_ptr<KSound>> sounds;
  sounds.push_back(tone());
  if (!KSound::isAudioAvailable()) GTEST_SKIP() << "SDL's disk audio driver did not open";
  sounds[0]->setPan(-1);
  EXPECT_EQ(sounds[0]->getPan(), -1.0f);
  sounds[0]->play();
  Mix left = finish(sounds);
  EXPECT_GT(left.peak(0), 0.5f);
  EXPECT_LT(left.peak(1), 1e-3f);
}

// A channel keeps its pan for the next sound it plays unless it is set
// again: a sound in the middle after one all on the right is heard on both sides.
TEST_F(SoundMix, TheNextSoundOnAChannelIsNotPanned) {
  std::vector<std::unique_ptr<KSound>> sounds;
  sounds.push_back(tone());
  sounds.push_back(tone());
  if (!KSound::isAudioAvailable()) GTEST_SKIP() << "SDL's disk audio driver did not open";
  sounds[0]->setPan(1);
  sounds[0]->play();
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (sounds[0]->isPlaying() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  sounds[1]->play();  // the first free channel: the one the first sound had
  Mix mix = finish(sounds);
  // Each tone's loudest part: the first on the right only, the second on both.
  size_t rightAlone = 0, both = 0;
  for (size_t i = 0; i + 1 < mix.samples.size(); i += 2) {
    float l = std::fabs(mix.samples[i]), r = std::fabs(mix.samples[i + 1]);
    if (r > 0.5f && l < 1e-3f) rightAlone++;
    if (l > 0.5f && r > 0.5f) both++;
  }
  EXPECT_GT(rightAlone, 100u) << "no tone on the right alone";
  EXPECT_GT(both, 100u) << "no tone on both sides";
}

TEST_F(SoundMix, PansAreClamped) {
  std::unique_ptr<KSound> sound = tone();
  if (!KSound::isAudioAvailable()) GTEST_SKIP() << "SDL's disk audio driver did not open";
  struct Case {
    float set, get;
  } cases[] = {{0.25f, 0.25f}, {3.0f, 1.0f}, {-2.0f, -1.0f}, {std::nanf(""), 0.0f}};
  for (const Case &c : cases) {
    sound->setPan(c.set);
    EXPECT_EQ(sound->getPan(), c.get) << c.set;
  }
  // Loaded again, the sound is in the middle; with nothing loaded there is no pan.
  sound->setPan(1);
  ASSERT_TRUE(sound->loadSample((kData + "/tone.wav").c_str()));
  EXPECT_EQ(sound->getPan(), 0.0f);
  KSound empty;
  empty.setPan(0.5f);
  EXPECT_EQ(empty.getPan(), 0.0f);
}

}  // namespace
