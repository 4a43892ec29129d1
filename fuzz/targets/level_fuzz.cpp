// Level files through the game's level loader (game/rules), as the game
// loads them: the input is "map1.ini" in the game's data folder. No window
// and no pictures: the loader makes none without a picture maker.
#include <cstdint>
#include <cstdlib>

#include "../FuzzSupport.h"
#include "Level.h"
#include "World.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzsupport::writeScratchFile("map1.ini", data, size);
  // A world of its own for each input, so an input replays alike alone or in a run.
  World world;
  world.assets.dataFolder = fuzzsupport::scratchFolder();
  world.level = 1;
  loadLevel(world, "map1.ini");
  return 0;
}
