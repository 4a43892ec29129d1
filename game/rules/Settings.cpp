#include "Settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "KIniFile.h"
#include "KSaveFile.h"

static const char *const kSection = "settings";

std::string settingsPath() {
  const char *config = getenv("XDG_CONFIG_HOME");
  std::string folder;
  // The XDG rules ignore a relative XDG_CONFIG_HOME.
  if (config && config[0] == '/') {
    folder = config;
  } else {
    const char *home = getenv("HOME");
    if (!home || !home[0]) return std::string();
    folder = std::string(home) + "/.config";
  }
  return folder + "/mirzan-worms/settings.ini";
}

// The whole of value as a decimal integer in [low, high].
static bool readInt(KIniFile &ini, const char *key, int low, int high, int *out) {
  char text[32];
  if (!ini.getString(kSection, key, text, sizeof(text)) || !text[0]) return false;
  char *end = nullptr;
  errno = 0;
  long value = strtol(text, &end, 10);
  // Leftover text fails the whole value: "7x" stops at x and is refused. errno catches numbers too
  // large for a long.
  if (errno != 0 || *end != 0 || value < low || value > high) return false;
  *out = static_cast<int>(value);
  return true;
}

GameSettings loadSettings(const std::string &path, SettingsRead *read) {
  GameSettings settings;
  KIniFile ini;
  if (read) *read = SettingsRead::Read;
  if (path.empty() || !ini.load(path.c_str())) {
    // Nothing there, or nothing in it, is a first run; anything else that did
    // not load is a file the player's progress may still be in.
    struct stat info;
    bool found = !path.empty() && stat(path.c_str(), &info) == 0;
    bool none = path.empty() || (!found && errno == ENOENT) || (found && S_ISREG(info.st_mode) && info.st_size == 0);
    if (read) *read = none ? SettingsRead::None : SettingsRead::Unreadable;
    return settings;
  }
  char text[32];
  if (ini.getString(kSection, "speed", text, sizeof(text)) && text[0]) {
    char *end = nullptr;
    float speed = strtof(text, &end);
    if (*end == 0 && std::isfinite(speed) && speed >= 0.5f && speed <= 2.0f) settings.speed = speed;
  }
  int value = 0;
  if (readInt(ini, "level_reached", 1, 10, &value)) settings.levelReached = value;
  if (readInt(ini, "muted", 0, 1, &value)) settings.muted = value == 1;
  if (readInt(ini, "fullscreen", 0, 1, &value)) settings.fullScreen = value == 1;
  if (readInt(ini, "music_volume", 0, 10, &value)) settings.musicVolume = value;
  if (readInt(ini, "effects_volume", 0, 10, &value)) settings.effectsVolume = value;
  for (int level = 1; level <= 10; level++) {
    std::string key = "best_time_" + std::to_string(level);
    if (!ini.getString(kSection, key.c_str(), text, sizeof(text)) || !text[0]) continue;
    char *end = nullptr;
    double seconds = strtod(text, &end);
    // A time is a whole number of frames; a day's worth is more than anybody plays.
    if (*end == 0 && std::isfinite(seconds) && seconds > 0 && seconds < 86400)
      settings.bestFrames[level] = static_cast<unsigned>(std::lround(seconds * 60));
  }
  return settings;
}

// mkdir -p with mode 0700 for the folders it makes.
static bool makeFolders(const std::string &path) {
  if (path.empty()) return false;
  // Runs to the full length so that the last folder is made too: "/a/b" makes "/a", then "/a/b".
  for (size_t at = 1; at <= path.size(); at++) {
    if (at < path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // mkdir also reports EEXIST for a plain file of that name, so check that the result is a folder.
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool saveSettings(const std::string &path, const GameSettings &settings) {
  size_t slash = path.rfind('/');
  if (path.empty() || slash == std::string::npos || !makeFolders(path.substr(0, slash))) return false;
  char line[96];
  // %.9g gives the float back exactly, so a speed stepped to 0.95 stays the same float.
  snprintf(line, sizeof(line), "[settings]\nspeed=%.9g\nlevel_reached=%d\nmuted=%d\nfullscreen=%d\n",
           static_cast<double>(settings.speed), settings.levelReached, settings.muted ? 1 : 0,
           settings.fullScreen ? 1 : 0);
  std::string text = line;
  snprintf(line, sizeof(line), "music_volume=%d\neffects_volume=%d\n", settings.musicVolume, settings.effectsVolume);
  text += line;
  // Hundredths of a second give the frame back: a frame is a sixtieth.
  for (int level = 1; level <= 10; level++) {
    if (settings.bestFrames[level] == 0) continue;
    snprintf(line, sizeof(line), "best_time_%d=%.2f\n", level, settings.bestFrames[level] / 60.0);
    text += line;
  }
  return KSaveFile::save(path.c_str(), text.data(), text.size());
}
