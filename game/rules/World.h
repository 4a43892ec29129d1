// The world of "Mirzan: Worms": its records (pStatic, pMoveable, pSound) and
// the World, one value holding the whole state of a game: the main loop's
// values, the lists of the current level, the player, camera, timers, the
// sprite sheets, progress and the choices kept in the settings. The main
// loop owns one and hands it to the rules and the screens; a test makes as
// many as it likes. Pure data and rules; no window is needed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "GameAssets.h"
#include "Gamepad.h"
#include "SpriteAnim.h"
#include "WormGrids.h"

class KGraphic;

// Game states (World::gameState).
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

// The rows of the front screen's menu (World::menuRow): Up and Down choose
// one, Left and Right change its value.
enum { MENU_LEVEL, MENU_SPEED, MENU_MUSIC, MENU_EFFECTS, MENU_ROWS };

// The volumes the menu sets run from 0 (silent) to this.
enum { MAX_VOLUME = 10 };

// Which of the game's event handlers the window's events go to (World::events).
enum GameEvents { EVENTS_NONE, EVENTS_FRONT, EVENTS_PLAY, EVENTS_ENDING };

// What happened in the rules since the screens last looked, for the sounds:
// CUE_* bits, set by the rules and cleared by whoever plays them.
enum {
  CUE_HARVEST = 1 << 0,  // a plant was harvested
  CUE_PICKUP = 1 << 1,   // a grenade was picked up
  CUE_THROW = 1 << 2,    // a grenade was thrown
  CUE_SHIP = 1 << 3,     // the ship was reached with every plant harvested
  CUE_EATEN = 1 << 4,    // a worm caught the player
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

struct World {
  World();
  // Deletes the pictures of the lists and the sprite sheets.
  ~World();
  World(const World &) = delete;
  World &operator=(const World &) = delete;

  // Main-loop values.
  int32_t gameState = GAME_FRONT;
  uint32_t frameStep = 0;
  float speed = 1.0f;
  int32_t level = 0;

  // The lists of the current level.
  std::vector<pStatic> statics;
  std::vector<pMoveable> worms;
  std::vector<pSound> sounds;
  std::vector<KGraphic *> pictures;  // owned; places 0..5 fixed, then one per level-file item

  int32_t mapWidth = 0, mapHeight = 0;
  pPlayer player;
  float cameraX = 0, cameraY = 0;
  int32_t grenades = 0;
  int32_t plantsLeft = 0;
  uint32_t pressTime = 0;
  SpriteAnim runnerSprite, wormSprite, boomSprite;

  // The handler the window's events go to (the screens pass them on).
  GameEvents events = EVENTS_NONE;
  // Set by Escape on the front screen: the screens ask the window to quit.
  bool quitWanted = false;

  // The highest level the player has reached (1 to LAST_LEVEL); finishing a
  // level raises it. The front screen offers the levels up to it.
  int32_t levelReached = 1;
  // With practice on, the front screen offers every level, not only those reached.
  bool practiceMode = false;
  // Sound on or off (M on the front screen and in play); kept in the settings.
  bool muted = false;
  // Set whenever something kept in the settings changed (speed, mute, level reached).
  bool settingsChanged = false;

  // The front screen's menu: the row chosen, and the volumes of the music
  // and of the effects (0 to MAX_VOLUME; kept in the settings).
  int32_t menuRow = MENU_SPEED;
  int32_t musicVolume = 7, effectsVolume = MAX_VOLUME;

  // The record of play: the frames played in this attempt at the level (60
  // a second), those of the attempt cleared last and whether that was the
  // level's best, and the best of every level (0: not cleared yet; kept in
  // the settings, except in practice).
  uint32_t levelFrames = 0;
  uint32_t clearedFrames = 0;
  bool newBest = false;
  uint32_t bestFrames[LAST_LEVEL + 1] = {};
  // Levels started so far: what the screens remember of a level (the worms
  // seen) is forgotten when it changes.
  uint32_t levelStarts = 0;

  // The gamepad as it was in the frame before, the direction its stick
  // holds (-1, 0 or 1 on each axis, as the arrows would), and the direction
  // the harvester last drove in (a pad's throw goes that way).
  PadState pad;
  int32_t padX = 0, padY = 0;
  float facingX = 1, facingY = 0;
  // On the paused screen: whether "Leave the level" is chosen rather than
  // "Go on" (up and down choose, Return or a pad's button takes it).
  bool leaveChosen = false;

  // CUE_* bits raised by the rules since the sounds last looked.
  uint32_t cues = 0;
  // True when the player's last step ended on a hard surface (no footstep).
  bool playerQuiet = false;

  // The path of the level file read last (empty when none could be read).
  std::string levelFilePath;
  // Why the level read last cannot be played, one fault a line; empty when it can.
  std::string levelFault;
  // What the level read last lacks but can be played without (a decoration
  // whose picture file is missing), one a line; shown to the player.
  std::string levelWarnings;

  // The millisecond clock the press times of throws are read from: the
  // engine's by default; a simulation gives one that counts its frames.
  std::function<uint32_t()> clock;

  // Where pictures and levels come from.
  GameAssets assets;
  // The worms' steering grids (scratch space of every playing frame).
  WormGrids grids;
};

// 0 when both are exactly 0, else the length of (x, y).
float vecLength(float x, float y);
// Scales (x, y) to the given length when it is longer than 1e-7.
void vecNormalize(float &x, float &y, float length);
// Empties the four lists (deleting the pictures).
void clearWorld(World &world);

// The per-pass step: (previous - now) modulo 2^32, divided by 100000.
uint32_t computeFrameStep(uint32_t previous, uint32_t now);

// False for the ship while plants are left: it is not drawn then.
bool isObjectShown(const World &world, const pStatic &object);

// Sheet rows (0 up, 1 right, 2 down, 3 left; worms also 4 up-right, 5 down-right).
// The worm's row follows its heading; the runner's follows the keys (it moves
// against them) and stays as it was while no axis clearly leads.
int wormRowFor(float headingX, float headingY);
int runnerRowFor(int currentRow, float dirX, float dirY);
// How far a throw has been held at the world's speed: 1 is long enough, capped at 1.5.
float throwProgress(const World &world, uint32_t heldMs);

// A rectangle of the 800 x 600 screen, in screen pixels.
struct ScreenArea {
  float left, top, right, bottom;
};
// The HUD's open window: the part of the screen the world is seen through
// between the HUD's bars.
ScreenArea playWindow();
// Where the player sees the worms: the whole screen, since worms under a
// part of the HUD are drawn over it.
ScreenArea wormViewArea();

// Places the camera so that the open window is centred on the player, as
// far as the map allows: every part of the map can be brought into the
// window, and a map smaller than the window sits in its middle.
void updateCamera(World &world);
