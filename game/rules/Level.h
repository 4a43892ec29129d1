// Level files "map%i.ini" and level start: the loader with its fallback to
// lower levels, and startLevel, which prepares the sprite sheets and fixed
// pictures, loads the level, installs the play events and enters the ready state.
#pragma once

#include <string>

// "map%i.ini" for a level number.
std::string levelFileName(int levelNumber);
// Reads a level file into the lists; falls back to lower levels when it cannot
// be read (lowering `level`). True when a level file was read.
bool loadLevel(const char *fileName);
void startLevel(const char *fileName);
// Reads up to two integers the way "%i %i" does (decimal, 0x hexadecimal,
// leading-0 octal); numbers that are missing stay 0. Returns how many were read.
int scanTwoInts(const char *text, int *first, int *second);
