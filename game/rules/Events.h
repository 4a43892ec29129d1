// The game's event handlers: playEvents (ready, playing and the level
// transitions) and frontScreenEvents (speed choice, start, quit), with the
// speed label of the front screen.
#pragma once

#include <string>

struct KWindowEvent;

// Engine key codes the game reacts to.
enum {
  GAME_KEY_LEFT = 0,
  GAME_KEY_UP = 1,
  GAME_KEY_DOWN = 2,
  GAME_KEY_RIGHT = 3,
  GAME_KEY_RETURN = 7,
  GAME_KEY_ESCAPE = 24,
  GAME_KEY_A = 25,
  GAME_KEY_D = 28,
  GAME_KEY_M = 37,
  GAME_KEY_P = 40,
  GAME_KEY_S = 43,
  GAME_KEY_W = 47,
};

bool playEvents(KWindowEvent *event);
bool frontScreenEvents(KWindowEvent *event);

// Sound on or off (M on the front screen and in play); kept in the settings.
extern bool gameMuted;
// Set whenever something kept in the settings changed (speed, mute, level reached).
extern bool settingsChanged;
// With practice on, the front screen offers every level, not only those reached.
extern bool practiceMode;
// The highest level the front screen offers.
int highestOfferedLevel();
// "<-- %03i%% -->" for the current speed.
std::string speedLabel();
// The release rule of the left button: throws a grenade at the world point
// under the cursor when the button was held long enough; always clears pressTime.
void releaseGrenade(int mouseX, int mouseY);
