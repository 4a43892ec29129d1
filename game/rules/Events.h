// The game's event handlers: playEvents (ready, playing and the level
// transitions), frontScreenEvents (speed and level choice, start, quit) and
// endingEvents, each acting on the world it is given, with the speed label of
// the front screen.
#pragma once

#include <string>

struct KWindowEvent;
struct World;

// Engine key codes the game reacts to.
enum {
  GAME_KEY_LEFT = 0,
  GAME_KEY_UP = 1,
  GAME_KEY_DOWN = 2,
  GAME_KEY_RIGHT = 3,
  GAME_KEY_SPACE = 4,
  GAME_KEY_RETURN = 7,
  GAME_KEY_ESCAPE = 24,
  GAME_KEY_A = 25,
  GAME_KEY_D = 28,
  GAME_KEY_M = 37,
  GAME_KEY_P = 40,
  GAME_KEY_S = 43,
  GAME_KEY_W = 47,
};

bool playEvents(World &world, KWindowEvent *event);
bool frontScreenEvents(World &world, KWindowEvent *event);
// The ending: Return, Escape, Space or a click lead back to the front screen.
bool endingEvents(World &world, KWindowEvent *event);
// Hands the event to the handler the world asks for (World::events).
bool handleGameEvent(World &world, KWindowEvent *event);

// The highest level the front screen offers.
int highestOfferedLevel(const World &world);
// "<-- %03i%% -->" for the world's speed.
std::string speedLabel(const World &world);
// The release rule of the left button: throws a grenade at the world point
// under the cursor when the button was held long enough; always clears pressTime.
void releaseGrenade(World &world, int mouseX, int mouseY);
