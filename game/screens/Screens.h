// Everything the game draws: the front screen with the briefing, controls,
// speed and level choice; the play screen (world, overlay, HUD, texts, the
// paused look); the eaten animation, the "Level N cleared" screen and the
// ending. Needs the game window and the font; the rules are in rules/.
#pragma once

class KTTFont;

// The game's font, made at start-up from "Chiller.ttf", and more objects of
// the same font, each kept at one size: a font rebuilds its glyph picture
// whenever its size changes, which at 100 pixels costs far more than a frame.
extern KTTFont *gameFont;       // 30 and 32 pixels: the texts of each screen
extern KTTFont *gameSmallFont;  // 24 pixels: hints
extern KTTFont *gameBigFont;    // 100 pixels: "Click 2 Start" and the other big texts
extern KTTFont *gameRimFont;    // 101 pixels: their white rim

// GAME_FRONT: blocks until the player leaves the front screen, then starts a level.
void runFrontScreen();
// GAME_READY, GAME_PLAYING and GAME_PAUSED: one frame of updates and drawing.
void runPlayFrame();
void drawPlayScreen();
// GAME_EATEN: the animation, then the same level again (Escape: the front screen).
void runEatenScreen();
// GAME_LEVELDONE: "Level N cleared" over the last frame, then the next level.
void runLevelDoneScreen();
// GAME_ENDING: every area harvested; back to the front screen on a key or click.
void runEndingScreen();
