// Everything the game draws: the front screen with the briefing, controls,
// speed and level choice; the play screen (world, overlay, HUD, texts, the
// paused look); the eaten animation, the "Level N cleared" screen and the
// ending. Each screen draws the world it is given on the stage it is given;
// the rules are in rules/.
#pragma once

#include <cstdint>
#include <vector>

#include "GameAudio.h"
#include "Gamepad.h"

class KGameWindow;
class KGraphic;
class KTTFont;
struct World;

// What the screens draw and play with: the one game window, the game's font
// (several objects of it, each kept at one size: a font rebuilds its glyph
// picture whenever its size changes, which at 100 pixels costs far more than
// a frame) and the sounds. The entry point makes one for the whole run.
// A worm the player saw: where and when (the clock's milliseconds).
struct Sighting {
  float x = 0, y = 0;
  uint32_t at = 0;
  bool seen = false;
};

struct Stage {
  KGameWindow *window = nullptr;
  KTTFont *font = nullptr;       // 30 and 32 pixels: the texts of each screen
  KTTFont *smallFont = nullptr;  // 24 pixels: hints
  KTTFont *bigFont = nullptr;    // 100 pixels: "Click 2 Start" and the other big texts
  KTTFont *rimFont = nullptr;    // 101 pixels: their white rim
  KGraphic *wake = nullptr;      // the sand a moving worm stirs up ("wake.png")
  GameAudio audio;
  // The worms seen in this level, for the small map (one per worm, the
  // level's starts counted in levelStarts).
  std::vector<Sighting> sightings;
  uint32_t sightingsOf = 0;
  // Joystick 0, once it could be captured (looked for every two seconds).
  PadDevice pad;
};

// Reads the gamepad and hands it to the world's handlers (once a frame).
void pollGamepad(World &world, Stage &stage);

// Sends the window's events to the world's handlers (World::events) for the
// rest of the run, and passes a quit the world asks for to the window.
void listenToEvents(World &world, Stage &stage);

// GAME_FRONT: blocks until the player leaves the front screen, then starts a level.
void runFrontScreen(World &world, Stage &stage);
// GAME_READY, GAME_PLAYING and GAME_PAUSED: one frame of updates and drawing.
void runPlayFrame(World &world, Stage &stage);
void drawPlayScreen(World &world, Stage &stage);
// GAME_EATEN: the animation, then the same level again (Escape: the front screen).
void runEatenScreen(World &world, Stage &stage);
// GAME_LEVELDONE: "Level N cleared" over the last frame, then the next level.
void runLevelDoneScreen(World &world, Stage &stage);
// GAME_ENDING: every area harvested; back to the front screen on a key or click.
void runEndingScreen(World &world, Stage &stage);
