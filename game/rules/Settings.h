// The player's settings and progress, kept between runs in the user's
// configuration folder ($XDG_CONFIG_HOME/mirzan-worms/settings.ini, else
// ~/.config/mirzan-worms/settings.ini). A file that is missing or damaged
// gives the defaults for whatever cannot be read; a new file is written
// beside the old one and renamed over it, so a crash never leaves half a file.
// A file that is there but cannot be read (a failing disk) is never written
// over: the game says so and leaves it for a later run.
#pragma once

#include <string>

struct GameSettings {
  float speed = 1.0f;    // 0.5 to 2.0
  int levelReached = 1;  // 1 to 10
  bool muted = false;    // M
  bool fullScreen = false;
  int musicVolume = 7;     // 0 to 10
  int effectsVolume = 10;  // 0 to 10
  // The best time of every level in frames (60 a second), 0 when not cleared
  // yet; index 0 is not used. Kept in seconds ("best_time_3=83.45").
  unsigned bestFrames[11] = {};
};

// The settings file's path; empty when neither XDG_CONFIG_HOME nor HOME is set.
std::string settingsPath();
// What loadSettings found.
enum class SettingsRead {
  Read,        // the file was read (values that are missing or out of range are the defaults)
  None,        // there is no file (or an empty one): the defaults
  Unreadable,  // there is a file but it could not be read: the defaults, and
               // the file must not be written over in this run
};
// Reads the file; every value that is missing or out of its range is the default.
GameSettings loadSettings(const std::string &path, SettingsRead *read = nullptr);
// Writes the file atomically (creating its folder); false when it could not be written.
bool saveSettings(const std::string &path, const GameSettings &settings);
