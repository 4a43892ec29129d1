// Everything the game draws: the front screen with the briefing and speed
// choice, the play screen (world, overlay, HUD, texts) and the eaten
// animation. Needs the game window and the one font; the rules are in rules/.
#pragma once

class KTTFont;

// The game's one font, made at start-up from "Chiller.ttf".
extern KTTFont *gameFont;

// GAME_FRONT: blocks until the player leaves the front screen, then starts a level.
void runFrontScreen();
// GAME_READY and GAME_PLAYING: one frame of updates and drawing.
void runPlayFrame();
void drawPlayScreen();
// GAME_EATEN: the animation, then the same level again.
void runEatenScreen();
