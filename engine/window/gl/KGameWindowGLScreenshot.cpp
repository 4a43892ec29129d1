// KGameWindowGL::saveScreenshot: writes the back buffer to an image file.
#include "KGameWindowGL.h"

bool KGameWindowGL::saveScreenshot(const char *path, int format, int width, int height) {
  (void)path;
  (void)format;
  (void)width;
  (void)height;
  return false;
}
