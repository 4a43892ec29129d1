// The player's settings: kept across a restart, written atomically into the
// XDG configuration folder, and defaults for a damaged or missing file.
#include "Settings.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "GameFixture.h"
#include "support/Deadline.h"
#include "support/SmallFileSystem.h"

// Points XDG_CONFIG_HOME into the test's own folder, so that settingsPath() never leads to the
// real settings of whoever runs the tests. The base SetUp runs first and the base TearDown last,
// with the variable changed and restored in between.
class SettingsTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    const char *old = getenv("XDG_CONFIG_HOME");
    // Copied at once, because the setenv below may invalidate the pointer getenv returned.
    m_oldConfig = old ? old : "";
    // Kept apart from the text, since a variable set to an empty string and an unset one must be
    // restored differently.
    m_hadConfig = old != nullptr;
    setenv("XDG_CONFIG_HOME", (m_folder + "/config").c_str(), 1);
  }
  void TearDown() override {
    if (m_hadConfig)
      setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    GameTest::TearDown();
  }
  std::string m_oldConfig;
  bool m_hadConfig = false;
};

TEST_F(SettingsTest, SurviveARestart) {
  std::string path = settingsPath();
  EXPECT_EQ(path, m_folder + "/config/mirzan-worms/settings.ini");
  GameSettings none = loadSettings(path);  // no file yet: the defaults
  EXPECT_EQ(none.speed, 1.0f);
  EXPECT_EQ(none.levelReached, 1);
  EXPECT_FALSE(none.muted);
  EXPECT_FALSE(none.fullScreen);

  // A speed stepped down from 1.0 is not 0.95 exactly; it must come back the same float.
  GameSettings kept;
  kept.speed = static_cast<float>(1.0 - static_cast<double>(0.05f));
  kept.levelReached = 7;
  kept.muted = true;
  kept.fullScreen = true;
  kept.musicVolume = 3;
  kept.effectsVolume = 0;
  // Best times in seconds with two decimals give the frames back exactly.
  const unsigned frames[] = {0, 1, 0, 7, 59, 61, 5007, 17999, 3601, 0, 123457};
  // Index 0 of the table is unused, as levels count from 1. At 60 frames a second, two decimals
  // are off by at most 0.005 s, or 0.3 frames, so rounding recovers the count: 59 frames are
  // stored as 0.98 s, which is 58.8 frames and rounds to 59, where truncating would give 58.
  for (int level = 1; level <= 10; level++) kept.bestFrames[level] = frames[level];
  ASSERT_TRUE(saveSettings(path, kept));
  GameSettings read = loadSettings(path);
  // Compared exactly, not nearly, so the text in the file must carry enough digits to identify one
  // float.
  EXPECT_EQ(read.speed, kept.speed);
  EXPECT_EQ(read.levelReached, 7);
  EXPECT_TRUE(read.muted);
  EXPECT_TRUE(read.fullScreen);
  EXPECT_EQ(read.musicVolume, 3);
  EXPECT_EQ(read.effectsVolume, 0);
  for (int level = 1; level <= 10; level++) EXPECT_EQ(read.bestFrames[level], frames[level]) << level;

  // Written again over the old file, and nothing left beside it.
  kept.levelReached = 8;
  ASSERT_TRUE(saveSettings(path, kept));
  EXPECT_EQ(loadSettings(path).levelReached, 8);
  std::vector<std::string> names;
  DIR *dir = opendir((m_folder + "/config/mirzan-worms").c_str());
  ASSERT_NE(dir, nullptr);
  while (dirent *entry = readdir(dir))
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  closedir(dir);
  // A temporary file left by the second save would show up here as another name.
  EXPECT_EQ(names, std::vector<std::string>{"settings.ini"});

  // Without XDG_CONFIG_HOME (or with a relative one) the file lives under ~/.config.
  setenv("XDG_CONFIG_HOME", "relative/path", 1);
  std::string home = getenv("HOME") ? getenv("HOME") : "";
  // Without HOME there is no expected path to compare with, so the check is left out.
  if (!home.empty()) {
    EXPECT_EQ(settingsPath(), home + "/.config/mirzan-worms/settings.ini");
  }
}

