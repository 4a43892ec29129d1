/*
 * Holds the state shared by the rules and the screens, with the small calculations made on it.
 * Choosing a data folder comes first, since gameDataPath builds on it and makeGamePicture loads
 * through that path. The camera, sheet row and throw helpers keep no state of their own and work
 * from their arguments and the shared values.
 */
#include "World.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "KGraphic.h"
#include "KSysTools.h"

int32_t gameState = GAME_FRONT;
uint32_t frameStep = 0;
float speed = 1.0f;
int32_t level = 0;

std::vector<pStatic> statics;
std::vector<pMoveable> worms;
std::vector<pSound> sounds;
std::vector<KGraphic *> pictures;

int32_t mapWidth = 0, mapHeight = 0;
pPlayer player;
float cameraX = 0, cameraY = 0;
int32_t grenades = 0;
int32_t plantsLeft = 0;
uint32_t pressTime = 0;
SpriteAnim runnerSprite, wormSprite, boomSprite;

KGameWindow *gameWindow = nullptr;
int32_t levelReached = 1;
uint32_t gameCues = 0;
bool playerQuiet = false;
KGraphic *(*gameNewPicture)() = nullptr;
bool (*gamePictureSize)(const char *path, float *width, float *height) = nullptr;

static std::string s_dataFolder;

void setGameDataFolder(const std::string &folder) { s_dataFolder = folder; }

const std::string &getGameDataFolder() { return s_dataFolder; }

// An absolute name bypasses the data folder; null gives an empty path.
std::string gameDataPath(const char *name) {
  if (!name) return std::string();
  if (s_dataFolder.empty() || name[0] == '/') return name;
  return s_dataFolder + "/" + name;
}

const std::vector<std::string> &requiredGameFiles() {
  static const std::vector<std::string> files = {
      "map1.ini",    "Chiller.ttf", "frontscreen.png", "back.png", "overlay.png", "flowico.png", "shipico.png",
      "grenade.png", "greico.png",  "runner.png",      "worm.png", "boom.png",    "eat.png"};
  return files;
}

static bool isFolder(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool findGameData(const std::string &folder, std::string *problem) {
  std::vector<std::string> candidates;
  if (!folder.empty()) {
    candidates.push_back(folder);
  } else {
    std::string app = KSysTools::getAppFolder();
    candidates.push_back(app + "/data");
#ifdef MIRZAN_INSTALLED_DATA
    // The installed data folder, relative to the installed executable.
    candidates.push_back(app + "/" MIRZAN_INSTALLED_DATA);
#endif
  }
  // The data folder is the first candidate that is a folder; what it lacks is
  // reported instead of looking further, so a damaged installation is named.
  for (const std::string &candidate : candidates) {
    if (!isFolder(candidate)) continue;
    // Set before the files are checked, so the folder stays chosen even when some are missing and
    // the result is false.
    s_dataFolder = candidate;
    std::string missing;
    for (const std::string &name : requiredGameFiles())
      if (access((candidate + "/" + name).c_str(), R_OK) != 0) missing += "  " + name + "\n";
    if (missing.empty()) return true;
    if (problem) *problem = "These files of the game are missing in the folder " + candidate + ":\n" + missing;
    return false;
  }
  s_dataFolder.clear();
  if (problem) {
    *problem = "The game's data folder was not found. Looked for it in:\n";
    for (const std::string &candidate : candidates) *problem += "  " + candidate + "\n";
  }
  return false;
}

// A picture whose file failed to load is still returned, so only loaded tells the two cases apart.
KGraphic *makeGamePicture(const char *fileName, bool trueColor, bool hasAlpha, bool *loaded) {
  if (loaded) *loaded = false;
  if (!gameNewPicture) return nullptr;
  KGraphic *picture = gameNewPicture();
  if (picture) {
    bool ok = picture->loadImage(gameDataPath(fileName).c_str(), trueColor, hasAlpha);
    if (loaded) *loaded = ok;
  }
  return picture;
}

float vecLength(float x, float y) {
  if (x == 0 && y == 0) return 0;
  return static_cast<float>(std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y));
}

// Shorter vectors are left as they are, which avoids dividing by zero. For example, (3, 4) scaled
// to length 10 becomes (6, 8).
void vecNormalize(float &x, float &y, float length) {
  float current = vecLength(x, y);
  if (static_cast<double>(current) > static_cast<double>(1e-7f)) {
    x = static_cast<float>(static_cast<double>(x) / current * length);
    y = static_cast<float>(static_cast<double>(y) / current * length);
  }
}

void clearWorld() {
  statics.clear();
  worms.clear();
  sounds.clear();
  // The list owns these pictures, and objects in statics point to them, so both lists are emptied
  // together.
  for (KGraphic *picture : pictures) delete picture;
  pictures.clear();
}

// Unsigned subtraction survives a wrap: previous 50000 and now 4294817296 differ by 200000, giving
// 2. Differences below 100000 give 0.
uint32_t computeFrameStep(uint32_t previous, uint32_t now) { return static_cast<uint32_t>(previous - now) / 100000u; }

short toScreenShort(double value) {
  if (!(value > -32768.0)) return -32768;  // also NaN
  if (value > 32767.0) return 32767;
  return static_cast<short>(static_cast<int>(value));
}

// The far cap is applied last, so it wins on a small map: with mapWidth 700, x ends at -55 or
// less, not -5. With mapWidth 1200 and the player at 1000, 600 is cut to 445.
void updateCamera() {
  double x = std::max(static_cast<double>(player.x) - 400.0, -5.0);
  double y = std::max(static_cast<double>(player.y) - 300.0, -5.0);
  cameraX = static_cast<float>(std::min(x, static_cast<double>(mapWidth) - 755.0));
  cameraY = static_cast<float>(std::min(y, static_cast<double>(mapHeight) - 525.0));
}

bool isObjectShown(const pStatic &object) { return !(object.drop == DROP_SHIP && plantsLeft != 0); }

// With a heading of length 1, neither axis passes 0.8 near a diagonal: (0.7, 0.7) gives row 5 and
// (0.7, -0.7) row 4. Diagonals to the left use row 0.
int wormRowFor(float hx, float hy) {
  if (static_cast<double>(std::fabs(hx)) > static_cast<double>(0.8f)) return hx > 0 ? 1 : 3;
  if (static_cast<double>(std::fabs(hy)) > static_cast<double>(0.8f)) return hy > 0 ? 2 : 0;
  if (hx > 0) return hy > 0 ? 5 : 4;
  return 0;
}

// Positive dirX means moving left, hence row 3. An exact diagonal of length 1 has about 0.707 on
// both axes, so the horizontal test, being first, decides. With no direction the row is kept.
int runnerRowFor(int currentRow, float dirX, float dirY) {
  if (static_cast<double>(std::fabs(dirX)) > static_cast<double>(0.7f)) return dirX > 0 ? 3 : 1;
  if (static_cast<double>(std::fabs(dirY)) > static_cast<double>(0.7f)) return dirY > 0 ? 0 : 2;
  return currentRow;
}

// The hold time needed shrinks as speed grows: progress 1 takes 1000 ms at speed 1 and 500 ms at
// speed 2.
float throwProgress(uint32_t heldMs) {
  float p = static_cast<float>(static_cast<double>(heldMs) / (1000.0 / static_cast<double>(speed)));
  return p >= 1.5f ? 1.5f : p;
}
