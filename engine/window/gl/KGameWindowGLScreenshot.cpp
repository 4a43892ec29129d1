// KGameWindowGL::saveScreenshot: writes the back buffer to an image file,
// full size or shrunk into a thumbnail, through the OpenGL picture module's
// screenshot routine and the image kit.
#include "KGameWindowGL.h"
#include "graphics/gl/ScreenshotGL.h"

bool KGameWindowGL::saveScreenshot(const char *path, int format, int width, int height) {
  return saveScreenshotGL(path, format, width, height);
}
