// Level files through the game's level loader (game/rules), as the game
// loads them: the input is "map1.ini" in the game's data folder. No window
// and no pictures: the loader makes none without a picture maker.
#include <cstdint>
#include <cstdlib>

#include "../FuzzSupport.h"
#include "Level.h"
#include "World.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setGameDataFolder(fuzzsupport::scratchFolder());
  gameNewPicture = nullptr;
  gamePictureSize = nullptr;
  gameWindow = nullptr;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzsupport::writeScratchFile("map1.ini", data, size);
  clearWorld();
  level = 1;
  loadLevel("map1.ini");
  clearWorld();
  return 0;
}