TEST_F(SettingsTest, DamagedFilesGiveDefaults) {
  std::string path = settingsPath();
  ASSERT_TRUE(saveSettings(path, GameSettings()));  // makes the folder
  // Each value is judged by itself: in the last case the speed of 0.5 is kept although the level
  // beside it falls back to 1.
  struct Case {
    const char *what;
    std::string text;
    float speed;
    int reached;
    bool muted;
  } cases[] = {
      {"good", "[settings]\nspeed=1.5\nlevel_reached=4\nmuted=1\n", 1.5f, 4, true},
      {"out of range", "[settings]\nspeed=9\nlevel_reached=11\nmuted=2\n", 1.0f, 1, false},
      {"not numbers", "[settings]\nspeed=fast\nlevel_reached=4x\nmuted=yes\n", 1.0f, 1, false},
      {"nan and below", "[settings]\nspeed=nan\nlevel_reached=0\nmuted=-1\n", 1.0f, 1, false},
      {"empty", "", 1.0f, 1, false},
      {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0[settings\nspeed=", 22), 1.0f, 1, false},
      {"one good value among bad", "[settings]\nspeed=0.5\nlevel_reached=-3\n", 0.5f, 1, false},
  };
  for (const Case &c : cases) {
    // Opening with "wb" empties the file, so nothing of the previous case remains.
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Written by length, because the garbage case contains zero bytes at which fputs would stop.
    fwrite(c.text.data(), 1, c.text.size(), f);
    fclose(f);
    GameSettings s = loadSettings(path);
    EXPECT_EQ(s.speed, c.speed) << c.what;
    EXPECT_EQ(s.levelReached, c.reached) << c.what;
    EXPECT_EQ(s.muted, c.muted) << c.what;
  }
  // Volumes and best times out of their ranges are the defaults.
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs(
      "[settings]\nmusic_volume=11\neffects_volume=-1\nbest_time_1=-5\nbest_time_2=nan\nbest_time_3=1e9\n"
      "best_time_4=12.5x\nbest_time_5=0.5\n",
      f);
  fclose(f);
  GameSettings bad = loadSettings(path);
  // Compared with a fresh GameSettings, so the test holds whatever the default volumes are.
  EXPECT_EQ(bad.musicVolume, GameSettings().musicVolume);
  EXPECT_EQ(bad.effectsVolume, GameSettings().effectsVolume);
  // Levels 1 to 4 hold a negative time, nan, a huge one and a number with a trailing letter; 0
  // frames is the default for each.
  for (int level = 1; level <= 4; level++) EXPECT_EQ(bad.bestFrames[level], 0u) << level;
  // The valid time beside the bad ones survives: 0.5 s at 60 frames a second is 30.
  EXPECT_EQ(bad.bestFrames[5], 30u);
  // A folder that cannot be made: false, nothing thrown.
  EXPECT_FALSE(saveSettings("/proc/mirzan-worms/settings.ini", GameSettings()));
  EXPECT_FALSE(saveSettings("", GameSettings()));
}

// A file that is there but does not load is told apart from no file, so
// that the game never writes its defaults over progress it could not read.
TEST_F(SettingsTest, WhatWasFoundIsToldApart) {
  std::string folder = m_folder + "/config/mirzan-worms", path = folder + "/settings.ini";
  // No save has run yet in this test, so the folder must be made by hand before the cases put
  // anything in it.
  ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
  struct Case {
    const char *what;
    // Puts the case's object at the path. The lambdas capture nothing, which lets them convert to
    // a plain function pointer.
    void (*make)(const std::string &path);
    // An empty file counts as None, like a missing one, since it holds no progress that could be
    // lost.
    SettingsRead read;
  };
  const Case cases[] = {
      {"no file", [](const std::string &) {}, SettingsRead::None},
      {"an empty file",
       [](const std::string &p) {
         FILE *f = fopen(p.c_str(), "wb");
         if (f) fclose(f);
       },
       SettingsRead::None},
      {"a file",
       [](const std::string &p) {
         FILE *f = fopen(p.c_str(), "wb");
         if (f) {
           fputs("[settings]\nlevel_reached=4\n", f);
           fclose(f);
         }
       },
       SettingsRead::Read},
      {"a folder in its place", [](const std::string &p) { mkdir(p.c_str(), 0700); }, SettingsRead::Unreadable},
      {"a FIFO in its place", [](const std::string &p) { mkfifo(p.c_str(), 0600); }, SettingsRead::Unreadable},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Removes whatever the previous case left, be it a file or a folder.
    ASSERT_EQ(system(("rm -rf '" + path + "'").c_str()), 0);
    c.make(path);
    // Starts as Read so that None and Unreadable must really be set by the call; the Read case is
    // proved by the level of 4 below.
    SettingsRead read = SettingsRead::Read;
    // For the FIFO this has to return although nobody writes to it; an ordinary blocking open for
    // reading would wait forever.
    GameSettings settings = loadSettings(path, &read);
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(settings.levelReached, c.read == SettingsRead::Read ? 4 : 1);
  }
}

// Saves level 7 on a small file system, fills it up, then tries to save the defaults over it. That
// save must report failure and leave the old file readable. Each step that goes wrong returns its
// own code, so the final comparison shows which one it was.
TEST_F(SettingsTest, AFullDiskKeepsTheSavedProgress) {
  std::string config = m_folder + "/config";
  // The folder has to exist first to serve as the mount point.
  ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
  enum { kOk, kNoFileSystem, kNotSaved, kNotFull, kSavedAnyway, kProgressLost, kLeftovers };
  int result = testsupport::runWithDeadline(
      [&] {
        // Mounted before the first save, so that the settings and the filler share the same
        // limited space.
        if (!testsupport::mountSmallFileSystem(config)) return static_cast<int>(kNoFileSystem);
        std::string path = settingsPath();
        GameSettings kept;
        kept.levelReached = 7;
        if (!saveSettings(path, kept)) return static_cast<int>(kNotSaved);
        // Another program fills the disk.
        FILE *filler = fopen((config + "/filler").c_str(), "wb");
        if (!filler) return static_cast<int>(kNotFull);
        std::string block(4096, 'f');
        // The flush after each block matters: without it a block could sit in the stdio buffer and
        // the full disk would go unnoticed. The loop ends at the first short write or failed
        // flush.
        while (fwrite(block.data(), 1, block.size(), filler) == block.size() && fflush(filler) == 0) {
        }
        fclose(filler);
        if (saveSettings(path, GameSettings())) return static_cast<int>(kSavedAnyway);
        // The failed save carried the default level 1, so reading 7 shows that the old file was
        // not replaced.
        if (loadSettings(path).levelReached != 7) return static_cast<int>(kProgressLost);
        DIR *dir = opendir((config + "/mirzan-worms").c_str());
        // Stays 0 if the folder can't be opened, which then also ends as kLeftovers. A partly
        // written temporary file would make it 4.
        int entries = 0;
        while (dir && readdir(dir)) entries++;
        if (dir) closedir(dir);
        return entries == 3 ? static_cast<int>(kOk) : static_cast<int>(kLeftovers);  // ., .. and the file
      },
      30);
  // Checked before the comparison, because a machine that doesn't allow the mount says nothing
  // about the settings code.
  if (result == kNoFileSystem) GTEST_SKIP() << "cannot make a small file system here (tmpfs in a mount namespace)";
  EXPECT_EQ(result, kOk);
}
