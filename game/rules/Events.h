// The game's event handlers: playEvents (ready, playing and the level
// transitions), frontScreenEvents (the menu: level, speed, volumes; start,
// quit) and endingEvents, each acting on the world it is given, with the
// speed label of the front screen.
#pragma once

#include <string>

#include "KWindowEvent.h"

struct World;

// An event as the window gives one: of a type, a key (K_KEY_NONE for none),
// a mouse button and the cursor's position; what the gamepad and the tests
// hand to the handlers.
KWindowEvent inputEvent(int type, int key, int button = 0, int mouseX = 0, int mouseY = 0);

bool playEvents(World &world, KWindowEvent *event);
bool frontScreenEvents(World &world, KWindowEvent *event);
// The ending: Return, Escape, Space or a click lead back to the front screen.
bool endingEvents(World &world, KWindowEvent *event);
// Hands the event to the handler the world asks for (World::events).
bool handleGameEvent(World &world, KWindowEvent *event);

// Left (-1) or Right (1) on the front screen: the value of the menu's row
// chosen: the level among those offered, the speed by 0.05 within 0.5..2,
// a volume by one within 0..MAX_VOLUME.
void changeMenuValue(World &world, int step);
// The highest level the front screen offers.
int highestOfferedLevel(const World &world);
// "<-- %03i%% -->" for the world's speed.
std::string speedLabel(const World &world);
// The release rule of the left button: throws a grenade at the world point
// under the cursor when the button was held long enough; always clears pressTime.
void releaseGrenade(World &world, int mouseX, int mouseY);
