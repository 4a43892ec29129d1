// The player's step in a playing frame: move against the key direction, stay
// inside the map, touch objects (harvest plants, pick up grenades, reach the
// ship) and leave a footstep off hard ground.
#pragma once

struct World;

// The player half of updatePlayerAndWorms. False when the level was finished
// in this step (the rest of the frame is skipped).
bool updatePlayer(World &world);
// One frame of movement: the player step, then the worms (unless the level ended).
void updatePlayerAndWorms(World &world);
