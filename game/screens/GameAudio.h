// The game's sounds: the harvester's engine (louder off hard ground), a
// harvest, a throw, an explosion, a rumble while a worm is near, the gulp
// and the ship. Played through KSound; silent without an audio device.
#pragma once

// Loads the sounds from the data folder.
void startGameAudio();
// Frees them (before the program ends).
void stopGameAudio();
// Once per frame of play: the cues the rules raised, the engine and the rumble.
void updateGameAudio();
// Stops the engine and the rumble (paused, front screen, level screens).
void quietGameAudio();
// Plays the cues the rules raised (the gulp, the ship) outside play frames.
void playGameCues();
