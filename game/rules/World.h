// The world of "Mirzan: Worms": its records (pStatic, pMoveable, pSound), the
// four lists of the current level, the game-wide values, the sprite sheets and
// the small vector helpers. Pure data and rules; no window is needed, so tests
// set these values directly and step frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SpriteAnim.h"

class KGraphic;
class KGameWindow;

// Game states (gameState).
enum {
  GAME_LEAVEFRONT = -1,
  GAME_FRONT = 1,
  GAME_READY = 2,
  GAME_PLAYING = 3,
  GAME_LEVELDONE = 4,
  GAME_EATEN = 5,
  GAME_PAUSED = 6,  // the level is frozen under "Paused" until P is pressed again
  GAME_ENDING = 7,  // level 10 was finished: the ending screen
};

// The last level.
enum { LAST_LEVEL = 10 };

// What a placed object is (pStatic::drop).
enum {
  DROP_SCENERY = 0,
  DROP_SHIP = 1,
  DROP_PLANT = 5,
  DROP_GRENADE = 10,
  DROP_GROUND = 20,  // ground detail (pebbles, ripples, tracks): drawn, never touched
};

// A placed map object: scenery, plant, ship or grenade pickup.
struct pStatic {
  unsigned char walkable = 1;  // 1: hard surface the player stands on quietly; 0: blocks the player
  int32_t drop = 0;
  float x = 0, y = 0;           // centre in world pixels
  float width = 0, height = 0;  // size of the picture
  KGraphic *picture = nullptr;  // borrowed from the picture list
};

// A worm.
struct pMoveable {
  float x = 0, y = 0;
  float headingX = 0, headingY = 0;
};

// A noise: a footstep or a thrown grenade.
struct pSound {
  float x = 0, y = 0;
  float frame = 0;     // explosion frame; 50 or more never changes (999: footstep)
  float loudness = 0;  // above 25 draws worms straight to it
  float life = 0;      // removed once below zero
};

// The player's centre and the direction set by the keys (the player moves by minus it).
struct pPlayer {
  float x = 0, y = 0;
  float dirX = 0, dirY = 0;
};

// Main-loop values.
extern int32_t gameState;
extern uint32_t frameStep;
extern float speed;
extern int32_t level;

// The lists of the current level.
extern std::vector<pStatic> statics;
extern std::vector<pMoveable> worms;
extern std::vector<pSound> sounds;
extern std::vector<KGraphic *> pictures;  // owned; places 0..5 fixed, then one per level-file item

// Game-wide values.
extern int32_t mapWidth, mapHeight;
extern pPlayer player;
extern float cameraX, cameraY;
extern int32_t grenades;
extern int32_t plantsLeft;
extern uint32_t pressTime;
extern SpriteAnim runnerSprite, wormSprite, boomSprite;

// The one game window, or null when the rules run without one (tests, level check).
extern KGameWindow *gameWindow;

// The highest level the player has reached (1 to LAST_LEVEL); finishing a
// level raises it. The front screen offers the levels up to it.
extern int32_t levelReached;

// What happened in the rules since the screens last looked, for the sounds:
// CUE_* bits, set by the rules and cleared by whoever plays them.
enum {
  CUE_HARVEST = 1 << 0,  // a plant was harvested
  CUE_PICKUP = 1 << 1,   // a grenade was picked up
  CUE_THROW = 1 << 2,    // a grenade was thrown
  CUE_SHIP = 1 << 3,     // the ship was reached with every plant harvested
  CUE_EATEN = 1 << 4,    // a worm caught the player
};
extern uint32_t gameCues;
// True when the player's last step ended on a hard surface (no footstep).
extern bool playerQuiet;

// Picture making. gameNewPicture makes an empty picture for the current
// renderer (the screens set it to the engine factory's newGraphic); left null,
// the rules load no pictures at all. gamePictureSize, when set, tells the size
// of a picture file that was not loaded (the level check uses it).
extern KGraphic *(*gameNewPicture)();
extern bool (*gamePictureSize)(const char *path, float *width, float *height);

// A picture made through gameNewPicture and loaded from the game's data
// folder; null when no picture maker is set. `loaded` tells whether the file loaded.
KGraphic *makeGamePicture(const char *fileName, bool trueColor, bool hasAlpha, bool *loaded = nullptr);

// The folder the game's data (levels, pictures, font) is read from.
void setGameDataFolder(const std::string &folder);
const std::string &getGameDataFolder();
// name inside the data folder (name itself when no folder is set).
std::string gameDataPath(const char *name);
// The files a data folder must hold for the game to run.
const std::vector<std::string> &requiredGameFiles();
// Picks the data folder: `folder` when it is not empty, else data/ beside the
// executable, then the installed data folder: the first of these that is a
// folder. True when one was found and holds every required file; otherwise
// `problem` says what is missing and where the game looked.
bool findGameData(const std::string &folder, std::string *problem);

// 0 when both are exactly 0, else the length of (x, y).
float vecLength(float x, float y);
// Scales (x, y) to the given length when it is longer than 1e-7.
void vecNormalize(float &x, float &y, float length);
// Empties the four lists (deleting the pictures).
void clearWorld();

// The per-pass step: (previous - now) modulo 2^32, divided by 100000.
uint32_t computeFrameStep(uint32_t previous, uint32_t now);
// A drawing position truncated toward zero and kept within the 16-bit range.
short toScreenShort(double value);

// False for the ship while plants are left: it is not drawn then.
bool isObjectShown(const pStatic &object);

// Sheet rows (0 up, 1 right, 2 down, 3 left; worms also 4 up-right, 5 down-right).
// The worm's row follows its heading; the runner's follows the keys (it moves
// against them) and stays as it was while no axis clearly leads.
int wormRowFor(float headingX, float headingY);
int runnerRowFor(int currentRow, float dirX, float dirY);
// How far a throw has been held: 1 is long enough, capped at 1.5.
float throwProgress(uint32_t heldMs);

// Centres the camera on the player within the map's caps.
void updateCamera();
