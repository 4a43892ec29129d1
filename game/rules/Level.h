// Level files "map%i.ini" and level start: the loader with its fallback to
// lower levels, and startLevel, which prepares the sprite sheets and fixed
// pictures, loads the level, installs the play events and enters the ready
// state, or reports a level that cannot be played and returns to the front
// screen.
#pragma once

#include <string>

struct World;

// What a level file may ask for. Far more than any level made by hand (the
// shipped ones hold at most 20 worms and 200 objects), and small enough that
// a level loads in a few milliseconds and plays.
enum {
  MAX_LEVEL_WORMS = 10000,    // worms over all groups
  MAX_LEVEL_OBJECTS = 20000,  // placed objects over all items
  MAX_LEVEL_ITEMS = 256,      // items, each with a picture of its own
};

// "map%i.ini" for a level number.
std::string levelFileName(int levelNumber);
// Reads a level file into the world's lists; falls back to lower levels when
// it cannot be read (lowering the world's level). True when a level file was
// read; what makes it unplayable is then in the world's levelFault.
bool loadLevel(World &world, const char *fileName);
void startLevel(World &world, const char *fileName);
// Reads up to two integers the way "%i %i" does (decimal, 0x hexadecimal,
// leading-0 octal); numbers that are missing stay 0. Returns how many were read.
int scanTwoInts(const char *text, int *first, int *second);
