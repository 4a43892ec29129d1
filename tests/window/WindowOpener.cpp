// A program that opens one game window and keeps it, for the tests that
// start several programs on one X server: `window_opener KIND TITLE` opens
// an 160 x 120 window of renderer KIND (0 the software device, 1 OpenGL),
// writes "opened 1" (or "opened 0" when openWindow failed) on standard
// output, then holds the window until its standard input ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "KEngineFactory.h"
#include "KGameWindow.h"

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  std::unique_ptr<KGameWindow> window(newGameWindow(atoi(argv[1]), false));
  if (!window) return 2;
  bool opened = window->openWindow(160, 120, 32, true, argv[2]);
  printf("opened %d\n", opened ? 1 : 0);
  fflush(stdout);
  char byte;
  while (read(0, &byte, 1) > 0) {
  }
  return 0;
}
